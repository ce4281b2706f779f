// The session viewer windows: placement and cascading, the client and session
// selection with its deletions and archive loading, the notes, the tab form's
// header, and a viewer opened the way the frame's "Open Archive Session..." does.
#include "app/session/tests/SessionSaveFixture.h"

#include "anatomy/TestKeys.h"
#include "app/review/GraphView.h"
#include "app/review/HoldTrayForm.h"
#include "app/review/LoadOptionsDialog.h"
#include "app/review/SessionPrintDialog.h"
#include "app/review/SessionViewer.h"
#include "app/review/XYGraphComponent.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionNotesEdit.h"
#include "app/session/SessionSaveDialog.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/Result.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/WindowPlacement.h"
#include "platform/ui/ControlId.h"
#include "resources/tests/ShippedFolder.h"
#include "store/protocol/AnatomyPoint.h"
#include "testing/ActingPrompter.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/PasteInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ListCtrlEx.h"
#include "widgets/tests/PdfTools.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tovtest::ClickButton;
using tovtest::WhenModal;

// Session 1 (two traces, two tray items) and 2 (none) of Jane Doe, session 3 of
// John Smith by a tester that is gone.
constexpr const char* kSessions =
    "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description, Notes) VALUES "
    "(1, 1, 1, 45000.5, 'First visit', 'old notes'), (2, 1, 1, 45001.25, 'Empty', ''), "
    "(3, 2, 42, 45002.0, 'Other', '');"
    "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID) VALUES (1, 'Apple', 1, 1), (2, 'Oak', 2, 1),"
    " (1, 'Pear', 3, 3);";

void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Types `keys` into the editor key by key, as a user does ('\b' is Backspace), at
// `position` (the end of its text when -1), over the text up to `selectTo` when
// that is given.
void TypeKeys(QPlainTextEdit* editor, const QString& keys, int position = -1, int selectTo = -1) {
    ASSERT_NE(editor, nullptr);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(position < 0 ? editor->document()->characterCount() - 1 : position);
    if (selectTo >= 0)
        cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    for (const QChar c : keys) {
        if (c == u'\b')
            tovtest::KeyClick(editor, Qt::Key_Backspace, QStringLiteral("\b"));
        else
            tovtest::KeyClicks(editor, QString(c));
    }
}

// A key with modifiers, pressed and let go as a user does.
void KeyChord(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(widget, &event);
    }
}

// Puts `text` in place of the editor's as a user does: Ctrl+A, then Ctrl+V with
// the text on the clipboard (Delete for no text).
void ReplaceText(QPlainTextEdit* editor, const QString& text) {
    KeyChord(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        return tovtest::KeyClick(editor, Qt::Key_Delete);
    QApplication::clipboard()->setText(text);
    KeyChord(editor, Qt::Key_V, Qt::ControlModifier);
}

class SessionViewerTest : public apptest::SaveSessionTest {
protected:
    void SetUp() override {
        apptest::SaveSessionTest::SetUp();
        AfxGetProfile().SetRegistryKey("Quillmar\\Tovric 4.0");
        AfxGetProfile().SetProfileName("Tovric");
        m_keysBefore = EnableTestKeys(true);   // as after start-up
    }
    void TearDown() override {
        std::vector<QPointer<CSessionViewerFrame>> frames;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<CSessionViewerFrame*>(window))
                frames.emplace_back(frame);
        for (const QPointer<CSessionViewerFrame>& frame : frames)
            delete frame.data();
        EnableTestKeys(m_keysBefore);
        apptest::SaveSessionTest::TearDown();
    }
    bool m_keysBefore = false;
    // The model with the sessions above; the traces of session 1 stored as a save
    // stores them.
    void OpenWithSessions() {
        OpenModel(kSessions);
        for (const char* item : {"Zinc", "Iron"}) {
            CMeasurementTrace trace;
            trace.m_SessionID = 1;
            trace.m_ItemString = item;
            trace.m_Peak = 500;
            trace.m_Samples = {100, 500};
            ASSERT_EQ(trace.SaveToOleDB(&Model()), S_OK);
        }
    }
    CSessionViewerFrame* OpenFrame() {
        CSessionViewerFrame* frame = CSessionViewerFrame::Open(Model());
        EXPECT_NE(frame, nullptr);
        return frame;
    }
    static void StorePlacement(const std::string& text) {
        AfxGetProfile().WriteProfileString("Settings", "SessionViewerWindowPos", text.c_str());
    }
    std::vector<std::string> Rows(CSessionSelectForm* form, int column) {
        std::vector<std::string> rows;
        for (int row = 0; row < form->GetSessionList()->GetItemCount(); ++row)
            rows.push_back(form->GetSessionList()->GetItemText(row, column));
        return rows;
    }
    static void SelectRow(CSessionSelectForm* form, int row) {
        form->GetSessionList()->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // The entry of the frame's menus that gives this command; null when none does.
    static QAction* MenuAction(QMainWindow* frame, int id) {
        for (QAction* menu : frame->menuBar()->actions())
            for (QAction* entry : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
                if (entry->data().toInt() == id)
                    return entry;
        return nullptr;
    }
    int Count(const std::string& table, const std::string& where) {
        return std::stoi(Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where));
    }
};

// --- windows --------------------------------------------------------------------------------

TEST_F(SessionViewerTest, WithoutAStoredPlacementTheViewerOpensCentred) {
    OpenModel();
    CSessionViewerFrame* frame = OpenFrame();
    const QRect screen = frame->screen()->geometry();
    const QSize size = frame->size();
    const QPoint centred =
        screen.topLeft() + QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
    EXPECT_LE((frame->geometry().topLeft() - centred).manhattanLength(), 4) << "the layout may settle a pixel";
    EXPECT_EQ(frame->minimumSize(), QSize(300, 200));
    EXPECT_EQ(frame->windowTitle().toStdString(), kSessionViewerTitle);
}

TEST_F(SessionViewerTest, ASecondViewerCascadesOneCaptionDownAndTheLastCloseResetsTheCascade) {
    OpenModel();
    StorePlacement("0:1:-1:-1:-1:-1:100:120:700:520");
    CSessionViewerFrame* first = OpenFrame();
    EXPECT_EQ(first->geometry(), QRect(100, 120, 600, 400));
    CSessionViewerFrame* second = OpenFrame();
    const int caption = second->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(second->geometry(), QRect(100 + caption, 120 + caption, 600, 400));
    EXPECT_EQ(first->GetViewerId(), 1);
    EXPECT_EQ(second->GetViewerId(), 2);
    EXPECT_EQ(CSessionViewerFrame::GetFrameCount(), 2);

    first->close();
    DeleteClosed();
    EXPECT_NE(CSessionViewerFrame::GetCascadePosition(), QPoint(0, 0)) << "one viewer still open";
    EXPECT_EQ(Model().FindViewerModel(1), nullptr) << "the model goes with its window";
    second->close();
    DeleteClosed();
    EXPECT_EQ(CSessionViewerFrame::GetFrameCount(), 0);
    EXPECT_EQ(CSessionViewerFrame::GetCascadePosition(), QPoint(0, 0));
    // The next viewer goes where the last one closed.
    CSessionViewerFrame* third = OpenFrame();
    EXPECT_EQ(third->geometry().topLeft(), QPoint(100 + caption, 120 + caption));
}

TEST_F(SessionViewerTest, AViewerStillOpenWhenTheSessionModelGoesClosesWithoutTouchingIt) {
    OpenWithSessions();
    QPointer<CSessionViewerFrame> frame(OpenFrame());
    SelectRow(frame->GetSelectForm(), 1);
    m_model.reset();   // the program ends with the viewer open
    DeleteClosed();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(CSessionViewerFrame::GetFrameCount(), 0);
}

TEST_F(SessionViewerTest, AMaximisedViewerIsStoredAsSuchAndReopensMaximised) {
    OpenModel();
    StorePlacement("0:1:-1:-1:-1:-1:50:60:650:460");
    CSessionViewerFrame* frame = OpenFrame();
    frame->showMaximized();
    frame->close();
    DeleteClosed();
    WINDOWPLACEMENT stored;
    ASSERT_TRUE(ParseWindowPlacement(AfxGetProfile().GetProfileString("Settings", "SessionViewerWindowPos", ""),
                                     stored));
    EXPECT_EQ(stored.flags & WPF_RESTORETOMAXIMIZED, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(stored.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(stored.rcNormalPosition.left, 50);
    EXPECT_TRUE(OpenFrame()->isMaximized());
}

// Every session's date and tester are whole in the list, with no sideways scroll,
// however the viewer opens and whatever is listed later: a long description gives
// way instead, and the list takes at least a third of the window. The header's
// tester keeps clear of the window's edge.
TEST_F(SessionViewerTest, TheSessionListsDatesAndTestersStayWholeBesideALongDescription) {
    OpenModel(std::string(kSessions) +
              "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description, Notes) VALUES "
              "(4, 1, 1, 45003.6, 'Allergy screen after the winter holidays, with the questionnaire', '');"
              "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (3, 'Ann', 'Lee');");
    CTestSession saved;   // saved in the main window while the viewer lists Ann Lee
    saved.m_SessionID = 9;
    saved.m_PatientID = 3;
    saved.m_TesterID = 1;
    saved.m_Date = COleDateTime(45004.4);
    saved.m_Description = "Allergy screen after the winter holidays, with the questionnaire";
    const struct {
        const char* name;
        const char* placement;
        std::function<void(CSessionViewerFrame*)> then;
    } cases[] = {
        {"opened first", "", [](CSessionViewerFrame*) {}},
        {"opened at the size it was closed at", "0:1:-1:-1:-1:-1:100:100:1055:526", [](CSessionViewerFrame*) {}},
        {"a narrow stored window", "0:1:-1:-1:-1:-1:0:0:640:400", [](CSessionViewerFrame*) {}},
        {"a session saved for a client listed without any",
         "0:1:-1:-1:-1:-1:100:100:1055:526",
         [&](CSessionViewerFrame* frame) {
             QComboBox* clients = frame->GetSelectForm()->GetClientList();
             clients->setCurrentIndex(clients->findData(3));
             ASSERT_EQ(frame->GetSelectForm()->GetSessionList()->GetItemCount(), 0);
             Exec("INSERT OR IGNORE INTO tblSessions (SessionID, PatientID, TesterID, Date, Description) VALUES "
                  "(9, 3, 1, 45004.4, '" + saved.m_Description + "');");
             CAddSessionCmd added(&saved);
             Model().NotifyObservers(nullptr, &added);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorePlacement(c.placement);
        CSessionViewerFrame* frame = OpenFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        c.then(frame);
        CSessionSelectForm* form = frame->GetSelectForm();
        CListCtrlEx* list = form->GetSessionList();
        ASSERT_GT(list->GetItemCount(), 0);
        SelectRow(form, 0);
        ASSERT_TRUE(tovtest::PassPostedEvents());

        RECT testerCell{};
        ASSERT_TRUE(list->GetSubItemRect(0, 2, LVIR_BOUNDS, testerCell));
        EXPECT_LE(testerCell.right, list->width()) << "the list is " << list->width() << " wide";
        EXPECT_GE(frame->GetSplitter()->sizes().value(0), static_cast<int>(frame->width() * 0.33) - 2);
        auto* rows = list->findChild<QTreeView*>();
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->horizontalScrollBar()->maximum(), 0) << "no sideways scroll";
        // A cell's text is cut short ("12/16/26 14...") unless the cell holds it
        // between the view's text margins.
        const int margins = 2 * (rows->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, rows) + 1);
        for (int column : {0, 2})
            for (const std::string& text : Rows(form, column))
                EXPECT_GE(list->GetColumnWidth(column), list->GetStringWidth(text.c_str()) + margins) << text;

        CSessionTabForm* tabs = frame->GetTabForm();
        QLabel* tester = tabs->GetHeaderLabel(CSessionTabForm::IDC_TESTER);
        ASSERT_EQ(tester->text().toStdString(), "Tester: Eva Zeller");
        const int textEnd = tester->mapTo(tabs, tester->contentsRect().topLeft()).x() +
                            tester->fontMetrics().horizontalAdvance(tester->text());
        EXPECT_LE(textEnd, tabs->width() - 5) << "the tester's name touches the frame";
        frame->close();
        DeleteClosed();
    }
}

TEST_F(SessionViewerTest, TheSelectionTakesAThirdOfTheWidth) {
    OpenModel();
    StorePlacement("0:1:-1:-1:-1:-1:0:0:900:500");
    CSessionViewerFrame* frame = OpenFrame();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    const QList<int> sizes = frame->GetSplitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_NEAR(static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]), 0.33, 0.02);
}

// --- selection --------------------------------------------------------------------------------

TEST_F(SessionViewerTest, SessionRowsShowDateDescriptionAndTesterOrADatabaseError) {
    OpenWithSessions();
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    EXPECT_EQ(form->GetClientList()->count(), 2);
    EXPECT_EQ(form->GetClientList()->itemText(0).toStdString(), "Doe, Jane");
    EXPECT_EQ(Rows(form, 1), (std::vector<std::string>{"Empty", "First visit"})) << "newest first";
    EXPECT_EQ(Rows(form, 0)[1], COleDateTime(45000.5).Format("%x %X"));
    EXPECT_EQ(Rows(form, 2)[1], "Eva Zeller");
    // A table with a heading: each row's date, description and tester side by side,
    // every column as wide as its texts.
    CListCtrlEx* list = form->GetSessionList();
    EXPECT_EQ(list->GetViewStyle(), static_cast<DWORD>(LVS_REPORT));
    EXPECT_TRUE(list->GetHeaderCtrl()->isVisibleTo(list));
    EXPECT_EQ(list->GetExtendedStyle() & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
              static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    for (int column = 0; column < 3; ++column)
        for (const std::string& text : Rows(form, column))
            EXPECT_GE(list->GetColumnWidth(column), list->GetStringWidth(text.c_str())) << text;

    form->GetClientList()->setCurrentIndex(1);
    EXPECT_EQ(form->GetSelectedClientId(), 2);
    EXPECT_EQ(Rows(form, 2), (std::vector<std::string>{"<database error>"}));
}

// A client's name longer than its half of the header is cut at its end with an
// ellipsis, whole in the tool tip; it never runs up to the date, which stays whole.
TEST_F(SessionViewerTest, ALongClientNameInTheHeaderIsCutWithAnEllipsisBeforeTheDate) {
    const std::string first = "Maximiliana-Konstanze Amalie";
    const std::string last = "Wolkenstein-Rodenegg von Hohenlohe-Schillingsfurst";
    OpenModel(std::string(kSessions) + "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (3, '" + first +
              "', '" + last + "');"
              "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description, Notes) VALUES "
              "(4, 3, 1, 45003.5, 'Visit', '');");
    StorePlacement("0:1:-1:-1:-1:-1:100:100:1055:526");
    CSessionViewerFrame* frame = OpenFrame();
    QComboBox* clients = frame->GetSelectForm()->GetClientList();
    clients->setCurrentIndex(clients->findData(3));
    SelectRow(frame->GetSelectForm(), 0);
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the layout
    CSessionTabForm* tabs = frame->GetTabForm();
    QLabel* client = tabs->GetHeaderLabel(CSessionTabForm::IDC_CLIENT);
    QLabel* date = tabs->GetHeaderLabel(CSessionTabForm::IDC_DATE);
    ASSERT_EQ(client->text().toStdString(), first + " " + last);
    auto* cut = dynamic_cast<CElidedLabel*>(client);
    ASSERT_NE(cut, nullptr) << "the client's name is drawn whole, cut off by the date";
    const QString shown = cut->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(client->fontMetrics().horizontalAdvance(shown), client->contentsRect().width());
    EXPECT_LE(client->geometry().right(), date->geometry().left());
    EXPECT_GE(date->width(), date->fontMetrics().horizontalAdvance(date->text())) << "the date is whole";

    // A name that fits is drawn whole.
    clients->setCurrentIndex(clients->findData(1));
    SelectRow(frame->GetSelectForm(), 0);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(cut->ShownText().toStdString(), "Jane Doe");
}

TEST_F(SessionViewerTest, SelectingASessionShowsItsBarGraphsAndHeader) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);
    EXPECT_EQ(frame->GetViewerModel()->m_nSelectedSessionId, 1);
    EXPECT_EQ(frame->GetTabForm()->GetBarGraphForm()->GetView()->GetComponents().GetCount(), 2);
    CSessionTabForm* tabs = frame->GetTabForm();
    EXPECT_EQ(tabs->GetHeaderLabel(CSessionTabForm::IDC_CLIENT)->text().toStdString(), "Jane Doe");
    EXPECT_EQ(tabs->GetHeaderLabel(CSessionTabForm::IDC_TESTER)->text().toStdString(), "Tester: Eva Zeller");
    EXPECT_TRUE(tabs->GetHeaderLabel(CSessionTabForm::IDC_CLIENT)->isVisibleTo(tabs));

    // The main window's session form (viewer 0) shows no header.
    CSessionTabForm quickView;
    quickView.SetModel(&Viewer0());
    quickView.OnInitialUpdate();
    EXPECT_FALSE(quickView.GetHeaderLabel(CSessionTabForm::IDC_CLIENT)->isVisibleTo(&quickView));
    EXPECT_EQ(quickView.GetTabs()->count(), 4);
    EXPECT_EQ(quickView.GetTabs()->tabText(1).toStdString(), "XY Graphs");
}

TEST_F(SessionViewerTest, TheXYGraphsTabShowsTheSessionAsXYGraphs) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);
    const CGraphView& view = *frame->GetTabForm()->GetXYGraphForm()->GetView();
    EXPECT_EQ(view.GetGraphType(), 1);
    ASSERT_EQ(view.GetComponents().GetCount(), 2);
    EXPECT_NE(dynamic_cast<CXYGraphComponent*>(view.GetComponents().GetHead()), nullptr);
    EXPECT_EQ(view.GetComponents().GetTail()->GetOrigin(), QPoint(40, 10 + 120)) << "rows of height + 20";
}

TEST_F(SessionViewerTest, EveryPrintCommandOfTheViewerOpensThePrintOptions) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);
    const auto action = [&](int id) { return MenuAction(frame, id); };
    const auto button = [&](CGraphForm* form) {
        return GetDlgItem<QPushButton>(form, CGraphForm::IDC_PRINT);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"File Print", [&] { action(CSessionViewerFrame::ID_FILE_PRINT)->trigger(); }},
        {"File Print Preview", [&] { action(CSessionViewerFrame::ID_FILE_PRINT_PREVIEW)->trigger(); }},
        {"Bar Graphs Print", [&] { button(frame->GetTabForm()->GetBarGraphForm())->click(); }},
        {"XY Graphs Print", [&] { button(frame->GetTabForm()->GetXYGraphForm())->click(); }},
    };
    ASSERT_NE(action(CSessionViewerFrame::ID_FILE_PRINT_PREVIEW), nullptr);
    EXPECT_TRUE(action(CSessionViewerFrame::ID_FILE_PRINT_PREVIEW)->isEnabled());
    for (const auto& [name, run] : commands) {
        bool opened = false;
        WhenModal([&](QWidget* dialog) {
            opened = dynamic_cast<CSessionPrintOptionsDialog*>(dialog) != nullptr;
            tovtest::ClickButton(dialog, IDCANCEL);
        });
        run();
        EXPECT_TRUE(opened) << name;
    }
}

// "P&rint Setup..." as a user meets it: the choice made there (here the orientation)
// is what the next print starts from; a cancelled setup changes nothing.
TEST_F(SessionViewerTest, PrintSetupChangesWhatTheNextPrintStartsFrom) {
    // Plays the user in the print setup: picks an orientation, then OK or Cancel.
    struct SetupPrompter : tovtest::ScriptedPrompter {
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        bool ok = true;
        int setups = 0;
        bool parented = false;
        PrintResult ShowPrintDialog(const PrintRequest& request) override {
            if ((request.flags & PD_PRINTSETUP) == 0)
                return ScriptedPrompter::ShowPrintDialog(request);
            ++setups;
            parented = request.parent != nullptr;
            request.printer->setPageOrientation(orientation);
            PrintResult result;
            result.ok = ok;
            return result;
        }
    };
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);
    const auto action = [&](int id) { return MenuAction(frame, id); };
    QAction* setup = action(CSessionViewerFrame::ID_FILE_PRINT_SETUP);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->text().toStdString(), "P&rint Setup...");
    EXPECT_TRUE(setup->isEnabled());
    const struct {
        const char* name;
        QPageLayout::Orientation chosen;
        bool ok;
        bool landscape;   // the printed page
    } cases[] = {
        {"landscape cancelled", QPageLayout::Landscape, false, false},
        {"landscape", QPageLayout::Landscape, true, true},
        {"portrait again", QPageLayout::Portrait, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = AppFile("setup" + std::to_string(n++) + ".pdf");
        SetupPrompter prompts;
        prompts.orientation = c.chosen;
        prompts.ok = c.ok;
        prompts.ExpectPrint("", pdf);
        setup->trigger();
        EXPECT_EQ(prompts.setups, 1);
        EXPECT_TRUE(prompts.parented);
        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        action(CSessionViewerFrame::ID_FILE_PRINT)->trigger();
        EXPECT_EQ(prompts.Pending(), 0u);
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                .match(QString::fromStdString(pdftools::RunTool("pdfinfo", {QString::fromStdString(pdf)})));
        ASSERT_TRUE(size.hasMatch());
        EXPECT_EQ(size.captured(1).toDouble() > size.captured(2).toDouble(), c.landscape)
            << size.captured(0).toStdString();
    }
}

