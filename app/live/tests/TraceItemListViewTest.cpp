// The live trace chart on the offscreen platform: its coordinate system and grid,
// the labels, the bar through a probe trace from the first reading to the lock,
// what a reading repaints, and its answers to the session model's notifications.
#include "app/session/tests/SessionModelFixture.h"

#include "app/live/TraceItemListView.h"
#include "app/session/TraceCommands.h"
#include "app/session/TraceGridComponent.h"
#include "testing/EventWaits.h"
#include "widgets/SysColor.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using apptest::SessionModelTest;
using apptest::Step;

// Converts a COLORREF to the QRgb form that image pixels are compared against.
QRgb Rgb(COLORREF color) { return ToQColor(color).rgb(); }

// Records the rectangles it is asked to paint.
class RecordingChart : public CTraceItemListView {
public:
    using CTraceItemListView::CTraceItemListView;
    std::vector<QRect> painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted.push_back(event->rect());
        CTraceItemListView::paintEvent(event);
    }
};

class LiveChartTest : public SessionModelTest {
protected:
    // Each element gets its own colour so its pixels can be told apart by exact match. With
    // m_bUseVollCal set, the value extent is 1000 (see the voll cases), and the trace runs for 10
    // seconds.
    void SetUp() override {
        SessionModelTest::SetUp();
        CGraphDisplaySettings& s = Model().m_MainTraceSettings;
        s.m_crBkgnd = RGB(255, 255, 224);
        s.m_crGrid = RGB(0, 160, 0);
        s.m_crLabel = RGB(0, 0, 0);
        s.m_crTrace = RGB(255, 0, 255);
        s.m_crPeak = RGB(192, 0, 0);
        s.m_crHold = RGB(0, 0, 192);
        s.m_crDrop = RGB(0, 192, 192);
        Model().m_bUseVollCal = 1;   // scale 100: values 0..1000
        Model().m_nTraceTimeActive = 10;
        m_view = std::make_unique<RecordingChart>(nullptr, Model());
        m_view->resize(800, 600);
    }
    void TearDown() override {
        m_view.reset();
        SessionModelTest::TearDown();
    }

