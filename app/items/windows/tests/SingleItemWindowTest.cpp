// The single-item test window offscreen: its text before and after selections, the
// potency stepping after traces, typed names, its menus following the session's
// lists, the hold-tray copy, its placement, and the test keys it takes and gives back.
#include "app/items/windows/SingleItemWindow.h"
#include "app/session/tests/SessionModelFixture.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemEntryBar.h"
#include "app/session/SessionCommands.h"
#include "platform/profile/AppProfile.h"
#include "platform/profile/WindowPlacement.h"
#include "platform/ui/Feedback.h"
#include "store/session/Dosage.h"
#include "store/session/HoldTray.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"
#include "widgets/SysColor.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QWindow>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class SingleItemWindowTest : public apptest::SessionModelTest {
protected:
    void SetUp() override {
        SessionModelTest::SetUp();
        AfxGetProfile().SetRegistryKey("Quillmar\\Tovric 4.0");
        AfxGetProfile().SetProfileName("Tovric");
        SetBeepHandler([](UINT) {});
        CItemDisplayLinks links;
        links.resetPotencyAndDosage = [this] {
            Model().SelectPotency(nullptr, -1);
            Model().SelectDosage(nullptr, -1);
        };
        items.SetLinks(links);
        items.SetSingleItemWindowMaker([this]() -> ISingleItemWindow* {
            frame = CSingleItemTestFrame::Open(items, Model(), nullptr);
            ++opened;
            return frame;
        });
        for (const char* name : {"D6", "D12", "D30"})
            AddPotency(name);
        for (const char* name : {"1 drop", "5 drops"}) {
            auto* dosage = new CDosage;
            dosage->m_DosageId = Model().m_pDosageList->GetCount() + 1;
            dosage->m_DisplayName = name;
            Model().m_pDosageList->AddToEnd(dosage);
        }
        for (int i = 0; i < 3; ++i) {
            owned.push_back(std::make_unique<CItem>());
            owned.back()->m_IID = 100 + i;
            owned.back()->m_ItemName = "Item " + std::to_string(i);
            list.push_back(owned.back().get());
        }
    }
    void TearDown() override {
        if (frame)
            delete frame.data();
        items.SetSingleItemWindowMaker({});
        SetBeepHandler({});
        EnableTestKeys(false);
        SessionModelTest::TearDown();
    }
    void AddPotency(const char* name) {
        auto* potency = new CPotency;
        potency->m_PotencyID = Model().m_pPotencyList->GetCount() + 1;
        potency->m_DisplayName = name;
        Model().m_pPotencyList->AddToEnd(potency);
    }
    // The entries' commands of a menu.
    static std::vector<uint> Ids(const QMenu* menu) {
        std::vector<uint> ids;
        if (menu == nullptr)
            return ids;
        for (const QAction* action : menu->actions())
            ids.push_back(action->data().toUInt());
        return ids;
    }
    std::string Text() const {
        const CSingleItemTestFrame* window = frame.data();
        return window != nullptr ? window->GetItemText() : "(closed)";
    }
    // The grid with its three items, the second one selected.
    void SelectSecondItem() {
        ASSERT_TRUE(items.LoadDisplayItems(&list));
        items.SetSpeedtestMode(CItemDisplayModel::kModeSingle);
        items.SelectRow(1);
    }
    std::string SelectedEntries() const {
        std::string text;
        for (int i = 0; i < items.GetDisplayItemSet().GetCount(); ++i)
            text += items.GetDisplayItemSet().Get(i)->IsSelected() ? '1' : '0';
        return text;
    }

    CItemDisplayModel items;
    QPointer<CSingleItemTestFrame> frame;
    int opened = 0;
    std::vector<std::unique_ptr<CItem>> owned;
    std::vector<CItem*> list;
};

TEST_F(SingleItemWindowTest, ItShowsItemNameUntilSomethingIsChosenAndLabelsTheTraces) {
    EnableTestKeys(true);
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Tovric Single Item Test Window");
    EXPECT_FALSE(AreTestKeysEnabled());
    // The grid had nothing selected: the announcement of none empties the name.
    EXPECT_EQ(Text(), "  ");
    items.ShowSingleItemWindow();
    EXPECT_EQ(opened, 1) << "one window at a time";

    SelectSecondItem();
    EXPECT_EQ(Text(), "Item 1  ");
    EXPECT_EQ(items.GetTestCaption(), "Item 1");
    EXPECT_EQ(items.GetTestItemId(), 0) << "the window's traces carry no item";

    window->close();
    EXPECT_EQ(items.GetSingleItemWindow(), nullptr);
    EXPECT_TRUE(AreTestKeysEnabled()) << "the keys as the window found them";
    EXPECT_EQ(items.GetTestItemId(), 101);
    EXPECT_EQ(items.GetTestCaption(), "Item 1");
}

