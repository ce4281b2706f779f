/*
 * Tests CAnatomyDib2 in four groups: how a picture is fitted to a window and how points are
 * hit-tested and placed; which point symbols get drawn for each display state; the blink timer;
 * and loading and saving pictures through a protocol database or a grid row. RecordingDib
 * overrides DrawSymbol so each test can read back the symbol, corner and print size of every
 * symbol drawn, while the base class still paints. Scene owns its points and empties the picture's
 * list before they are freed. Blink tests send timer ticks themselves and call Flush so the queued
 * repaints reach the window.
 */
#include "store/anatomy/AnatomyDib2.h"

#include "platform/base/Result.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>

namespace {

// Records every symbol drawn, then draws it.
class RecordingDib : public CAnatomyDib2 {
public:
    // One recorded DrawSymbol call: the symbol index, the top-left corner it was drawn at, and the
    // printSize passed along (the paper test expects a hundredth of the page width there).
    struct Drawn {
        int symbol;
        QPoint corner;
        int printSize;
    };
    using CAnatomyDib2::SizeDibRectToWndRect;

    // Symbol indices in call order, so a point drawn with two symbols (protocol, then selected)
    // reads {3, 2}.
    std::vector<int> Symbols() const {
        std::vector<int> symbols;
        for (const Drawn& d : drawn)
            symbols.push_back(d.symbol);
        return symbols;
    }

    // Grows across calls; tests clear it before each phase they check.
    std::vector<Drawn> drawn;

protected:
    // Records first, then delegates, so pixel checks on the canvas still see the real symbol.
    void DrawSymbol(QPainter* dc, int symbol, QPoint corner, int printSize) override {
        drawn.push_back({symbol, corner, printSize});
        CAnatomyDib2::DrawSymbol(dc, symbol, corner, printSize);
    }
};

// A window that draws the picture's points whenever it paints.
class PointView : public QWidget {
public:
    // A fixed 200 x 200 window, so the points these tests use are inside its area.
    explicit PointView(CAnatomyDib2& dib) : m_dib(dib) { resize(200, 200); }
    // Counted in paintEvent; the blink tests compare it before and after a tick to require exactly
    // one repaint.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_dib.DrawPoints(&painter);
        ++paints;
    }

private:
    CAnatomyDib2& m_dib;
};

// PassPostedEvents delivers queued events such as repaints; ASSERT_TRUE in a void helper ends only
// the helper, so the calling test goes on after a failure.
void Flush() { ASSERT_TRUE(tovtest::PassPostedEvents()); }

// GetNextPoint returns the point at p and advances p; the loop ends when p becomes null.
std::vector<long> Pids(const CAnatomyDib2& dib) {
    std::vector<long> pids;
    for (POSITION p = dib.GetFirstPointPos(); p;)
        pids.push_back(dib.GetNextPoint(p)->m_nPID);
    return pids;
}

// A picture of W x H with points the test owns.
struct Scene {
    // Declared before points, so points is destroyed first; the destructor's ClearList runs before
    // either, so the list never refers to freed points.
    RecordingDib dib;
    std::vector<std::unique_ptr<CAnatomyPoint>> points;

    // An 8-bit pattern picture of the given size.
    Scene(int width, int height) { tovtest::MakePatternPicture(dib, width, height, 8); }
    ~Scene() { dib.GetPointList().ClearList(); }

    // false sets the point's primary position; the detail-picture test sets the second one with
    // true. The "Point N" and "P N" texts are what the text tests expect to see as current.
    CAnatomyPoint* Add(long pid, int x, int y) {
        points.push_back(std::make_unique<CAnatomyPoint>());
        CAnatomyPoint* p = points.back().get();
        p->m_nPID = static_cast<std::int32_t>(pid);
        p->SetPosition(x, y, false);
        p->m_strDescription = "Point " + std::to_string(pid);
        p->m_strAbbrev = "P " + std::to_string(pid);
        dib.GetPointList().AddToEnd(p);
        return p;
    }
    // The scale is set as a side effect of fitting the width: fitWidth divided by the picture
    // width, so SetScale(800) on a 400-pixel picture gives 2. The height of 10 plays no part under
    // kFitWidth.
    void SetScale(int fitWidth) {
        QRect out;
        dib.SizeDibRectToWndRect(QRect(0, 0, fitWidth, 10), out, kFitWidth);
    }
};