    const CGraphDisplaySettings& Settings() { return Model().m_MainTraceSettings; }
    CTraceItemListView::Geometry Geometry() { return m_view->GetGeometry(); }
    QImage Image() { return m_view->GetBackingImage(); }
    // The device row of a value.
    int Row(double value) { return static_cast<int>(Geometry().toDevice.map(QPointF(0, value)).y()); }
    // The colour in the middle of the bar at a value.
    QRgb BarAt(double value) {
        const QImage image = Image();
        // Samples the bar's centre column on the row of the value.
        return image.pixel(Geometry().bar.center().x(), Row(value));
    }
    int CountColour(const QImage& image, const QRect& area, QRgb colour) {
        int n = 0;
        // The area is clipped to the image, so rectangles that reach past an edge do not read
        // outside it.
        const QRect clipped = area.intersected(image.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y)
            for (int x = clipped.left(); x <= clipped.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    // Shows the view and lets every pending paint happen; forgets them.
    void ShowAndSettle() {
        m_view->show();
        ASSERT_TRUE(tovtest::PassPostedEvents());
        // Forgetting the settling paints leaves in `painted` only what a later change repaints.
        m_view->painted.clear();
    }

    std::unique_ptr<RecordingChart> m_view;
};

TEST_F(LiveChartTest, TheChartsGridStepFollowsTheVerticalScale) {
    Model().m_bUseVollCal = 0;
    struct Case {
        int scale;
        int step;
        int cellStep;   // the history cell's table differs below 500
    };
    // The extent is the scale × 10. For example, scale 300 gives extent 3000 with a grid step of
    // 200. At scale 50 the chart steps by 50 while the history cell's table gives 100.
    const Case cases[] = {{50, 50, 100}, {200, 100, 100}, {300, 200, 200}, {600, 500, 500}, {601, 1000, 1000}};
    const QRgb grid = Rgb(Settings().m_crGrid);
    for (const Case& c : cases) {
        Model().m_nMaxVerticalScaleActive = c.scale;
        Model().NotifyObservers(nullptr, nullptr);
        const auto g = Geometry();
        const int e = c.scale * 10;
        ASSERT_EQ(g.yExtent, e);
        EXPECT_EQ(g.yStep, c.step) << c.scale;
        EXPECT_EQ(TraceGridPart::YStepFor(e), c.cellStep) << "the history cell's own table";

        const QImage image = Image();
        // One twentieth of the chart width is half a second into a 10-second trace, away from the
        // vertical grid lines.
        const int column = g.chart.left() + g.chart.width() / 20;   // between 0 and 1 second
        std::vector<int> found;
        // A grid line is found at its top pixel: grid colour with a different colour above it.
        for (int y = g.chart.top() + 3; y < g.chart.bottom() - 3; ++y)
            if (image.pixel(column, y) == grid && image.pixel(column, y - 1) != grid)
                found.push_back(y);
        std::vector<int> expected;
        // Lines within three pixels of the chart's edges are left out on both sides. Higher values
        // map to smaller y, so the expected rows are reversed to run top to bottom, and each may
        // differ by a pixel.
        for (int v = c.step; v < e; v += c.step)
            if (Row(v) >= g.chart.top() + 3 && Row(v) < g.chart.bottom() - 3)
                expected.push_back(Row(v));
        std::reverse(expected.begin(), expected.end());   // top to bottom, as found
        ASSERT_EQ(found.size(), expected.size()) << "scale " << c.scale;
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 1) << "scale " << c.scale << " line " << i;
    }
}

TEST_F(LiveChartTest, VollModeForcesTheScaleTo100) {
    struct Case {
        int voll;
        int scale;
        int extent;
    };
    // With voll on, the extent is 1000 whatever the scale. With it off, scale 600 gives 6000.
    for (const Case c : {Case{1, 600, 1000}, Case{0, 600, 6000}, Case{1, 50, 1000}}) {
        Model().m_bUseVollCal = c.voll;
        Model().m_nMaxVerticalScaleActive = c.scale;
        EXPECT_EQ(Geometry().yExtent, c.extent) << "voll " << c.voll << " scale " << c.scale;
    }
}

TEST_F(LiveChartTest, TimeLabelsRunFromZeroToTheTraceTime) {
    for (const int seconds : {10, 5}) {
        Model().m_nTraceTimeActive = seconds;
        Model().NotifyObservers(nullptr, nullptr);
        const auto g = Geometry();
        const QImage image = Image();
        const QRgb background = Rgb(Settings().m_crBkgnd);
        // Columns below the ticks holding any ink, grouped into labels.
        const int top = g.chart.top() + g.chart.height() + g.tickLength + 1;
        struct Run {
            int from, to;
        };
        std::vector<Run> labels;
        // From half a second left of the chart: the value labels stay out.
        for (int x = g.chart.left() - g.chart.width() / (2 * seconds); x < image.width(); ++x) {
            bool ink = false;
            for (int y = top; y < image.height() && !ink; ++y)
                ink = image.pixel(x, y) != background;
            if (!ink)
                continue;
            // Inked columns within three pixels of each other join into one run, so the digits of
            // one label form a single run.
            if (!labels.empty() && x - labels.back().to <= 3)
                labels.back().to = x;
            else
                labels.push_back({x, x});
        }
        ASSERT_EQ(labels.size(), static_cast<std::size_t>(seconds + 1)) << seconds << " seconds";
        for (int s = 0; s <= seconds; ++s) {
            const Run& run = labels[static_cast<std::size_t>(s)];
            // The time axis is in hundredths, so second s is at s × 100.
            const double tick = g.toDevice.map(QPointF(s * 100.0, 0)).x();
            EXPECT_NEAR((run.from + run.to) / 2.0, tick, 2.0) << "label " << s;
        }
        const Run& last = labels.back();
        const Run& first = labels.front();
        // Only the 10-second trace has a two-digit last label, which makes it wider than the "0".
        EXPECT_EQ(last.to - last.from > first.to - first.from, seconds >= 10) << "two digits for 10";
    }
}

TEST_F(LiveChartTest, WithoutTheBarTheChartStartsAtTheMarginAndNoBarIsDrawn) {
    const auto withBar = Geometry();
    EXPECT_GT(withBar.bar.width(), 0);
    // With the bar shown, the chart begins after the left margin plus the bar's width.
    EXPECT_EQ(withBar.chart.left(), withBar.leftMargin + withBar.bar.width());

    Model().m_MainTraceSettings.m_bShowBar = 0;
    Model().NotifyObservers(nullptr, nullptr);
    const auto g = Geometry();
    EXPECT_TRUE(g.bar.isEmpty());
    EXPECT_EQ(g.chart.left(), g.leftMargin);
    // Readings are ten times the chart value, so 5000 is 500. This trace rises and then falls,
    // which would give hold, peak and drop colours if the bar were drawn.
    Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 5000, 5}, {RC_TRACE_POINT, 4000, 10}, {RC_TRACE_END, 4000, 15}});
    const QImage image = Image();
    for (COLORREF colour : {Settings().m_crHold, Settings().m_crPeak, Settings().m_crDrop})
        EXPECT_EQ(CountColour(image, image.rect(), Rgb(colour)), 0);
    EXPECT_GT(CountColour(image, g.chart, Rgb(Settings().m_crTrace)), 0) << "the trace is drawn";
}