// Tested from the Item Viewer, the item is in the window and the grid shows nothing:
// no road that steps has anything to select, so the window keeps its item and every
// trace is labelled with it.
TEST_F(SingleItemWindowTest, WithNothingInTheGridTheStepsLeaveTheWindowItsItem) {
    const struct {
        const char* road;
        std::function<void()> step;
    } cases[] = {
        {"probe button after a trace", [this] { EXPECT_FALSE(items.SpeedtestStep()) << "nothing to step"; }},
        {"Space", [this] { items.SpeedtestAdvance(); }},
        {"Backspace", [this] { items.SpeedtestRetreat(); }},
        {"Down arrow", [this] { items.CycleSpeedtestMode(false); }},
        {"Up arrow", [this] { items.CycleSpeedtestMode(true); }},
        {"an empty list shown", [this] {
             std::vector<CItem*> none;
             items.LoadDisplayItems(&none);
         }},
    };
    items.ShowSingleItemWindow();
    const CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        items.SelectItem(nullptr, list[1], false);   // as "Test Selected Item(s)" does
        ASSERT_EQ(Text(), "Item 1  ");
        for (int trace = 0; trace < 3; ++trace)
            c.step();
        EXPECT_EQ(Text(), "Item 1  ");
        EXPECT_EQ(window->GetView()->GetItem(), list[1]);
        EXPECT_EQ(items.GetTestCaption(), "Item 1");
    }
}

// The window's text has a blank for each missing potency and dosage; the label a
// trace carries has none at its ends.
TEST_F(SingleItemWindowTest, ATracesLabelHasNoBlanksAtItsEnds) {
    const struct {
        std::vector<UINT> commands;
        const char* label;
    } cases[] = {
        {{}, "Item 1"},
        {{7000}, "Item 1 D6"},
        {{6001}, "Item 1  5 drops"},
        {{7000, 6001}, "Item 1 D6 5 drops"},
    };
    SelectSecondItem();
    items.ShowSingleItemWindow();
    ASSERT_NE(frame.data(), nullptr);
    for (const auto& c : cases) {
        SelectSecondItem();
        for (UINT id : c.commands)
            ASSERT_TRUE(frame->OnCommand(id));
        EXPECT_EQ(items.GetTestCaption(), c.label);
    }
}

TEST_F(SingleItemWindowTest, ItStaysAboveTheMainWindowAndShowingItAgainBringsItBackAsItIs) {
    QMainWindow main;
    main.showMaximized();
    items.SetSingleItemWindowMaker([this, &main]() -> ISingleItemWindow* {
        frame = CSingleItemTestFrame::Open(items, Model(), &main);
        ++opened;
        return frame;
    });
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    // The window system keeps it above its owner: a tool window that is a transient
    // of the main window (a plain top-level window would fall behind at a click).
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), main.windowHandle());
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinMaxButtonsHint) << "it can still be maximised";
    SelectSecondItem();
    ASSERT_EQ(Text(), "Item 1  ");

    // Lost from sight (minimised, the main window active), S brings it back.
    window->showMinimized();
    main.activateWindow();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_NE(QApplication::activeWindow(), window);
    items.ShowSingleItemWindow();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(opened, 1) << "the same window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(Text(), "Item 1  ") << "it keeps its item";
    delete window;
}

// The client reads the window from across the room: a short name keeps the large
// letters, a name too long for one line is shown whole, on more lines or smaller,
// a single long word too.
TEST_F(SingleItemWindowTest, ALongItemNameIsShownWhole) {
    const struct {
        const char* name;
        bool large;
    } cases[] = {
        {"Item 0", true},
        {"Lycopodium clavatum Dysbiotic Compound Nosode Complex Forte", false},
        {"Pneumonoultramicroscopicsilicovolcanoconiosisnosodumforte", false},
    };
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    CSingleItemView* view = window->GetView();
    const QRgb background = ToQColor(Model().m_MainTraceSettings.m_crBkgnd).rgb();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owned[0]->m_ItemName = c.name;
        items.SelectItem(nullptr, list[0], false);
        const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        const QRect inside = image.rect().adjusted(5, 5, -5, -5);
        EXPECT_TRUE(inside.contains(ink)) << "text at " << ink.left() << "," << ink.top() << " to " << ink.right()
                                          << "," << ink.bottom() << " in " << image.width() << "x" << image.height();
        if (c.large) {
            EXPECT_GE(ink.height(), 30) << "the display font's large letters";
        }
    }
}