// The names of the traces in the view's order.
std::vector<std::string> ViewOrder(const CGraphView& view) {
    std::vector<std::string> names;
    for (POSITION pos = view.GetComponents().GetHeadPosition(); pos;) {
        const CMeasurementTrace* trace = view.GetComponents().GetNext(pos)->GetTrace();
        names.push_back(trace->m_ItemString.empty() ? trace->m_PointString : trace->m_ItemString);
    }
    return names;
}

TEST_F(SessionViewerTest, TheQuickViewFormFollowsTheSessionInProgressAndItsArchive) {
    OpenWithSessions();
    std::unique_ptr<CSessionTabForm> form(CreateQuickViewSessionForm(Model(), nullptr));
    ASSERT_NE(form, nullptr);
    const CGraphView& view = *form->GetBarGraphForm()->GetView();
    EXPECT_EQ(view.GetViewerModel(), &Viewer0());
    AddTrace("Zinc", "", 300);
    AddTrace("Iron", "", 100);
    Viewer0().SetSortOrder(nullptr, 0);
    Viewer0().SetSortIndex(nullptr, 0);
    EXPECT_EQ(ViewOrder(view), (std::vector<std::string>{"Iron", "Zinc"})) << "oldest first by tick";
    Viewer0().SetSortOrder(nullptr, 1);
    EXPECT_EQ(ViewOrder(view), (std::vector<std::string>{"Zinc", "Iron"}));

    // An archive beside its matching trace; its rows take half a row more.
    apptest::FakeSessionLinks links(Model());
    CSessionViewerModel* viewer = Model().NewViewerModel();
    ASSERT_EQ(viewer->m_Sessions.LoadList(&Model(), 1), S_OK);
    POSITION first = nullptr;
    ASSERT_EQ(Model().LoadArchiveSession(nullptr, viewer, 1, 0, 0, first), 1);   // clears the session
    EXPECT_EQ(view.GetComponents().GetCount(), 0);
    EXPECT_EQ(view.GetArchiveComponents().GetCount(), 2);
    AddTrace("Zinc", "", 400);
    EXPECT_NE(view.FindArchiveComponent(view.GetComponents().GetHead()), nullptr);
    EXPECT_EQ(view.GetLayout().rows, 2);
    EXPECT_NE(view.HeaderText().find("(traces grouped with archive)"), std::string::npos);
}

// The Quick View's box shows the show-archive switch however it was set, and the
// header claims grouping with the archive only while the box is on and an archive
// session is loaded.
TEST_F(SessionViewerTest, TheQuickViewSaysGroupedWithArchiveOnlyWithTheBoxOnAndAnArchiveLoaded) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    std::unique_ptr<CSessionTabForm> form(CreateQuickViewSessionForm(Model(), nullptr));
    ASSERT_NE(form, nullptr);
    CGraphForm* bars = form->GetBarGraphForm();
    auto* box = qobject_cast<QCheckBox*>(FindControl(bars, CGraphForm::IDC_SHOW_ARCHIVE));
    ASSERT_NE(box, nullptr);
    const CGraphView& view = *bars->GetView();
    CSessionViewerModel* archived = Model().NewViewerModel();
    ASSERT_EQ(archived->m_Sessions.LoadList(&Model(), 1), S_OK);
    const auto load = [&] {
        POSITION first = nullptr;
        ASSERT_EQ(Model().LoadArchiveSession(nullptr, archived, 1, 0, 0, first), 1);
    };
    const auto click = [&] { box->click(); };
    const struct {
        const char* step;
        std::function<void()> run;
        bool checked;
        bool words;
    } steps[] = {
        {"a new session", [] {}, false, false},
        {"the box on without an archive", click, true, false},
        {"the box off again", click, false, false},
        {"an archive loaded", load, true, true},
        {"the box off with the archive", click, false, false},
        {"the View menu's switch on", [&] { Model().ToggleShowArchive(); }, true, true},
        {"the View menu's switch off", [&] { Model().ToggleShowArchive(); }, false, false},
        {"the View menu's switch on again", [&] { Model().ToggleShowArchive(); }, true, true},
        {"the session cleared: the archive gone", [&] { ASSERT_EQ(Model().ClearSession(0), 1); }, true, false},
        {"the box off with nothing loaded", click, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.run();
        EXPECT_EQ(box->isChecked(), step.checked);
        EXPECT_EQ(Model().m_bShowArchive != 0, step.checked) << "the box shows the switch";
        EXPECT_EQ(view.HeaderText().find("(traces grouped with archive)") != std::string::npos, step.words)
            << view.HeaderText();
    }

    // A viewer of a stored session groups nothing with the archive, whatever the
    // main window's switch was when it was made.
    CGraphView stored;
    stored.SetModel(archived);
    archived->SetShowArchive(nullptr, 1);
    EXPECT_EQ(stored.HeaderText().find("(traces grouped with archive)"), std::string::npos) << stored.HeaderText();
}

TEST_F(SessionViewerTest, GroupingPutsEachLeftPointTraceBeforeItsRightOne) {
    OpenModel();
    CSessionViewerModel* viewer = Model().NewViewerModel();
    std::map<long, CAnatomyPoint> points;
    const auto point = [&](long pid, int symmetry, const char* code) {
        points[pid].m_nSymmetry = symmetry;
        points[pid].m_nMID = 3;
        points[pid].m_strPointCode = code;
    };
    point(1, kSymmetryRight, "4");
    point(2, kSymmetryLeft, "4");
    point(3, kSymmetryRight, "6");
    point(4, kSymmetryLeft, "6");
    for (auto [pid, name] : {std::pair{1L, "R4"}, std::pair{3L, "R6"}, std::pair{2L, "L4"}, std::pair{4L, "L6"}}) {
        auto* trace = new CMeasurementTrace;
        trace->m_PointID = pid;
        trace->m_PointString = name;
        trace->m_TraceID = static_cast<long>(viewer->m_Traces.GetCount() + 1);
        viewer->m_Traces.AddToEnd(trace);
    }
    CGraphView view;
    view.SetPointLookup([&](long pid) -> const CAnatomyPoint* {
        auto found = points.find(pid);
        return found == points.end() ? nullptr : &found->second;
    });
    view.SetModel(viewer);
    view.m_nSortIndex = 0;
    view.m_nSortOrder = 0;
    view.m_bGroupRLSymmetry = 1;
    ASSERT_EQ(view.BuildComponents(), 1);
    view.SortComponents();
    view.LayoutComponents();
    EXPECT_EQ(ViewOrder(view), (std::vector<std::string>{"L4", "R4", "L6", "R6"}));
    EXPECT_EQ(view.GetLayout().rows, 4);
    EXPECT_NE(view.HeaderText().find("(grouped by R/L point symmetry)"), std::string::npos);

    // An odd trace at the end stays undrawn. The list lets the trace go without
    // deleting it; it goes at the end of the test, after the view has let go too.
    const POSITION fourth = viewer->m_Traces.FindIndex(3);
    const std::unique_ptr<CMeasurementTrace> removed(viewer->m_Traces.GetAt(fourth));
    viewer->m_Traces.RemoveAt(fourth);
    view.BuildComponents();
    view.SortComponents();
    view.LayoutComponents();
    EXPECT_EQ(ViewOrder(view), (std::vector<std::string>{"L4", "R4", "R6"}));
    EXPECT_FALSE(view.GetLayout().origins[2]);
}

TEST_F(SessionViewerTest, TheArchiveSwitchIsHiddenForArchivedSessionsAndDisabledWhileGrouping) {
    OpenModel();
    CGraphForm current(0);
    current.SetModel(&Viewer0());
    current.OnInitialUpdate();
    auto* archive = GetDlgItem<QWidget>(&current, CGraphForm::IDC_SHOW_ARCHIVE);
    EXPECT_FALSE(archive->isHidden());
    ClickButton(&current, CGraphForm::IDC_GROUP_RL);
    EXPECT_EQ(Viewer0().m_bRLSymmetry, 1);
    EXPECT_FALSE(archive->isEnabled());
    ClickButton(&current, CGraphForm::IDC_GROUP_RL);
    EXPECT_TRUE(archive->isEnabled());
    ClickButton(&current, CGraphForm::IDC_NO_SORTING + 2);
    EXPECT_EQ(Viewer0().m_nSortIndex, 2);
    EXPECT_EQ(current.GetView()->m_nSortIndex, 2) << "the view re-sorted";

    CGraphForm archived(0);
    archived.SetModel(Model().NewViewerModel());
    EXPECT_TRUE(GetDlgItem<QWidget>(&archived, CGraphForm::IDC_SHOW_ARCHIVE)->isHidden());
}

TEST_F(SessionViewerTest, DeleteSessionAsksOnceAndTakesItsTracesAndTrayItems) {
    OpenWithSessions();
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    SelectRow(form, 1);   // session 1
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, "delete the session of");
        form->OnDeleteSession();
        // The session chosen in the viewer, named as its row shows it: not the one
        // in progress in the main window.
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, "Are you sure you want to delete the session of " +
                                               COleDateTime(45000.5).Format("%x %X") +
                                               " (First visit) of Jane Doe with its 2 traces and 2 hold tray items? "
                                               "There is no way to undo the deletion.");
    }
    EXPECT_EQ(Count("tblSessions", "SessionID = 1"), 1);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "There is no way to undo the deletion.");
        form->OnDeleteSession();
    }
    EXPECT_EQ(Count("tblSessions", "SessionID = 1"), 0);
    EXPECT_EQ(Count("tblTraces", "SessionID = 1"), 0);
    EXPECT_EQ(Count("tblTrayItems", "SessionID = 1"), 0);
    EXPECT_EQ(Count("tblTrayItems", "SessionID = 3"), 1) << "another client's session stays";
    EXPECT_EQ(Rows(form, 1), (std::vector<std::string>{"Empty"}));
}

// A session another program deletes while its delete's question waits (the Delete
// key of the session list): Yes says it is gone, and it leaves the list with no
// other session chosen in its place.
TEST_F(SessionViewerTest, ASessionAnotherProgramDeletesWhileTheQuestionWaitsLeavesTheList) {
    OpenWithSessions();
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    SelectRow(form, 1);   // session 1
    {
        tovtest::ActingPrompter prompts("delete the session of", [&] {
            Exec("DELETE FROM tblTrayItems WHERE SessionID = 1; DELETE FROM tblTraces WHERE SessionID = 1;"
                 "DELETE FROM tblSessions WHERE SessionID = 1;");
        });
        prompts.ExpectMessageBox(IDYES, "delete the session of")
            .ExpectMessageBox(IDOK, "Another program deleted the session of " + COleDateTime(45000.5).Format("%x %X") +
                                        " (First visit) of Jane Doe since it was shown here.");
        QAbstractItemView* shown = nullptr;
        for (QAbstractItemView* view : form->GetSessionList()->findChildren<QAbstractItemView*>())
            if (view->isVisibleTo(form->GetSessionList()))
                shown = view;
        ASSERT_NE(shown, nullptr);
        tovtest::KeyClick(shown, Qt::Key_Delete);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Rows(form, 1), (std::vector<std::string>{"Empty"}));
    EXPECT_EQ(form->GetSessionList()->GetNextItem(-1, LVNI_SELECTED), -1) << "no session is chosen in its place";
}

// Another tool rebuilt the clients' table and stored a second client under Jane
// Doe's number: the rows that go with that number cannot be told apart, so Delete
// Client says so once, in words, before any question, and deletes nothing; so does
// Delete Session for a session number two rows share.
TEST_F(SessionViewerTest, ADeleteOfANumberTwoRowsShareIsRefusedInWordsOnce) {
    OpenWithSessions();
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    Exec("CREATE TABLE copied AS SELECT * FROM tblPatients; DROP TABLE tblPatients;"
         "ALTER TABLE copied RENAME TO tblPatients;"
         "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Ann', 'Four');");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The client Jane Doe was not deleted: the file holds more than one client with "
                                       "the number 1 (another program stored them so), and what goes with each cannot "
                                       "be told apart.");
        form->OnDeleteClient();
        EXPECT_EQ(prompts.Pending(), 0u);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_NE(prompts.Shown()[0].caption, "OLE DB Error Message");
    }
    EXPECT_EQ(Count("tblPatients", "PatientID = 1"), 2);
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 2);
    EXPECT_EQ(Count("tblTraces", "SessionID = 1"), 2);

    Exec("CREATE TABLE copied AS SELECT * FROM tblSessions; DROP TABLE tblSessions;"
         "ALTER TABLE copied RENAME TO tblSessions;"
         "INSERT INTO tblSessions (SessionID, PatientID, TesterID) VALUES (1, 2, 1);");
    SelectRow(form, 1);   // session 1
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The session of " + COleDateTime(45000.5).Format("%x %X") +
                                           " (First visit) of Jane Doe was not deleted: the file holds more than one "
                                           "session with the number 1");
        form->OnDeleteSession();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().size(), 1u);
    }
    EXPECT_EQ(Count("tblSessions", "SessionID = 1"), 2);
    EXPECT_EQ(Count("tblTraces", "SessionID = 1"), 2);
}

TEST_F(SessionViewerTest, DeleteClientNeedsTwoYesAndThenLeavesNothingOfTheClient) {
    OpenWithSessions();
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Do you want to delete client Jane Doe and all of their 2 sessions with their 2 "
                                        "traces and 2 hold tray items? There is no way to undo the deletion.")
            .ExpectMessageBox(IDNO, "clicking yes one more time");
        form->OnDeleteClient();
    }
    EXPECT_EQ(Count("tblPatients", "PatientID = 1"), 1);
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 2);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES).ExpectMessageBox(IDYES);
        form->OnDeleteClient();
        // Enter, or a stray Space, answers No to both questions: only a click deletes.
        ASSERT_EQ(prompts.Shown().size(), 2u);
        for (const tovtest::ShownPrompt& shown : prompts.Shown()) {
            EXPECT_EQ(shown.Buttons(), MB_YESNOCANCEL) << shown.text;
            EXPECT_EQ(shown.DefaultButton(), MB_DEFBUTTON2) << shown.text;
        }
    }
    EXPECT_EQ(Count("tblPatients", "PatientID = 1"), 0);
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 0);
    EXPECT_EQ(Count("tblTraces", "SessionID IN (1, 2)"), 0);
    EXPECT_EQ(Count("tblTrayItems", "SessionID IN (1, 2)"), 0);
    EXPECT_EQ(Count("tblTrayItems", "SessionID = 3"), 1);
    EXPECT_EQ(form->GetClientList()->count(), 1);
    EXPECT_EQ(form->GetSelectedClientId(), 2);
    EXPECT_EQ(Rows(form, 1), (std::vector<std::string>{"Other"}));
}

// Delete Client names what goes with the client and takes that or nothing: a
// session another program stores for them while the questions wait keeps every
// row, said in words; asked again, the question counts it.
TEST_F(SessionViewerTest, DeleteClientTakesWhatItsQuestionCountedOrNothing) {
    OpenWithSessions();
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    {
        tovtest::ActingPrompter prompts("one more time", [&] {
            Exec("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description) VALUES "
                 "(9, 1, 1, 45003.0, 'Meanwhile');"
                 "INSERT INTO tblTraces (SessionID, ItemString) VALUES (9, 'Copper');");
        });
        prompts.ExpectMessageBox(IDYES, "Do you want to delete client Jane Doe and all of their 2 sessions with their 2 "
                                        "traces and 2 hold tray items?")
            .ExpectMessageBox(IDYES, "one more time")
            .ExpectMessageBox(IDOK, "Another program changed what goes with the client Jane Doe since you were asked, "
                                    "so nothing was deleted.");
        tovtest::ClickButton(form, CSessionSelectForm::IDC_DELETE_CLIENT);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Count("tblPatients", "PatientID = 1"), 1);
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 3);
    EXPECT_EQ(Count("tblTraces", "SessionID IN (1, 9)"), 3);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Do you want to delete client Jane Doe and all of their 3 sessions with their 3 "
                                        "traces and 2 hold tray items?")
            .ExpectMessageBox(IDYES, "one more time");
        tovtest::ClickButton(form, CSessionSelectForm::IDC_DELETE_CLIENT);
    }
    EXPECT_EQ(Count("tblPatients", "PatientID = 1"), 0);
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 0);
    EXPECT_EQ(Count("tblTraces", "SessionID IN (1, 2, 9)"), 0);
}

// A client another program deletes, with their sessions, while Delete Client's
// questions wait: Yes says the client is gone, and they leave the list.
TEST_F(SessionViewerTest, AClientAnotherProgramDeletesWhileTheQuestionsWaitLeavesTheList) {
    OpenWithSessions();
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    const int clients = form->GetClientList()->count();
    {
        tovtest::ActingPrompter prompts("one more time", [&] {
            Exec("DELETE FROM tblTrayItems WHERE SessionID IN (SELECT SessionID FROM tblSessions WHERE PatientID = 1);"
                 "DELETE FROM tblTraces WHERE SessionID IN (SELECT SessionID FROM tblSessions WHERE PatientID = 1);"
                 "DELETE FROM tblSessions WHERE PatientID = 1; DELETE FROM tblPatients WHERE PatientID = 1;");
        });
        prompts.ExpectMessageBox(IDYES, "Do you want to delete client Jane Doe")
            .ExpectMessageBox(IDYES, "one more time")
            .ExpectMessageBox(IDOK, "Another program deleted the client Jane Doe since it was shown here.");
        tovtest::ClickButton(form, CSessionSelectForm::IDC_DELETE_CLIENT);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(form->GetClientList()->count(), clients - 1);
    EXPECT_EQ(form->GetClientList()->findText("Jane", Qt::MatchContains), -1);
}

// Delete Client of the client whose session is the archive, and Delete Session of
// the archive session: the main window no longer names it nor draws its traces.
class ArchiveDeleteTest : public SessionViewerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ArchiveDeleteTest, DeletingTheArchiveSessionTakesItOffTheMainWindow) {
    const bool wholeClient = GetParam();
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    CSessionViewerFrame* loading = OpenFrame();
    SelectRow(loading->GetSelectForm(), 1);
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    loading->GetSelectForm()->OnLoadSession();
    DeleteClosed();
    ASSERT_EQ(Model().m_nArchiveSessionID, 1);
    ASSERT_NE(links.title.find("Archive: Jane Doe"), std::string::npos) << links.title;
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    tovtest::ScriptedPrompter prompts;
    if (wholeClient) {
        prompts.ExpectMessageBox(IDYES, "Do you want to delete client Jane Doe").ExpectMessageBox(IDYES);
        tovtest::ClickButton(form, CSessionSelectForm::IDC_DELETE_CLIENT);
    } else {
        SelectRow(form, 1);
        prompts.ExpectMessageBox(IDYES, "First visit");
        form->OnDeleteSession();
    }
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Count("tblSessions", "SessionID = 1"), 0);
    EXPECT_EQ(Model().m_nArchiveSessionID, 0);
    EXPECT_TRUE(Model().m_ArchiveTraces.IsEmpty());
    EXPECT_EQ(links.title.find("Archive"), std::string::npos) << links.title;
}

INSTANTIATE_TEST_SUITE_P(DeleteClientOrSession, ArchiveDeleteTest, ::testing::Bool());

// Notes typed in one viewer for a session of a client deleted in another go with
// the client's sessions: nothing is written, and no box blames another program.
TEST_F(SessionViewerTest, NotesTypedForASessionOfAClientDeletedHereGoWithItWithoutABox) {
    OpenWithSessions();
    CSessionViewerFrame* typing = OpenFrame();
    SelectRow(typing->GetSelectForm(), 1);   // session 1
    TypeKeys(typing->GetTabForm()->GetNotesForm()->GetView(), " and more");
    CSessionSelectForm* deleting = OpenFrame()->GetSelectForm();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Do you want to delete client Jane Doe").ExpectMessageBox(IDYES);
        deleting->OnDeleteClient();
        EXPECT_TRUE(Model().SaveViewerNotes());
        typing->close();
        DeleteClosed();
    }
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 0);
}

TEST_F(SessionViewerTest, AFailedClientDeletionLeavesEveryRow) {
    OpenWithSessions();
    Exec("CREATE TRIGGER keep BEFORE DELETE ON tblPatients BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES).ExpectMessageBox(IDYES).ExpectMessageBox(IDOK, "kept");
    form->OnDeleteClient();
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 2);
    EXPECT_EQ(Count("tblTraces", "SessionID = 1"), 2);
    EXPECT_EQ(form->GetClientList()->count(), 2);
}

TEST_F(SessionViewerTest, LoadSessionMakesItTheArchiveAndClosesTheViewer) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);
    QPointer<CSessionViewerFrame> alive(frame);
    bool holdTrayOptions = false;
    WhenModal([&](QWidget* dialog) {
        holdTrayOptions = dynamic_cast<CLoadOptionsDialog*>(dialog) != nullptr;
        ClickButton(dialog, IDOK);
    });
    frame->GetSelectForm()->OnLoadSession();
    DeleteClosed();
    EXPECT_TRUE(holdTrayOptions) << "the program's load options ask";
    EXPECT_EQ(Model().m_nArchiveSessionID, 1);
    EXPECT_EQ(Model().m_ArchiveTraces.GetCount(), 2);
    EXPECT_EQ(Model().m_bRestoreHoldTrays, 1) << "preset on";
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(AreTestKeysEnabled());
}

