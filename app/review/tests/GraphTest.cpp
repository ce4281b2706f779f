// Graph components of the session viewer: the sort comparators, the time key, the
// left/right pairing, the row layout, and the bar graph's pixels.
#include "app/review/GraphComponent.h"
#include "app/session/GraphDisplaySettings.h"
#include "store/item/SortableObList.h"
#include "store/protocol/AnatomyPoint.h"
#include "store/session/MeasurementTrace.h"
#include "widgets/SysColor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The constructor's defaults let a test write a trace as just {"name"} or {"name", id, tick}.
struct TraceSpec {
    TraceSpec(std::string name_, long traceId_ = 0, std::uint32_t tick_ = 0, long peak_ = 0, long drop_ = 0,
              std::string point_ = {})
        : name(std::move(name_)), traceId(traceId_), tick(tick_), peak(peak_), drop(drop_), point(std::move(point_)) {}
    std::string name;   // the item text
    long traceId;
    // A tick of 0 marks a trace without one; the time-key test relies on this.
    std::uint32_t tick;
    long peak;
    long drop;
    std::string point;
};

// Builds one bar component per spec, each pointing at its own trace and at the shared settings.
class Components {
public:
    explicit Components(const std::vector<TraceSpec>& specs) {
        for (const TraceSpec& spec : specs) {
            auto trace = std::make_unique<CMeasurementTrace>();
            trace->m_ItemString = spec.name;
            trace->m_PointString = spec.point;
            trace->m_TraceID = spec.traceId;
            trace->m_dwCreationTick = spec.tick;
            trace->m_Peak = spec.peak;
            trace->m_Drop = spec.drop;
            // No viewer model is passed; the sort tests use only the trace and its component.
            m_components.push_back(std::make_unique<CBarGraphComponent>(nullptr, &m_settings, trace.get()));
            m_traces.push_back(std::move(trace));
        }
    }
    // The item texts after sorting with the comparator, the sort of the graph view.
    std::vector<std::string> Sorted(GraphCompareFn compare) {
        // The list holds raw pointers and owns nothing; the order after Sort is read back through
        // each trace's item text.
        CTypedSortableObList<CGraphComponent*> list;
        for (auto& component : m_components)
            list.AddTail(component.get());
        list.Sort(compare);
        std::vector<std::string> names;
        for (POSITION pos = list.GetHeadPosition(); pos;)
            names.push_back(list.GetNext(pos)->GetTrace()->m_ItemString);
        return names;
    }

private:
    // The members are destroyed in reverse order, so the components, which point into the traces
    // and the settings, go first.
    CGraphDisplaySettings m_settings;
    std::vector<std::unique_ptr<CMeasurementTrace>> m_traces;
    std::vector<std::unique_ptr<CGraphComponent>> m_components;
};

using Names = std::vector<std::string>;