TEST_F(LiveChartTest, BelowTwentyPixelsNothingIsPainted) {
    const QRgb sentinel = qRgb(1, 2, 3);
    struct Case {
        int w, h;
        bool painted;
    };
    // Drawing onto a sentinel-filled image shows whether anything was painted. A size of 19 in
    // either dimension leaves every pixel as it was, while 20 × 20 paints.
    for (const Case c : {Case{19, 300, false}, Case{300, 19, false}, Case{19, 19, false}, Case{20, 20, true}}) {
        m_view->resize(c.w, c.h);
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(sentinel);
        QPainter painter(&image);
        m_view->OnDraw(&painter);
        painter.end();
        EXPECT_EQ(CountColour(image, image.rect(), sentinel) < c.w * c.h, c.painted) << c.w << "x" << c.h;
        Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 5000, 5}});   // drawing readings is safe too
    }
}

TEST_F(LiveChartTest, TheBarRisesInTheHoldColourThenShowsDropAndPeakAfterTheLock) {
    Model().m_nHoldDecay = 15;
    Model().m_nHoldDuration = 10;   // one second in the band
    const QRgb hold = Rgb(Settings().m_crHold);
    const QRgb peak = Rgb(Settings().m_crPeak);
    const QRgb drop = Rgb(Settings().m_crDrop);

    int t = 0;
    Feed({{RC_TRACE_START, 0, t}});
    int last = 0;
    // Each rising reading fills the band from the previous level up to the new one in the hold
    // colour. For example, going from 300 to 400 gives hold at 350.
    for (int v = 100; v <= 800; v += 100) {   // rising: the band from the last level up
        Feed({{RC_TRACE_POINT, v * 10, t += 5}});
        EXPECT_EQ(BarAt((last + v) / 2.0), hold) << "rising to " << v;
        last = v;
    }
    // After the 800 peak, a reading of 600 shows the peak colour between 600 and 800.
    Feed({{RC_TRACE_POINT, 6000, t += 5}});   // falling: peak colour above the reading
    EXPECT_EQ(BarAt(700), peak);
    EXPECT_EQ(BarAt(300), hold) << "below the reading the rising band stays";
    ASSERT_FALSE(Model().IsProbeTraceLocked());

    // The t < 1000 bound ends the loop even if the trace never locks.
    while (!Model().IsProbeTraceLocked() && t < 1000)
        Feed({{RC_TRACE_POINT, 6000, t += 5}});
    ASSERT_TRUE(Model().IsProbeTraceLocked());
    Feed({{RC_TRACE_POINT, 6000, t += 5}});
    const CMeasurementTrace& probe = *Model().GetProbeTrace();
    ASSERT_EQ(probe.m_Hold, 600);
    ASSERT_EQ(probe.m_Peak, 800);
    // After the lock the hold is 600 and the peak is 800. The bar shows the drop colour below 600,
    // the peak colour from 600 to 800, and background above.
    for (double v : {50.0, 300.0, 550.0})
        EXPECT_EQ(BarAt(v), drop) << "below the hold, at " << v;
    for (double v : {650.0, 700.0, 780.0})
        EXPECT_EQ(BarAt(v), peak) << "between hold and peak, at " << v;
    EXPECT_EQ(BarAt(900), Rgb(Settings().m_crBkgnd)) << "above the peak";
    // The line of numbers: peak and drop, opaque, over the bar.
    const QImage image = Image();
    const auto g = Geometry();
    // The numbers occupy the top two text heights across the bar's width.
    const QRect numbers(g.bar.left(), 0, g.bar.width(), 2 * g.textHeight);
    EXPECT_GT(CountColour(image, numbers, peak), 0);
    EXPECT_GT(CountColour(image, numbers, drop), 0);
}