TEST_F(SessionViewerTest, LoadSessionWithHoldTrayItemsUncheckedLeavesTheHoldTrays) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);
    WhenModal([](QWidget* dialog) {
        CheckDlgButton(dialog, CLoadOptionsDialog::IDC_LOAD_HOLD_TRAY_ITEMS, false);
        ClickButton(dialog, IDOK);
    });
    frame->GetSelectForm()->OnLoadSession();
    DeleteClosed();
    EXPECT_EQ(Model().m_nArchiveSessionID, 1);
    EXPECT_EQ(Model().m_bRestoreHoldTrays, 0);
}

// What the right side of a viewer shows: the header, the graphs and trays of the
// chosen session, and whether Print and the Notes tab can be used.
struct RightSide {
    std::string client, date, tester;
    int bars = 0, xy = 0, trayRows = 0;
    bool notes = false;
    int print = 0;   // of the four print commands (two buttons, Print and Print Preview), those enabled
    bool operator==(const RightSide&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RightSide& r) {
    return out << "{'" << r.client << "', '" << r.date << "', '" << r.tester << "', bars " << r.bars << ", xy "
               << r.xy << ", tray rows " << r.trayRows << ", notes " << r.notes << ", print " << r.print << "}";
}

RightSide RightSideOf(CSessionViewerFrame* frame) {
    CSessionTabForm* tabs = frame->GetTabForm();
    const auto label = [&](int id) { return tabs->GetHeaderLabel(id)->text().toStdString(); };
    const auto printable = [&](CGraphForm* form) {
        return GetDlgItem<QPushButton>(form, CGraphForm::IDC_PRINT)->isEnabled() ? 1 : 0;
    };
    RightSide r;
    r.client = label(CSessionTabForm::IDC_CLIENT);
    r.date = label(CSessionTabForm::IDC_DATE);
    r.tester = label(CSessionTabForm::IDC_TESTER);
    r.bars = tabs->GetBarGraphForm()->GetView()->GetComponents().GetCount();
    r.xy = tabs->GetXYGraphForm()->GetView()->GetComponents().GetCount();
    r.trayRows = tabs->GetHoldTrayForm()->GetTable()->GetItemCount();
    r.notes = tabs->GetTabs()->isTabEnabled(CSessionTabForm::kNotes) &&
              tabs->GetNotesForm()->GetView()->isEnabled();
    r.print = printable(tabs->GetBarGraphForm()) + printable(tabs->GetXYGraphForm());
    for (QAction* menu : frame->menuBar()->actions())
        for (QAction* entry : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
            if ((entry->data().toInt() == CSessionViewerFrame::ID_FILE_PRINT ||
                 entry->data().toInt() == CSessionViewerFrame::ID_FILE_PRINT_PREVIEW) &&
                entry->isEnabled())
                ++r.print;
    return r;
}

// The right side always shows the session selected on the left for the client
// shown there, or nothing: no placeholders, nothing to print, no notes to type.
TEST_F(SessionViewerTest, TheRightSideShowsTheSelectedSessionOfTheShownClientOrNothing) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    CSessionSelectForm* form = frame->GetSelectForm();
    const RightSide nothing;
    const RightSide first = {"Jane Doe", COleDateTime(45000.5).Format("%x %X"), "Tester: Eva Zeller", 2, 2, 1, true, 4};
    const RightSide other = {"John Smith", COleDateTime(45002.0).Format("%x %X"), "", 0, 0, 1, true, 4};
    const auto select = [&](long sessionId) {
        for (int row = 0; row < form->GetSessionList()->GetItemCount(); ++row)
            if (static_cast<long>(form->GetSessionList()->GetItemData(row)) == sessionId)
                SelectRow(form, row);
        ASSERT_EQ(form->GetSelectedSessionId(), sessionId);
    };
    const auto expectNothing = [&](const char* after) {
        EXPECT_EQ(RightSideOf(frame), nothing) << after;
        EXPECT_EQ(form->GetSelectedSessionId(), 0) << after;
        EXPECT_EQ(frame->GetViewerModel()->m_nSelectedSessionId, 0) << after;
        EXPECT_EQ(tovtest::CountModalsWhile([&] { frame->GetViewerModel()->PrintSession(frame); }), 0)
            << after << ": nothing to print";
    };
    expectNothing("opened");

    select(1);
    EXPECT_EQ(RightSideOf(frame), first);
    form->GetSessionList()->SetItemState(1, 0, LVIS_SELECTED);   // Ctrl+click on the row
    expectNothing("the row deselected");
    select(1);
    SelectRow(form, 0);   // session 2, alone selected
    EXPECT_EQ(form->GetSelectedSessionId(), 2);
    EXPECT_EQ(form->GetSessionList()->GetSelectedCount(), 1u);
    EXPECT_EQ(frame->GetViewerModel()->m_nSelectedSessionId, 2);
    select(1);
    EXPECT_EQ(RightSideOf(frame), first);
    form->GetClientList()->setCurrentIndex(1);   // John Smith
    expectNothing("another client");
    select(3);
    EXPECT_EQ(RightSideOf(frame), other);

    // A client renamed keeps the session on show, under the new name.
    WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CClientNameDialog::IDC_FIRST_NAME, "Jon");
        ClickButton(dialog, IDOK);
    });
    form->OnEditClient();
    RightSide renamed = other;
    renamed.client = "Jon Smith";
    EXPECT_EQ(RightSideOf(frame), renamed);
    EXPECT_EQ(form->GetSelectedSessionId(), 3);

    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "delete the session of");
        form->OnDeleteSession();
    }
    expectNothing("Delete Session");

    form->GetClientList()->setCurrentIndex(0);   // Jane Doe
    select(1);
    EXPECT_EQ(RightSideOf(frame), first);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES).ExpectMessageBox(IDYES);
        form->OnDeleteClient();
    }
    expectNothing("Delete Client");
    EXPECT_EQ(form->GetSelectedClientId(), 2);
}

// Another viewer on the same session loses it when the session is deleted.
TEST_F(SessionViewerTest, ASessionDeletedInOneViewerGoesFromEveryViewerShowingIt) {
    OpenWithSessions();
    CSessionViewerFrame* deleting = OpenFrame();
    CSessionViewerFrame* watching = OpenFrame();
    SelectRow(deleting->GetSelectForm(), 1);   // session 1
    SelectRow(watching->GetSelectForm(), 1);
    ASSERT_EQ(watching->GetViewerModel()->m_nSelectedSessionId, 1);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "delete the session of");
    deleting->GetSelectForm()->OnDeleteSession();
    EXPECT_EQ(RightSideOf(watching), RightSide());
    EXPECT_EQ(watching->GetSelectForm()->GetSelectedSessionId(), 0);
}

TEST_F(SessionViewerTest, AnEmptySessionCannotBeLoaded) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 0);   // session 2
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "There are no traces in the selected session!");
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    frame->GetSelectForm()->OnLoadSession();
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_FALSE(frame->isHidden());
}

// A session of traces that is not loaded is never called empty: while the probe is
// on the skin the load is refused with the beep and the reason (before the load
// options are asked for), and after Cancel at the save question nothing more is said.
TEST_F(SessionViewerTest, ASessionNotLoadedIsNotCalledEmpty) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);   // session 1, two traces
    const struct {
        const char* what;
        bool onSkin;
        std::vector<std::pair<int, const char*>> answers;   // the message boxes shown, answered so
        std::size_t beeps;
    } cases[] = {
        {"the probe on the skin", true, {{IDOK, "Lift the probe from the skin first."}}, 1},
        {"Cancel at the save question", false, {{IDCANCEL, "unsaved data"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddTrace("Copper", "LI 4");   // unsaved
        if (c.onSkin)
            Feed({{RC_TRACE_START, 1000, 0}});
        apptest::BeepCounter beeps;
        tovtest::ScriptedPrompter prompts;
        for (const auto& [answer, text] : c.answers)
            prompts.ExpectMessageBox(answer, text);
        if (!c.onSkin)   // on the skin the probe is said before the load options are asked for
            WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        frame->GetSelectForm()->OnLoadSession();
        EXPECT_EQ(prompts.Shown().size(), c.answers.size());
        EXPECT_EQ(beeps.beeps.size(), c.beeps);
        EXPECT_EQ(Model().m_nArchiveSessionID, 0);
        EXPECT_FALSE(frame->isHidden());
        Feed({{RC_TRACE_END, 0, 5}});
    }
}

TEST_F(SessionViewerTest, TheLastClientIsRememberedAndASavedSessionJoinsItsClientsList) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    CSessionSelectForm* form = frame->GetSelectForm();
    // Saved now, so the newest: listed first, as the list is ordered.
    Exec("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description) VALUES "
         "(77, 1, 1, 46000.5, 'Just saved'), (78, 2, 1, 46000.6, 'Another client');");
    CTestSession saved;
    saved.m_SessionID = 77;
    saved.m_PatientID = 1;
    saved.m_TesterID = 1;
    saved.m_Description = "Just saved";
    CAddSessionCmd added(&saved);
    Model().NotifyObservers(nullptr, &added);
    EXPECT_EQ(Rows(form, 1), (std::vector<std::string>{"Just saved", "Empty", "First visit"}));
    saved.m_SessionID = 78;
    saved.m_PatientID = 2;
    Model().NotifyObservers(nullptr, &added);
    EXPECT_EQ(Rows(form, 1).size(), 3u) << "another client's session is not listed";

    form->GetClientList()->setCurrentIndex(1);
    frame->close();
    DeleteClosed();
    EXPECT_EQ(AfxGetProfile().GetProfileInt("Settings", "LastClientId", 0), 2u);
}

// A viewer opened while there were no clients lists the client the save dialog
// adds, and shows the session saved for it; a viewer showing a client keeps it.
TEST_F(SessionViewerTest, AClientAddedInAnotherWindowJoinsEveryViewersList) {
    OpenEmptyModel();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "There are no clients in the database.");
    CSessionViewerFrame* empty = OpenFrame();
    EXPECT_EQ(prompts.Pending(), 0u);
    QComboBox* emptyList = empty->GetSelectForm()->GetClientList();
    ASSERT_FALSE(emptyList->isEnabled());

    const CClient* dana = Model().AddClient(nullptr, "Dana", "Probe", 0, COleDateTime(1980, 1, 2, 0, 0, 0));
    ASSERT_NE(dana, nullptr);
    EXPECT_TRUE(emptyList->isEnabled());
    ASSERT_EQ(emptyList->count(), 1);
    EXPECT_EQ(emptyList->currentData().toLongLong(), dana->m_PatientID);
    CTestSession saved;
    saved.m_SessionID = 5;
    saved.m_PatientID = dana->m_PatientID;
    saved.m_Description = "First save";
    Exec("INSERT INTO tblSessions (SessionID, PatientID, Description) VALUES (5, " +
         std::to_string(dana->m_PatientID) + ", 'First save');");
    CAddSessionCmd added(&saved);
    Model().NotifyObservers(nullptr, &added);
    EXPECT_EQ(Rows(empty->GetSelectForm(), 1), std::vector<std::string>{"First save"});

    CSessionViewerFrame* second = OpenFrame();
    QComboBox* secondList = second->GetSelectForm()->GetClientList();
    ASSERT_NE(Model().AddClient(nullptr, "Eli", "Other", 1, COleDateTime(1990, 3, 4, 0, 0, 0)), nullptr);
    for (QComboBox* list : {emptyList, secondList}) {
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentData().toLongLong(), dana->m_PatientID) << "the client shown stays shown";
    }
    EXPECT_EQ(Rows(empty->GetSelectForm(), 1), std::vector<std::string>{"First save"});
}

// Another program (sqlite3, a second Tovric) adds and deletes clients in the file:
// the viewer lists them when it opens and when the user chooses a client, and Edit
// or Delete on a client gone says so.
TEST_F(SessionViewerTest, ClientsAnotherProgramAddedOrDeletedAreListedAsStored) {
    OpenWithSessions();
    Exec("INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (3, 'Ann', 'Added');");
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    QComboBox* clients = form->GetClientList();
    EXPECT_EQ(clients->count(), 3);
    EXPECT_GE(clients->findData(3LL), 0) << "added before the viewer opened";

    Exec("INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (4, 'Bo', 'Later');");
    clients->setCurrentIndex(clients->findData(2LL));   // John Smith
    EXPECT_EQ(clients->count(), 4);
    EXPECT_GE(clients->findData(4LL), 0) << "added while the viewer was open";
    EXPECT_EQ(clients->currentData().toLongLong(), 2);
    EXPECT_EQ(form->GetSelectedClientId(), 2);
    EXPECT_EQ(Rows(form, 1), (std::vector<std::string>{"Other"}));

    Exec("DELETE FROM tblPatients WHERE PatientID = 2;");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Another program deleted this client since it was shown here.");
        form->OnDeleteClient();
    }
    EXPECT_EQ(clients->count(), 3);
    EXPECT_LT(clients->findData(2LL), 0);
    EXPECT_NE(form->GetSelectedClientId(), 2);
    EXPECT_EQ(form->GetSelectedClientId(), clients->currentData().toLongLong());
    EXPECT_EQ(Count("tblPatients", "1 = 1"), 3) << "no other client went";
}

// A client row another tool wrote with the key 0, first by name, hides no client
// after it: the viewer lists every client it can use and names the one it passes over.
TEST_F(SessionViewerTest, AClientWithoutAUsableKeyHidesNoOtherAndIsNamed) {
    OpenEmptyModel();
    Exec("INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (0, 'Zero', 'Keyed'), (7, 'Saver', 'Saver'), "
         "(9, 'Zed', 'Zed');"
         "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date) VALUES (1, 7, 0, 45000), (2, 7, 0, 45001);");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "1 client is not listed, because its PatientID is 0, empty or too large for this "
                                   "program to know it by: Keyed, Zero.");
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    ASSERT_EQ(prompts.Pending(), 0u);
    QComboBox* clients = form->GetClientList();
    ASSERT_EQ(clients->count(), 2);
    EXPECT_EQ(clients->itemData(0).toLongLong(), 7);
    EXPECT_EQ(clients->itemData(1).toLongLong(), 9);
    EXPECT_TRUE(clients->isEnabled());
    EXPECT_EQ(form->GetSessionList()->GetItemCount(), 2);
}

// A client whose only session has no key (another program rebuilt the sessions'
// table while the viewer was open): Delete Client's question counts that session,
// and the delete takes what the question named.
TEST_F(SessionViewerTest, DeleteClientCountsASessionWithoutItsKey) {
    OpenModel("INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (3, 'Solo', 'Person');");
    CSessionSelectForm* form = OpenFrame()->GetSelectForm();
    Exec("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description) VALUES (1, 1, 1, 45000, 'Jane');"
         "ALTER TABLE tblSessions RENAME TO tblSessionsBefore;"
         "CREATE TABLE tblSessions AS SELECT * FROM tblSessionsBefore; DROP TABLE tblSessionsBefore;"
         "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description) VALUES (NULL, 3, 1, 45002, "
         "'Keyless');");
    QComboBox* clients = form->GetClientList();
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "1 session is not listed, because its SessionID is 0");
        clients->setCurrentIndex(clients->findData(3LL));
    }
    ASSERT_EQ(form->GetSelectedClientId(), 3);
    {
        tovtest::ScriptedPrompter prompts;
        prompts
            .ExpectMessageBox(IDYES, "Do you want to delete client Solo Person and all of their 1 session? There is "
                                     "no way to undo the deletion.")
            .ExpectMessageBox(IDYES, "one more time");
        form->OnDeleteClient();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Count("tblPatients", "PatientID = 3"), 0);
    EXPECT_EQ(Count("tblSessions", "1 = 1"), 1);
    EXPECT_EQ(Scalar("SELECT Description FROM tblSessions"), "Jane");
}

// No clients is how a new install starts, not an error: the viewer says how to add
// one, as the save dialog does, whether it opens so or the last client was deleted.
TEST_F(SessionViewerTest, WithoutClientsTheViewerSaysHowToAddOne) {
    const std::string noClients =
        "There are no clients in the database. Use the Add Client button to create a new client.";
    OpenEmptyModel();
    CSessionViewerFrame* frame = nullptr;
    const struct {
        const char* what;
        std::vector<int> questions;   // answered before the message
        std::function<void()> run;
    } roads[] = {
        {"opening", {}, [&] { frame = OpenFrame(); }},
        {"deleting the last client",
         {IDYES, IDYES},
         [&] {
             ASSERT_NE(Model().AddClient(nullptr, "Dana", "Probe", 0, COleDateTime(1980, 1, 2, 0, 0, 0)), nullptr);
             frame->GetSelectForm()->OnDeleteClient();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        tovtest::ScriptedPrompter prompts;
        for (int answer : road.questions)
            prompts.ExpectMessageBox(answer);
        prompts.ExpectMessageBox(IDOK, noClients);
        road.run();
        ASSERT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().back().text, noClients);
        EXPECT_EQ(prompts.Shown().back().Icon(), MB_ICONINFORMATION);
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->GetSelectForm()->GetClientList()->isEnabled());
    }
}

// --- notes --------------------------------------------------------------------------------

TEST_F(SessionViewerTest, TypingNotesNeverTriggersTestKeysAndLeavingRestoresThem) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    CNotesEditView* notes = frame->GetTabForm()->GetNotesForm()->GetView();
    ASSERT_TRUE(AreTestKeysEnabled());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(notes, &in);
    EXPECT_FALSE(AreTestKeysEnabled());
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(notes, &out);
    EXPECT_TRUE(AreTestKeysEnabled());

    // Choosing the tab switches them off; choosing another brings them back.
    QTabWidget* tabs = frame->GetTabForm()->GetTabs();
    tabs->setCurrentIndex(CSessionTabForm::kNotes);
    EXPECT_FALSE(AreTestKeysEnabled());
    tabs->setCurrentIndex(CSessionTabForm::kBarGraphs);
    EXPECT_TRUE(AreTestKeysEnabled());
}

// An empty clipboard (mime data without formats, as X11 hands it over when nothing
// was copied) pastes nothing into the Quick View's or a viewer's notes, by every way
// a user pastes.
TEST_F(SessionViewerTest, AnEmptyClipboardPastesNothingIntoTheNotes) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    std::unique_ptr<CSessionTabForm> quickView(CreateQuickViewSessionForm(Model(), nullptr));
    quickView->show();
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);   // session 1
    for (CSessionTabForm* form : {quickView.get(), frame->GetTabForm()}) {
        form->GetTabs()->setCurrentIndex(CSessionTabForm::kNotes);
        CNotesEditView* notes = form->GetNotesForm()->GetView();
        const QString before = notes->toPlainText();
        notes->moveCursor(QTextCursor::End);
        tovtest::PasteNothing(notes);
        EXPECT_EQ(notes->toPlainText(), before);
    }
}

// What is typed in a viewer is the session's text at once; its row gets it when the
// viewer leaves the session.
TEST_F(SessionViewerTest, NotesAreTheSessionsTextAtOnceAndReachItsRowWhenTheViewerLeavesIt) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    CNotesEditView* notes = frame->GetTabForm()->GetNotesForm()->GetView();
    SelectRow(frame->GetSelectForm(), 1);   // session 1
    EXPECT_EQ(notes->toPlainText().toStdString(), "old notes");

    ReplaceText(notes, "O'Brien's new notes");
    EXPECT_EQ(Model().GetSessionNotes(1), "O'Brien's new notes");
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1"), "old notes") << "not yet";

    SelectRow(frame->GetSelectForm(), 0);   // session 2
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1"), "O'Brien's new notes");
    EXPECT_EQ(notes->toPlainText().toStdString(), "");
}

TEST_F(SessionViewerTest, NotesOfTheSessionInProgressGoWithItAndANewSessionStartsWithout) {
    OpenModel();
    apptest::FakeSessionLinks links(Model());
    std::unique_ptr<CSessionTabForm> form(CreateQuickViewSessionForm(Model(), nullptr));
    CNotesEditView* notes = form->GetNotesForm()->GetView();
    TypeKeys(notes, "Tired today");
    EXPECT_EQ(Model().GetSessionNotes(0), "Tired today");
    // The Undo history is the session's text's, not the box's document's.
    ASSERT_TRUE(Model().ShowSessionNotes(0)->CanUndo());
    ASSERT_EQ(Model().ClearSession(0), 1);
    EXPECT_EQ(notes->toPlainText().toStdString(), "");
    EXPECT_EQ(Model().GetSessionNotes(0), "") << "the next save must not take the old notes";
    EXPECT_FALSE(Model().ShowSessionNotes(0)->CanUndo()) << "the old session's typing is not the new one's to take back";
    KeyChord(notes, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(notes->toPlainText().toStdString(), "");
}

// The save of a session saved before does not store its notes over those another
// program changed meanwhile unless the user says so, in a box that shows the other
// program's notes: No stores the session without its notes, which stay on screen,
// unsaved; Clear Session stores nothing.
TEST_F(SessionViewerTest, NotesAnotherProgramChangedAreReplacedOnlyWhenTheUserSaysSoKnowingThem) {
    OpenModel();
    apptest::FakeSessionLinks links(Model());
    std::unique_ptr<CSessionTabForm> form(CreateQuickViewSessionForm(Model(), nullptr));
    CNotesEditView* notes = form->GetNotesForm()->GetView();
    AddFullTrace("Zinc", "LI 4", 50);
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CSessionSaveDialog::IDC_NOTES, "Saved part");
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);
    notes->moveCursor(QTextCursor::End);
    TypeKeys(notes, " typed");
    AddFullTrace("Iron", "LI 5", 50);
    Exec("UPDATE tblSessions SET Notes = 'theirs';");
    const char* asked = "The notes stored now are shown below.\n\nReplace them with the notes typed here?";
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, "Another program changed the notes of the session of");
        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        EXPECT_EQ(Model().SaveSession(), 1);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_NE(prompts.Shown()[0].text.find(asked), std::string::npos) << prompts.Shown()[0].text;
        EXPECT_EQ(prompts.Shown()[0].details, "theirs");
    }
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions"), "theirs");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "2") << "the session is stored";
    EXPECT_EQ(notes->toPlainText().toStdString(), "Saved part typed");
    EXPECT_TRUE(Model().IsModified()) << "the notes typed here are not stored";

    // Asked again, and knowing them, Yes replaces them.
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Another program changed the notes");
        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        Exec("UPDATE tblSessions SET Notes = 'theirs again';");
        EXPECT_EQ(Model().SaveSession(), 1);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions"), "Saved part typed");
    EXPECT_FALSE(Model().IsModified());

    // Clear Session stores nothing.
    TypeKeys(notes, " more");
    Exec("UPDATE tblSessions SET Notes = 'theirs once more';");
    {
        tovtest::ScriptedPrompter prompts;   // any box fails
        EXPECT_EQ(Model().ClearSession(0), 1);
    }
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions"), "theirs once more");
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 0);
}