// kFitBest fits the side with the smaller leftover, destination minus picture: in the first case
// the width leaves 400 - 200 = 200 and the height 300 - 200 = 100, so the height is fitted at 300
// / 200 = 1.5. In the fifth case the leftovers are -200 and -100, so the width is fitted at 1/3
// and the height 200 / 3 = 66.67 becomes 66.
TEST(AnatomyGeometry, FitModesScaleToTheSideTheyChoose) {
    struct Case {
        int pictureW, pictureH, destW, destH, mode;
        float scale;
        QSize out;
    } const cases[] = {
        {200, 200, 400, 300, kFitBest, 1.5f, {300, 300}},    // the height leaves less (100 < 200)
        {200, 200, 400, 300, kFitWidth, 2.0f, {400, 400}},
        {200, 200, 400, 300, kFitHeight, 1.5f, {300, 300}},
        {200, 100, 300, 300, kFitBest, 1.5f, {300, 150}},    // 200 >= 100: the width
        {300, 200, 100, 100, kFitBest, 1.0f / 3.0f, {100, 66}},   // -100 >= -200: the width
        {3, 7, 10, 10, kFitWidth, 10.0f / 3.0f, {10, 23}},        // 23.33: the fraction goes
    };
    // The returned scale, GetScale and the size of out must all agree; out is the picture size
    // times the scale with fractions dropped.
    for (const Case& c : cases) {
        RecordingDib dib;
        tovtest::MakePatternPicture(dib, c.pictureW, c.pictureH, 8);
        QRect out;
        EXPECT_FLOAT_EQ(dib.SizeDibRectToWndRect(QRect(0, 0, c.destW, c.destH), out, c.mode), c.scale);
        EXPECT_FLOAT_EQ(dib.GetScale(), c.scale);
        EXPECT_EQ(out.size(), c.out) << c.pictureW << "x" << c.pictureH << " mode " << c.mode;
    }

    // Mode 7 is none of the fit modes: out is emptied and the scale keeps the 1.0 of a fresh
    // picture.
    RecordingDib dib;
    tovtest::MakePatternPicture(dib, 200, 200, 8);
    QRect out(1, 1, 5, 5);
    dib.SizeDibRectToWndRect(QRect(0, 0, 100, 100), out, 7);
    EXPECT_TRUE(out.isEmpty()) << "an unknown mode";
    EXPECT_FLOAT_EQ(dib.GetScale(), 1.0f) << "leaves the scale";

    // A picture without bits behaves as an unknown mode does: out empty, scale still 1.0.
    RecordingDib empty;
    out = QRect(1, 1, 5, 5);
    empty.SizeDibRectToWndRect(QRect(0, 0, 100, 100), out, kFitHeight);
    EXPECT_TRUE(out.isEmpty()) << "an empty picture has nothing to fit";
    EXPECT_FLOAT_EQ(empty.GetScale(), 1.0f);
}

// A point covers picture pixels 5 to the left and above it up to 4 to the right and below, a
// 10-pixel square with its right and bottom edges outside; the cases check each edge through the
// window mapping.
TEST(AnatomyGeometry, HitTestsAndPointRectanglesFollowScaleAndScroll) {
    Scene scene(400, 400);
    CAnatomyPoint* point = scene.Add(1, 100, 50);
    scene.SetScale(800);   // scale 2
    scene.dib.SetScrollOffset(10, 0);
    // The window point (x, y) is the picture point ((x + 10) / 2, y / 2), fractions dropped.
    struct Case { QPoint window; bool hit; } const cases[] = {
        {{190, 100}, true},    // (100, 50)
        {{180, 90}, true},     // (95, 45): the top-left corner is inside
        {{199, 100}, true},    // (104.5, 50)
        {{200, 100}, false},   // (105, 50): the right edge is not
        {{190, 110}, false},   // (100, 55): nor the bottom edge
        {{179, 100}, false},   // (94.5, 50)
    };
    // Each window point is mapped back through scale 2 and scroll offset (10, 0) before the test
    // against the point's square.
    for (const Case& c : cases)
        EXPECT_EQ(scene.dib.HitTest(point, c.window), c.hit) << c.window.x() << "," << c.window.y();

    // Starts with a non-empty value, so the test shows GetPointRect writes every field.
    QRect rect(1, 2, 3, 4);
    scene.dib.SetScrollOffset(10, 4);
    scene.dib.GetPointRect(point, rect);
    // Point (100, 50) has its square's corner at (95, 45); times 2 minus the scroll (10, 4) gives
    // (180, 86), and the 10-pixel side becomes 20.
    EXPECT_EQ(rect, QRect(QPoint(180, 86), QSize(20, 20)));

    // Not in the picture's list, so HitTest is false and GetPointRect leaves its rectangle as it
    // was, even though the position matches.
    CAnatomyPoint stranger;
    stranger.SetPosition(100, 50, false);
    EXPECT_FALSE(scene.dib.HitTest(&stranger, QPoint(190, 100))) << "not on this picture";
    EXPECT_FALSE(scene.dib.HitTest(nullptr, QPoint(190, 100)));
    rect = QRect(1, 2, 3, 4);
    scene.dib.GetPointRect(&stranger, rect);
    EXPECT_EQ(rect, QRect(1, 2, 3, 4)) << "untouched";

    // A detail picture places its points at their second position.
    point->SetPosition(20, 30, true);
    // With m_bDetailImage the second position (20, 30) counts: at scale 2 and no scroll it lies at
    // window (40, 60), and the primary position's window point no longer hits.
    scene.dib.m_bDetailImage = true;
    scene.dib.SetScrollOffset(0, 0);
    EXPECT_TRUE(scene.dib.HitTest(point, QPoint(40, 60)));
    EXPECT_FALSE(scene.dib.HitTest(point, QPoint(200, 100)));

    // Fitting a zero-width rectangle sets the scale to 0.
    QRect out;
    scene.dib.SizeDibRectToWndRect(QRect(0, 0, 0, 0), out, kFitWidth);   // scale 0
    EXPECT_FALSE(scene.dib.HitTest(point, QPoint(0, 0))) << "no picture point lies under a zero scale";
}