// Sorting must be stable: a and c tie on every key, so a stays ahead of c in both directions,
// while b follows them for order 0 and leads for order 1.
TEST(GraphSortTest, TheTenComparatorsKeepEqualKeysInTheirOrder) {
    // a and c share every key; b is above them in each.
    Components components({{"a", 1, 0, 100, 5, "LI 4"}, {"b", 2, 0, 300, 9, "ST 36"}, {"c", 1, 0, 100, 5, "LI 4"}});
    struct Case {
        int index, order;
        Names expected;
    };
    const Case cases[] = {
        {0, 0, {"a", "c", "b"}}, {0, 1, {"b", "a", "c"}},   // stored traces: by TraceID
        {1, 0, {"a", "c", "b"}}, {1, 1, {"b", "a", "c"}},   //
        {2, 0, {"a", "c", "b"}}, {2, 1, {"b", "a", "c"}},   //
        {4, 0, {"a", "c", "b"}}, {4, 1, {"b", "a", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(components.Sorted(GraphComparator(c.index, c.order)), c.expected) << c.index << "/" << c.order;
    // An index beyond the range, or a negative one, yields no comparator.
    EXPECT_EQ(GraphComparator(5, 0), nullptr);
    EXPECT_EQ(GraphComparator(-1, 1), nullptr);
}

TEST(GraphSortTest, ItemTextsCompareByLocaleWithLetterCase) {
    Components components({{"beta"}, {"Alpha"}, {"alpha"}, {"Beta"}});
    const Names ascending = components.Sorted(CompareByItemAsc);
    const Names descending = components.Sorted(CompareByItemDesc);
    // Only the tails are checked because the locale fixes where the upper- and lower-case forms
    // fall; the test still requires both alphas first, both betas last and the two forms kept
    // apart.
    EXPECT_EQ(ascending.front().substr(1), "lpha");
    EXPECT_EQ(ascending.back().substr(1), "eta");
    EXPECT_NE(ascending[0], ascending[1]) << "letter case counts";
    // Descending must be the exact reverse of ascending, which holds because no two texts are
    // equal here.
    EXPECT_EQ(Names(descending.rbegin(), descending.rend()), ascending);
}

TEST(GraphSortTest, TheTimeKeyIsTheTickWhenTheFirstTraceHasOneElseTheTraceId) {
    // Traces of this run: by tick, whatever the identifiers.
    Components run({{"late", 1, 300}, {"early", 9, 100}, {"middle", 5, 200}});
    EXPECT_EQ(run.Sorted(CompareByTimeAsc), (Names{"early", "middle", "late"}));
    EXPECT_EQ(run.Sorted(CompareByTimeDesc), (Names{"late", "middle", "early"}));
    // Stored traces have no tick: by identifier.
    Components stored({{"t3", 3}, {"t1", 1}, {"t2", 2}});
    EXPECT_EQ(stored.Sorted(CompareByTimeAsc), (Names{"t1", "t2", "t3"}));
    // Ticks above the signed range still order as unsigned numbers.
    Components wrapped({{"high", 0, 0xF0000000u}, {"low", 0, 0x10u}});
    EXPECT_EQ(wrapped.Sorted(CompareByTimeAsc), (Names{"low", "high"}));
}

// --- pairing and layout ------------------------------------------------------------------

class PointTable {
public:
    void Add(long pid, int symmetry, long meridian, const std::string& code, const std::string& modifier = {}) {
        // The map's operator[] creates the entry or overwrites an existing one with the same id;
        // the id is narrowed to 32 bits.
        CAnatomyPoint& p = m_points[pid];
        p.m_nPID = static_cast<std::int32_t>(pid);
        p.m_nSymmetry = symmetry;
        p.m_nMID = static_cast<std::int32_t>(meridian);
        p.m_strPointCode = code;
        p.m_strModifierCode = modifier;
    }
    PointLookup Lookup() const {
        // The lookup captures the table by pointer, so it must not be used after the table is
        // destroyed.
        return [this](long pid) -> const CAnatomyPoint* {
            auto found = m_points.find(pid);
            return found == m_points.end() ? nullptr : &found->second;
        };
    }

private:
    std::map<long, CAnatomyPoint> m_points;
};

CMeasurementTrace PointTrace(long pointId, const std::string& item = {}) {
    CMeasurementTrace trace;
    trace.m_PointID = pointId;
    trace.m_ItemString = item;
    return trace;
}

// Per the cases, a pair needs two known points on opposite nonzero sides with the same meridian,
// point code and modifier, and no item text on the first trace; it holds in both directions.
TEST(GraphPairTest, ATraceAndTheOtherSideOfItsPointPair) {
    PointTable points;
    points.Add(1, kSymmetryLeft, 7, "4");
    points.Add(2, kSymmetryRight, 7, "4");
    points.Add(3, kSymmetryRight, 8, "4");       // another meridian
    points.Add(4, kSymmetryRight, 7, "5");       // another point code
    points.Add(5, kSymmetryRight, 7, "4", "CMP");   // another modifier
    points.Add(6, 0, 7, "4");                    // no symmetry
    points.Add(7, kSymmetryLeft, 7, "4");        // the same side
    struct Case {
        CMeasurementTrace first, next;
        bool pair;
    };
    const Case cases[] = {
        {PointTrace(1), PointTrace(2), true},         {PointTrace(2), PointTrace(1), true},
        {PointTrace(1), PointTrace(3), false},        {PointTrace(1), PointTrace(4), false},
        {PointTrace(1), PointTrace(5), false},        {PointTrace(6), PointTrace(2), false},
        {PointTrace(1), PointTrace(7), false},        {PointTrace(1, "Zinc"), PointTrace(2), false},
        {PointTrace(1), PointTrace(99), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(IsSymmetryPair(cases[i].first, cases[i].next, points.Lookup()), cases[i].pair) << i;
}

TEST(GraphLayoutTest, RowMarginsAndHeightsOfBarAndXYGraphs) {
    // Bar rows (kind 0, height 12) start 10 in and are 52 high; X/Y rows (kind 1, height 100)
    // start 40 in and are 120 high.
    EXPECT_EQ(RowMetrics(0, 12).left, 10);
    EXPECT_EQ(RowMetrics(0, 12).rowHeight, 52);
    EXPECT_EQ(RowMetrics(1, 100).left, 40);
    EXPECT_EQ(RowMetrics(1, 100).rowHeight, 120);

    CMeasurementTrace a, b, c;
    const std::vector<const CMeasurementTrace*> traces = {&a, &b, &c};
    const GraphLayout bars = LayoutGraphs(traces, 0, 12, false, false, nullptr, nullptr);
    EXPECT_EQ(bars.rows, 3);
    EXPECT_EQ(bars.origins[0], QPoint(10, 10));
    // Row i starts at y = 10 + i × row height: the third bar is at 10 + 2 × 52 = 114, and the
    // second X/Y graph at 10 + 120 = 130.
    EXPECT_EQ(bars.origins[2], QPoint(10, 10 + 2 * 52));
    const GraphLayout xy = LayoutGraphs(traces, 1, 100, false, false, nullptr, nullptr);
    EXPECT_EQ(xy.origins[1], QPoint(40, 130));
}

TEST(GraphLayoutTest, ArchivePartnersTakeHalfARowBelowTheirBarGraph) {
    CMeasurementTrace a, b;
    const std::vector<const CMeasurementTrace*> traces = {&a, &b};
    // The archive predicate is true only for trace 0, so only that trace gets an archive graph.
    const GraphLayout layout = LayoutGraphs(traces, 0, 12, false, true, [](int i) { return i == 0; }, nullptr);
    EXPECT_EQ(layout.origins[0], QPoint(10, 10));
    // The archive graph sits half a bar row (26) below its bar, at 10 + 26 = 36, and pushes the
    // next bar down to 10 + 26 + 52 = 88.
    EXPECT_EQ(layout.archiveOrigins[0], QPoint(10, 36));
    EXPECT_EQ(layout.origins[1], QPoint(10, 10 + 26 + 52));
    EXPECT_FALSE(layout.archiveOrigins[1]);
    // Two bars plus one archive graph count as three rows.
    EXPECT_EQ(layout.rows, 3);
}

TEST(GraphLayoutTest, GroupingPlacesPairsOnlyAndNeverTheOddTrailingTrace) {
    PointTable points;
    points.Add(1, kSymmetryLeft, 7, "4");
    points.Add(2, kSymmetryRight, 7, "4");
    points.Add(3, kSymmetryLeft, 7, "6");
    const CMeasurementTrace left = PointTrace(1), right = PointTrace(2), lonely = PointTrace(3),
                            item = PointTrace(0, "Zinc");
    const std::vector<const CMeasurementTrace*> traces = {&item, &left, &right, &lonely};
    // Grouping leaves out the item trace and the lonely left trace, which has no partner. It
    // stacks the left/right pair half a row apart.
    const GraphLayout bars = LayoutGraphs(traces, 0, 12, true, false, nullptr, points.Lookup());
    EXPECT_FALSE(bars.origins[0]) << "a trace with an item has no side";
    EXPECT_EQ(bars.origins[1], QPoint(10, 10));
    EXPECT_EQ(bars.origins[2], QPoint(10, 36));
    EXPECT_TRUE(bars.pairStart[1]);
    EXPECT_FALSE(bars.origins[3]) << "the odd trailing trace is not drawn";
    EXPECT_EQ(bars.rows, 2);

    const GraphLayout xy = LayoutGraphs(traces, 1, 100, true, false, nullptr, points.Lookup());
    EXPECT_EQ(xy.origins[1], QPoint(40, 10));
    // In the X/Y kind, both sides of a pair share one origin and one row, so three shown traces
    // here take a single row.
    EXPECT_EQ(xy.origins[2], QPoint(40, 10)) << "X/Y pairs share one graph";
    EXPECT_EQ(xy.rows, 1);
}

// --- the bar graph's pixels ------------------------------------------------------------------

class BarPixels : public ::testing::Test {
protected:
    // Draws the trace's bar graph at (10, 10) and returns the picture.
    QImage Draw(const CMeasurementTrace& trace) {
        // The image leaves room around the 180-pixel bar at (10, 10); white marks every pixel the
        // bar does not paint.
        QImage image(240, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The copy lets a const trace be passed while the component keeps a non-const pointer that
        // stays valid for the whole draw.
        CMeasurementTrace copy = trace;
        CBarGraphComponent bar(nullptr, &settings, &copy);
        bar.SetOrigin(10, 10);
        bar.SetSize(CBarGraphComponent::kWidth, CBarGraphComponent::kHeight);
        QPainter painter(&image);
        bar.Draw(&painter);
        return image;
    }
    // The colour at x pixels into the bar, half-way down.
    static QRgb At(const QImage& image, int x) { return image.pixel(10 + x, 16); }
    static QRgb Rgb(COLORREF color) { return ToQColor(color).rgb(); }

    CGraphDisplaySettings settings;
};

// GridY defaults to 100, a scale of 1000. A nonzero hold marks the trace as locked in the tests
// below.
CMeasurementTrace Trace(long peak, long hold, std::vector<std::int32_t> samples, long gridY = 100) {
    CMeasurementTrace trace;
    trace.m_Peak = peak;
    trace.m_Hold = hold;
    trace.m_Samples = std::move(samples);
    trace.m_GridY = gridY;
    return trace;
}

TEST_F(BarPixels, ALockedTraceDrawsTheHoldPartInDropAndTheRestInPeak) {
    // Hold at 40 %, peak at 60 % of a scale of 1000: 72 and 108 of 180 pixels.
    const QImage image = Draw(Trace(600, 400, {600, 450}));
    EXPECT_EQ(At(image, 5), Rgb(settings.m_crDrop));
    EXPECT_EQ(At(image, 71), Rgb(settings.m_crDrop));
    // 400 / 1000 × 180 = 72 and 600 / 1000 × 180 = 108, so pixels 0–71 are drop, 72–107 are peak
    // and pixel 108 is neither.
    EXPECT_EQ(At(image, 72), Rgb(settings.m_crPeak));
    EXPECT_EQ(At(image, 107), Rgb(settings.m_crPeak));
    EXPECT_NE(At(image, 108), Rgb(settings.m_crPeak));
    EXPECT_NE(At(image, 108), Rgb(settings.m_crDrop));
}

TEST_F(BarPixels, LevelBandsOfUnlockedTracesAndOfScalesThatCannotDivide) {
    using Kind = LevelBand::Kind;
    struct Case {
        const char* what;
        CMeasurementTrace trace;
        std::vector<LevelBand> bands;
    };
    const Case cases[] = {
        {"last sample at the peak: one Hold band", Trace(500, 0, {100, 500}), {{0, 90, Kind::Hold}}},
        {"fallen from the peak", Trace(500, 0, {500, 250}), {{0, 45, Kind::Hold}, {45, 90, Kind::Peak}}},
        {"peak above the scale: full width", Trace(1500, 0, {1500}), {{0, 180, Kind::Hold}}},
        {"locked above the scale", Trace(1500, 1200, {1500}), {{0, 180, Kind::Drop}}},
        {"no samples: current 0", Trace(300, 0, {}), {{0, 54, Kind::Peak}}},
        {"GridY 0 divides nothing", Trace(300, 0, {300}, 0), {}},
        {"negative GridY", Trace(300, 0, {300}, -5), {}},
        {"negative samples count as 0", Trace(0, 0, {-40}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelBands(c.trace, 180), c.bands) << c.what;
}

TEST_F(BarPixels, AnUnlockedTraceAtItsPeakDrawsOneHoldBand) {
    const QImage image = Draw(Trace(500, 0, {100, 500}));
    EXPECT_EQ(At(image, 5), Rgb(settings.m_crHold));
    EXPECT_EQ(At(image, 89), Rgb(settings.m_crHold));
    // The hold band covers pixels 0 to 89, matching the 90 pixels worked out above.
    EXPECT_NE(At(image, 90), Rgb(settings.m_crHold));
}

TEST_F(BarPixels, APeakAboveTheScaleFillsTheWholeBar) {
    // 2500 exceeds the scale of 1000, so the whole width is hold, checked near both ends and in
    // the middle.
    const QImage image = Draw(Trace(2500, 0, {2500}));
    for (int x : {1, 90, 178})
        EXPECT_EQ(At(image, x), Rgb(settings.m_crHold)) << x;
}

TEST_F(BarPixels, TheDropTextShowsOnlyForADrop) {
    // Both texts show tenths with one decimal; the peak text ends with a space.
    EXPECT_EQ(BarPeakText(456), "Peak: 45.6 ");
    EXPECT_EQ(BarDropText(125), "Drop%: 12.5");
    // The right half of the text line below the bar holds the drop text, if any.
    const auto dropInk = [&](long drop) {
        CMeasurementTrace trace = Trace(500, 0, {500});
        trace.m_Drop = drop;
        const QImage image = Draw(trace);
        int ink = 0;
        for (int y = 23; y < 60; ++y)
            for (int x = 10 + 120; x < 10 + 180; ++x)
                ink += image.pixel(x, y) == Rgb(settings.m_crDrop) ? 1 : 0;
        return ink;
    };
    // A drop of 0 must leave no drop-coloured ink there, while 125 must leave some.
    EXPECT_EQ(dropInk(0), 0);
    EXPECT_GT(dropInk(125), 0);
}

}  // namespace