TEST_F(SessionViewerTest, NotesTypedAtASaveAreShownAtTheNextAndKeptByASaveThroughTheExitPrompt) {
    OpenModel();
    apptest::FakeSessionLinks links(Model());
    std::unique_ptr<CSessionTabForm> form(CreateQuickViewSessionForm(Model(), nullptr));
    CNotesEditView* notes = form->GetNotesForm()->GetView();
    AddFullTrace("Zinc", "LI 4", 50);
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CSessionSaveDialog::IDC_NOTES, "Slept badly; 'kept'");
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);
    const std::string stored = "SELECT Notes FROM tblSessions";
    EXPECT_EQ(Scalar(stored), "Slept badly; 'kept'");
    EXPECT_EQ(notes->toPlainText().toStdString(), "Slept badly; 'kept'") << "the Notes tab shows what was saved";

    // Measured on, then Yes at the exit prompt: the dialog shows the notes and the
    // save keeps them.
    AddFullTrace("Iron", "LI 5", 50);
    Model().SetModifiedFlag();
    std::string shown = "<no dialog>";
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "unsaved data");
    WhenModal([&shown](QWidget* dialog) {
        shown = GetDlgItemText(dialog, CSessionSaveDialog::IDC_NOTES);
        ClickButton(dialog, IDOK);
    });
    EXPECT_TRUE(Model().CheckSessionOnExit());
    EXPECT_EQ(shown, "Slept badly; 'kept'");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblSessions"), "1");
    EXPECT_EQ(Scalar(stored), "Slept badly; 'kept'");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), "2");

    // Changed in the Notes tab, they are saved as changed.
    ReplaceText(notes, "Better");
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Scalar(stored), "Better");
}

// A long line of notes wraps at the editor's width wherever notes are typed: the
// save dialog, the Quick View's Notes tab and a session viewer's.
TEST_F(SessionViewerTest, LongNotesWrapInEveryNotesEditor) {
    OpenWithSessions();
    CTestSession session;
    CSessionSaveDialog dialog(Model(), session);
    std::unique_ptr<CSessionTabForm> quickView(CreateQuickViewSessionForm(Model(), nullptr));
    ASSERT_NE(quickView, nullptr);
    CSessionViewerFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    SelectRow(frame->GetSelectForm(), 1);   // session 1
    const struct {
        const char* name;
        QPlainTextEdit* editor;
        QTabWidget* tabs;   // shown at the Notes tab
    } editors[] = {
        {"the save dialog", qobject_cast<QPlainTextEdit*>(FindControl(&dialog, CSessionSaveDialog::IDC_NOTES)),
         nullptr},
        {"the Quick View", quickView->GetNotesForm()->GetView(), quickView->GetTabs()},
        {"a session viewer", frame->GetTabForm()->GetNotesForm()->GetView(), frame->GetTabForm()->GetTabs()},
    };
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "slept badly ";
    for (const auto& e : editors) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.editor, nullptr);
        QWidget* window = e.editor->window();
        window->resize(700, 500);
        window->show();
        if (e.tabs)
            e.tabs->setCurrentIndex(CSessionTabForm::kNotes);
        e.editor->setPlainText(QString::fromStdString(line));
        ASSERT_TRUE(tovtest::PassPostedEvents());
        const QTextLayout* layout = e.editor->document()->firstBlock().layout();
        ASSERT_NE(layout, nullptr);
        EXPECT_GT(layout->lineCount(), 1);
        EXPECT_EQ(e.editor->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
        window->hide();
    }
}

// The ways a viewer leaves the session it shows.
// The exit's question after notes the database refused.
constexpr const char* kEndWithoutNotes = "Exit Tovric without the session notes that could not be saved?";

struct LeaveWay {
    const char* name;
    std::function<void(CSessionViewerFrame*, CSessionModel&)> leave;
};

const std::vector<LeaveWay>& LeaveWays() {
    static const std::vector<LeaveWay> ways = {
        {"another session", [](CSessionViewerFrame* frame, CSessionModel&) {
             frame->GetSelectForm()->GetSessionList()->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED,
                                                                    LVIS_SELECTED | LVIS_FOCUSED);
         }},
        {"another client",
         [](CSessionViewerFrame* frame, CSessionModel&) { frame->GetSelectForm()->GetClientList()->setCurrentIndex(1); }},
        {"closing the viewer", [](CSessionViewerFrame* frame, CSessionModel&) { frame->close(); }},
        {"the program ending",   // what the main window's exit check asks first
         [](CSessionViewerFrame*, CSessionModel& model) { model.SaveViewerNotes(); }},
        {"loading the session", [](CSessionViewerFrame* frame, CSessionModel&) {
             WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
             frame->GetSelectForm()->OnLoadSession();
         }},
    };
    return ways;
}

// However the viewer leaves a session whose notes were edited, the edit is in the
// session's row, also when the last key was pressed just before.
TEST_F(SessionViewerTest, EditedNotesAreWrittenHoweverTheViewerLeavesTheSession) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    const std::string stored = "SELECT Notes FROM tblSessions WHERE SessionID = 1";
    for (const LeaveWay& way : LeaveWays()) {
        SCOPED_TRACE(way.name);
        Exec("UPDATE tblSessions SET Notes = 'old notes' WHERE SessionID = 1;");
        QPointer<CSessionViewerFrame> frame(OpenFrame());
        SelectRow(frame->GetSelectForm(), 1);   // session 1
        CNotesEditView* notes = frame->GetTabForm()->GetNotesForm()->GetView();
        ASSERT_EQ(notes->toPlainText().toStdString(), "old notes");
        ReplaceText(notes, "O'Brien's new notes");
        way.leave(frame, Model());
        DeleteClosed();
        EXPECT_EQ(Scalar(stored), "O'Brien's new notes");
        delete frame.data();
    }
}

// A write that fails says so, and the viewer stays on the session with the text in
// its Notes tab; once the database takes it, leaving writes it.
TEST_F(SessionViewerTest, NotesThatCannotBeWrittenSaySoAndKeepTheViewerOnThem) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    QPointer<CSessionViewerFrame> frame(OpenFrame());
    CSessionSelectForm* form = frame->GetSelectForm();
    SelectRow(form, 1);   // session 1
    CNotesEditView* notes = frame->GetTabForm()->GetNotesForm()->GetView();
    ReplaceText(notes, "typed, not lost");
    Exec("CREATE TRIGGER fault BEFORE UPDATE ON tblSessions BEGIN SELECT RAISE(ABORT, 'notes fault'); END;");
    for (const LeaveWay& way : LeaveWays()) {
        SCOPED_TRACE(way.name);
        {
            // The program ending asks whether to end without them: No here.
            const bool ending = std::string(way.name) == "the program ending";
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "notes fault").ExpectMessageBox(IDOK, "notes could not be saved");
            if (ending)
                prompts.ExpectMessageBox(IDNO, kEndWithoutNotes);
            way.leave(frame, Model());
            DeleteClosed();
            EXPECT_EQ(prompts.Shown().size(), ending ? 3u : 2u);
        }
        ASSERT_FALSE(frame.isNull()) << "the viewer stays open";
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(notes->toPlainText().toStdString(), "typed, not lost");
        EXPECT_EQ(notes->GetSessionId(), 1);
        EXPECT_EQ(form->GetSelectedSessionId(), 1);
        EXPECT_EQ(form->GetSelectedClientId(), 1);
        EXPECT_EQ(form->GetClientList()->currentIndex(), 0);
        EXPECT_EQ(Model().m_nArchiveSessionID, 0) << "nothing loaded";
        EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1"), "old notes");
    }
    Exec("DROP TRIGGER fault;");
    frame->close();
    DeleteClosed();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1"), "typed, not lost");
}

// A full disk while the viewer leaves a session is one failure and one box: its
// words say that nothing was written and what to do, and the viewer stays on the
// session with the text in its Notes tab.
TEST_F(SessionViewerTest, AFullDiskWhileTheViewerLeavesASessionIsOneBox) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    QPointer<CSessionViewerFrame> frame(OpenFrame());
    SelectRow(frame->GetSelectForm(), 1);   // session 1
    CNotesEditView* notes = frame->GetTabForm()->GetNotesForm()->GetView();
    const std::string typed(20000, 'n');   // needs pages the file may not grow by
    ReplaceText(notes, QString::fromStdString(typed));
    // The connection's own bound stands for the disk: the file cannot grow.
    ASSERT_EQ(Model().ExecuteSQL("PRAGMA max_page_count = 1;", false), S_OK);
    for (const LeaveWay& way : LeaveWays()) {
        SCOPED_TRACE(way.name);
        {
            const bool ending = std::string(way.name) == "the program ending";
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "The disk is full");
            if (ending)
                prompts.ExpectMessageBox(IDNO, kEndWithoutNotes);
            testing::internal::CaptureStderr();   // SQLite's words go to the log
            way.leave(frame, Model());
            testing::internal::GetCapturedStderr();
            DeleteClosed();
            EXPECT_EQ(prompts.Shown().size(), ending ? 2u : 1u) << prompts.Shown().back().text;
        }
        ASSERT_FALSE(frame.isNull()) << "the viewer stays open";
        EXPECT_TRUE(notes->toPlainText().toStdString() == typed);
        EXPECT_EQ(notes->GetSessionId(), 1);
        EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1"), "old notes");
    }
    ASSERT_EQ(Model().ExecuteSQL("PRAGMA max_page_count = 1073741823;", false), S_OK);
    frame->close();
    DeleteClosed();
    EXPECT_TRUE(frame.isNull());
}

// The Notes tab holds what the session's row keeps: a key past 65534 characters is
// refused with the beep, and the session's text is what the tab shows.
TEST_F(SessionViewerTest, TheNotesTabHoldsNoMoreThanTheRowKeeps) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    SelectRow(frame->GetSelectForm(), 1);   // session 1
    CNotesEditView* notes = frame->GetTabForm()->GetNotesForm()->GetView();
    const QString full(65534, QLatin1Char('n'));
    ReplaceText(notes, full);
    notes->moveCursor(QTextCursor::End);
    apptest::BeepCounter beeps;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(notes, &press);
    EXPECT_EQ(beeps.beeps.size(), 1u);
    EXPECT_TRUE(notes->toPlainText() == full) << "the key was refused";
    EXPECT_TRUE(frame->SaveNotes());
    EXPECT_TRUE(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1") == full.toStdString());
}

// Notes typed in a viewer on a session that another program deleted meanwhile have
// nowhere to go: however the viewer leaves the session, that is said in words, and
// the viewer goes on.
TEST_F(SessionViewerTest, NotesOfASessionAnotherProgramDeletedAreSaidNotToBeSavedWhenTheViewerLeavesIt) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    const std::string said = "Another program deleted the session of " + COleDateTime(45000.5).Format("%x %X") +
                             " since it was shown here, so its notes could not be saved.";
    for (const LeaveWay& way : LeaveWays()) {
        if (way.name == std::string("loading the session"))
            continue;   // no session left to load
        SCOPED_TRACE(way.name);
        Exec("INSERT OR REPLACE INTO tblSessions (SessionID, PatientID, TesterID, Date, Description, Notes) "
             "VALUES (1, 1, 1, 45000.5, 'First visit', 'old notes');");
        QPointer<CSessionViewerFrame> frame(OpenFrame());
        SelectRow(frame->GetSelectForm(), 1);   // session 1
        CNotesEditView* notes = frame->GetTabForm()->GetNotesForm()->GetView();
        TypeKeys(notes, " and more");
        Exec("DELETE FROM tblSessions WHERE SessionID = 1;");   // another program
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, said);
            way.leave(frame, Model());
            DeleteClosed();
        }
        if (way.name != std::string("the program ending")) {
            EXPECT_TRUE(frame.isNull() || notes->GetSessionId() != 1) << "the viewer went on";
        }
        EXPECT_TRUE(Model().SaveViewerNotes()) << "said once";
        delete frame.data();
    }
}

// The session in progress has one text of notes, whoever wrote it last: its save
// dialog, the main window's Notes tab (Quick View) or a viewer showing it once it
// was saved, however that viewer leaves it (which stores nothing). Each later save - Save Session, Yes at
// File -> Exit, Yes at Load Session's save question - shows that text and stores
// it, and every window showing the session shows it; text typed in a viewer after
// the save goes on from there.
TEST_F(SessionViewerTest, NotesOfTheSessionInProgressAreOneTextWhicheverWindowWroteThemLast) {
    OpenWithSessions();
    apptest::FakeSessionLinks links(Model());
    std::unique_ptr<CSessionTabForm> quickView(CreateQuickViewSessionForm(Model(), nullptr));
    CNotesEditView* quickNotes = quickView->GetNotesForm()->GetView();
    const auto notesOf = [](CSessionViewerFrame* frame) { return frame->GetTabForm()->GetNotesForm()->GetView(); };
    const auto select = [](CSessionViewerFrame* frame, long sessionId) {
        CSessionSelectForm* form = frame->GetSelectForm();
        for (int row = 0; row < form->GetSessionList()->GetItemCount(); ++row)
            if (static_cast<long>(form->GetSessionList()->GetItemData(row)) == sessionId)
                SelectRow(form, row);
        ASSERT_EQ(form->GetSelectedSessionId(), sessionId);
    };
    // A viewer showing the session in progress, saved as `id`.
    const auto viewerOn = [&](long id) {
        CSessionViewerFrame* frame = OpenFrame();
        select(frame, id);
        return frame;
    };
    const auto saveWithNotes = [&](const char* notes) {
        AddFullTrace("Zinc", "LI 4", 50);
        Model().SetModifiedFlag();
        WhenModal([notes](QWidget* dialog) {
            if (notes)
                SetDlgItemText(dialog, CSessionSaveDialog::IDC_NOTES, notes);
            ClickButton(dialog, IDOK);
        });
        ASSERT_EQ(Model().SaveSession(), 1);
    };
    // Answers the save dialog with Save, noting the notes it showed.
    std::string shown;
    const auto noteTheDialog = [&shown](QWidget* dialog) {
        shown = GetDlgItemText(dialog, CSessionSaveDialog::IDC_NOTES);
        ClickButton(dialog, IDOK);
    };

    // Each writer turns "A" into "A B".
    struct Way {
        const char* name;
        std::function<void(long id)> run;
    };
    const std::vector<Way> writers = {
        {"the Notes tab of the main window, just typed", [&](long) { ReplaceText(quickNotes, "A B"); }},
        {"the save dialog, with a viewer showing the session",
         [&](long id) {
             CSessionViewerFrame* frame = viewerOn(id);
             ASSERT_EQ(notesOf(frame)->toPlainText().toStdString(), "A");
             saveWithNotes("A B");
             EXPECT_EQ(notesOf(frame)->toPlainText().toStdString(), "A B") << "the viewer shows what was saved";
         }},
        {"a viewer, left open with the text typed",
         [&](long id) { ReplaceText(notesOf(viewerOn(id)), "A B"); }},
        {"a viewer, then another session chosen",
         [&](long id) {
             CSessionViewerFrame* frame = viewerOn(id);
             ReplaceText(notesOf(frame), "A B");
             select(frame, 2);
         }},
        {"a viewer, then another client chosen",
         [&](long id) {
             CSessionViewerFrame* frame = viewerOn(id);
             ReplaceText(notesOf(frame), "A B");
             frame->GetSelectForm()->GetClientList()->setCurrentIndex(1);
         }},
        {"a viewer, then closed",
         [&](long id) {
             CSessionViewerFrame* frame = viewerOn(id);
             ReplaceText(notesOf(frame), "A B");
             frame->close();
             DeleteClosed();
         }},
        {"a viewer, then the program ending",   // what the exit check does first
         [&](long id) {
             ReplaceText(notesOf(viewerOn(id)), "A B");
             ASSERT_TRUE(Model().SaveViewerNotes());
         }},
    };
    const std::vector<Way> laterSaves = {
        {"Save Session",
         [&](long) {
             AddFullTrace("Iron", "LI 5", 50);
             Model().SetModifiedFlag();
             WhenModal(noteTheDialog);
             ASSERT_EQ(Model().SaveSession(), 1);
         }},
        {"Yes at File -> Exit",
         [&](long) {
             AddFullTrace("Iron", "LI 5", 50);
             Model().SetModifiedFlag();
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "unsaved data");
             WhenModal(noteTheDialog);
             ASSERT_TRUE(Model().SaveViewerNotes());
             ASSERT_TRUE(Model().CheckSessionOnExit());
         }},
        {"Yes at Load Session's save question",
         [&](long id) {
             AddFullTrace("Iron", "LI 5", 50);
             Model().SetModifiedFlag();
             CSessionViewerFrame* frame = viewerOn(id);
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "unsaved data");
             WhenModal([&](QWidget* options) {
                 WhenModal(noteTheDialog);
                 ClickButton(options, IDOK);
             });
             frame->GetSelectForm()->OnLoadSession();
             DeleteClosed();
             ASSERT_EQ(Model().m_nArchiveSessionID, id);
         }},
    };

    for (const Way& writer : writers) {
        for (const Way& later : laterSaves) {
            SCOPED_TRACE(std::string(writer.name) + ", then " + later.name);
            ASSERT_EQ(Model().ClearSession(0), 1);
            saveWithNotes("A");
            const long id = Model().m_TestSession.m_SessionID;
            ASSERT_NE(id, 0);
            ASSERT_EQ(quickNotes->toPlainText().toStdString(), "A");
            const std::string stored = "SELECT Notes FROM tblSessions WHERE SessionID = " + std::to_string(id);

            writer.run(id);
            shown = "<no dialog>";
            later.run(id);
            EXPECT_EQ(shown, "A B") << "the save dialog shows the last text";
            EXPECT_EQ(Scalar(stored), "A B");
            const bool inProgress = Model().m_TestSession.m_SessionID == id;
            if (inProgress) {
                EXPECT_EQ(quickNotes->toPlainText().toStdString(), "A B");
            }

            // A viewer on the session (one left open, or a new one) shows the text;
            // what is typed there goes on from it, into the main window too.
            CSessionViewerFrame* frame = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window);
                    viewer && notesOf(viewer)->GetSessionId() == id)
                    frame = viewer;
            if (!frame)
                frame = viewerOn(id);
            EXPECT_EQ(notesOf(frame)->toPlainText().toStdString(), "A B");
            ReplaceText(notesOf(frame), "A B C");
            frame->close();
            DeleteClosed();
            // A viewer closing stores the notes of a stored session; the session in
            // progress's wait for its save.
            EXPECT_EQ(Scalar(stored), inProgress ? "A B" : "A B C");
            if (inProgress) {
                EXPECT_EQ(quickNotes->toPlainText().toStdString(), "A B C");
                Model().SetModifiedFlag();
                WhenModal(noteTheDialog);
                ASSERT_EQ(Model().SaveSession(), 1);
                EXPECT_EQ(shown, "A B C");
                EXPECT_EQ(Scalar(stored), "A B C");
            }
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
                    viewer->close();
            DeleteClosed();
        }
    }
}

// Undo and Redo as a user gives them in a notes window: Ctrl+Z, Alt+Backspace,
// Ctrl+Shift+Z, Ctrl+Y, or the editor's context menu. Undo and Redo alone stand for
// any of these: a table takes them in turn. Paste is Ctrl+V of " pasted" at the end.
enum class Chord { Undo, Redo, CtrlZ, AltBackspace, CtrlShiftZ, CtrlY, MenuUndo, MenuRedo, Paste };

const char* ChordName(Chord chord) {
    switch (chord) {
    case Chord::Undo: return "Undo";
    case Chord::Redo: return "Redo";
    case Chord::CtrlZ: return "Ctrl+Z";
    case Chord::AltBackspace: return "Alt+Backspace";
    case Chord::CtrlShiftZ: return "Ctrl+Shift+Z";
    case Chord::CtrlY: return "Ctrl+Y";
    case Chord::MenuUndo: return "context menu Undo";
    case Chord::MenuRedo: return "context menu Redo";
    case Chord::Paste: return "Ctrl+V at the end";
    }
    return "";
}

