// Graph components: one small drawable graph per stored trace of a session, in the
// session viewer's scrolling column. CGraphComponent holds the trace (never
// changed), the viewer model and the viewer trace settings ([ViewerTrace]) and
// three fonts; CBarGraphComponent draws one trace as a level bar of 180 by 12 with
// its peak and drop below it.
//
// Also here, as plain functions the graph view and its tests use:
//  - the ten sort comparators (ascending: 1 when the first key is greater, -1
//    smaller, 0 equal; descending the opposite) for the stable insertion sort of
//    CSortableObList. The time key is the creation tick of the current run when
//    the first component's trace has one, else the trace identifier (stored
//    traces); item and point texts compare locale-aware, letter case counting.
//  - the current value of a trace (its last sample within 0..GridY x 10; 0
//    without samples) and the pixel bands of the level bar.
//  - the left/right pairing of point traces, and the layout of the rows.
//
// Contract of the level bar: values are tenths, the full scale is GridY x 10; a
// trace whose GridY is 0 or below draws no bands (the scale is a divisor); values
// above the scale draw to the full width, negative ones draw nothing.
#pragma once

#include "platform/mvc/MvcVisualPart.h"

#include <QFont>

#include <functional>
#include <optional>
#include <vector>

class CAnatomyPoint;
class CGraphDisplaySettings;
class CMeasurementTrace;
class CSessionViewerModel;

class CGraphComponent : public MvcLogicalPart {
public:
    CGraphComponent(CSessionViewerModel* viewer, const CGraphDisplaySettings* settings, CMeasurementTrace* trace);
    ~CGraphComponent() override;
    CGraphComponent(const CGraphComponent&) = delete;
    CGraphComponent& operator=(const CGraphComponent&) = delete;

    void Draw(QPainter* painter) override = 0;
    virtual void DrawValueText(QPainter* painter) = 0;
    virtual void DrawLevelBar(QPainter* painter) = 0;

    void SetVirtualSize(int cx, int cy) override { m_virtualSize = QSize(cx, cy); }
    QSize GetVirtualSize() const override { return m_virtualSize; }

    CMeasurementTrace* GetTrace() const { return m_pTrace; }
    CSessionViewerModel* GetViewerModel() const { return m_pViewerModel; }
    const CGraphDisplaySettings* GetSettings() const { return m_pSettings; }
    const QFont& GetValueFont() const { return m_fontValue; }
    const QFont& GetLargeFont() const { return m_fontLarge; }
    const QFont& GetSemiboldFont() const { return m_fontSemibold; }

    // Whether the painter draws onto a printer: texts are black there.
    static bool IsPrinting(const QPainter* painter);

protected:
    const CGraphDisplaySettings* m_pSettings;
    CSessionViewerModel* m_pViewerModel;
    CMeasurementTrace* m_pTrace;
    QFont m_fontValue;
    QFont m_fontLarge;
    QFont m_fontSemibold;
    QSize m_virtualSize{0, 0};
};

class CBarGraphComponent : public CGraphComponent {
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 12;

    using CGraphComponent::CGraphComponent;
    void Draw(QPainter* painter) override;
    void DrawValueText(QPainter* painter) override;
    void DrawLevelBar(QPainter* painter) override;
};

// --- the level bar ---------------------------------------------------------------------

// The last sample within 0..GridY x 10; 0 without samples.
long GetCurrentValue(const CMeasurementTrace& trace);

// One coloured band of the level bar, in pixels from its left edge.
struct LevelBand {
    int from = 0;
    int to = 0;
    enum Kind { Drop, Peak, Hold } kind = Hold;
    bool operator==(const LevelBand&) const = default;
};
// The bands of a bar `width` pixels wide, left to right; none for GridY <= 0.
std::vector<LevelBand> LevelBands(const CMeasurementTrace& trace, int width);

// "Peak: %.1f " and "Drop%: %.1f" of the tenths given.
std::string BarPeakText(long peak);
std::string BarDropText(long drop);

// --- sorting ------------------------------------------------------------------------------

int CompareByTimeAsc(CGraphComponent* a, CGraphComponent* b);
int CompareByTimeDesc(CGraphComponent* a, CGraphComponent* b);
int CompareByPeakAsc(CGraphComponent* a, CGraphComponent* b);
int CompareByPeakDesc(CGraphComponent* a, CGraphComponent* b);
int CompareByDropAsc(CGraphComponent* a, CGraphComponent* b);
int CompareByDropDesc(CGraphComponent* a, CGraphComponent* b);
int CompareByItemAsc(CGraphComponent* a, CGraphComponent* b);
int CompareByItemDesc(CGraphComponent* a, CGraphComponent* b);
int CompareByPointAsc(CGraphComponent* a, CGraphComponent* b);
int CompareByPointDesc(CGraphComponent* a, CGraphComponent* b);

using GraphCompareFn = int (*)(CGraphComponent*, CGraphComponent*);
// The comparator of a sort index (0 time, 1 peak, 2 drop, 3 item, 4 point) and
// order (0 ascending, else descending); null outside 0..4.
GraphCompareFn GraphComparator(int sortIndex, int sortOrder);

// --- pairing and layout ------------------------------------------------------------------

// The protocol database's point of an identifier; null when there is none.
using PointLookup = std::function<const CAnatomyPoint*(long pointId)>;

// Whether `first` and `next` are the two sides of one point, as the layout pairs
// them: `first` has no item text and a point with a symmetry, `next` a point of the
// same meridian, point code and modifier code with another symmetry.
bool IsSymmetryPair(const CMeasurementTrace& first, const CMeasurementTrace& next, const PointLookup& points);

// Left margin and row height: bar graphs 10 and height + 40, X/Y graphs 40 and
// height + 20.
struct GraphRowMetrics {
    int left = 0;
    int rowHeight = 0;
};
GraphRowMetrics RowMetrics(int graphType, int componentHeight);

// Where each component (and its archive partner) goes.
struct GraphLayout {
    std::vector<std::optional<QPoint>> origins;          // nothing: not placed, not drawn
    std::vector<std::optional<QPoint>> archiveOrigins;   // the partner beside a bar graph
    std::vector<bool> pairStart;                         // first of a left/right pair
    int rows = 0;
};
// The rows of the components' traces in list order. `archivePartner` answers
// whether a component has an archive partner (used only with `withArchive`).
GraphLayout LayoutGraphs(const std::vector<const CMeasurementTrace*>& traces, int graphType, int componentHeight,
                         bool grouping, bool withArchive, const std::function<bool(int index)>& archivePartner,
                         const PointLookup& points);