TEST_F(SingleItemWindowTest, BeforeAnySelectionTheViewSaysItemName) {
    CSingleItemView view(items, Model());
    EXPECT_EQ(view.GetWindowText(), "ItemName  ");
}

TEST_F(SingleItemWindowTest, APickedPotencyStepsAfterEachTraceAndStopsAtTheLast) {
    SelectSecondItem();
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(), "Item 1  ");
    EXPECT_FALSE(window->OnCommand(CSingleItemTestFrame::ID_INCREASE_POTENCY)) << "no potency chosen yet";
    ASSERT_TRUE(window->OnCommand(7000));
    EXPECT_EQ(Text(), "Item 1 D6 ");
    EXPECT_EQ(items.m_nSingleWindowPotencyIndex, 0);
    const std::string grid = SelectedEntries();
    std::vector<std::string> texts;
    for (int trace = 0; trace < 3; ++trace) {
        items.SpeedtestStep();   // what the probe button and the end of a trace ask
        texts.push_back(Text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Item 1 D12 ", "Item 1 D30 ", "Item 1 D30 "}));
    EXPECT_EQ(SelectedEntries(), grid) << "the grid stays where it was";
    EXPECT_EQ(Model().m_nPotencyIndex, 2);

    ASSERT_TRUE(window->OnCommand(6001));
    EXPECT_EQ(Text(), "Item 1 D30 5 drops");
    ASSERT_TRUE(window->OnCommand(CSingleItemTestFrame::ID_CANCEL_POTENCY));
    EXPECT_EQ(Text(), "Item 1  5 drops");

    // A typed name drops the item, its potency and dosage once the entry ends.
    QLineEdit* field = window->GetEntryBar()->GetEdit();
    tovtest::KeyClicks(field, QStringLiteral("Newroot"));
    EXPECT_EQ(Text(), "Item 1  5 drops") << "still being typed";
    tovtest::KeyClick(field, Qt::Key_Return);
    EXPECT_EQ(Text(), "Newroot  ");
    EXPECT_EQ(window->GetView()->GetItem(), nullptr);
    EXPECT_FALSE(window->OnCommand(CSingleItemTestFrame::ID_SHOW_ITEM_INFO)) << "no item";
    EXPECT_TRUE(items.m_bTypedTextPending);
}

// After New Item and Return the probe's button steps the grid: the next item takes
// the typed name's place in the window and in the field alike. A name still being
// typed when a step comes stays in the field for its Return.
TEST_F(SingleItemWindowTest, AnItemSteppedToAfterANewNameEmptiesTheNewItemField) {
    SelectSecondItem();
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    QLineEdit* field = window->GetEntryBar()->GetEdit();
    tovtest::KeyClicks(field, QStringLiteral("Newroot"));
    tovtest::KeyClick(field, Qt::Key_Return);
    ASSERT_EQ(Text(), "Newroot  ");

    items.SpeedtestStep();   // the probe's button
    EXPECT_EQ(Text(), "Item 2  ");
    EXPECT_EQ(field->text().toStdString(), "") << "the field shows no name the window has dropped";
    EXPECT_FALSE(items.m_bTypedTextPending);
    window->GetEntryBar()->TakeEntry();   // the focus leaving the emptied field
    EXPECT_EQ(Text(), "Item 2  ") << "the window keeps its item";

    // The same name typed again is a new entry.
    tovtest::KeyClicks(field, QStringLiteral("Newroot"));
    tovtest::KeyClick(field, Qt::Key_Return);
    EXPECT_EQ(Text(), "Newroot  ");
    EXPECT_TRUE(items.m_bTypedTextPending);

    // Half of another name when the step comes: it stays for its Return.
    field->selectAll();
    tovtest::KeyClicks(field, QStringLiteral("Oak"));
    items.SpeedtestStep();
    EXPECT_EQ(Text(), "Item 2  ");
    EXPECT_EQ(field->text().toStdString(), "Oak");
    tovtest::KeyClick(field, Qt::Key_Return);
    EXPECT_EQ(Text(), "Oak  ");
    EXPECT_TRUE(items.m_bTypedTextPending);
}

TEST_F(SingleItemWindowTest, TheMenusFollowThePotenciesDosagesAndTrays) {
    for (int i = 0; i < 105; ++i) {
        auto* tray = new CHoldTray;
        tray->m_TrayID = 500 + i;
        tray->m_DisplayName = "Tray " + std::to_string(i);
        Model().m_pHoldTrayList->AddToEnd(tray);
    }
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Ids(window->GetPotencyMenu()), (std::vector<uint>{7000, 7001, 7002}));
    EXPECT_EQ(Ids(window->GetDosageMenu()), (std::vector<uint>{6000, 6001}));
    const std::vector<uint> trays = Ids(window->GetTrayMenu());
    ASSERT_EQ(trays.size(), 100u);
    EXPECT_EQ(trays.front(), 10000u);
    EXPECT_EQ(trays.back(), 10099u);

    AddPotency("C200");
    EXPECT_EQ(Ids(window->GetPotencyMenu()).size(), 3u) << "until the pages say so";
    CUpdatePotencyCmd potencies;
    Model().NotifyObservers(nullptr, &potencies);
    EXPECT_EQ(Ids(window->GetPotencyMenu()), (std::vector<uint>{7000, 7001, 7002, 7003}));
    EXPECT_EQ(window->GetPotencyMenu()->actions().back()->text(), "C200");
    delete Model().m_pDosageList->GetFromFront();
    CUpdateDosageCmd dosages;
    Model().NotifyObservers(nullptr, &dosages);
    EXPECT_EQ(Ids(window->GetDosageMenu()), (std::vector<uint>{6000}));

    // The copy needs an item; it takes the potency along.
    EXPECT_FALSE(window->OnCommand(10001));
    SelectSecondItem();
    ASSERT_TRUE(window->OnCommand(7002));
    ASSERT_TRUE(window->OnCommand(10001));
    const CHoldTray* tray = Model().m_pHoldTrayList->GetItemFromId(501);
    ASSERT_EQ(tray->m_Items.GetCount(), 1);
    const CHoldTrayItem* held = tray->m_Items.GetHead();
    EXPECT_EQ(held->m_ItemID, 101);
    EXPECT_EQ(held->m_TrayID, 501);
    EXPECT_EQ(held->m_ItemName, "Item 1");
    EXPECT_EQ(held->m_PotencyID, 3);
    EXPECT_EQ(held->m_DosageID, 0);
}