// Right-clicks the editor and chooses the entry (by its object name) from the menu
// that opens, when it is enabled; the menu is closed either way.
void ChooseFromContextMenu(QPlainTextEdit* editor, const QString& entry) {
    bool opened = false;
    const auto choose = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || opened)
            return;
        opened = true;
        for (QAction* action : menu->actions())
            if (action->objectName() == entry && action->isEnabled())
                action->trigger();
        menu->close();
    };
    // A menu that runs its own loop is chosen from there; one that pops up and
    // returns, once it is up.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, choose);
    poll.start();
    const QPoint at(5, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(editor->viewport(), &click);
    choose();
    EXPECT_TRUE(opened) << "no context menu";
}

void Give(QPlainTextEdit* editor, Chord chord) {
    ASSERT_NE(editor, nullptr);
    switch (chord) {
    case Chord::MenuUndo:
    case Chord::MenuRedo:
        return ChooseFromContextMenu(editor, chord == Chord::MenuUndo ? "edit-undo" : "edit-redo");
    case Chord::Paste:
        QApplication::clipboard()->setText(QStringLiteral(" pasted"));
        editor->moveCursor(QTextCursor::End);
        return KeyChord(editor, Qt::Key_V, Qt::ControlModifier);
    case Chord::AltBackspace: return KeyChord(editor, Qt::Key_Backspace, Qt::AltModifier);
    case Chord::CtrlShiftZ: return KeyChord(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    case Chord::CtrlY: return KeyChord(editor, Qt::Key_Y, Qt::ControlModifier);
    default: return KeyChord(editor, Qt::Key_Z, Qt::ControlModifier);
    }
}

// What one window is given: keys typed at a place (-1: the end; '\b' Backspace),
// over the text up to `selectTo` when that is given, then Undo and Redo.
struct Typing {
    Typing(QString typed = {}, int at = -1, std::vector<Chord> then = {}, int over = -1)
        : keys(std::move(typed)), position(at), chords(std::move(then)), selectTo(over) {}
    QString keys;
    int position;
    std::vector<Chord> chords;
    int selectTo;
};

// A notes window of the session in progress, and how it is given a typing.
struct NotesWindow {
    const char* name;
    std::function<void(const Typing&)> give;
};

// What a way of leaving or saving the session in progress does with the notes
// typed since its last save: stores them (its save), leaves them unsaved on screen,
// or drops them with the session (No at its save question).
enum class NotesAfter { Stored, Unsaved, Dropped };

// A way of leaving or saving the session whose notes were typed.
struct WayOfLeaving {
    const char* name;
    std::function<void()> run;
    NotesAfter after;
};

constexpr int kWaysOfLeaving = 7;
constexpr int kNotesWindows = 4;   // NotesWindows()

// The windows showing the notes of a stored session in progress: the main window's
// Notes tab (Quick View), two viewers on the session, and the save dialog.
class SessionNotesWindowsTest : public SessionViewerTest {
protected:
    void SetUp() override {
        SessionViewerTest::SetUp();
        OpenWithSessions();
        m_links = std::make_unique<apptest::FakeSessionLinks>(Model());
        m_quickView.reset(CreateQuickViewSessionForm(Model(), nullptr));
    }
    void TearDown() override {
        m_quickView.reset();
        m_links.reset();
        SessionViewerTest::TearDown();
    }
    static CNotesEditView* NotesOf(CSessionViewerFrame* frame) {
        return frame->GetTabForm()->GetNotesForm()->GetView();
    }
    // Whether the viewer window is still open.
    static bool IsOpen(const CSessionViewerFrame* frame) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window == frame)
                return true;
        return false;
    }
    CNotesEditView* QuickNotes() const { return m_quickView->GetNotesForm()->GetView(); }
    static void Select(CSessionViewerFrame* frame, long sessionId) {
        CSessionSelectForm* form = frame->GetSelectForm();
        form->GetClientList()->setCurrentIndex(0);   // Jane Doe's sessions
        for (int row = 0; row < form->GetSessionList()->GetItemCount(); ++row)
            if (static_cast<long>(form->GetSessionList()->GetItemData(row)) == sessionId)
                SelectRow(form, row);
        ASSERT_EQ(form->GetSelectedSessionId(), sessionId);
    }
    CSessionViewerFrame* ViewerOn(long sessionId) {
        CSessionViewerFrame* frame = OpenFrame();
        Select(frame, sessionId);
        return frame;
    }
    // A new session in progress with a trace, saved with `notes`: its id.
    long SaveNewSession(const char* notes) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
                viewer->close();
        DeleteClosed();
        EXPECT_EQ(Model().ClearSession(0), 1);
        AddFullTrace("Zinc", "LI 4", 50);
        Model().SetModifiedFlag();
        WhenModal([notes](QWidget* dialog) {
            SetDlgItemText(dialog, CSessionSaveDialog::IDC_NOTES, notes);
            ClickButton(dialog, IDOK);
        });
        EXPECT_EQ(Model().SaveSession(), 1);
        return Model().m_TestSession.m_SessionID;
    }
    // Ctrl+S, Save.
    void SaveInProgress() {
        Model().SetModifiedFlag();
        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        EXPECT_EQ(Model().SaveSession(), 1);
    }
    std::string Stored(long sessionId) const {
        return Scalar("SELECT Notes FROM tblSessions WHERE SessionID = " + std::to_string(sessionId));
    }
    // A new session saved with `notes`, in progress, with two viewers on it.
    void StartOnStoredSession(const char* notes) {
        m_id = SaveNewSession(notes);
        m_viewerA = ViewerOn(m_id);
        m_viewerB = ViewerOn(m_id);
    }
    // The main window's Notes tab, the save dialog (Cancel ends it) and the two
    // viewers of StartOnStoredSession.
    std::vector<NotesWindow> NotesWindows() {
        const auto inEditor = [](QPlainTextEdit* editor, const Typing& typing) {
            if (!typing.keys.isEmpty() || typing.selectTo >= 0)
                TypeKeys(editor, typing.keys, typing.position, typing.selectTo);
            for (const Chord chord : typing.chords)
                Give(editor, chord);
        };
        return {
            {"the main window's Notes tab", [this, inEditor](const Typing& typing) { inEditor(QuickNotes(), typing); }},
            {"the save dialog, then Cancel",
             [this, inEditor](const Typing& typing) {
                 WhenModal([typing, inEditor](QWidget* dialog) {
                     inEditor(qobject_cast<QPlainTextEdit*>(FindControl(dialog, CSessionSaveDialog::IDC_NOTES)), typing);
                     ClickButton(dialog, IDCANCEL);
                 });
                 EXPECT_EQ(Model().SaveSession(), IDCANCEL);
             }},
            {"viewer A", [this, inEditor](const Typing& typing) { inEditor(NotesOf(m_viewerA), typing); }},
            {"viewer B", [this, inEditor](const Typing& typing) { inEditor(NotesOf(m_viewerB), typing); }},
        };
    }
    std::vector<WayOfLeaving> WaysOfLeaving() {
        std::vector<WayOfLeaving> ways = {
            {"File -> Close in viewer A",
             [this] {
                 for (QAction* entry : m_viewerA->menuBar()->actions().front()->menu()->actions())
                     if (entry->text() == "&Close")
                         entry->trigger();
             },
             NotesAfter::Unsaved},
            {"Alt+F4 on viewer A", [this] { m_viewerA->close(); }, NotesAfter::Unsaved},
            {"another session in viewer A", [this] { Select(m_viewerA, 2); }, NotesAfter::Unsaved},
            {"another client in viewer A", [this] { m_viewerA->GetSelectForm()->GetClientList()->setCurrentIndex(1); },
             NotesAfter::Unsaved},
            {"Ctrl+S", [this] { SaveInProgress(); }, NotesAfter::Stored},
            {"File -> Exit, Cancel and then No at the save question",   // what the main window's exit check does
             [this] {
                 EXPECT_TRUE(Model().SaveViewerNotes());
                 const std::string atTheQuestion = Stored(m_id);
                 Model().SetModifiedFlag();
                 tovtest::ScriptedPrompter prompts;
                 prompts.ExpectMessageBox(IDCANCEL, "unsaved data").ExpectMessageBox(IDNO, "unsaved data");
                 EXPECT_FALSE(Model().CheckSessionOnExit());
                 EXPECT_EQ(Stored(m_id), atTheQuestion) << "after Cancel";
                 EXPECT_TRUE(Model().CheckSessionOnExit());
                 EXPECT_EQ(Stored(m_id), atTheQuestion) << "after No";
                 Model().SetModifiedFlag(false);
             },
             NotesAfter::Unsaved},
            {"Load Session in viewer A, No at the save question",
             [this] {
                 // Notes typed into the session in progress are unsaved data of it.
                 tovtest::ScriptedPrompter prompts;
                 if (Model().IsModified())
                     prompts.ExpectMessageBox(IDNO, "unsaved data");
                 WhenModal([](QWidget* options) { ClickButton(options, IDOK); });
                 m_viewerA->GetSelectForm()->OnLoadSession();
                 EXPECT_EQ(Model().m_nArchiveSessionID, m_id);
             },
             NotesAfter::Dropped},
        };
        EXPECT_EQ(ways.size(), static_cast<std::size_t>(kWaysOfLeaving));
        return ways;
    }
    // Every window still on the session shows `notes`, and the session's text is it.
    void ExpectTheWindowsShow(const std::string& notes) {
        EXPECT_EQ(Model().GetSessionNotes(m_id), notes);
        if (Model().m_TestSession.m_SessionID == m_id) {
            EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), notes);
        }
        for (CSessionViewerFrame* viewer : {m_viewerA, m_viewerB}) {
            if (IsOpen(viewer) && NotesOf(viewer)->GetSessionId() == m_id) {
                EXPECT_EQ(NotesOf(viewer)->toPlainText().toStdString(), notes);
            }
        }
    }
    // After a way of leaving: the row holds `typed` when the way stores the
    // session's notes, else `saved` (as the last save stored them); every window
    // still on the session shows `typed`, or `saved` when the way dropped the typing.
    void ExpectEveryWindowShows(const WayOfLeaving& way, const std::string& typed, const std::string& saved) {
        DeleteClosed();
        EXPECT_EQ(Stored(m_id), way.after == NotesAfter::Stored ? typed : saved);
        ExpectTheWindowsShow(way.after == NotesAfter::Dropped ? saved : typed);
    }

    std::unique_ptr<apptest::FakeSessionLinks> m_links;
    std::unique_ptr<CSessionTabForm> m_quickView;
    long m_id = 0;
    CSessionViewerFrame* m_viewerA = nullptr;
    CSessionViewerFrame* m_viewerB = nullptr;
};


// Typed in any two of the windows, in either order, the session's text holds both
// typings however the session is then left or saved, and every window still on the
// session shows that text; only the session's save stores it, and No at its save
// question drops it. One test per way of leaving or saving, so that none of
// them carries the whole table.
class SessionNotesLeavingTest : public SessionNotesWindowsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SessionNotesLeavingTest, NotesTypedInAnyTwoWindowsAreAllKeptHoweverTheSessionIsLeftOrSaved) {
    const std::vector<NotesWindow> windows = NotesWindows();
    const std::vector<WayOfLeaving> ways = WaysOfLeaving();
    const WayOfLeaving& way = ways.at(static_cast<std::size_t>(GetParam()));
    for (const NotesWindow& first : windows)
        for (const NotesWindow& second : windows) {
            if (&first == &second)
                continue;
            SCOPED_TRACE(std::string(first.name) + ", then " + second.name + ", then " + way.name);
            StartOnStoredSession("A");
            first.give({" J"});
            second.give({" K"});
            way.run();
            ExpectEveryWindowShows(way, "A J K", "A");
        }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, SessionNotesLeavingTest, ::testing::Range(0, kWaysOfLeaving));

// What a script does, one thing after another: window X or Y of the table is given
// a typing, or the session in progress is saved (Ctrl+S, Save) between them; after
// each, every window on the session shows `shows`.
constexpr int kX = 0;
constexpr int kY = 1;
constexpr int kSave = -1;

struct Act {
    int who;
    Typing typing;
    const char* shows;
};

struct UndoScript {
    const char* name;
    const char* start;   // the session's stored notes
    std::vector<Act> acts;
};

// A session's notes have one Undo history, whichever window shows them: Undo takes
// back the latest step of the text, whichever window made it, and Redo brings it
// back. A step is one window's: a run of typing, a run of Backspace, a paste, a
// selection typed over (with the typing that goes on from it). Another window's
// change ends it, and so do a paste and a save.
const std::vector<UndoScript>& UndoScripts() {
    using C = Chord;
    static const std::vector<UndoScript> scripts = {
        {"two edits in each window, apart", "A",
         {
             {kX, {" J"}, "A J"},
             {kY, {"K ", 0}, "K A J"},
             {kX, {" L"}, "K A J L"},
             {kY, {"M", 1}, "KM A J L"},
             {kX, {"", -1, {C::Undo}}, "K A J L"},
             {kX, {"", -1, {C::Undo}}, "K A J"},
             {kY, {"", -1, {C::Undo}}, "A J"},
             {kY, {"", -1, {C::Redo}}, "K A J"},
             {kX, {"", -1, {C::Redo}}, "K A J L"},
         }},
        // Two windows' adjoining typing is two steps: one Undo never takes back
        // both.
        {"adjoining edits of two windows, in both orders", "A",
         {
             {kX, {" J"}, "A J"},
             {kY, {" K"}, "A J K"},
             {kY, {"", -1, {C::Undo}}, "A J"},
             {kY, {"", -1, {C::Undo}}, "A"},
             {kX, {"", -1, {C::Redo}}, "A J"},
             {kY, {"", -1, {C::Redo}}, "A J K"},
             {kY, {"Q ", 0}, "Q A J K"},
             {kX, {"R ", 2}, "Q R A J K"},
             {kX, {"", -1, {C::Undo}}, "Q A J K"},
             {kY, {"", -1, {C::Undo}}, "A J K"},
             {kY, {"", -1, {C::Redo, C::Redo}}, "Q R A J K"},
         }},
        // A paste is a step of its own: the typing right after it is another.
        {"a paste, then typing at its end", "A",
         {
             {kX, {"", -1, {C::Paste}}, "A pasted"},
             {kX, {" typed"}, "A pasted typed"},
             {kX, {"", -1, {C::Undo}}, "A pasted"},
             {kY, {"", -1, {C::Undo}}, "A"},
             {kY, {"", -1, {C::Redo}}, "A pasted"},
             {kX, {"", -1, {C::Redo}}, "A pasted typed"},
             {kY, {"", -1, {C::Paste}}, "A pasted typed pasted"},
             {kX, {"!"}, "A pasted typed pasted!"},
             {kX, {"", -1, {C::Undo}}, "A pasted typed pasted"},
         }},
        // A selection typed over is a step; another window's typing right after it,
        // or a selection typed over right after typing, is another.
        {"a selection typed over, then typing", "Knee pain.",
         {
             {kX, {"ache", 5, {}, 9}, "Knee ache."},
             {kY, {" now", 9}, "Knee ache now."},
             {kY, {"", -1, {C::Undo}}, "Knee ache."},
             {kY, {"", -1, {C::Undo}}, "Knee pain."},
             {kX, {"", -1, {C::Redo, C::Redo}}, "Knee ache now."},
             {kX, {" J"}, "Knee ache now. J"},
             {kX, {"K", 15, {}, 16}, "Knee ache now. K"},
             {kX, {"", -1, {C::Undo}}, "Knee ache now. J"},
             {kY, {"", -1, {C::Undo}}, "Knee ache now."},
         }},
        // A selection typed over from its own first letter is still one step with
        // the typing that goes on from it.
        {"a selection typed over from its first letter", "Knee pain.",
         {
             {kX, {"pressure", 5, {}, 9}, "Knee pressure."},
             {kY, {"", -1, {C::Undo}}, "Knee pain."},
             {kX, {"", -1, {C::Redo}}, "Knee pressure."},
         }},
        {"selections typed over and a Backspace run", "Knee pain. Left side.",
         {
             {kX, {"ache", 5, {}, 9}, "Knee ache. Left side."},
             {kY, {"\b\b\b\b\b"}, "Knee ache. Left "},
             {kX, {" and hip", 4}, "Knee and hip ache. Left "},
             {kY, {"Right", 19, {}, 23}, "Knee and hip ache. Right "},
             {kY, {"", -1, {C::Undo}}, "Knee and hip ache. Left "},
             {kX, {"", -1, {C::Undo, C::Undo}}, "Knee ache. Left side."},
             {kY, {"", -1, {C::Redo}}, "Knee ache. Left "},
             {kX, {"", -1, {C::Redo}}, "Knee and hip ache. Left "},
         }},
        // One Ctrl+Z after a save takes back what was typed after it, not the text
        // saved.
        {"typing saved, typed on, Ctrl+Z", "",
         {
             {kX, {"Client reports headaches."}, "Client reports headaches."},
             {kSave, {}, "Client reports headaches."},
             {kX, {" Better today."}, "Client reports headaches. Better today."},
             {kX, {"", -1, {C::CtrlZ}}, "Client reports headaches."},
             {kY, {"", -1, {C::Undo}}, ""},
             {kY, {"", -1, {C::Redo}}, "Client reports headaches."},
         }},
        {"typing saved, a Backspace run saved, typed on, Ctrl+Z", "",
         {
             {kX, {"Stored note draft"}, "Stored note draft"},
             {kSave, {}, "Stored note draft"},
             {kX, {"\b\b\b\b\b\b"}, "Stored note"},
             {kSave, {}, "Stored note"},
             {kX, {" and more"}, "Stored note and more"},
             {kX, {"", -1, {C::CtrlZ}}, "Stored note"},
             {kY, {"", -1, {C::Undo}}, "Stored note draft"},
             {kY, {"", -1, {C::Redo}}, "Stored note"},
         }},
        // Undo of an older edit after another window typed goes back through that
        // window's edit, never puts text inside it.
        {"an older edit taken back after another window typed", "Knee pain. Left side.",
         {
             {kX, {"\b\b\b\b\b\b\b\b\b\b\b"}, "Knee pain."},
             {kX, {"Visit 2: ", 0}, "Visit 2: Knee pain."},
             {kY, {" and hip", 13}, "Visit 2: Knee and hip pain."},
             {kX, {"", -1, {C::CtrlZ}}, "Visit 2: Knee pain."},
             {kX, {"", -1, {C::CtrlZ}}, "Knee pain."},
         }},
        {"edits at both ends, another window's between", "Hello",
         {
             {kX, {" world"}, "Hello world"},
             {kX, {"Hi ", 0}, "Hi Hello world"},
             {kY, {" big", 8}, "Hi Hello big world"},
             {kX, {"", -1, {C::CtrlZ, C::CtrlZ}}, "Hello world"},
             {kX, {"", -1, {C::Undo}}, "Hello"},
             {kY, {"", -1, {C::Redo}}, "Hello world"},
         }},
    };
    return scripts;
}

std::string Describe(const Act& act) {
    if (act.who == kSave)
        return "Ctrl+S, Save";
    std::string what = act.who == kX ? "X: " : "Y: ";
    if (act.typing.selectTo >= 0)
        what += "over " + std::to_string(act.typing.position) + ".." + std::to_string(act.typing.selectTo) + " ";
    else if (!act.typing.keys.isEmpty())
        what += "at " + std::to_string(act.typing.position) + " ";
    if (!act.typing.keys.isEmpty())
        what += "'" + QString(act.typing.keys).replace(u'\b', QStringLiteral("<BS>")).toStdString() + "' ";
    for (const Chord chord : act.typing.chords)
        what += std::string(ChordName(chord)) + " ";
    return what;
}