TEST_F(LiveChartTest, AReadingRepaintsOnlyItsSegmentAndTheBar) {
    // The view is shown only after the first reading, so the later reading's repaint can be told
    // apart.
    Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 3000, 5}});
    ShowAndSettle();
    Feed({{RC_TRACE_POINT, 3100, 10}});
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_FALSE(m_view->painted.empty());
    QRect painted;
    for (const QRect& r : m_view->painted)
        painted |= r;
    const auto g = Geometry();
    // The union of all repaints must stay under a quarter of the view's area.
    EXPECT_LT(painted.width() * painted.height(), m_view->width() * m_view->height() / 4);
    // The reading 3100 at time 10 becomes the chart point (10, 310), the end of the new segment.
    EXPECT_TRUE(painted.contains(g.toDevice.map(QPointF(10, 310)).toPoint())) << "the new segment";
    EXPECT_TRUE(painted.contains(g.bar.center())) << "the bar";
    // The image has the segment: trace colour right of the chart's left edge.
    EXPECT_GT(CountColour(Image(), QRect(g.chart.left() + 2, 0, 20, g.chart.height()), Rgb(Settings().m_crTrace)), 0);
}

TEST_F(LiveChartTest, AContinuousSweepRepaintsWhenItStartsAgain) {
    // Mode 2 with a trace time of 2 gives a sweep of 200 hundredths. The readings climb from 2000
    // at t = 0 to 3950 at t = 195.
    Model().m_nTraceMode = 2;
    Model().m_nTraceTimeActive = 2;   // a sweep of 200 hundredths
    Model().NotifyObservers(nullptr, nullptr);
    ShowAndSettle();
    const QRgb trace = Rgb(Settings().m_crTrace);
    for (int t = 0; t < 200; t += 5)
        Feed({{RC_CONTINUOUS, 2000 + t * 10, t}});
    ASSERT_TRUE(tovtest::PassPostedEvents());
    const auto g = Geometry();
    const QRect inside = g.chart.adjusted(3, 3, -3, -3);
    EXPECT_GT(CountColour(Image(), inside, trace), 100) << "the sweep";
    m_view->painted.clear();

    // A reading at t = 200 ends the sweep. The whole view is repainted, the old trace is cleared,
    // and the reading starts the next sweep at (0, 500).
    Feed({{RC_CONTINUOUS, 5000, 200}});   // the end of the sweep: it starts afresh
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_FALSE(m_view->painted.empty());
    EXPECT_EQ(m_view->painted.back(), m_view->rect()) << "the whole view";
    EXPECT_EQ(CountColour(Image(), inside, trace), 0) << "the old sweep is gone";
    EXPECT_EQ(m_view->GetLastPoint(), QPoint(0, 500));
}