TEST_F(SingleItemWindowTest, APotencyChosenBeforeThePagesReloadTheListIsCopiedByItsIdentifier) {
    auto* tray = new CHoldTray;
    tray->m_TrayID = 7;
    tray->m_DisplayName = "Tray";
    Model().m_pHoldTrayList->AddToEnd(tray);
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    SelectSecondItem();
    ASSERT_TRUE(window->OnCommand(7001));   // D12
    // The potency page loads the list again: new records, the same identifiers.
    Model().m_pPotencyList->ClearList();
    for (const char* name : {"D6", "D12", "D30"})
        AddPotency(name);
    CUpdatePotencyCmd potencies;
    Model().NotifyObservers(nullptr, &potencies);
    ASSERT_TRUE(window->OnCommand(10000));
    ASSERT_EQ(tray->m_Items.GetCount(), 1);
    EXPECT_EQ(tray->m_Items.GetHead()->m_PotencyID, 2);
}

TEST_F(SingleItemWindowTest, AMaximisedWindowReopensMaximisedAndABadPlacementIsIgnored) {
    AfxGetProfile().WriteProfileString("SingleItemWindow", "WindowPos", "0:1:-1:-1:-1:-1:40:50:640:350");
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry().size(), QSize(600, 300));
    window->showMaximized();
    window->close();
    WINDOWPLACEMENT saved;
    ASSERT_TRUE(ParseWindowPlacement(AfxGetProfile().GetProfileString("SingleItemWindow", "WindowPos", ""), saved));
    EXPECT_EQ(saved.flags & WPF_RESTORETOMAXIMIZED, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(saved.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(AfxGetProfile().GetProfileInt("SingleItemWindow", "AlwaysOnTop", -1), 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame);

    items.ShowSingleItemWindow();
    window = frame.data();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMaximized());
    window->close();

    AfxGetProfile().WriteProfileString("SingleItemWindow", "WindowPos", "2:3:-1:-1:-1:-1:40:50:640");
    items.ShowSingleItemWindow();
    window = frame.data();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    EXPECT_EQ(window->size(), QSize(500, 180));
}