// Point (100, 50) at scale 0.5 lies at window (50, 25); its symbol's corner is 5 pixels up and
// left, (45, 20). Within the symbol the dot's centre is pixel (4, 4): the outline is at x 1, the
// fill at x 2, the centre pixel transparent, and (9, 9) lies outside the dot, in magenta.
TEST(AnatomyDrawing, APointIsDrawnWithItsSymbolCornerFivePixelsUpAndLeft) {
    Scene scene(200, 200);
    scene.Add(1, 100, 50);
    scene.SetScale(100);   // scale 0.5
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    scene.dib.DrawPoints(&painter);
    painter.end();
    ASSERT_EQ(scene.dib.drawn.size(), 1u);
    EXPECT_EQ(scene.dib.drawn[0].symbol, kSymbolNormal);
    EXPECT_EQ(scene.dib.drawn[0].corner, QPoint(45, 20));
    EXPECT_EQ(canvas.pixel(45 + 2, 20 + 4), qRgb(192, 192, 192)) << "the grey fill";
    EXPECT_EQ(canvas.pixel(45 + 1, 20 + 4), qRgb(0, 0, 0)) << "the outline";
    EXPECT_EQ(canvas.pixel(45 + 4, 20 + 4), qRgb(255, 255, 255)) << "the transparent centre";
    EXPECT_EQ(canvas.pixel(45 + 9, 20 + 9), qRgb(255, 255, 255)) << "magenta is transparent";

    // Scrolling moves it; each fit mode scrolls only along the side it does not fit.
    struct Case { int fitMode; QPoint corner; } const cases[] = {
        {kFitWidth, {45, 17}}, {kFitHeight, {38, 20}}, {kFitBest, {38, 17}}};
    // With offset (7, 3): kFitWidth scrolls only vertically (y 20 - 3 = 17), kFitHeight only
    // horizontally (x 45 - 7 = 38), and kFitBest along both.
    scene.dib.SetScrollOffset(7, 3);
    for (const Case& c : cases) {
        scene.dib.drawn.clear();
        QPainter p(&canvas);
        // DrawPoint takes the fit mode as an argument, so one picture can be checked under all
        // three.
        scene.dib.DrawPoint(&p, scene.points[0].get(), c.fitMode);
        ASSERT_EQ(scene.dib.drawn.size(), 1u);
        EXPECT_EQ(scene.dib.drawn[0].corner, c.corner) << c.fitMode;
    }
}

// Rules the table fixes: a special point adds 11; meridian wins over protocol; protocol, meridian
// or branch together with selected draws that symbol, then the selected one; a blinking point
// draws a blink frame first, followed by the mouse-over symbol if highlighted but by nothing else;
// m_bDisabled does not pick symbol 6 here.
TEST(AnatomyDrawing, SymbolsShowTheDisplayStates) {
    struct Case {
        const char* name;
        bool special, highlight, selected, meridian, protocol, branch, animated, disabled;
        std::vector<int> symbols;
    } const cases[] = {
        {"normal", false, false, false, false, false, false, false, false, {0}},
        {"special normal", true, false, false, false, false, false, false, false, {11}},
        {"mouse-over", false, true, false, false, false, false, false, false, {1}},
        {"selected", false, false, true, false, false, false, false, false, {2}},
        {"protocol", false, false, false, false, true, false, false, false, {3}},
        {"meridian", false, false, false, true, false, false, false, false, {4}},
        {"branch", false, false, false, false, false, true, false, false, {5}},
        {"meridian before protocol", false, false, false, true, true, false, false, false, {4}},
        {"protocol and selected", false, false, true, false, true, false, false, false, {3, 2}},
        {"special meridian", true, false, false, true, false, false, false, false, {15}},
        {"special selected branch", true, false, true, false, false, true, false, false, {16, 13}},
        {"blinking under the mouse", false, true, false, false, false, false, true, false, {7, 1}},
        {"blinking and selected", false, false, true, false, false, false, true, false, {7}},
        {"blinking protocol", false, false, false, false, true, false, true, false, {7}},
        {"disabled is not drawn as such", false, false, false, false, false, false, false, true, {0}},
    };
    // Each case has a fresh Scene, so the blink frame always starts at 7.
    for (const Case& c : cases) {
        Scene scene(100, 100);
        CAnatomyPoint* p = scene.Add(1, 20, 20);
        // The modifier code "cmp" makes the point special; an empty code does not.
        p->m_strModifierCode = c.special ? "cmp" : "";
        p->m_bHighlight = c.highlight;
        p->m_bSelected = c.selected;
        p->m_bMeridian = c.meridian;
        p->m_bProtocol = c.protocol;
        p->m_bBranch = c.branch;
        p->m_bAnimated = c.animated;
        p->m_bDisabled = c.disabled;
        QImage canvas(100, 100, QImage::Format_RGB32);
        QPainter painter(&canvas);
        scene.dib.DrawOnePoint(&painter, p, true, true);
        EXPECT_EQ(scene.dib.Symbols(), c.symbols) << c.name;
    }
}