// Each script of UndoScripts for every pair of windows as X and Y, then each way
// of leaving or saving: after each act every window shows the script's text, and
// the row then holds the last, a text that was shown. Undo and Redo are given as
// Ctrl+Z, Alt+Backspace or the context menu, Ctrl+Shift+Z, Ctrl+Y or the context
// menu, taken in turn. One test for each way of leaving and each window as X, so
// that no test carries the whole table.
class SessionNotesUndoTest : public SessionNotesWindowsTest,
                             public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SessionNotesUndoTest, UndoAndRedoInAnyNotesWindowTakeBackAndBringBackTheTextsLatestStep) {
    const std::vector<NotesWindow> windows = NotesWindows();
    const std::vector<WayOfLeaving> ways = WaysOfLeaving();
    const auto [wayIndex, xIndex] = GetParam();
    const WayOfLeaving& way = ways.at(static_cast<std::size_t>(wayIndex));
    const NotesWindow& x = windows.at(static_cast<std::size_t>(xIndex));
    const Chord undos[] = {Chord::CtrlZ, Chord::AltBackspace, Chord::MenuUndo};
    const Chord redos[] = {Chord::CtrlShiftZ, Chord::CtrlY, Chord::MenuRedo};
    std::size_t turn = static_cast<std::size_t>(wayIndex + xIndex);
    for (const NotesWindow& y : windows) {
        if (&x == &y)
            continue;
        for (const UndoScript& script : UndoScripts()) {
            SCOPED_TRACE(std::string(script.name) + "; X " + x.name + ", Y " + y.name + "; then " + way.name);
            StartOnStoredSession(script.start);
            std::vector<std::string> shown = {script.start};
            std::string saved = script.start;
            for (const Act& scripted : script.acts) {
                Act act = scripted;
                for (Chord& chord : act.typing.chords)
                    if (chord == Chord::Undo || chord == Chord::Redo)
                        chord = (chord == Chord::Undo ? undos : redos)[turn++ % 3];
                SCOPED_TRACE(Describe(act));
                if (act.who == kSave) {
                    SaveInProgress();
                    saved = shown.back();
                } else
                    (act.who == kX ? x : y).give(act.typing);
                ExpectTheWindowsShow(act.shows);
                shown.emplace_back(act.shows);
            }
            way.run();
            ExpectEveryWindowShows(way, shown.back(), saved);
            EXPECT_NE(std::find(shown.begin(), shown.end(), Stored(m_id)), shown.end()) << "a text that was shown";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, SessionNotesUndoTest,
                         ::testing::Combine(::testing::Range(0, kWaysOfLeaving),
                                            ::testing::Range(0, kNotesWindows)));

// Print reads the session's one text, with what was typed a moment ago in any
// window showing the session.
TEST_F(SessionNotesWindowsTest, PrintShowsTheNotesJustTyped) {
    StartOnStoredSession("A");
    TypeKeys(NotesOf(m_viewerB), " B");
    TypeKeys(QuickNotes(), " Q");
    for (CSessionViewerModel* viewer : {&Viewer0(), m_viewerA->GetViewerModel()}) {
        const std::string page = apptest::PrintOptionsPage(*viewer, [viewer] { viewer->PrintSession(nullptr); });
        EXPECT_NE(page.find("\r\nA B Q</font>"), std::string::npos) << page;
    }
}

// What is typed in one window shows in the others at once; each keeps its cursor in
// the text around the change.
TEST_F(SessionNotesWindowsTest, TextTypedInOneWindowShowsInTheOthersWithTheirCursorsKept) {
    const long id = SaveNewSession("Alpha Omega");
    CSessionViewerFrame* viewer = ViewerOn(id);
    TypeKeys(QuickNotes(), "", 5);   // after "Alpha"
    TypeKeys(NotesOf(viewer), " Z");
    EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), "Alpha Omega Z");
    EXPECT_EQ(QuickNotes()->textCursor().position(), 5) << "a change after the cursor leaves it";
    TypeKeys(NotesOf(viewer), "X ", 0);
    EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), "X Alpha Omega Z");
    EXPECT_EQ(QuickNotes()->textCursor().position(), 7) << "a change before the cursor moves it along";
    TypeKeys(NotesOf(viewer), "Y");
    TypeKeys(QuickNotes(), "!");
    EXPECT_EQ(NotesOf(viewer)->toPlainText().toStdString(), "X Alpha Omega ZY!");
    EXPECT_EQ(Model().GetSessionNotes(id), "X Alpha Omega ZY!");
}

// Near the row's width, Undo and Redo reach only texts that were shown, so the width
// has nothing to cut and no box is shown: 65,520 letters, ten rubbed out in the main
// window, 24 typed at the end in a viewer, Ctrl+Z and Ctrl+Shift+Z in the main
// window. A key past the width is refused, and a paste past it cut to fit, before
// either enters the text: Undo then takes back the step before the key, and the
// paste whole.
TEST_F(SessionNotesWindowsTest, UndoAndRedoNearTheWidthReachOnlyTextsShownAndCutNothing) {
    // In lines, as a long text is typed: the text control lays out a line whole at
    // every key.
    std::string start;
    while (start.size() < 65440)
        start += std::string(79, 'x') + "\n";
    start += std::string(80, 'x');
    ASSERT_EQ(start.size(), 65520u);
    StartOnStoredSession(start.c_str());
    const QString rest = QString::fromStdString(start.substr(0, 65510));
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwx");
    const auto shows = [this](const QString& text) {
        const std::string notes = text.toStdString();
        return QuickNotes()->toPlainText() == text && NotesOf(m_viewerA)->toPlainText() == text &&
               NotesOf(m_viewerB)->toPlainText() == text && Model().GetSessionNotes(m_id) == notes;
    };
    tovtest::ScriptedPrompter prompts;   // any box fails
    apptest::BeepCounter beeps;
    TypeKeys(QuickNotes(), QString(10, u'\b'));
    TypeKeys(NotesOf(m_viewerA), letters);
    ASSERT_TRUE(shows(rest + letters));
    Give(QuickNotes(), Chord::CtrlZ);
    EXPECT_TRUE(shows(rest)) << "the viewer's letters, the text's latest step";
    Give(QuickNotes(), Chord::CtrlShiftZ);
    EXPECT_TRUE(shows(rest + letters));
    EXPECT_EQ(beeps.beeps.size(), 0u);

    TypeKeys(NotesOf(m_viewerB), QStringLiteral("y"));
    EXPECT_EQ(beeps.beeps.size(), 1u) << "the key past the width";
    EXPECT_TRUE(shows(rest + letters));
    Give(NotesOf(m_viewerB), Chord::CtrlZ);
    EXPECT_TRUE(shows(rest)) << "the letters, not a key that never was";

    prompts.ExpectMessageBox(IDOK, NotesCutToFitText());
    QApplication::clipboard()->setText(QString(30, u'p'));
    NotesOf(m_viewerB)->moveCursor(QTextCursor::End);
    KeyChord(NotesOf(m_viewerB), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(prompts.Pending(), 0u);
    const QString pasted = rest + QString(24, u'p');
    EXPECT_TRUE(shows(pasted));
    Give(QuickNotes(), Chord::CtrlZ);
    EXPECT_TRUE(shows(rest)) << "the paste, one step";
    Give(QuickNotes(), Chord::CtrlY);
    EXPECT_TRUE(shows(pasted));
    EXPECT_EQ(prompts.Shown().size(), 1u) << "no box for Undo or Redo";
    EXPECT_EQ(beeps.beeps.size(), 1u);

    m_viewerA->close();
    DeleteClosed();
    EXPECT_FALSE(Stored(m_id) == pasted.toStdString()) << "a viewer closing stores nothing of the session in progress";
    SaveInProgress();
    EXPECT_TRUE(Stored(m_id) == pasted.toStdString());
}

// A viewer that goes back to the session in progress shows that session's notes,
// laid out afresh at its own width, and typing at their end adds to them: the
// older session shown between leaves nothing behind.
TEST_F(SessionNotesWindowsTest, AViewerBackOnTheSessionInProgressShowsItsOwnNotesLaidOutAtItsWidth) {
    const std::string plain = "Plain session three notes, short.";
    const std::string older = "Client reports headaches in the mornings.\nSleeps badly.\nBetter after rest.";
    Exec("UPDATE tblSessions SET Notes = '" + older + "' WHERE SessionID = 1;");
    const long id = SaveNewSession(plain.c_str());
    m_quickView->resize(1000, 400);
    m_quickView->GetTabs()->setCurrentIndex(CSessionTabForm::kNotes);
    m_quickView->show();
    CSessionViewerFrame* viewer = ViewerOn(id);
    viewer->resize(420, 500);
    viewer->GetTabForm()->GetTabs()->setCurrentIndex(CSessionTabForm::kNotes);
    CNotesEditView* box = NotesOf(viewer);
    EXPECT_EQ(box->toPlainText().toStdString(), plain);
    Select(viewer, 1);
    EXPECT_EQ(box->toPlainText().toStdString(), older);
    Select(viewer, id);
    EXPECT_EQ(box->toPlainText().toStdString(), plain);
    // Laid out in the viewer's own document, at the viewer's width: three lines
    // of the older session are not what it holds.
    EXPECT_NE(box->document(), QuickNotes()->document());
    EXPECT_EQ(box->document()->blockCount(), 1);
    const QTextBlock first = box->document()->firstBlock();
    box->document()->documentLayout()->blockBoundingRect(first);   // laid out now
    EXPECT_EQ(box->document()->documentLayout()->documentSize().height(), first.layout()->lineCount())
        << "the lines laid out are this text's";
    TypeKeys(box, " Z");
    EXPECT_EQ(box->toPlainText().toStdString(), plain + " Z");
    EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), plain + " Z");
    viewer->close();
    DeleteClosed();
    EXPECT_EQ(Stored(id), plain) << "a viewer closing stores nothing of the session in progress";
    SaveInProgress();
    EXPECT_EQ(Stored(id), plain + " Z");
}

// Windows of different widths each wrap the text at their own width, with their own
// tab stops: a narrow viewer beside a wide main tab, and the save dialog's box,
// which wraps a long line rather than scrolling it.
TEST_F(SessionNotesWindowsTest, WindowsOfDifferentWidthsEachWrapAtTheirOwnWidth) {
    const long id = SaveNewSession("");
    m_quickView->resize(1300, 400);
    m_quickView->GetTabs()->setCurrentIndex(CSessionTabForm::kNotes);
    m_quickView->show();
    const qreal tabs = QuickNotes()->tabStopDistance();
    const QString line = QString("word ").repeated(40);   // 200 characters
    TypeKeys(QuickNotes(), line + "\nTab:\tafter tab.");
    CSessionViewerFrame* narrow = ViewerOn(id);
    narrow->resize(420, 500);
    narrow->GetTabForm()->GetTabs()->setCurrentIndex(CSessionTabForm::kNotes);
    const auto lines = [](QPlainTextEdit* box) {
        const QTextBlock first = box->document()->firstBlock();
        box->document()->documentLayout()->blockBoundingRect(first);   // laid out now
        return first.layout()->lineCount();
    };
    ASSERT_TRUE(tovtest::WaitUntil([&] {
        return NotesOf(narrow)->isVisible() && NotesOf(narrow)->viewport()->width() < 400 &&
               QuickNotes()->viewport()->width() > 800;
    }));
    const int wide = lines(QuickNotes());
    const int thin = lines(NotesOf(narrow));
    EXPECT_GT(thin, wide) << "the narrow viewer wraps at its own width";
    EXPECT_EQ(NotesOf(narrow)->horizontalScrollBar()->maximum(), 0);
    int inDialog = 0;
    int dialogScroll = -1;
    WhenModal([&](QWidget* dialog) {
        auto* notes = qobject_cast<QPlainTextEdit*>(FindControl(dialog, CSessionSaveDialog::IDC_NOTES));
        inDialog = lines(notes);
        dialogScroll = notes->horizontalScrollBar()->maximum();
        ClickButton(dialog, IDCANCEL);
    });
    Model().SetModifiedFlag();
    EXPECT_EQ(Model().SaveSession(), IDCANCEL);
    EXPECT_GT(inDialog, wide) << "the dialog's box wraps at its own width";
    EXPECT_EQ(dialogScroll, 0) << "no horizontal scroll bar";
    EXPECT_EQ(QuickNotes()->tabStopDistance(), tabs) << "the main tab keeps its tab stops";
    EXPECT_EQ(lines(QuickNotes()), wide);
}

// One Ctrl+Z never takes back what two windows typed, and what it leaves is what is
// stored: the save dialog after the main tab, a viewer after the main tab, a paste
// with typing after it in another window, a selection typed over with another
// window's typing after it.
TEST_F(SessionNotesWindowsTest, OneCtrlZTakesBackOneWindowsStepAndThatIsWhatIsStored) {
    EXPECT_EQ(Model().ClearSession(0), 1);
    AddFullTrace("Zinc", "LI 4", 50);
    TypeKeys(QuickNotes(), "Alpha note.");
    std::string inDialog;
    WhenModal([&](QWidget* dialog) {
        auto* notes = qobject_cast<QPlainTextEdit*>(FindControl(dialog, CSessionSaveDialog::IDC_NOTES));
        TypeKeys(notes, " Beta.");
        Give(notes, Chord::CtrlZ);
        inDialog = notes->toPlainText().toStdString();
        ClickButton(dialog, IDOK);
    });
    Model().SetModifiedFlag();
    ASSERT_EQ(Model().SaveSession(), 1);
    m_id = Model().m_TestSession.m_SessionID;
    EXPECT_EQ(inDialog, "Alpha note.");
    EXPECT_EQ(Stored(m_id), "Alpha note.");

    m_viewerA = ViewerOn(m_id);
    TypeKeys(NotesOf(m_viewerA), " Viewer said hi.");
    Give(QuickNotes(), Chord::CtrlZ);
    ExpectTheWindowsShow("Alpha note.");
    m_viewerA->close();
    DeleteClosed();
    EXPECT_EQ(Stored(m_id), "Alpha note.");

    m_viewerA = ViewerOn(m_id);
    const QString long10k(10000, u'x');
    QApplication::clipboard()->setText(long10k);
    NotesOf(m_viewerA)->moveCursor(QTextCursor::End);
    KeyChord(NotesOf(m_viewerA), Qt::Key_V, Qt::ControlModifier);
    const QString pasted = "Alpha note." + long10k;
    TypeKeys(QuickNotes(), "abcdefghijklmnopqrstuvwxyz");
    Give(QuickNotes(), Chord::CtrlZ);
    ExpectTheWindowsShow(pasted.toStdString());
    TypeKeys(QuickNotes(), "Fresh start", 11, 10011);
    TypeKeys(NotesOf(m_viewerA), "VV");
    Give(NotesOf(m_viewerA), Chord::CtrlZ);
    ExpectTheWindowsShow("Alpha note.Fresh start");
    Give(NotesOf(m_viewerA), Chord::CtrlZ);
    ExpectTheWindowsShow(pasted.toStdString());
    m_viewerA->close();
    DeleteClosed();
    EXPECT_FALSE(Stored(m_id) == pasted.toStdString()) << "a viewer closing stores nothing of the session in progress";
    SaveInProgress();
    EXPECT_TRUE(Stored(m_id) == pasted.toStdString());
}

// The focus leaving a notes box ends the step typed there: typing on when it comes
// back is a step of its own.
TEST_F(SessionNotesWindowsTest, TheFocusLeavingANotesBoxEndsItsStep) {
    StartOnStoredSession("A");
    TypeKeys(QuickNotes(), " one");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(QuickNotes(), &out);
    TypeKeys(QuickNotes(), " two");
    Give(QuickNotes(), Chord::CtrlZ);
    ExpectTheWindowsShow("A one");
    Give(NotesOf(m_viewerA), Chord::CtrlZ);
    ExpectTheWindowsShow("A");
}

// Notes typed after a save make the session unsaved: Save Session is enabled, the
// exit asks, and Ctrl+S writes them.
TEST_F(SessionNotesWindowsTest, NotesTypedAfterASaveMakeTheSessionUnsavedAndCtrlSWritesThem) {
    const long id = SaveNewSession("Saved part");
    ASSERT_FALSE(Model().IsModified());
    const std::string typed = "Saved part. Unsaved part typed after the save.";
    TypeKeys(QuickNotes(), ". Unsaved part typed after the save.");
    EXPECT_TRUE(Model().IsModified()) << "File -> Save Session is enabled";
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDCANCEL, "unsaved data");
        EXPECT_FALSE(Model().CheckSessionOnExit()) << "the exit asks";
    }
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    EXPECT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(Stored(id), typed);
    EXPECT_FALSE(Model().IsModified());
}

// The session in progress deleted in this program's own viewer: said plainly at
// once; the session stays on screen as one not saved, which the exit asks about,
// and no word of another program.
TEST_F(SessionNotesWindowsTest, TheSessionInProgressDeletedInAViewerStaysAsASessionNotSaved) {
    const long id = SaveNewSession("Kept on screen");
    CSessionViewerFrame* viewer = ViewerOn(id);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Are you sure you want to delete")
            .ExpectMessageBox(IDOK, "The session deleted was the session in progress");
        viewer->GetSelectForm()->OnDeleteSession();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Count("tblSessions", "SessionID = " + std::to_string(id)), 0);
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 0);
    EXPECT_TRUE(Model().IsModified());
    TypeKeys(QuickNotes(), " and more");
    EXPECT_EQ(Model().GetSessionNotes(0), "Kept on screen and more");
    tovtest::ScriptedPrompter prompts;   // any other box fails
    prompts.ExpectMessageBox(IDNO, "unsaved data");
    EXPECT_TRUE(Model().SaveViewerNotes());
    EXPECT_TRUE(Model().CheckSessionOnExit());
    EXPECT_EQ(prompts.Pending(), 0u);
}

// At the row's width a key of a letter outside the Basic Multilingual Plane is
// refused with the beep like any other, and a paste that offers only markdown is
// cut to fit like any other paste: nothing past the width enters any window or the
// row.
TEST_F(SessionNotesWindowsTest, ALetterOutsideTheBmpAndAMarkdownOnlyPasteStopAtTheWidth) {
    // One letter short of the width, in lines of 100 characters: each key lays
    // out the short line it changes, not one block of the whole width.
    std::string start;
    for (std::size_t i = 1; i < CSessionModel::kSessionTextWidth; ++i)
        start += i % 100 == 0 ? '\n' : 'x';
    StartOnStoredSession(start.c_str());
    const auto shows = [this](const QString& text) {
        return QuickNotes()->toPlainText() == text && NotesOf(m_viewerA)->toPlainText() == text &&
               NotesOf(m_viewerB)->toPlainText() == text && Model().GetSessionNotes(m_id) == text.toStdString();
    };
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const auto typeEmoji = [&](QPlainTextEdit* box) {
        box->moveCursor(QTextCursor::End);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, emoji);
        QCoreApplication::sendEvent(box, &press);
    };
    tovtest::ScriptedPrompter prompts;   // any box fails
    apptest::BeepCounter beeps;
    typeEmoji(QuickNotes());
    const QString full = QString::fromStdString(start) + emoji;
    EXPECT_TRUE(shows(full)) << "the last letter that fits";
    EXPECT_EQ(beeps.beeps.size(), 0u);
    typeEmoji(NotesOf(m_viewerA));
    EXPECT_EQ(beeps.beeps.size(), 1u) << "the key past the width";
    EXPECT_TRUE(shows(full));
    // An input method's commit of letters typed at once is typing, not a paste.
    prompts.ExpectMessageBox(IDOK, "characters; what was typed has been cut to fit.");
    NotesOf(m_viewerA)->moveCursor(QTextCursor::End);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\u65e5\u672c"));
    QCoreApplication::sendEvent(NotesOf(m_viewerA), &commit);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_TRUE(shows(full));

    TypeKeys(QuickNotes(), QString(30, u'\b'));
    const QString rest = full.left(full.size() - 31);
    ASSERT_TRUE(shows(rest));
    auto* markdown = new QMimeData;
    markdown->setData(QStringLiteral("text/markdown"), QByteArray(40, 'm'));
    QApplication::clipboard()->setMimeData(markdown);
    prompts.ExpectMessageBox(IDOK, NotesCutToFitText());
    NotesOf(m_viewerB)->moveCursor(QTextCursor::End);
    KeyChord(NotesOf(m_viewerB), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(prompts.Pending(), 0u);
    const QString notes = QuickNotes()->toPlainText();
    EXPECT_TRUE(shows(notes));
    EXPECT_TRUE(notes.startsWith(rest));
    EXPECT_EQ(static_cast<std::size_t>(notes.toUcs4().size()), CSessionModel::kSessionTextWidth);
    m_viewerA->close();
    m_viewerB->close();
    DeleteClosed();
    SaveInProgress();
    EXPECT_TRUE(Stored(m_id) == notes.toStdString()) << "the row holds it whole";
}

// Notes stored with Windows line ends ("\r\n") show one line end each, in every
// window and in what is read for a report, and a change writes them so.
TEST_F(SessionNotesWindowsTest, NotesWithWindowsLineEndsShowOneLineEndEach) {
    Exec("UPDATE tblSessions SET Notes = 'one' || char(13, 10) || 'two' || char(13) || 'three' "
         "WHERE SessionID = 1;");
    const std::string lines = "one\ntwo\nthree";
    EXPECT_EQ(Model().GetSessionNotes(1), lines);
    CSessionViewerFrame* viewer = ViewerOn(1);
    EXPECT_EQ(NotesOf(viewer)->toPlainText().toStdString(), lines);
    TypeKeys(NotesOf(viewer), " Z");
    EXPECT_EQ(Model().GetSessionNotes(1), lines + " Z");
    viewer->close();
    DeleteClosed();
    EXPECT_EQ(Stored(1), lines + " Z");
}

// A table pasted as markdown reaches the text, every other window and the row as
// plain lines: no mark of the frame the pasting window's document put it in.
TEST_F(SessionNotesWindowsTest, AMarkdownTablePastedIsPlainLinesEverywhere) {
    StartOnStoredSession("A");
    auto* markdown = new QMimeData;
    markdown->setData(QStringLiteral("text/markdown"), QByteArray("| a | b |\n|---|---|\n| 1 | 2 |\n"));
    QApplication::clipboard()->setMimeData(markdown);
    NotesOf(m_viewerB)->moveCursor(QTextCursor::End);
    KeyChord(NotesOf(m_viewerB), Qt::Key_V, Qt::ControlModifier);
    TypeKeys(NotesOf(m_viewerB), "Z");
    const QString held = QString::fromStdString(Model().GetSessionNotes(m_id));
    EXPECT_FALSE(held.contains(QChar(0xfdd0)) || held.contains(QChar(0xfdd1))) << held.toStdString();
    EXPECT_TRUE(held.startsWith(u"A") && held.contains(u'1') && held.endsWith(u"Z")) << held.toStdString();
    EXPECT_EQ(NotesOf(m_viewerB)->toPlainText(), held);
    ExpectTheWindowsShow(held.toStdString());
    m_viewerA->close();
    m_viewerB->close();
    DeleteClosed();
    SaveInProgress();
    EXPECT_EQ(Stored(m_id), held.toStdString());
}