// A chart made while a trace runs (the panes are rebuilt when I switches item
// testing on during a contact) draws the trace so far and goes on from its end:
// no line from the chart's origin to the next reading.
TEST_F(LiveChartTest, AChartMadeMidTraceGoesOnFromTheTracesEnd) {
    const struct {
        const char* name;
        int traceMode;
        std::vector<Step> before;
        Step next;
    } cases[] = {
        {"a probe trace", 1, {{RC_TRACE_START, 0, 0}}, {RC_TRACE_POINT, 8000, 505}},
        {"a continuous sweep", 2, {}, {RC_CONTINUOUS, 8000, 505}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model().m_nTraceMode = c.traceMode;
        Feed(c.before);
        // The probe trace gets its points from t = 5, after its start at 0. The sweep gets them
        // from t = 0. Every value is 800, through t = 500.
        for (int t = c.traceMode == 1 ? 5 : 0; t <= 500; t += 5)
            Feed({{c.traceMode == 1 ? RC_TRACE_POINT : RC_CONTINUOUS, 8000, t}});
        // The new chart is made while the trace is still running. The next reading comes at 505.
        m_view.reset();
        m_view = std::make_unique<RecordingChart>(nullptr, Model());
        m_view->resize(800, 600);
        ShowAndSettle();
        Feed({c.next});
        ASSERT_TRUE(tovtest::PassPostedEvents());
        const auto g = Geometry();
        // Halfway between the origin and the reading: only a line from the origin
        // would pass here.
        const QPoint middle = g.toDevice.map(QPointF(252, 400)).toPoint();
        EXPECT_EQ(CountColour(Image(), QRect(middle - QPoint(4, 4), QSize(9, 9)), Rgb(Settings().m_crTrace)), 0);
        EXPECT_EQ(m_view->GetLastPoint(), QPoint(505, 800));
        // The trace itself is drawn up to the reading.
        const QPoint end = g.toDevice.map(QPointF(500, 800)).toPoint();
        EXPECT_GT(CountColour(Image(), QRect(end - QPoint(4, 4), QSize(9, 9)), Rgb(Settings().m_crTrace)), 0);
        // Stopping the trace lets the next case start without one running.
        Model().StopTrace();
    }
}

TEST_F(LiveChartTest, NotificationsRemakeTheFontClearTheBarLevelOrAreIgnored) {
    Feed({{RC_TRACE_START, 0, 0}, {RC_TRACE_POINT, 4000, 5}});
    ShowAndSettle();
    // The reading 4000 leaves a bar level of 400.
    EXPECT_EQ(m_view->GetLastBarLevel(), 400);

    // Ignored: no repaint, the bar level stays.
    Model().SelectPotency(nullptr, -1);
    Model().SetSensitivity(nullptr, 2.0f);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(m_view->painted.empty());

    Model().SetItemFontName(nullptr, "DejaVu Serif");
    Model().SetItemFontSize(nullptr, 24);
    // The family and size follow the settings, and the font comes out bold although no bold
    // setting is made. The change repaints the whole view.
    EXPECT_EQ(m_view->GetItemFont().family(), "DejaVu Serif");
    EXPECT_EQ(m_view->GetItemFont().pointSize(), 24);
    EXPECT_TRUE(m_view->GetItemFont().bold());
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_FALSE(m_view->painted.empty());
    EXPECT_EQ(m_view->painted.back(), m_view->rect());

    m_view->painted.clear();
    AddTrace("Item", "Point");
    Model().DeleteAllTraces();
    // Deleting all traces drops the bar level to 0 and repaints the whole view.
    EXPECT_EQ(m_view->GetLastBarLevel(), 0);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_FALSE(m_view->painted.empty());
    EXPECT_EQ(m_view->painted.back(), m_view->rect());
}

TEST_F(LiveChartTest, TheViewIsTheModelsItemListViewWhileItLives) {
    // While it lives, the view is registered as the model's item list view, and destroying it
    // clears that registration.
    EXPECT_EQ(Model().GetItemListView(), m_view.get());
    EXPECT_TRUE(Model().IsAttached(m_view.get()));
    m_view.reset();
    EXPECT_EQ(Model().GetItemListView(), nullptr);

    // A model that goes first is forgotten.
    auto view = std::make_unique<CTraceItemListView>(nullptr, Model());
    // If the model is destroyed first, the view's model pointer becomes null. OnDraw below then
    // runs with no model.
    m_model.reset();
    EXPECT_EQ(view->GetSessionModel(), nullptr);
    view->resize(300, 300);
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    view->OnDraw(&painter);
}

}  // namespace