// The current texts are set while points are drawn: the highlighted point's description and the
// selected point's label fill them, and a selected point only fills texts that are empty.
TEST(AnatomyDrawing, TheCurrentTextsFollowTheMouseThenTheSelection) {
    Scene scene(100, 100);
    CAnatomyPoint* a = scene.Add(1, 10, 10);
    CAnatomyPoint* b = scene.Add(2, 30, 30);
    QImage canvas(100, 100, QImage::Format_RGB32);
    QPainter painter(&canvas);

    scene.dib.m_strCurrentDescription = "stale";
    scene.dib.m_strCurrentLabel = "stale";
    // No point is selected, so both texts are cleared, even though they held something before.
    scene.dib.DrawOnePoint(&painter, a, true, true);
    EXPECT_EQ(scene.dib.m_strCurrentDescription, "") << "no point selected: both texts empty";
    EXPECT_EQ(scene.dib.m_strCurrentLabel, "");

    // Drawing a, which is not selected, still sets the label from the selected b.
    b->m_bSelected = true;
    scene.dib.DrawOnePoint(&painter, a, true, true);
    EXPECT_EQ(scene.dib.m_strCurrentLabel, "P 2") << "the selected point's";
    a->m_bHighlight = true;
    scene.dib.DrawOnePoint(&painter, a, true, true);
    EXPECT_EQ(scene.dib.m_strCurrentDescription, "Point 1") << "the point under the mouse";
    // The description already holds a's text, so drawing the selected b leaves it; once cleared,
    // drawing b fills it.
    scene.dib.DrawOnePoint(&painter, b, true, true);
    EXPECT_EQ(scene.dib.m_strCurrentDescription, "Point 1") << "a selected point takes only empty texts";
    scene.dib.m_strCurrentDescription.clear();
    scene.dib.m_strCurrentLabel.clear();
    scene.dib.DrawOnePoint(&painter, b, true, true);
    EXPECT_EQ(scene.dib.m_strCurrentDescription, "Point 2");

    // A point beyond the window's width is not drawn and changes nothing.
    CAnatomyPoint* far = scene.Add(3, 150, 10);
    // x 150 lies beyond the 100-pixel canvas: nothing is drawn, and its highlight does not reach
    // the texts.
    far->m_bHighlight = true;
    scene.dib.drawn.clear();
    scene.dib.DrawOnePoint(&painter, far, true, true);
    EXPECT_TRUE(scene.dib.drawn.empty());
    EXPECT_EQ(scene.dib.m_strCurrentDescription, "Point 2");
}

// Each drawing of a blinking point advances the frame: 7, 8, 9, 10, then back to 7.
TEST(AnatomyDrawing, SuccessiveDrawingsOfTheBlinkingPointCycleItsFrames) {
    Scene scene(100, 100);
    CAnatomyPoint* p = scene.Add(1, 20, 20);
    p->m_bAnimated = true;
    QImage canvas(100, 100, QImage::Format_RGB32);
    QPainter painter(&canvas);
    std::vector<int> frames;
    for (int i = 0; i < 6; ++i) {
        scene.dib.drawn.clear();
        scene.dib.DrawOnePoint(&painter, p, true, true);
        frames.push_back(scene.dib.drawn.at(0).symbol);
    }
    EXPECT_EQ(frames, (std::vector<int>{7, 8, 9, 10, 7, 8}));
    painter.end();
    // The sixth drawing used frame 8; at scale 1 point (20, 20) has its corner at (15, 15), and
    // pixel (2, 4) of the symbol is its fill.
    EXPECT_EQ(canvas.pixel(15 + 2, 15 + 4), qRgb(255, 0, 0)) << "frame 8 is red";
}

// On a PDF page, two drawings of a blinking point under the mouse give four symbols, frame and
// mouse-over each time. All are drawn at the point itself rather than five pixels up and left, and
// the frame counter stays 0.
TEST(AnatomyDrawing, OnPaperEverySymbolIsAnEllipseAHundredthOfThePageAcross) {
    Scene scene(100, 100);
    CAnatomyPoint* p = scene.Add(1, 20, 20);
    p->m_bAnimated = true;
    p->m_bHighlight = true;
    tovtest::TempDir folder;
    QPdfWriter pdf(QString::fromStdString(folder.File("points.pdf")));
    QPainter painter(&pdf);
    const int width = painter.device()->width();
    scene.dib.DrawOnePoint(&painter, p, true, true);
    scene.dib.DrawOnePoint(&painter, p, true, true);
    painter.end();
    ASSERT_EQ(scene.dib.drawn.size(), 4u);
    for (const auto& d : scene.dib.drawn) {
        EXPECT_EQ(d.corner, QPoint(20, 20)) << "the corner is the point itself";
        EXPECT_EQ(d.printSize, width / 100);
    }
    EXPECT_EQ(scene.dib.m_nFrame, 0) << "paper shows no blink frames";
}