// The client of the session in progress deleted in this program's own viewer takes
// the session's row with it: said plainly at once, and the session stays on screen
// as one not saved, with no word of another program.
TEST_F(SessionNotesWindowsTest, TheClientOfTheSessionInProgressDeletedLeavesItAsASessionNotSaved) {
    SaveNewSession("Kept on screen");
    CSessionViewerFrame* viewer = OpenFrame();
    viewer->GetSelectForm()->GetClientList()->setCurrentIndex(0);   // Jane Doe's
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Do you want to delete client Jane Doe")
            .ExpectMessageBox(IDYES, "clicking yes one more time")
            .ExpectMessageBox(IDOK, "The session in progress was one of the client's sessions deleted");
        viewer->GetSelectForm()->OnDeleteClient();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Count("tblSessions", "PatientID = 1"), 0);
    EXPECT_EQ(Model().m_TestSession.m_SessionID, 0);
    EXPECT_TRUE(Model().IsModified());
    TypeKeys(QuickNotes(), " and more");
    EXPECT_EQ(Model().GetSessionNotes(0), "Kept on screen and more");
    tovtest::ScriptedPrompter prompts;   // any other box fails
    prompts.ExpectMessageBox(IDNO, "unsaved data");
    EXPECT_TRUE(Model().SaveViewerNotes());
    EXPECT_TRUE(Model().CheckSessionOnExit());
    EXPECT_EQ(prompts.Pending(), 0u);
}

// A save that fails (a full disk) keeps what was typed into its dialog - notes,
// client, tester, description - for the next try, and the main window's Notes tab
// shows the notes meanwhile.
TEST_F(SessionNotesWindowsTest, ASaveThatFailsKeepsWhatWasTypedIntoItsDialogForTheNextTry) {
    Exec("INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (2, 'Max', 'Brun');");
    ASSERT_EQ(Model().m_pTesterList->LoadList(&Model()), S_OK);
    AddFullTrace("Zinc", "LI 4", 50);
    Model().SetModifiedFlag();
    const std::string description(20000, 'd');   // needs pages the file may not grow by
    // The connection's own bound stands for the disk: the file cannot grow.
    ASSERT_EQ(Model().ExecuteSQL("PRAGMA max_page_count = 1;", false), S_OK);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        WhenModal([&description](QWidget* dialog) {
            for (const auto& [control, line] : {std::pair{CSessionSaveDialog::IDC_CLIENT, "Smith, John"},
                                                std::pair{CSessionSaveDialog::IDC_TESTER, "Max Brun"}}) {
                auto* list = qobject_cast<QComboBox*>(FindControl(dialog, control));
                list->setCurrentIndex(list->findText(line));
            }
            SetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION, description);
            TypeKeys(qobject_cast<QPlainTextEdit*>(FindControl(dialog, CSessionSaveDialog::IDC_NOTES)),
                     "full disk save");
            ClickButton(dialog, IDOK);
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(Model().SaveSession(), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(prompts.Shown().size(), 1u);
    }
    EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), "full disk save");

    ASSERT_EQ(Model().ExecuteSQL("PRAGMA max_page_count = 1000000;", false), S_OK);
    std::map<int, std::string> shown;
    WhenModal([&shown](QWidget* dialog) {
        for (int control : {CSessionSaveDialog::IDC_CLIENT, CSessionSaveDialog::IDC_TESTER,
                            CSessionSaveDialog::IDC_DESCRIPTION, CSessionSaveDialog::IDC_NOTES})
            shown[control] = GetDlgItemText(dialog, control);
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(Model().SaveSession(), 1);
    EXPECT_EQ(shown[CSessionSaveDialog::IDC_NOTES], "full disk save");
    EXPECT_EQ(shown[CSessionSaveDialog::IDC_CLIENT], "Smith, John");
    EXPECT_EQ(shown[CSessionSaveDialog::IDC_TESTER], "Max Brun");
    EXPECT_TRUE(shown[CSessionSaveDialog::IDC_DESCRIPTION] == description);
    EXPECT_EQ(Scalar("SELECT Notes || '/' || PatientID || '/' || TesterID FROM tblSessions WHERE SessionID = " +
                     std::to_string(Model().m_TestSession.m_SessionID)),
              "full disk save/2/2");
}

// At the exit the main window is in front; a viewer whose notes are refused comes
// before it, with the notes, when the user keeps the program running; otherwise
// the program ends without them, and the viewer closes without asking again.
TEST_F(SessionViewerTest, AViewerWhoseNotesAreRefusedAtTheExitComesToTheFront) {
    OpenWithSessions();
    QWidget mainWindow;
    mainWindow.setWindowTitle("Tovric");
    mainWindow.show();
    CSessionViewerFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    frame->show();
    SelectRow(frame->GetSelectForm(), 1);   // session 1
    ReplaceText(frame->GetTabForm()->GetNotesForm()->GetView(), "typed, not lost");
    Exec("CREATE TRIGGER fault BEFORE UPDATE ON tblSessions BEGIN SELECT RAISE(ABORT, 'notes fault'); END;");
    const auto active = [](QWidget* window) {
        return tovtest::WaitUntil([window] { return QApplication::activeWindow() == window; });
    };
    mainWindow.activateWindow();
    ASSERT_TRUE(active(&mainWindow));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "notes fault")
            .ExpectMessageBox(IDOK, "notes could not be saved")
            .ExpectMessageBox(IDNO, kEndWithoutNotes);
        EXPECT_FALSE(Model().SaveViewerNotes());
    }
    EXPECT_TRUE(active(frame));

    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "notes fault")
            .ExpectMessageBox(IDOK, "notes could not be saved")
            .ExpectMessageBox(IDYES, kEndWithoutNotes);
        EXPECT_TRUE(Model().SaveViewerNotes());
    }
    {
        tovtest::ScriptedPrompter prompts;   // any box fails
        QPointer<CSessionViewerFrame> closing(frame);
        Model().EndWithoutRefusedNotes();   // as the main window closing does
        frame->close();
        DeleteClosed();
        EXPECT_TRUE(closing.isNull()) << "the viewer closes as the program ends";
    }
    Exec("DROP TRIGGER fault;");
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1"), "old notes");
}

// Yes to ending without the refused notes counts only when the program does end:
// an exit cancelled after it (at the save question, the backup or the last box)
// keeps the notes typed, and the viewer writes them when it leaves the session.
TEST_F(SessionViewerTest, NotesAnExitWasToEndWithoutStayWhenTheExitIsCancelled) {
    OpenWithSessions();
    CSessionViewerFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    SelectRow(frame->GetSelectForm(), 1);   // session 1
    ReplaceText(frame->GetTabForm()->GetNotesForm()->GetView(), "typed, not lost");
    Exec("CREATE TRIGGER fault BEFORE UPDATE ON tblSessions BEGIN SELECT RAISE(ABORT, 'notes fault'); END;");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "notes fault")
            .ExpectMessageBox(IDOK, "notes could not be saved")
            .ExpectMessageBox(IDYES, kEndWithoutNotes);
        EXPECT_TRUE(Model().SaveViewerNotes());
    }
    // The exit is cancelled at a later question; the database takes writes again.
    Exec("DROP TRIGGER fault;");
    {
        tovtest::ScriptedPrompter prompts;   // any box fails
        QPointer<CSessionViewerFrame> closing(frame);
        frame->close();
        DeleteClosed();
        EXPECT_TRUE(closing.isNull());
    }
    EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = 1"), "typed, not lost");
}

// Ending without the notes the database refused drops those only: another
// viewer's notes, which the database takes, are still written as the program
// ends, whether the exit meets their viewer before or after the refused one.
TEST_F(SessionViewerTest, EndingWithoutRefusedNotesStillWritesTheOtherViewersNotes) {
    OpenWithSessions();
    for (const bool refusedFirst : {true, false}) {
        SCOPED_TRACE(refusedFirst ? "refused notes met first" : "refused notes met last");
        QPointer<CSessionViewerFrame> first(OpenFrame());
        QPointer<CSessionViewerFrame> second(OpenFrame());
        ASSERT_FALSE(first.isNull() || second.isNull());
        SelectRow(first->GetSelectForm(), 1);    // session 1
        SelectRow(second->GetSelectForm(), 0);   // session 2
        const std::string round = refusedFirst ? "a" : "b";
        std::map<long, std::string> typed = {{1, "first " + round}, {2, "second " + round}};
        ReplaceText(first->GetTabForm()->GetNotesForm()->GetView(), QString::fromStdString(typed[1]));
        ReplaceText(second->GetTabForm()->GetNotesForm()->GetView(), QString::fromStdString(typed[2]));
        // The viewers in the order the exit meets them.
        std::vector<long> met;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
                met.push_back(viewer->GetTabForm()->GetNotesForm()->GetView()->GetSessionId());
        ASSERT_EQ(met.size(), 2u);
        const long refused = refusedFirst ? met.front() : met.back();
        const long other = 3 - refused;
        const std::string before = Scalar("SELECT Notes FROM tblSessions WHERE SessionID = " + std::to_string(refused));
        Exec("CREATE TRIGGER fault BEFORE UPDATE ON tblSessions WHEN old.SessionID = " + std::to_string(refused) +
             " BEGIN SELECT RAISE(ABORT, 'notes fault'); END;");
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "notes fault")
                .ExpectMessageBox(IDOK, "notes could not be saved")
                .ExpectMessageBox(IDYES, kEndWithoutNotes);
            EXPECT_TRUE(Model().SaveViewerNotes());
            EXPECT_EQ(prompts.Shown().size(), 3u);
        }
        {
            tovtest::ScriptedPrompter prompts;   // any box fails
            Model().EndWithoutRefusedNotes();     // as the main window closing does
            first->close();
            second->close();
            DeleteClosed();
            EXPECT_TRUE(first.isNull());
            EXPECT_TRUE(second.isNull());
        }
        Exec("DROP TRIGGER fault;");
        EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = " + std::to_string(refused)), before);
        EXPECT_EQ(Scalar("SELECT Notes FROM tblSessions WHERE SessionID = " + std::to_string(other)), typed[other]);
    }
}

// --- as a new user ----------------------------------------------------------------------------

TEST_F(SessionViewerTest, OpenArchiveSessionListsASavedSessionAndShowsItsBarGraphs) {
    OpenModel();
    for (const char* item : {"Zinc", "Iron", "Copper"})
        AddFullTrace(item, "LI 4", 50);
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    ASSERT_EQ(Model().SaveSession(), 1);

    Model().OpenSessionViewer();
    CSessionViewerFrame* frame = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
            frame = viewer;
    ASSERT_NE(frame, nullptr);
    CSessionSelectForm* form = frame->GetSelectForm();
    EXPECT_EQ(form->GetSelectedClientId(), 1);
    ASSERT_EQ(form->GetSessionList()->GetItemCount(), 1);
    SelectRow(form, 0);
    const CGraphView* bars = frame->GetTabForm()->GetBarGraphForm()->GetView();
    EXPECT_EQ(bars->GetComponents().GetCount(), 3);
    EXPECT_EQ(bars->GetLayout().rows, 3);

    // Asking again brings the same window forward.
    Model().OpenSessionViewer();
    EXPECT_EQ(CSessionViewerFrame::GetFrameCount(), 1);

    // Saved again with one trace more, it is still one session.
    AddFullTrace("Tin", "LI 5", 50);
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    ASSERT_EQ(Model().SaveSession(), 1);
    ASSERT_EQ(form->GetSessionList()->GetItemCount(), 1);
    EXPECT_EQ(form->GetSelectedSessionId(), Model().m_TestSession.m_SessionID) << "still the one shown";
    EXPECT_EQ(bars->GetComponents().GetCount(), 4) << "as stored now";
    SelectRow(form, 0);
    EXPECT_EQ(bars->GetComponents().GetCount(), 4);
}

TEST_F(SessionViewerTest, AsANewUserASessionSavedOnTheDemoDatabaseIsListedUnderItsClient) {
    ASSERT_FALSE(tovtest::CopyShipped("session.mdb", AppFolder()).empty());
    ASSERT_EQ(Model().InitDatabase(), 1);
    ASSERT_NE(Model().NewViewerModel(), nullptr);
    const auto openViewer = [&] {
        Model().OpenSessionViewer();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
                return viewer;
        return static_cast<CSessionViewerFrame*>(nullptr);
    };

    // The demo database has no clients yet: the first one is added in the viewer.
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "There are no clients in the database.");
        CSessionViewerFrame* frame = openViewer();
        ASSERT_NE(frame, nullptr);
        WhenModal([](QWidget* dialog) {
            SetDlgItemText(dialog, CClientNameDialog::IDC_FIRST_NAME, "Nora");
            SetDlgItemText(dialog, CClientNameDialog::IDC_LAST_NAME, "Quist");
            ClickButton(dialog, IDOK);
        });
        frame->GetSelectForm()->OnAddClient();
        EXPECT_EQ(frame->GetSelectForm()->GetClientList()->currentText().toStdString(), "Quist, Nora");
        frame->close();
        DeleteClosed();
    }

    for (const char* item : {"Zinc", "Iron"})
        AddFullTrace(item, "LI 4", 200);
    Model().SetModifiedFlag();
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    ASSERT_EQ(Model().SaveSession(), 1);
    const std::string saved = Scalar("SELECT MAX(SessionID) FROM tblSessions");

    CSessionViewerFrame* frame = openViewer();
    ASSERT_NE(frame, nullptr);
    CSessionSelectForm* form = frame->GetSelectForm();
    ASSERT_EQ(form->GetSessionList()->GetItemCount(), 1) << "the saved session is listed under its client";
    EXPECT_EQ(std::to_string(form->GetSessionList()->GetItemData(0)), saved);
    SelectRow(form, 0);
    EXPECT_EQ(frame->GetTabForm()->GetBarGraphForm()->GetView()->GetComponents().GetCount(), 2);
}

}  // namespace


namespace {

// --- the notes of the session in progress: stored by its save only ---------------------------

// What the user does after typing into the notes of a session in progress saved
// before, and what the row then holds.
struct InProgressWay {
    const char* name;
    std::function<void()> run;
    const char* stored;   // what the row holds afterwards
    const char* shown;    // what a viewer opened on the session then shows (null: none opened)
};

class InProgressNotesTest : public SessionNotesWindowsTest {
protected:
    // The exit as the main window runs it: the viewers' notes, the save question,
    // and, when the program ends, every viewer closing.
    bool Exit(int answer) {
        std::string atTheQuestion = "<not asked>";
        tovtest::ActingPrompter prompts("unsaved data", [&] { atTheQuestion = Stored(m_id); });
        prompts.ExpectMessageBox(answer, "unsaved data");
        if (answer == IDYES)
            WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        EXPECT_TRUE(Model().SaveViewerNotes());
        EXPECT_EQ(Stored(m_id), "Saved part") << "before the question";
        const bool ends = Model().CheckSessionOnExit();
        EXPECT_EQ(atTheQuestion, "Saved part") << "nothing is written while the question waits";
        if (ends) {
            Model().EndWithoutRefusedNotes();
            CloseViewers();
        }
        return ends;
    }
    static void CloseViewers() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
                viewer->close();
        DeleteClosed();
    }
};

}  // namespace

// Typed after the session's save, the notes of the session in progress reach the
// row only by its next save (Ctrl+S, Yes at a save question): never while a
// question waits, never after Cancel, never after No (which drops them as it drops
// the traces), never when a viewer showing the session closes; and never over
// another program's notes after a save that did not store them.
TEST_F(InProgressNotesTest, TheSessionInProgresssNotesAreStoredByItsSaveOnly) {
    const char* typed = "Saved part typed after the save";
    const std::vector<InProgressWay> ways = {
        {"File -> Exit, Cancel, then a viewer closed",
         [this] {
             EXPECT_FALSE(Exit(IDCANCEL));
             m_viewerB->close();
         },
         "Saved part", typed},
        {"File -> Exit, No", [this] { EXPECT_TRUE(Exit(IDNO)); }, "Saved part", nullptr},
        {"File -> Exit, Yes", [this] { EXPECT_TRUE(Exit(IDYES)); }, typed, nullptr},
        {"New Session, No",
         [this] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDNO, "unsaved data");
             EXPECT_EQ(Model().NewSession(), 1);
         },
         "Saved part", "Saved part"},
        {"Load Session in viewer A, No",
         [this] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDNO, "unsaved data");
             WhenModal([](QWidget* options) { ClickButton(options, IDOK); });
             m_viewerA->GetSelectForm()->OnLoadSession();
             EXPECT_EQ(Model().m_nArchiveSessionID, m_id);
         },
         "Saved part", "Saved part"},
        {"Clear Session, Yes",
         [this] {
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Clear all session data?");
             Model().OnClearSession();
             EXPECT_EQ(Model().m_TestSession.m_SessionID, 0);
         },
         "Saved part", "Saved part"},
        {"Ctrl+S not stored over another program's notes, then File -> Exit, No",
         [this] {
             Exec("UPDATE tblSessions SET Notes = 'theirs' WHERE SessionID = " + std::to_string(m_id) + ";");
             {
                 tovtest::ScriptedPrompter prompts;
                 prompts.ExpectMessageBox(IDNO, "Another program changed the notes");
                 WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
                 Model().SaveSession();
             }
             ASSERT_EQ(Stored(m_id), "theirs");
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDNO, "unsaved data");
             EXPECT_TRUE(Model().SaveViewerNotes());
             EXPECT_TRUE(Model().CheckSessionOnExit());
             CloseViewers();
         },
         "theirs", nullptr},
    };
    for (const InProgressWay& way : ways) {
        SCOPED_TRACE(way.name);
        StartOnStoredSession("Saved part");
        QuickNotes()->moveCursor(QTextCursor::End);
        TypeKeys(QuickNotes(), " typed after the save");
        ASSERT_EQ(NotesOf(m_viewerB)->toPlainText().toStdString(), typed);
        ASSERT_TRUE(Model().IsModified());
        ASSERT_EQ(Stored(m_id), "Saved part");
        way.run();
        DeleteClosed();
        EXPECT_EQ(Stored(m_id), way.stored);
        if (way.shown) {
            CSessionViewerFrame* viewer = ViewerOn(m_id);
            EXPECT_EQ(NotesOf(viewer)->toPlainText().toStdString(), way.shown);
        }
        CloseViewers();
        EXPECT_EQ(Stored(m_id), way.stored) << "no viewer closing stores them";
        Model().SetModifiedFlag(false);
    }
}

// A save asks about stored notes, and says what it found, only while it holds
// nothing open: notes another program changes again while the question about its
// earlier change waits are asked about again, with their new text, once the
// transaction that found them has ended; Yes then stores the session with the
// notes typed here, No stores it without them and keeps them on screen, unsaved.
TEST_F(InProgressNotesTest, ASaveAsksAboutChangedNotesOnlyWhileItHoldsNothingOpen) {
    // At every box, whether the program's connection is in a transaction.
    class HeldAtEveryBox : public tovtest::ActingPrompter {
    public:
        HeldAtEveryBox(CSessionModel& model, std::function<void()> action)
            : ActingPrompter("Another program changed the notes", std::move(action)), m_model(model) {}
        int ShowMessageBox(const MessageBoxRequest& request) override {
            CSession session;
            if (SUCCEEDED(session.Open(m_model.m_dataSource)) && session.TransactionRuns())
                held.push_back(request.text);
            return ActingPrompter::ShowMessageBox(request);
        }
        std::vector<std::string> held;

    private:
        CSessionModel& m_model;
    };
    const char* typed = "Saved part typed after the save";
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        StartOnStoredSession("Saved part");
        QuickNotes()->moveCursor(QTextCursor::End);
        TypeKeys(QuickNotes(), " typed after the save");
        const std::string row = " WHERE SessionID = " + std::to_string(m_id) + ";";
        Exec("UPDATE tblSessions SET Notes = 'theirs'" + row);
        {
            HeldAtEveryBox prompts(Model(), [&] { Exec("UPDATE tblSessions SET Notes = 'theirs again'" + row); });
            prompts.ExpectMessageBox(IDYES, "Another program changed the notes")
                .ExpectMessageBox(answer, "Another program changed the notes");
            WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
            EXPECT_EQ(Model().SaveSession(), 1);
            EXPECT_EQ(prompts.held, std::vector<std::string>()) << "no box waits in a transaction";
            ASSERT_EQ(prompts.Shown().size(), 2u);
            EXPECT_EQ(prompts.Shown().at(1).details, "theirs again");
        }
        EXPECT_EQ(Stored(m_id), answer == IDYES ? typed : "theirs again");
        EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), typed);
        EXPECT_EQ(Model().IsModified(), answer == IDNO) << "notes kept on screen are unsaved";
        CloseViewers();
        Model().SetModifiedFlag(false);
    }
}

// Yes at a question that then ends the session (New Session here) and No at the
// question about another program's notes: the session is stored without the notes
// typed here, which go with it - as the box says; it never promises they stay.
TEST_F(InProgressNotesTest, NoAboutAnotherProgramsNotesSaysTheTypedNotesAreNotSaved) {
    StartOnStoredSession("Saved part");
    QuickNotes()->moveCursor(QTextCursor::End);
    TypeKeys(QuickNotes(), " typed after the save");
    Exec("UPDATE tblSessions SET Notes = 'theirs' WHERE SessionID = " + std::to_string(m_id) + ";");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "unsaved data").ExpectMessageBox(IDNO, "Another program changed the notes");
    WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
    EXPECT_EQ(Model().NewSession(), 1);
    EXPECT_EQ(Stored(m_id), "theirs");
    EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), "") << "the new session's";
    ASSERT_EQ(prompts.Shown().size(), 2u);
    const std::string said = prompts.Shown().at(1).text;
    EXPECT_NE(said.find("No keeps the stored notes and saves the session without the notes typed here: they are "
                        "not saved."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("stay"), std::string::npos) << said;
    CloseViewers();
}