// The field holds what the item table keeps, 50 characters: a key past them is
// refused with the beep, a longer paste is cut to fit and said so, and the window
// shows the name as it is stored.
TEST_F(SingleItemWindowTest, TheNewItemFieldHoldsNoMoreThanTheNameIsStoredWith) {
    items.ShowSingleItemWindow();
    CSingleItemTestFrame* window = frame.data();
    ASSERT_NE(window, nullptr);
    QLineEdit* field = window->GetEntryBar()->GetEdit();
    const QString full = QString(49, QChar(0xE4)) + QStringLiteral("b");   // 50 characters, 99 bytes
    tovtest::KeyClicks(field, full);
    ASSERT_EQ(field->text(), full);
    {
        apptest::BeepCounter beeps;
        tovtest::ScriptedPrompter prompts;   // no box for a key
        tovtest::KeyClick(field, Qt::Key_C, QStringLiteral("c"));
        EXPECT_EQ(field->text(), full);
        EXPECT_EQ(beeps.beeps.size(), 1u);
    }
    field->selectAll();
    tovtest::KeyClicks(field, QStringLiteral("Arnica "));
    QApplication::clipboard()->setText(QString(60, QLatin1Char('x')));
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "A New Item name keeps at most 50 characters; what was pasted has been cut to fit.");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(field, &paste);
    EXPECT_EQ(prompts.Pending(), 0u);
    const std::string stored = "Arnica " + std::string(43, 'x');
    EXPECT_EQ(field->text().toStdString(), stored);
    tovtest::KeyClick(field, Qt::Key_Return);
    EXPECT_EQ(Text(), stored + "  ");
    EXPECT_EQ(items.GetManualItemText(), stored);
    // However the name comes, the model keeps what the table keeps.
    items.SetManualItemText(nullptr, std::string(60, 'y'));
    EXPECT_EQ(items.GetManualItemText(), std::string(50, 'y'));
}

// Table 401's clipboard and undo keys pressed while the view has the focus act on
// the "New Item:" field.
TEST_F(SingleItemWindowTest, TheClipboardAndUndoKeysReachTheNewItemFieldFromTheView) {
    const struct {
        const char* name;
        QKeyCombination keys;
        const char* clipboardBefore;
        const char* field;       // the field's text afterwards
        const char* clipboard;   // and the clipboard's
    } cases[] = {
        {"Ctrl+C", Qt::CTRL | Qt::Key_C, "", "Arnica", "Arnica"},
        {"Ctrl+Insert", Qt::CTRL | Qt::Key_Insert, "", "Arnica", "Arnica"},
        {"Ctrl+X", Qt::CTRL | Qt::Key_X, "", "", "Arnica"},
        {"Shift+Delete", Qt::SHIFT | Qt::Key_Delete, "", "", "Arnica"},
        {"Ctrl+V", Qt::CTRL | Qt::Key_V, "Bellis", "Bellis", "Bellis"},
        {"Shift+Insert", Qt::SHIFT | Qt::Key_Insert, "Bellis", "Bellis", "Bellis"},
        {"Ctrl+Z", Qt::CTRL | Qt::Key_Z, "", "", ""},
        {"Alt+Backspace", Qt::ALT | Qt::Key_Backspace, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        items.ShowSingleItemWindow();
        CSingleItemTestFrame* window = frame.data();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(tovtest::PassPostedEvents());
        ASSERT_EQ(QApplication::activeWindow(), window);
        QLineEdit* field = window->GetEntryBar()->GetEdit();
        field->setFocus();
        tovtest::KeyClicks(field, QStringLiteral("Arnica"));
        field->selectAll();
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboardBefore));
        window->GetView()->setFocus();
        QKeyEvent press(QEvent::KeyPress, c.keys.key(), c.keys.keyboardModifiers());
        QApplication::sendEvent(window->GetView(), &press);
        EXPECT_EQ(field->text().toStdString(), c.field);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard);
        window->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