// At scale 1, a's square spans x 5 to 14; point 2's spans 15 to 24, and grown by one pixel it
// reaches 14 and overlaps a's. Point 3's square, grown, starts at 15 and does not.
TEST(AnatomyDrawing, ErasingRestoresThePictureAndRedrawsTheNeighbours) {
    Scene scene(40, 40);
    CAnatomyPoint* a = scene.Add(1, 10, 10);
    scene.Add(2, 20, 10);   // its rectangle grown by one pixel touches a's
    scene.Add(3, 21, 10);   // one pixel further on it does not
    scene.Add(4, 30, 30);
    scene.SetScale(40);
    QImage canvas(40, 40, QImage::Format_RGB32);
    QPainter painter(&canvas);
    // Renders the picture alone and keeps a copy, to compare with after erasing.
    scene.dib.Render(&painter, QRect(0, 0, 40, 40), QRect(0, 0, 40, 40), kFitWidth);
    const QImage picture = canvas.copy();
    scene.dib.DrawPoints(&painter);
    // Blackens a's square, so a restore must come from the picture, not from what the canvas held.
    painter.fillRect(QRect(5, 5, 10, 10), Qt::black);

    scene.dib.drawn.clear();
    scene.dib.ErasePoint(&painter, a, kFitWidth);
    painter.end();
    ASSERT_EQ(scene.dib.drawn.size(), 1u);
    EXPECT_EQ(scene.dib.drawn[0].corner, QPoint(15, 5)) << "only point 2 is redrawn";
    // Point 2's redraw starts at x 15, so every pixel of a's square must equal the picture.
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x)
            EXPECT_EQ(canvas.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Blinking

class AnatomyBlinkTest : public ::testing::Test {
protected:
    // Sets SetSlowMachineOverride(-1) after every test, so an override set by one test does not
    // carry into the next.
    void TearDown() override { SetSlowMachineOverride(-1); }
};

// AnimatePoint starts a 200 ms timer and sets the point's m_bAnimated.
TEST_F(AnatomyBlinkTest, TicksRepaintTheBlinkingPointWithTheNextFrame) {
    Scene scene(200, 200);
    CAnatomyPoint* p = scene.Add(1, 100, 50);
    PointView view(scene.dib);
    view.show();
    Flush();

    scene.dib.AnimatePoint(&view, p);
    ASSERT_TRUE(scene.dib.IsTimerRunning());
    EXPECT_EQ(scene.dib.GetTimerPeriod(), 200);
    EXPECT_TRUE(p->m_bAnimated);
    // The ticks come from the test, one at a time, as the timer would send them.
    const UINT timerId = static_cast<UINT>(scene.dib.m_nTimerID);
    scene.dib.KillRefreshTimer();
    Flush();
    scene.dib.drawn.clear();
    scene.dib.m_nFrame = 0;

    std::vector<int> frames;
    for (int tick = 0; tick < 5; ++tick) {
        const int paints = view.paints;
        // A tick addressed to the picture itself repaints the view once with the next frame.
        scene.dib.HandleTimerMessage(timerId, &scene.dib);
        Flush();
        ASSERT_EQ(view.paints, paints + 1) << "one repaint a tick";
        frames.push_back(scene.dib.drawn.back().symbol);
    }
    EXPECT_EQ(frames, (std::vector<int>{7, 8, 9, 10, 7}));

    // A tick addressed to the view instead of the picture changes nothing.
    scene.dib.HandleTimerMessage(0, &view);
    Flush();
    EXPECT_EQ(frames.size(), 5u) << "a tick for another object is ignored";

    // Cleared: no timer, no flag, and a late tick draws nothing.
    scene.dib.AnimatePoint(&view, nullptr);
    EXPECT_FALSE(scene.dib.IsTimerRunning());
    EXPECT_FALSE(p->m_bAnimated);
    Flush();
    const int paints = view.paints;
    scene.dib.drawn.clear();
    scene.dib.HandleTimerMessage(0, &scene.dib);
    Flush();
    EXPECT_EQ(view.paints, paints);
    EXPECT_TRUE(scene.dib.drawn.empty());
}

// Here the real timer delivers the ticks.
TEST_F(AnatomyBlinkTest, TheTimerTicksOnItsOwnEveryPeriod) {
    Scene scene(200, 200);
    CAnatomyPoint* p = scene.Add(1, 100, 50);
    PointView view(scene.dib);
    view.show();
    Flush();
    // The overload taking a point id.
    scene.dib.AnimatePoint(&view, p->m_nPID);
    ASSERT_TRUE(scene.dib.IsTimerRunning());
    Flush();
    const int paints = view.paints;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(tovtest::WaitUntil([&] { return view.paints >= paints + 2; }));
    // Two periods are 400 ms; the bound of 300 leaves 100 ms for the timer's imprecision.
    EXPECT_GE(clock.elapsed(), 300) << "two ticks take two periods";
    scene.dib.KillRefreshTimer();
    EXPECT_FALSE(scene.dib.IsTimerRunning());
}

// Override 1 stands for a slow machine, which doubles the period to 400 ms.
TEST_F(AnatomyBlinkTest, ASlowMachineTicksEvery400Ms) {
    SetSlowMachineOverride(1);
    Scene scene(100, 100);
    CAnatomyPoint* p = scene.Add(1, 10, 10);
    QWidget window;
    scene.dib.AnimatePoint(&window, p);
    EXPECT_EQ(scene.dib.GetTimerPeriod(), 400);
    // InitTimer with a timer already running returns true and keeps it.
    EXPECT_TRUE(scene.dib.InitTimer()) << "a running timer stays";
}

// A point missing from the picture's list is not taken as the animated point, yet the timer
// starts; its ticks paint nothing.
TEST_F(AnatomyBlinkTest, APointOfAnotherPictureRunsTheTimerButDrawsNothing) {
    Scene scene(200, 200);
    PointView view(scene.dib);
    view.show();
    Flush();
    CAnatomyPoint elsewhere;
    elsewhere.m_nPID = 77;
    scene.dib.AnimatePoint(&view, &elsewhere);
    EXPECT_TRUE(scene.dib.IsTimerRunning());
    EXPECT_EQ(scene.dib.m_pAnimatedPoint, nullptr);
    const int paints = view.paints;
    scene.dib.HandleTimerMessage(0, &scene.dib);
    Flush();
    EXPECT_EQ(view.paints, paints);
}

// The window is destroyed while the timer runs; the next tick stops the timer.
TEST_F(AnatomyBlinkTest, ATickAfterTheWindowHasGoneStopsTheTimer) {
    Scene scene(100, 100);
    CAnatomyPoint* p = scene.Add(1, 10, 10);
    auto window = std::make_unique<QWidget>();
    scene.dib.AnimatePoint(window.get(), p);
    ASSERT_TRUE(scene.dib.IsTimerRunning());
    window.reset();
    scene.dib.HandleTimerMessage(0, &scene.dib);
    EXPECT_FALSE(scene.dib.IsTimerRunning());
}

// The point is declared outside the block, so it outlives the picture whose list holds it. The
// picture is destroyed with its timer running; the test only needs no tick to reach it during two
// periods.
TEST_F(AnatomyBlinkTest, APictureDeletedWhileBlinkingLeavesNoTimerBehind) {
    CAnatomyPoint p;
    p.m_nPID = 1;
    QWidget window;
    int period = 0;
    {
        CAnatomyDib2 dib;
        dib.GetPointList().AddToEnd(&p);
        dib.AnimatePoint(&window, &p);
        ASSERT_TRUE(dib.IsTimerRunning());
        period = dib.GetTimerPeriod();
    }
    // A tick the picture's timer would still give is due within two of its periods.
    ASSERT_TRUE(tovtest::PassTime(std::chrono::milliseconds(2 * period)));
    SUCCEED() << "no tick reached the deleted picture";
}

// ---------------------------------------------------------------------------
// The stored picture

class AnatomyStoreTest : public tovtest::ProtocolStoreTest {};

// The fixture database is given pattern pictures for IIDs 1 and 3, and a 24-bit one for IID 4.
TEST_F(AnatomyStoreTest, InitImageLoadsThePictureAndCollectsItsPoints) {
    tovtest::StorePatternPicture(DatabasePath(), 1, 64, 48);
    tovtest::StorePatternPicture(DatabasePath(), 3, 20, 20);
    tovtest::StorePatternPicture(DatabasePath(), 4, 20, 20, 24);
    CProtocolDatabase db;
    Open(db);

    CAnatomyDib2 front;
    ASSERT_TRUE(front.InitImage(&db, 1, true));
    EXPECT_TRUE(front.m_bImageLoaded);
    EXPECT_EQ(front.GetDimensions(), QSize(64, 48));
    EXPECT_EQ(front.m_nIID, 1);
    EXPECT_EQ(front.m_strImageName, "Front");
    EXPECT_EQ(front.m_strImageCode, "F");
    EXPECT_EQ(front.m_strImageNotes, "Front of the body");
    EXPECT_FALSE(front.m_bDetailImage);
    EXPECT_EQ(Pids(front), (std::vector<long>{101, 102}));
    CDib expected;
    tovtest::MakePatternPicture(expected, 64, 48);
    EXPECT_EQ(front.GetPictureBlock(), expected.GetPictureBlock());

    CAnatomyDib2 hand;
    ASSERT_TRUE(hand.InitImage(&db, 3, true));
    EXPECT_TRUE(hand.m_bDetailImage);
    // The detail picture's only point comes through the SIID column.
    EXPECT_EQ(Pids(hand), (std::vector<long>{103})) << "shown through SIID";

    CAnatomyDib2 scalp;
    ASSERT_TRUE(scalp.InitImage(&db, 4, true));
    EXPECT_EQ(scalp.GetBitCount(), 24);
    EXPECT_EQ(Pids(scalp), (std::vector<long>{104, 103, 106})) << "in the order of the list of all points";

    // AddPoint returns 0 for both ids, but the count only reaches 4, so the unknown id 555 adds no
    // point.
    EXPECT_EQ(scalp.AddPoint(101), 0);
    EXPECT_TRUE(scalp.ContainsPoint(101));
    EXPECT_EQ(scalp.AddPoint(555), 0);
    EXPECT_EQ(scalp.GetPointCount(), 4);
    // The second DeletePoint finds 103 gone and returns false.
    EXPECT_TRUE(scalp.DeletePoint(103));
    EXPECT_FALSE(scalp.DeletePoint(103));
    EXPECT_NE(db.GetPointFromId(103), nullptr) << "taken off the picture, not deleted";
}

// Every case starts from an 8 x 8 picture, to show that a failed load drops it. The block is 1064
// bytes of header, an info header of 40 plus 256 four-byte colour entries, then 120 bytes of bits,
// all 0x33, which AttachMemory rejects. "wrong size" stores a correct zlib block with a stated
// size of 999.
TEST_F(AnatomyStoreTest, PicturesThatCannotBeLoadedSayWhyAndLeaveThePointsAlone) {
    const std::vector<std::uint8_t> garbage(300, 0x42);
    const std::vector<std::uint8_t> block(1064 + 120, 0x33);
    struct Case {
        const char* name;
        long iid;
        std::vector<std::uint8_t> blob;
        std::int64_t size;
        std::vector<const char*> messages;
        HRESULT load;
        bool collectsPoints;
    } const cases[] = {
        {"row without a picture", 2, {}, 0,
         {"Unable to retrieve data from database for the image 'Back'. It may be necessary"}, S_OK, true},
        {"no such row", 42, {}, 0, {"for the image ''", "Could not load image from database."}, DB_S_ENDOFROWSET,
         false},
        {"not zlib", 1, garbage, 5000, {"Image decompression failed.", "Could not load image"}, E_FAIL, false},
        {"wrong size", 1, tovtest::CompressedBlock(block), 999, {"Image decompression failed.", "Could not load"},
         E_FAIL, false},
        {"not a bitmap", 1, tovtest::CompressedBlock(block), static_cast<std::int64_t>(block.size()),
         {"AttachMemory error", "Could not load"}, E_FAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with no blob use the fixture's rows as they are.
        if (!c.blob.empty())
            tovtest::StorePictureBlock(DatabasePath(), c.iid, c.blob, c.size);
        CProtocolDatabase db;
        Open(db);

        CAnatomyDib2 dib;
        tovtest::MakePatternPicture(dib, 8, 8);
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, c.messages[0]);
            // A row without a picture returns S_OK yet leaves the image unloaded; a missing row
            // returns DB_S_ENDOFROWSET.
            EXPECT_EQ(dib.LoadFromOleDB(&db, c.iid, true), c.load);
            EXPECT_FALSE(dib.m_bImageLoaded);
            EXPECT_FALSE(dib.HasHeader()) << "no older picture stays behind";
        }
        {
            // Without messages only the failures of the stored block speak.
            tovtest::ScriptedPrompter quiet;
            // Without messages only the E_FAIL cases still show a prompt, and it is the same first
            // message.
            if (c.load == E_FAIL)
                quiet.ExpectMessageBox(IDOK, c.messages[0]);
            EXPECT_EQ(dib.LoadFromOleDB(&db, c.iid, false), c.load);
        }

        // Point 101 is listed beforehand, so Pids shows whether InitImage replaced the list.
        dib.GetPointList().AddToEnd(db.GetPointFromId(101));
        tovtest::ScriptedPrompter prompts;
        for (const char* message : c.messages)
            prompts.ExpectMessageBox(IDOK, message);
        EXPECT_FALSE(dib.InitImage(&db, c.iid, true));
        EXPECT_FALSE(dib.HasHeader());
        EXPECT_EQ(Pids(dib), c.collectsPoints ? std::vector<long>{105} : std::vector<long>{101})
            << "a row without a picture still gives its points; a failed load leaves the list";
        // Empties the list of the database's point before the picture and database go out of
        // scope.
        dib.GetPointList().ClearList();
    }
}