// No to replacing another program's notes holds until the user says Yes: the
// session in progress keeps its typed notes on screen, unsaved, and every later
// save - Ctrl+S again, Yes at the exit's question - finds the other program's
// notes again and asks, showing them; no save writes over them unasked.
TEST_F(InProgressNotesTest, AfterNoEveryLaterSaveOfTheSessionInProgressAsksAgain) {
    const char* typed = "Saved part typed after the save";
    for (const int last : {IDNO, IDYES}) {
        SCOPED_TRACE(last == IDYES ? "Yes at the exit" : "No at the exit");
        StartOnStoredSession("Saved part");
        QuickNotes()->moveCursor(QTextCursor::End);
        TypeKeys(QuickNotes(), " typed after the save");
        Exec("UPDATE tblSessions SET Notes = 'theirs' WHERE SessionID = " + std::to_string(m_id) + ";");
        for (int save = 0; save < 2; ++save) {
            SCOPED_TRACE(save == 0 ? "Ctrl+S" : "Ctrl+S again");
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDNO, "Another program changed the notes");
            SaveInProgress();
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown().at(0).details, "theirs");
            EXPECT_EQ(prompts.Shown().at(0).Buttons(), static_cast<UINT>(MB_YESNOCANCEL));
            EXPECT_NE(prompts.Shown().at(0).text.find("No keeps the stored notes and saves the session without the "
                                                      "notes typed here, which stay on the screen, unsaved: every "
                                                      "later save asks again. Cancel saves nothing."),
                      std::string::npos)
                << prompts.Shown().at(0).text;
            EXPECT_EQ(Stored(m_id), "theirs");
            EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), typed);
            EXPECT_TRUE(Model().IsModified());
        }
        // File -> Exit: the viewers' notes, then Yes at the save question.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "unsaved data").ExpectMessageBox(last, "Another program changed the notes");
        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        EXPECT_TRUE(Model().SaveViewerNotes());
        EXPECT_TRUE(Model().CheckSessionOnExit());
        ASSERT_EQ(prompts.Shown().size(), 2u);
        EXPECT_EQ(prompts.Shown().at(1).details, "theirs");
        EXPECT_EQ(Stored(m_id), last == IDYES ? typed : "theirs");
        Model().EndWithoutRefusedNotes();
        CloseViewers();
        Model().SetModifiedFlag(false);
    }
}

// Cancel (Escape) at the question about another program's notes stores nothing
// and leaves the user where they were: Ctrl+S stores neither the traces nor the
// description, the session stays unsaved with its notes typed, and the exit, New
// Session and Load Session it was asked for do not go on.
TEST_F(InProgressNotesTest, CancelAtTheQuestionAboutAnotherProgramsNotesStoresNothing) {
    StartOnStoredSession("Saved part");
    QuickNotes()->moveCursor(QTextCursor::End);
    TypeKeys(QuickNotes(), " typed after the save");
    AddFullTrace("Iron", "LI 5", 50);
    Exec("UPDATE tblSessions SET Notes = 'theirs', Description = 'their description' WHERE SessionID = " +
         std::to_string(m_id) + ";");
    const std::string traces = Scalar("SELECT COUNT(*) FROM tblTraces");
    const auto expectNothingStored = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Scalar("SELECT Notes || ' / ' || Description FROM tblSessions WHERE SessionID = " +
                         std::to_string(m_id)),
                  "theirs / their description");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM tblTraces"), traces);
        EXPECT_EQ(Model().m_TestSession.m_SessionID, m_id) << "the same session in progress";
        EXPECT_EQ(QuickNotes()->toPlainText().toStdString(), "Saved part typed after the save");
        EXPECT_TRUE(Model().IsModified());
    };
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDCANCEL, "Another program changed the notes");
        WhenModal([](QWidget* dialog) {
            SetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION, "my description");
            ClickButton(dialog, IDOK);
        });
        EXPECT_EQ(Model().SaveSession(), IDCANCEL);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown().at(0).Buttons(), static_cast<UINT>(MB_YESNOCANCEL)) << "Escape is Cancel";
    }
    expectNothingStored("Ctrl+S");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "unsaved data").ExpectMessageBox(IDCANCEL, "Another program changed");
        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        EXPECT_FALSE(Model().CheckSessionOnExit()) << "the program stays";
    }
    expectNothingStored("File -> Exit, Yes");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "unsaved data").ExpectMessageBox(IDCANCEL, "Another program changed");
        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
        EXPECT_EQ(Model().NewSession(), 0);
    }
    expectNothingStored("New Session, Yes");
    CloseViewers();
    Model().SetModifiedFlag(false);
}

// In a viewer, No keeps the stored notes and leaves the typed text on the screen,
// unsaved: every later write of it asks again, showing them - the viewer closed,
// the text typed on and another session chosen - and each leave asks once, however
// many windows show the session. Cancel stays on the session with the text.
TEST_F(SessionNotesWindowsTest, AfterNoInAViewerEveryLaterWriteAsksAgain) {
    const char* theirs = "theirs3 written by the other program";
    QPointer<CSessionViewerFrame> a(ViewerOn(1));
    QPointer<CSessionViewerFrame> b(ViewerOn(1));
    NotesOf(a)->moveCursor(QTextCursor::End);
    TypeKeys(NotesOf(a), " mine");
    Exec(std::string("UPDATE tblSessions SET Notes = '") + theirs + "' WHERE SessionID = 1;");
    const auto asked = [&](tovtest::ScriptedPrompter& prompts, const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(prompts.Shown().size(), 1u) << "asked once";
        EXPECT_EQ(prompts.Shown().at(0).details, theirs);
        EXPECT_NE(prompts.Shown().at(0).text.find("Replace them with the notes typed here? No keeps the stored notes "
                                                  "and leaves the notes typed here unsaved, on the screen while a "
                                                  "window shows them: every later save asks again. Cancel saves "
                                                  "nothing and stays on this session."),
                  std::string::npos)
            << prompts.Shown().at(0).text;
        EXPECT_EQ(Stored(1), theirs);
    };
    {
        // File -> Exit, No, and the exit then cancelled: two viewers, one question.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, "Another program changed the notes");
        EXPECT_TRUE(Model().SaveViewerNotes());
        asked(prompts, "File -> Exit");
    }
    EXPECT_EQ(NotesOf(b)->toPlainText().toStdString(), "old notes mine") << "on the screen";
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, "Another program changed the notes");
        b->close();
        DeleteClosed();
        EXPECT_TRUE(b.isNull());
        asked(prompts, "viewer B closed");
    }
    TypeKeys(NotesOf(a), "!");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDCANCEL, "Another program changed the notes");
        CListCtrlEx* list = a->GetSelectForm()->GetSessionList();
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemData(row) == 2)
                SelectRow(a->GetSelectForm(), row);
        asked(prompts, "another session chosen, Cancel");
        EXPECT_EQ(a->GetSelectForm()->GetSelectedSessionId(), 1) << "still on the session";
        EXPECT_EQ(NotesOf(a)->toPlainText().toStdString(), "old notes mine!");
    }
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, "Another program changed the notes");
        Select(a, 2);
        asked(prompts, "another session chosen, No");
    }
    EXPECT_TRUE(Model().SaveViewerNotes()) << "the typed text went with the last window showing it";
    Select(a, 1);
    EXPECT_EQ(NotesOf(a)->toPlainText().toStdString(), theirs);
    TypeKeys(NotesOf(a), "?");
    {
        tovtest::ScriptedPrompter prompts;   // any box fails: the notes shown are the stored ones
        Select(a, 2);
    }
    EXPECT_EQ(Stored(1), std::string(theirs) + "?");
}

// --- stored notes this program cannot show whole ---------------------------------------------

namespace {

// Notes another tool stored in a form this program cannot show whole, what the
// Notes tab shows of them, and what the question says of them.
struct ForeignNotes {
    const char* name;
    const char* value;   // SQL for the stored notes
    const char* type;    // typeof() of them
    std::string start;   // their first characters as shown
    const char* said;    // why they are asked about
    bool cut;            // only their beginning is shown
};

const std::vector<ForeignNotes>& ForeignNotesCases() {
    static const std::vector<ForeignNotes> cases = {
        {"a BLOB", "CAST('Blob notes' AS BLOB)", "blob", "Blob notes", "are stored as data, not as text.", false},
        {"a text past the width", "'Long ' || hex(zeroblob(33000))", "text", "Long 0000",
         "are longer than the 65534 characters this program shows. The beginning of the notes stored now is shown "
         "below.",
         true},
        {"a text that is not UTF-8 (Latin-1 bytes)", "CAST(x'4F6C643120E96E6F746573' AS TEXT)", "text",
         "Old1 \xEF\xBF\xBDnotes",
         "are stored as text this program cannot read whole (\xEF\xBF\xBD below marks what it cannot read).", false},
    };
    return cases;
}

}  // namespace

// Stored notes this program cannot show whole (a BLOB, a text past the width, text
// that is not UTF-8) can be replaced, in a viewer or in the main window's Notes
// tab, once the user says so in one box that says what is stored and shows it -
// whole where it is whole; otherwise they stay as stored, byte for byte. Either
// way the viewer closes and the program ends.
TEST_F(SessionNotesWindowsTest, NotesStoredInAnotherFormNeverHoldTheViewerOrTheExit) {
    const auto typeAndLength = [this](long id) {
        return Scalar("SELECT typeof(Notes) || ' ' || length(CAST(Notes AS BLOB)) FROM tblSessions WHERE SessionID = " +
                      std::to_string(id));
    };
    for (const ForeignNotes& notes : ForeignNotesCases()) {
        for (const bool inProgress : {false, true}) {
            for (const bool atExit : {false, true}) {
                for (const int answer : {IDYES, IDNO}) {
                    if (inProgress && !atExit && answer == IDNO)
                        continue;   // nothing is asked
                    SCOPED_TRACE(std::string(notes.name) + (inProgress ? ", the session in progress" : ", session 1") +
                                 (atExit ? ", File -> Exit" : ", the viewer closed") +
                                 (answer == IDYES ? ", Yes" : ", No"));
                    const long id = inProgress ? SaveNewSession("A") : 1;
                    // Another tool, which keeps no check of the width.
                    Exec("PRAGMA ignore_check_constraints = 1; UPDATE tblSessions SET Notes = " +
                         std::string(notes.value) + " WHERE SessionID = " + std::to_string(id) + ";");
                    const std::string before = typeAndLength(id);
                    ASSERT_EQ(before.substr(0, before.find(' ')), notes.type);
                    QPointer<CSessionViewerFrame> viewer(ViewerOn(id));
                    ASSERT_EQ(NotesOf(viewer)->toPlainText().left(static_cast<int>(notes.start.size())).toStdString(),
                              notes.start);
                    // The first four characters typed over with "Z".
                    TypeKeys(inProgress ? QuickNotes() : NotesOf(viewer), "Z", 0, 4);
                    const std::string typed = NotesOf(viewer)->toPlainText().toStdString();
                    ASSERT_EQ(typed.substr(0, 2), "Z ");

                    // A viewer closing stores nothing of the session in progress,
                    // and asks nothing.
                    const bool asked = atExit || !inProgress;
                    tovtest::ScriptedPrompter prompts;
                    if (atExit && inProgress) {
                        prompts.ExpectMessageBox(IDYES, "unsaved data");
                        WhenModal([](QWidget* dialog) { ClickButton(dialog, IDOK); });
                    }
                    if (asked)
                        prompts.ExpectMessageBox(answer, notes.said);
                    if (atExit) {
                        EXPECT_TRUE(Model().SaveViewerNotes());
                        EXPECT_TRUE(Model().CheckSessionOnExit()) << "the program ends";
                        Model().EndWithoutRefusedNotes();   // as the main window does then
                        viewer->close();
                    } else {
                        viewer->close();
                    }
                    DeleteClosed();
                    EXPECT_TRUE(viewer.isNull()) << "the viewer closes";
                    for (const tovtest::ShownPrompt& shown : prompts.Shown()) {
                        if (shown.text.find(notes.said) == std::string::npos)
                            continue;
                        EXPECT_EQ(shown.text.find("in part"), std::string::npos) << shown.text;
                        EXPECT_EQ(shown.details.rfind(notes.start, 0), 0u);
                        EXPECT_EQ(shown.details.ends_with("..."), notes.cut) << "\"...\" only where they are cut";
                        if (!notes.cut)
                            EXPECT_EQ(shown.details.size(), notes.start.size()) << "shown whole";
                    }
                    const bool replaced = answer == IDYES && asked;
                    if (replaced) {
                        EXPECT_EQ(Scalar("SELECT typeof(Notes) FROM tblSessions WHERE SessionID = " +
                                         std::to_string(id)),
                                  "text");
                        EXPECT_TRUE(Stored(id) == typed);
                    } else {
                        EXPECT_EQ(typeAndLength(id), before) << "stored as they were";
                    }
                    EXPECT_EQ(prompts.Pending(), 0u);
                    Model().SetModifiedFlag(false);
                    Exec("UPDATE tblSessions SET Notes = 'old notes' WHERE SessionID = 1;");
                }
            }
        }
    }
}

// --- session files as other tools make them ---------------------------------------------------

namespace {

// A session file as another tool may make it, and notes stored there as text
// this program cannot read whole.
struct NotesFile {
    const char* name;
    const char* encoding;     // the file's text encoding; empty: UTF-8
    const char* schema;       // run before the rows: tblSessions declared anew
    const char* unreadable;   // SQL for such notes of session 1
    const char* said;         // what the question says of them
};

void PrintTo(const NotesFile& file, std::ostream* out) { *out << file.name; }

class NotesFileTest : public SessionNotesWindowsTest, public testing::WithParamInterface<NotesFile> {
protected:
    void SetUp() override {
        SessionViewerTest::SetUp();
        OpenModel(std::string(GetParam().schema) + kSessions, GetParam().encoding);
        m_links = std::make_unique<apptest::FakeSessionLinks>(Model());
        m_quickView.reset(CreateQuickViewSessionForm(Model(), nullptr));
    }
};

const NotesFile kNotesFiles[] = {
    {"a UTF-16 file", "UTF-16le", "",
     // "Old no" and half of a surrogate pair
     "CAST(x'4F006C00640020006E006F0000D8' AS TEXT)", "are stored as text this program cannot read whole"},
    {"a Notes column of numeric affinity", "",
     "DROP TABLE tblSessions; CREATE TABLE tblSessions (SessionID INTEGER PRIMARY KEY AUTOINCREMENT, "
     "PatientID INTEGER, TesterID INTEGER, Date REAL, Description TEXT, Notes MEMO);",
     // "Old noté" in Latin-1
     "CAST(x'4F6C64206E6FE9' AS TEXT)", "are stored as text this program cannot read whole"},
};

}  // namespace

// Notes this program wrote, or read and showed whole, are found unchanged by the
// next write in any text encoding and column affinity: typing on and saving asks
// nothing - the session in progress saved again and again (notes of digits too,
// which a numeric column stores as a number), a stored session's notes, of
// digits too, written by its viewer.
TEST_P(NotesFileTest, NotesWrittenOrReadHereAreFoundUnchangedByTheNextWrite) {
    tovtest::ScriptedPrompter none;   // any box fails
    for (const auto& [first, more] : {std::pair{"Alpha", " beta"}, std::pair{"3", "4"}}) {
        SCOPED_TRACE(first);
        const long id = SaveNewSession(first);
        const std::string typed = std::string(first) + more;
        QuickNotes()->moveCursor(QTextCursor::End);
        TypeKeys(QuickNotes(), more);
        SaveInProgress();
        EXPECT_EQ(Stored(id), typed);
        TypeKeys(QuickNotes(), " gamma");
        SaveInProgress();
        EXPECT_EQ(Stored(id), typed + " gamma");
    }
    Exec("UPDATE tblSessions SET Notes = 7 WHERE SessionID = 2;");
    for (const long id : {1L, 2L}) {
        const std::string before = Stored(id);
        QPointer<CSessionViewerFrame> viewer(ViewerOn(id));
        EXPECT_EQ(NotesOf(viewer)->toPlainText().toStdString(), before);
        TypeKeys(NotesOf(viewer), "1");
        viewer->close();
        DeleteClosed();
        EXPECT_TRUE(viewer.isNull());
        EXPECT_EQ(Stored(id), before + "1");
    }
}

// Notes another tool stored as text this program cannot read whole are replaced
// only after the question that says so and shows them: No keeps them byte for
// byte.
TEST_P(NotesFileTest, TextThisProgramCannotReadIsReplacedOnlyAfterAQuestion) {
    const auto bytes = [this] { return Scalar("SELECT typeof(Notes) || hex(Notes) FROM tblSessions WHERE SessionID = 1"); };
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Exec(std::string("UPDATE tblSessions SET Notes = ") + GetParam().unreadable + " WHERE SessionID = 1;");
        const std::string before = bytes();
        QPointer<CSessionViewerFrame> viewer(ViewerOn(1));
        const std::string shown = NotesOf(viewer)->toPlainText().toStdString();
        EXPECT_EQ(shown.rfind("Old no", 0), 0u) << shown;
        TypeKeys(NotesOf(viewer), " Z");
        const std::string typed = NotesOf(viewer)->toPlainText().toStdString();
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(answer, GetParam().said);
            viewer->close();
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown().at(0).details, shown);
            EXPECT_EQ(prompts.Shown().at(0).text.find("Another program"), std::string::npos)
                << "nothing else changed them";
        }
        DeleteClosed();
        EXPECT_TRUE(viewer.isNull());
        if (answer == IDYES)
            EXPECT_EQ(Stored(1), typed);
        else
            EXPECT_EQ(bytes(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NotesFileTest, testing::ValuesIn(kNotesFiles),
                         [](const testing::TestParamInfo<NotesFile>& info) {
                             return info.index == 0 ? std::string("Utf16") : std::string("NumericAffinity");
                         });

// --- what is pasted or dropped -------------------------------------------------------------

namespace {

// Deletes the units [from, to) of the box's text with the Delete key.
void DeleteUnits(QPlainTextEdit* box, int from, int to) {
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    tovtest::KeyClick(box, Qt::Key_Delete);
}

}  // namespace

// A markdown table pasted, or HTML dropped, into one window enters every window as
// plain text; after each change anywhere every window shows the session's text
// exactly, and what is typed then writes that text and nothing else.
TEST_F(SessionNotesWindowsTest, PastedAndDroppedFormatsEnterEveryWindowAsPlainText) {
    struct Case {
        const char* name;
        std::function<void(QPlainTextEdit* into)> enter;
        const char* contains;
    };
    const std::vector<Case> cases = {
        {"a markdown table pasted with Ctrl+V",
         [](QPlainTextEdit* into) {
             auto* markdown = new QMimeData;
             markdown->setData(QStringLiteral("text/markdown"), QByteArray("| a | b |\n|---|---|\n| 1 | 2 |\n\nafter"));
             QApplication::clipboard()->setMimeData(markdown);
             into->moveCursor(QTextCursor::End);
             KeyChord(into, Qt::Key_V, Qt::ControlModifier);
         },
         "A| a | b |\n|---|---|\n| 1 | 2 |\n\nafter"},
        {"HTML dropped",
         [](QPlainTextEdit* into) {
             QMimeData html;
             html.setHtml(QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>"
                                         "<p>after</p>"));
             tovtest::DropInto(into, html);
         },
         "after"},
        {"HTML with a picture pasted with Ctrl+V",
         [](QPlainTextEdit* into) {
             auto* html = new QMimeData;
             html->setHtml(QStringLiteral("<p>before<img src=\"none.png\">after</p>"));
             QApplication::clipboard()->setMimeData(html);
             into->moveCursor(QTextCursor::End);
             KeyChord(into, Qt::Key_V, Qt::ControlModifier);
         },
         "Abeforeafter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartOnStoredSession("A");
        QPlainTextEdit* b = NotesOf(m_viewerB);
        const std::vector<QPlainTextEdit*> windows = {QuickNotes(), NotesOf(m_viewerA), b};
        const auto expectEveryWindowShows = [&](const QString& text, const char* step) {
            SCOPED_TRACE(step);
            EXPECT_EQ(Model().GetSessionNotes(m_id), text.toStdString());
            for (QPlainTextEdit* window : windows)
                EXPECT_EQ(window->toPlainText(), text);
        };
        c.enter(b);
        QString text = QString::fromStdString(Model().GetSessionNotes(m_id));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.contains))) << text.toStdString();
        EXPECT_FALSE(text.contains(u'<')) << "no markup";
        EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter)) << "no stand-in for a picture";
        expectEveryWindowShows(text, "entered");

        DeleteUnits(QuickNotes(), 1, 4);
        text.remove(1, 3);
        expectEveryWindowShows(text, "units 1-3 deleted in the main window");
        DeleteUnits(QuickNotes(), 2, 6);
        text.remove(2, 4);
        expectEveryWindowShows(text, "units 2-5 deleted in the main window");
        TypeKeys(b, "Z");
        text += u'Z';
        expectEveryWindowShows(text, "Z typed at the end of the window it entered");
        SaveInProgress();
        EXPECT_EQ(Stored(m_id), text.toStdString());
    }
}
