// The anatomy view offscreen: its layout in the three fit modes, tool tips, clicks
// and blinking, point drags, the notifications that redraw it, and what the screen
// and the paper say while point testing is off.
#include "anatomy/TestKeys.h"
#include "app/protocol/AnatomyView.h"
#include "app/protocol/tests/ProtocolModelFixture.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "platform/base/Strings.h"
#include "platform/ui/UiTypes.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/ProtocolDatabase.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <set>
#include <memory>

namespace {

using apptest::ProtocolModelTest;

TEST(AnatomyLayoutTest, TheThreeFitModes) {
    struct Case {
        QSize window;
        QSize image;
        int fitMode;
        AnatomyLayout expected;
    };
    const Case cases[] = {
        // Fit to width: a tall picture scrolls down its whole scaled height, no margin.
        {{400, 300}, {800, 1200}, kFitWidth, {0, 0, QRect(0, 0, 400, 600), QSize(400, 600)}},
        // ... a wide one is centred in the height.
        {{400, 300}, {800, 200}, kFitWidth, {0, 100, QRect(0, 100, 400, 100), QSize(400, 100)}},
        // Fit to height.
        {{400, 300}, {800, 1200}, kFitHeight, {100, 0, QRect(100, 0, 200, 300), QSize(200, 300)}},
        {{400, 300}, {800, 200}, kFitHeight, {0, 0, QRect(0, 0, 1200, 300), QSize(1200, 300)}},
        // Best fit: to the width unless that makes it too high, centred both ways.
        {{400, 300}, {800, 1200}, kFitBest, {100, 0, QRect(100, 0, 200, 300), QSize(400, 300)}},
        {{400, 300}, {800, 200}, kFitBest, {0, 100, QRect(0, 100, 400, 100), QSize(400, 300)}},
        {{400, 300}, {400, 300}, kFitBest, {0, 0, QRect(0, 0, 400, 300), QSize(400, 300)}},
        // No picture, or no window.
        {{400, 300}, {0, 0}, kFitBest, {0, 0, QRect(), QSize(400, 300)}},
        {{0, 0}, {800, 200}, kFitWidth, {0, 0, QRect(), QSize(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("window %dx%d image %dx%d mode %d", c.window.width(), c.window.height(),
                               c.image.width(), c.image.height(), c.fitMode));
        const AnatomyLayout layout = LayoutAnatomyImage(c.window, c.image, c.fitMode);
        EXPECT_EQ(layout.hMargin, c.expected.hMargin);
        EXPECT_EQ(layout.vMargin, c.expected.vMargin);
        EXPECT_EQ(layout.imageRect, c.expected.imageRect);
        EXPECT_EQ(layout.scrollSize, c.expected.scrollSize);
    }
}

class AnatomyViewTest : public ProtocolModelTest {
protected:
    void SetUp() override {
        ProtocolModelTest::SetUp();
        OpenDatabaseWithPictures();
        model = &NewModel(1);
        session = std::make_unique<CSessionModel>();
        view = std::make_unique<CAnatomyView>();
        view->SetModel(model);
        view->OnInitialUpdate(session.get());
        // The viewport is the picture's size: best fit shows it unscaled.
        view->resize(640 + 2 * view->frameWidth(), 480 + 2 * view->frameWidth());
        view->show();
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    void TearDown() override {
        view.reset();
        session.reset();
        ProtocolModelTest::TearDown();
    }
    // The viewport position of a point's centre on the shown picture.
    QPoint Centre(long pid) {
        QRect rect;
        view->GetImage().GetPointRect(m_database->GetPointFromId(pid), rect);
        return rect.center();
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // The text pdftotext finds in a PDF file.
    static std::string PdfText(const QString& path) {
        QProcess process;
        process.start("pdftotext", {path, "-"});
        if (!process.waitForFinished(tovtest::kHangMs))
            return "<pdftotext failed>";
        return process.readAllStandardOutput().toStdString();
    }

    CProtocolModel* model = nullptr;
    std::unique_ptr<CSessionModel> session;
    std::unique_ptr<CAnatomyView> view;
};

TEST_F(AnatomyViewTest, FitToWidthOfATallPictureScrollsItsWholeHeight) {
    model->SelectImageByIndex(nullptr, 0);
    ASSERT_TRUE(view->HasBitmap());
    view->resize(400, 200);
    view->SetFitMode(kFitWidth);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    const AnatomyLayout& layout = view->GetLayout();
    const int width = view->viewport()->width();
    EXPECT_EQ(layout.imageRect.width(), width);
    EXPECT_EQ(layout.scrollSize.height(), width * 480 / 640);
    EXPECT_EQ(layout.vMargin, 0);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), layout.scrollSize.height() - view->viewport()->height());
    // A window smaller than two pixels paints nothing and does not fail.
    view->resize(1, 1);
    view->viewport()->repaint();
}

TEST_F(AnatomyViewTest, TheToolTipOverAPointIsItsCodeAndDescription) {
    model->SelectProtocol(nullptr, 1);   // 101 on the Front
    ASSERT_EQ(view->GetImage().m_nIID, 1);
    EXPECT_EQ(view->PointToolTipAt(Centre(101)), "1, Zhongfu");
    EXPECT_EQ(view->PointToolTipAt(QPoint(5, 5)), "");
    view->ShowPointToolTip(Centre(101));
    EXPECT_EQ(QToolTip::text().toStdString(), "1, Zhongfu");
    // Resting the mouse over the point shows it after 100 ms.
    QToolTip::hideText();
    Mouse(QEvent::MouseMove, Centre(102), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(tovtest::WaitUntil([] { return !QToolTip::text().isEmpty(); }));
    EXPECT_EQ(QToolTip::text().toStdString(), "1, Zhongfu");
    const CAnatomyPoint* hovered = m_database->GetPointFromId(102);
    EXPECT_TRUE(hovered && hovered->m_bHighlight) << "the hovered point is highlighted";
    // Moving on to a point earlier in the picture's list takes the highlight along.
    Mouse(QEvent::MouseMove, Centre(101), Qt::NoButton, Qt::NoButton);
    const CAnatomyPoint* next = m_database->GetPointFromId(101);
    EXPECT_TRUE(next && next->m_bHighlight);
    EXPECT_FALSE(hovered && hovered->m_bHighlight);
    Mouse(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(next && next->m_bHighlight);
    EXPECT_EQ(m_recorder.seen.back(), "text 101") << "back to the selected point's text";
}

TEST_F(AnatomyViewTest, AClickSelectsAndTheBlinkFramesAdvanceOnEachTick) {
    model->SelectProtocol(nullptr, 1);
    Mouse(QEvent::MouseButtonPress, Centre(102), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Centre(102), Qt::LeftButton, Qt::NoButton);
    ASSERT_NE(model->GetSelectedPoint(), nullptr);
    EXPECT_EQ(model->GetSelectedPoint()->m_nPID, 102);
    CAnatomyDib2& image = view->GetImage();
    EXPECT_TRUE(image.IsTimerRunning());
    EXPECT_EQ(image.m_pAnimatedPoint, m_database->GetPointFromId(102));
    // The clock is the test's: every tick repaints the point with the next frame.
    image.KillRefreshTimer();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    std::vector<int> frames;
    for (int tick = 0; tick < 5; ++tick) {
        image.HandleTimerMessage(0, &image);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        frames.push_back(image.m_nFrame);
    }
    const int first = frames.front();
    EXPECT_EQ(frames, (std::vector<int>{first, (first + 1) % 4, (first + 2) % 4, (first + 3) % 4, first}));
    // A click beside every point selects nothing new.
    Mouse(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(model->GetSelectedPoint()->m_nPID, 102);
}

TEST_F(AnatomyViewTest, ADraggedPointStaysThreePixelsInsideThePicture) {
    view->m_bEditing = 1;
    model->SelectImageByIndex(nullptr, 0);
    struct Case {
        QPoint to;
        QPoint expected;
    };
    const Case cases[] = {
        {QPoint(-50, -50), QPoint(3, 3)},
        {QPoint(5000, 5000), QPoint(640 - 3, 480 - 3)},
        {QPoint(200, 150), QPoint(200, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("to %d,%d", c.to.x(), c.to.y()));
        CAnatomyPoint* point = m_database->GetPointFromId(101);
        const QPoint start = Centre(101);
        Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(view->m_bDragging);
        Mouse(QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(point->m_ptPosition, c.expected);
        // Plain drawing while the mouse moves, the editors' drawing at the release.
        EXPECT_EQ(m_recorder.Only("draw 101").size(), 1u);
        EXPECT_EQ(m_recorder.Only("editor-draw 101").size(), 1u);
        // Dropped, the point stays in the drag until Escape ends it, drawn once more.
        EXPECT_TRUE(view->m_bDragging);
        tovtest::KeyClick(view.get(), Qt::Key_Escape);
        EXPECT_FALSE(view->m_bDragging);
        EXPECT_EQ(model->GetDraggedPoint(), nullptr);
        EXPECT_EQ(m_recorder.Only("editor-draw 101").size(), 2u);
        m_recorder.seen.clear();
        point->SetPosition(100, 200, false);
        model->SelectPoint(nullptr, nullptr, false, false, false, false);
    }
}

// Once dropped, the point moves a picture pixel per arrow key, stays inside the
// picture, and each step is stored (the editors' drawing); the next press on the
// picture, Escape, or another point chosen elsewhere ends it.
TEST_F(AnatomyViewTest, TheArrowKeysMoveADroppedPointAPixelAtATime) {
    view->m_bEditing = 1;
    model->SelectImageByIndex(nullptr, 0);
    CAnatomyPoint* point = m_database->GetPointFromId(101);
    const auto drop = [&](QPoint to) {
        Mouse(QEvent::MouseButtonPress, Centre(101), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        m_recorder.seen.clear();
    };
    drop(QPoint(200, 150));
    ASSERT_EQ(point->m_ptPosition, QPoint(200, 150));
    struct Case {
        int key;
        QPoint expected;
    };
    const Case cases[] = {
        {Qt::Key_Left, {199, 150}},
        {Qt::Key_Up, {199, 149}},
        {Qt::Key_Right, {200, 149}},
        {Qt::Key_Down, {200, 150}},
        {Qt::Key_Down, {200, 151}},
    };
    for (const Case& c : cases) {
        tovtest::KeyClick(view.get(), c.key);
        EXPECT_EQ(point->m_ptPosition, c.expected) << c.key;
    }
    EXPECT_EQ(m_recorder.Only("editor-draw 101").size(), 5u);

    // At the edge the keys stop 3 pixels inside.
    drop(QPoint(-50, -50));
    tovtest::KeyClick(view.get(), Qt::Key_Left);
    tovtest::KeyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(point->m_ptPosition, QPoint(3, 3));

    // Escape ends the drag: the keys move nothing more.
    tovtest::KeyClick(view.get(), Qt::Key_Escape);
    tovtest::KeyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(point->m_ptPosition, QPoint(3, 3));

    // So does a press beside every point ...
    drop(QPoint(300, 300));
    Mouse(QEvent::MouseButtonPress, QPoint(600, 20), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(600, 20), Qt::LeftButton, Qt::NoButton);
    tovtest::KeyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(point->m_ptPosition, QPoint(300, 300));

    // ... and another point chosen elsewhere (the editor's grid) is not this drag's.
    drop(QPoint(250, 250));
    model->SelectPoint(nullptr, m_database->GetPointFromId(102), false, false, true, false);
    tovtest::KeyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(point->m_ptPosition, QPoint(250, 250));
}

// The main program's view: a double click selects the point under it (no sound),
// beside every point it selects nothing.
TEST_F(AnatomyViewTest, ADoubleClickSelectsThePointUnderIt) {
    model->SelectProtocol(nullptr, 1);
    struct Case {
        const char* what;
        std::function<QPoint()> at;
        long expected;   // 0: nothing selected
    };
    const Case cases[] = {
        {"on 102", [&] { return Centre(102); }, 102},
        {"on 101", [&] { return Centre(101); }, 101},
        {"beside", [] { return QPoint(600, 20); }, 0},
    };
    m_sound.played.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mouse(QEvent::MouseButtonDblClick, c.at(), Qt::LeftButton, Qt::LeftButton);
        const CAnatomyPoint* selected = model->GetSelectedPoint();
        EXPECT_EQ(selected ? selected->m_nPID : 0, c.expected);
    }
    EXPECT_TRUE(m_sound.played.empty());
    EXPECT_FALSE(view->m_bDragging);
}

// The right button's menu: its entries, the fit mode checked, and the fit command
// chosen from it taking effect. Editing views have no menu.
TEST_F(AnatomyViewTest, TheRightButtonMenuShowsTheFitModesAndRunsTheChosenOne) {
    model->SelectImageByIndex(nullptr, 0);
    struct Case {
        const char* choose;
        int fitMode;
    };
    const Case cases[] = {
        {"Fit to &Width", kFitWidth},
        {"Fit to &Height", kFitHeight},
        {"&Best Fit", kFitBest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choose);
        const int before = view->GetFitMode();
        std::vector<std::string> entries;
        std::string checked;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
                if (action->isChecked())
                    checked = action->text().toStdString();
                if (action->text() == c.choose)
                    chosen = action;
            }
            ASSERT_NE(chosen, nullptr);
            menu->setActiveAction(chosen);
            tovtest::KeyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                view->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(view->viewport(), &event);
        EXPECT_EQ(entries, (std::vector<std::string>{"Prin&t Page", "Print Pre&view", "-", "Fit to &Height",
                                                     "Fit to &Width", "&Best Fit", "-", "Properti&es"}));
        const char* const names[] = {"Fit to &Width", "Fit to &Height", "&Best Fit"};
        EXPECT_EQ(checked, names[before]);
        EXPECT_EQ(view->GetFitMode(), c.fitMode);
    }
    view->m_bEditing = 1;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            view->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Print Preview shows the picture on one page, with the test keys off while it is
// open and back on after.
TEST_F(AnatomyViewTest, PrintPreviewShowsThePictureOnOnePage) {
    model->SelectImageByIndex(nullptr, 0);
    EnableTestKeys(true);
    int pages = -1;
    bool keysDuring = true;
    std::set<QRgb> colours;
    tovtest::WhenModal([&](QWidget* dialog) {
        keysDuring = AreTestKeysEnabled();
        if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
            pages = preview->pageCount();
            // The page holds the picture: the pattern's many colours, not a blank page.
            const QImage shot = preview->grab().toImage();
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    colours.insert(shot.pixel(x, y));
        }
        dialog->close();
    });
    view->OnCmdMsg(ID_ANATOMY_PRINT_PREVIEW, CN_COMMAND, nullptr);
    EXPECT_EQ(pages, 1);
    EXPECT_GT(colours.size(), 8u);
    EXPECT_FALSE(keysDuring);
    EXPECT_TRUE(AreTestKeysEnabled());
    EnableTestKeys(false);
}

TEST_F(AnatomyViewTest, ImageLoadsPointSelectionAndRedrawRepaint) {
    model->SelectProtocol(nullptr, 1);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    struct Case {
        const char* what;
        std::function<void()> send;
    };
    CAnatomyPoint* point = m_database->GetPointFromId(102);
    const Case cases[] = {
        {"4164", [&] {
             CPointSelectCmd cmd(point, true);
             model->NotifyObservers(nullptr, &cmd);
         }},
        {"4165", [&] {
             CLoadImageCmd cmd(2, 1);
             model->NotifyObservers(nullptr, &cmd);
         }},
        {"4169", [&] {
             CRedrawImageCmd cmd;
             session->NotifyObservers(nullptr, &cmd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = view->GetDrawCount();
        c.send();
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_GT(view->GetDrawCount(), before);
    }
    EXPECT_EQ(view->GetImage().m_nIID, 2) << "4165 loaded the picture it names";
    // A point of another picture is not drawn.
    const int before = view->GetDrawCount();
    CPointDrawCmd other(m_database->GetPointFromId(101));
    model->NotifyObservers(nullptr, &other);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(view->GetDrawCount(), before);
}

TEST_F(AnatomyViewTest, PointTestingDisabledShowsOnTheScreenButNotOnPaper) {
    if (QProcess::execute("pdftotext", {"-v"}) < 0)
        GTEST_SKIP() << "pdftotext is not installed";
    model->SelectProtocol(nullptr, 1);
    session->m_bPointTesting = 0;
    const QString screen = QString::fromStdString(AppFile("screen.pdf"));
    {
        QPdfWriter writer(screen);
        QPainter painter(&writer);
        view->viewport()->render(&painter);
    }
    EXPECT_NE(PdfText(screen).find("POINT TESTING DISABLED"), std::string::npos) << PdfText(screen);

    const QString paper = QString::fromStdString(AppFile("paper.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(paper);
    view->PrintPage(&printer);
    ASSERT_TRUE(QFile::exists(paper));
    EXPECT_EQ(PdfText(paper).find("POINT TESTING DISABLED"), std::string::npos);

    // Switched on again, the screen says nothing.
    session->m_bPointTesting = 1;
    const QString again = QString::fromStdString(AppFile("again.pdf"));
    {
        QPdfWriter writer(again);
        QPainter painter(&writer);
        view->viewport()->render(&painter);
    }
    EXPECT_EQ(PdfText(again).find("POINT TESTING DISABLED"), std::string::npos);
}

// The picture printed to a file: never over the open protocol database, never into
// a device; a refusal says so, and a good file is written whole.
TEST_F(AnatomyViewTest, PrintToAFileIsRefusedOverTheOpenDatabaseOrADevice) {
    model->SelectImageByIndex(nullptr, 0);
    ASSERT_TRUE(view->HasBitmap());
    for (const std::string& path : {DatabasePath(), std::string("/dev/full")}) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint("", path).ExpectMessageBox(IDOK, "Failed to create file '" + path + "'. (");
        view->OnCmdMsg(ID_ANATOMY_PRINT, CN_COMMAND, nullptr);
        EXPECT_EQ(prompts.Pending(), 0u) << path;
    }
    EXPECT_EQ(tovtest::QueryScalar(DatabasePath(), "PRAGMA integrity_check"), "ok");

    const std::string pdf = AppFile("picture.pdf");
    tovtest::WriteFile(pdf, "an older picture");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectPrint("", pdf);
    view->OnCmdMsg(ID_ANATOMY_PRINT, CN_COMMAND, nullptr);
    EXPECT_EQ(prompts.Pending(), 0u);
    QFile printed(QString::fromStdString(pdf));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.readAll().startsWith("%PDF"));
}

TEST_F(AnatomyViewTest, APictureThatDidNotLoadSaysSoAndIgnoresClicks) {
    tovtest::StorePictureBlock(DatabasePath(), 2, {1, 2, 3}, 999);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Image decompression failed.");
    prompts.ExpectMessageBox(IDOK, "Could not load image from database.");
    prompts.ExpectMessageBox(IDOK, "You have clicked on a view with no image bitmap loaded.");
    model->SelectImageByIndex(nullptr, 1);
    EXPECT_FALSE(view->HasBitmap());
    Mouse(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(model->GetSelectedPoint(), nullptr);
}

}  // namespace