// Saves 8-, 4- and 24-bit pictures into row 3 and reads them back bit for bit; the 60-character
// name is stored cut to 50.
TEST_F(AnatomyStoreTest, ASavedPictureLoadsBackWithIdenticalBits) {
    CProtocolDatabase db;
    Open(db);
    for (int bits : {8, 4, 24}) {
        SCOPED_TRACE(bits);
        CAnatomyDib2 dib;
        tovtest::MakePatternPicture(dib, 123, 45, bits);
        dib.m_strImageName = std::string(60, 'n');
        dib.m_strImageCode = "CODE";
        dib.m_strImageNotes = "Notes";
        {
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "Image successfully saved in database.");
            ASSERT_EQ(dib.SaveToOleDB(&db, 3), S_OK);
        }
        const std::vector<std::uint8_t> block = dib.GetPictureBlock();
        EXPECT_EQ(Query("SELECT Width || 'x' || Height FROM tblImages WHERE IID = 3"), "123x45");
        EXPECT_EQ(Query("SELECT UncompressedSize FROM tblImages WHERE IID = 3"), std::to_string(block.size()));
        EXPECT_EQ(Query("SELECT length(ImageName) FROM tblImages WHERE IID = 3"), "50");
        // The row's IsDetailImage stays 1 after the save.
        EXPECT_EQ(Query("SELECT IsDetailImage FROM tblImages WHERE IID = 3"), "1") << "written back as it was";

        CAnatomyDib2 loaded;
        ASSERT_EQ(loaded.LoadFromOleDB(&db, 3, true), S_OK);
        EXPECT_TRUE(loaded.m_bImageLoaded);
        EXPECT_TRUE(loaded.m_bDetailImage);
        EXPECT_EQ(loaded.GetPictureBlock(), block);
        EXPECT_EQ(loaded.m_strImageCode, "CODE");
        EXPECT_EQ(loaded.m_nUncompressedSize, static_cast<std::int32_t>(block.size()));
    }
}

// Another tool stores a 12-character code, a 60-character name and 1100 characters of notes;
// saving back keeps the first 10, 50 and 1023.
TEST_F(AnatomyStoreTest, TextsAnotherToolMadeTooLongAreSavedBackCutNotErased) {
    using tovtest::MixedText;
    tovtest::StorePatternPicture(DatabasePath(), 2, 20, 10);
    tovtest::ExecAsAnotherTool(DatabasePath(), "UPDATE tblImages SET ImageCode = '" + MixedText(12) +
                                                   "', ImageName = '" + MixedText(60) + "', Notes = '" +
                                                   MixedText(1100) + "' WHERE IID = 2;");
    CProtocolDatabase db;
    Open(db);
    CAnatomyDib2 dib;
    ASSERT_EQ(dib.LoadFromOleDB(&db, 2, true), S_OK);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Image successfully saved in database.");
    ASSERT_EQ(dib.SaveToOleDB(&db, 2), S_OK);
    EXPECT_EQ(Query("SELECT ImageCode FROM tblImages WHERE IID = 2"), MixedText(10));
    EXPECT_EQ(Query("SELECT ImageName FROM tblImages WHERE IID = 2"), MixedText(50));
    EXPECT_EQ(Query("SELECT length(Notes) FROM tblImages WHERE IID = 2"), "1023");
}

// A missing IID gives DB_E_NOTFOUND after a message; a picture without bits gives E_FAIL and
// leaves the row's BlobData NULL.
TEST_F(AnatomyStoreTest, SavingToAMissingRowOrWithoutAPictureFails) {
    CProtocolDatabase db;
    Open(db);
    CAnatomyDib2 dib;
    tovtest::MakePatternPicture(dib, 10, 10);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "There is no image with IID 99");
    EXPECT_EQ(dib.SaveToOleDB(&db, 99), DB_E_NOTFOUND);

    CAnatomyDib2 empty;
    prompts.ExpectMessageBox(IDOK, "Failed to convert image for compression.");
    EXPECT_EQ(empty.SaveToOleDB(&db, 1), E_FAIL);
    EXPECT_EQ(Query("SELECT BlobData IS NULL FROM tblImages WHERE IID = 1"), "1");
}

// A grid row that keeps what it is given, or refuses one field.
class FakeRow : public IRecordsetFieldWriter {
public:
    // Keeps only the last bytes appended to each field.
    HRESULT AppendChunk(const std::string& field, const std::vector<std::uint8_t>& bytes) override {
        chunks[field] = bytes;
        return S_OK;
    }
    // Refuses just the field named in refuse; every other value is kept.
    HRESULT SetFieldValue(const std::string& field, const VARIANT& value) override {
        if (field == refuse)
            return E_FAIL;
        values[field] = value;
        return S_OK;
    }
    // Counts calls and returns whatever updateResult holds, so a failing write can be staged.
    HRESULT Update() override {
        ++updates;
        return updateResult;
    }
    HRESULT CancelUpdate() override {
        ++cancels;
        return S_OK;
    }
    std::string refuse;
    HRESULT updateResult = S_OK;
    int updates = 0;
    int cancels = 0;
    std::map<std::string, std::vector<std::uint8_t>> chunks;
    std::map<std::string, CComVariant> values;
};

// The BlobData chunk expands back to the picture block; sizes go in as VT_I4, sides as VT_I2.
TEST(AnatomyAdoChunk, FillsTheGridRowWithTheCompressedPicture) {
    CAnatomyDib2 dib;
    tovtest::MakePatternPicture(dib, 30, 20);
    FakeRow row;
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Image successfully saved in database.");
        EXPECT_EQ(dib.SaveAdoChunk(&row), 1);
    }
    const std::vector<std::uint8_t> block = dib.GetPictureBlock();
    std::vector<std::uint8_t> back;
    ASSERT_EQ(ExpandStoredPicture(row.chunks["BlobData"].data(), row.chunks["BlobData"].size(),
                                  static_cast<std::int64_t>(block.size()), back),
              DibError::None);
    EXPECT_EQ(back, block);
    EXPECT_EQ(row.values["UncompressedSize"].vt, VT_I4);
    EXPECT_EQ(row.values["UncompressedSize"].lVal, static_cast<std::int32_t>(block.size()));
    EXPECT_EQ(row.values["Width"].vt, VT_I2);
    EXPECT_EQ(row.values["Width"].iVal, 30);
    EXPECT_EQ(row.values["Height"].iVal, 20);

    // A refused field gives 0 with no prompt shown.
    FakeRow refusing;
    refusing.refuse = "Width";
    tovtest::ScriptedPrompter silent;
    EXPECT_EQ(dib.SaveAdoChunk(&refusing), 0);
    EXPECT_TRUE(silent.Shown().empty());
    // A picture without bits fails with E_FAIL and the conversion message.
    CAnatomyDib2 empty;
    silent.ExpectMessageBox(IDOK, "Failed to convert image for compression.");
    EXPECT_EQ(empty.SaveAdoChunk(&row), E_FAIL);
}

TEST(AnatomyAdoChunk, SaysSavedOnlyOnceTheRowIsWrittenAndRefusesSidesTheColumnsCannotHold) {
    CAnatomyDib2 dib;
    tovtest::MakePatternPicture(dib, 30, 20);
    {
        FakeRow row;
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Image successfully saved in database.");
        EXPECT_EQ(dib.SaveAdoChunk(&row), 1);
        EXPECT_EQ(row.updates, 1);
        EXPECT_EQ(row.cancels, 0);
    }
    {
        // A write that fails drops the row's changes and claims nothing.
        FakeRow failing;
        // A failed Update gives E_FAIL, one CancelUpdate, and no prompt that mentions success.
        failing.updateResult = E_FAIL;
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        EXPECT_EQ(dib.SaveAdoChunk(&failing), E_FAIL);
        EXPECT_EQ(failing.cancels, 1);
        for (const tovtest::ShownPrompt& shown : prompts.Shown())
            EXPECT_EQ(shown.text.find("successfully"), std::string::npos) << shown.text;
    }
    // A side of 32768 is beyond a VT_I2's 32767, so SaveAdoChunk returns E_INVALIDARG before it
    // writes anything into the row.
    for (const auto& [width, height] : {std::pair{32768, 1}, std::pair{1, 32768}}) {
        CAnatomyDib2 wide;
        tovtest::MakePatternPicture(wide, width, height);
        FakeRow row;
        tovtest::ScriptedPrompter silent;
        EXPECT_EQ(wide.SaveAdoChunk(&row), E_INVALIDARG) << width << "x" << height;
        EXPECT_TRUE(row.chunks.empty());
        EXPECT_TRUE(row.values.empty());
        EXPECT_EQ(row.updates, 0);
    }
    CAnatomyDib2 widest;
    // 32767, the largest value a VT_I2 holds, is accepted.
    tovtest::MakePatternPicture(widest, 32767, 1);
    FakeRow row;
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Image successfully saved in database.");
    EXPECT_EQ(widest.SaveAdoChunk(&row), 1);
    EXPECT_EQ(row.values["Width"].iVal, 32767);
}

}  // namespace
