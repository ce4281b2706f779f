/*
 * Draws a trace's bar graph and supplies the ordering and placement used when many traces are
 * shown. Each component keeps the display settings, viewer model and trace it was built with, plus
 * three fonts taken from the application font. A bar draw reads its trace: LevelBands splits the
 * bar's width into coloured bands from the peak, the hold and the last sample, and the peak and
 * drop values are written under the bar. GraphComparator picks a comparison for a sort column and
 * direction. LayoutGraphs gives each trace a row origin, pairing two traces of one point with
 * differing symmetry or stacking an archive partner.
 */
#include "app/review/GraphComponent.h"

#include "app/session/GraphDisplaySettings.h"
#include "platform/base/Strings.h"
#include "store/protocol/AnatomyPoint.h"
#include "store/session/MeasurementTrace.h"
#include "widgets/SysColor.h"

#include <QApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Read anew at each call, so each font follows the application font at construction time.
QFont DefaultGuiFont() { return QApplication::font(); }

// Scales whichever size the font was set in, truncating: 9 points times 1.5 gives 13; a font with
// neither size set comes back unchanged.
QFont Scaled(QFont font, double factor) {
    if (font.pointSize() > 0)
        font.setPointSize(static_cast<int>(font.pointSize() * factor));
    else if (font.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(font.pixelSize() * factor));
    return font;
}

QFont Weighted(QFont font) {
    font.setWeight(QFont::DemiBold);   // 600
    return font;
}

// Reduces a difference to -1, 0 or 1, the only values the comparators return.
int Sign(long long difference) { return difference > 0 ? 1 : difference < 0 ? -1 : 0; }

// GetTrace's result is dereferenced unchecked, so every component compared must hold a trace.
const CMeasurementTrace& TraceOf(const CGraphComponent* component) { return *component->GetTrace(); }

int LocaleCompare(const std::string& a, const std::string& b) {
    // Qt's locale-aware comparison, so names order by the user's locale rather than by byte value.
    return Sign(QString::localeAwareCompare(QString::fromStdString(a), QString::fromStdString(b)));
}

// The time key: the tick of the current run when the first trace has one, else the
// stored trace's identifier.
int CompareTime(const CGraphComponent* a, const CGraphComponent* b) {
    const CMeasurementTrace& first = TraceOf(a);
    const CMeasurementTrace& second = TraceOf(b);
    // The operands are widened to long long before subtracting so the difference cannot wrap:
    // ticks 5 and 10 give -5, then -1.
    if (first.m_dwCreationTick != 0)
        return Sign(static_cast<long long>(first.m_dwCreationTick) - static_cast<long long>(second.m_dwCreationTick));
    return Sign(static_cast<long long>(first.m_TraceID) - second.m_TraceID);
}

}  // namespace

// The value font is the plain application font, the large one DemiBold at 1.5 times its size, the
// semibold one DemiBold at the same size.
CGraphComponent::CGraphComponent(CSessionViewerModel* viewer, const CGraphDisplaySettings* settings,
                                 CMeasurementTrace* trace)
    : m_pSettings(settings),
      m_pViewerModel(viewer),
      m_pTrace(trace),
      m_fontValue(DefaultGuiFont()),
      m_fontLarge(Scaled(Weighted(DefaultGuiFont()), 1.5)),
      m_fontSemibold(Weighted(DefaultGuiFont())) {}

CGraphComponent::~CGraphComponent() = default;

bool CGraphComponent::IsPrinting(const QPainter* painter) {
    // False for a null painter or one without a device; when printing, the value text is drawn in
    // black instead of the settings' colours.
    return painter && painter->device() && painter->device()->devType() == QInternal::Printer;
}

// --- the bar graph -----------------------------------------------------------------------

long GetCurrentValue(const CMeasurementTrace& trace) {
    // No samples gives 0; otherwise the last sample is clamped to 0..GridY*10, so with GridY 50 a
    // last sample of 620 gives 500 and -3 gives 0; a negative GridY caps it at 0.
    if (trace.m_Samples.empty())
        return 0;
    const long long scale = static_cast<long long>(trace.m_GridY) * 10;
    return static_cast<long>(std::clamp<long long>(trace.m_Samples.back(), 0, std::max<long long>(scale, 0)));
}

std::vector<LevelBand> LevelBands(const CMeasurementTrace& trace, int width) {
    // Nothing to draw for a non-positive grid or width, which also keeps the pixel helper from
    // dividing by zero.
    if (trace.m_GridY <= 0 || width <= 0)
        return {};
    const double scale = static_cast<double>(trace.m_GridY) * 10;
    // Clips a value at the top of the scale only and truncates its share of the width: GridY 50
    // (scale 500), width 200, peak 250 gives pixel 100, and 700 clips to 500 and gives 200.
    const auto pixels = [&](long value) {
        const double clipped = std::min(static_cast<double>(value), scale);
        return static_cast<int>(std::trunc(clipped * static_cast<float>(width) / scale));
    };
    const int peak = pixels(trace.m_Peak);
    std::vector<LevelBand> bands;
    // Empty or reversed spans are left out, so a band whose end lies at or before its start draws
    // nothing.
    const auto add = [&](int from, int to, LevelBand::Kind kind) {
        if (to > from)
            bands.push_back({from, to, kind});
    };
    // A nonzero hold gives a Drop band up to the hold and a Peak band from there to the peak; when
    // the peak equals the clamped last sample one Hold band reaches it; otherwise a Hold band runs
    // to the last sample and a Peak band on to the peak.
    if (trace.m_Hold != 0) {
        const int hold = pixels(trace.m_Hold);
        add(0, hold, LevelBand::Drop);
        // A negative hold pixel would start the Peak band left of the bar, so it starts at 0
        // instead.
        add(std::max(hold, 0), peak, LevelBand::Peak);
    } else if (trace.m_Peak == GetCurrentValue(trace)) {
        add(0, peak, LevelBand::Hold);
    } else {
        const int current = pixels(GetCurrentValue(trace));
        add(0, current, LevelBand::Hold);
        add(std::max(current, 0), peak, LevelBand::Peak);
    }
    return bands;
}

// Values are in tenths: 253 becomes "Peak: 25.3 " with a trailing space.
std::string BarPeakText(long peak) { return StrFormat("Peak: %.1f ", peak * 0.1); }

// "%%" prints a literal percent sign: 47 becomes "Drop%: 4.7".
std::string BarDropText(long drop) { return StrFormat("Drop%%: %.1f", drop * 0.1); }

void CBarGraphComponent::Draw(QPainter* painter) {
    const QRect rect = GetBounds();
    // Hatched background first, bands over it, then the text below the bounds, and the border last
    // so nothing covers it; save and restore keep the pen and brush from leaking out.
    painter->fillRect(rect, QBrush(ToQColor(m_pSettings->m_crBkgnd), Qt::DiagCrossPattern));
    DrawLevelBar(painter);
    DrawValueText(painter);
    painter->save();
    painter->setPen(QPen(Qt::black, 0));
    painter->setBrush(Qt::NoBrush);
    // A stroked rect reaches one pixel past the right and bottom edges, so it is shrunk by one to
    // keep the border inside the bounds.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void CBarGraphComponent::DrawLevelBar(QPainter* painter) {
    const QRect rect = GetBounds();
    for (const LevelBand& band : LevelBands(*m_pTrace, rect.width())) {
        const COLORREF color = band.kind == LevelBand::Drop   ? m_pSettings->m_crDrop
                               : band.kind == LevelBand::Peak ? m_pSettings->m_crPeak
                                                              : m_pSettings->m_crHold;
        // Each band spans the full height, offset from the left edge by its start.
        painter->fillRect(QRect(rect.left() + band.from, rect.top(), band.to - band.from, rect.height()),
                          ToQColor(color));
    }
}

void CBarGraphComponent::DrawValueText(QPainter* painter) {
    const QRect rect = GetBounds();
    const bool printing = IsPrinting(painter);
    painter->save();
    painter->setFont(m_fontSemibold);
    const int height = painter->fontMetrics().height();
    // The text line sits just below the bounds, one font height tall; TextDontClip lets text run
    // past it.
    const QRect line(rect.left(), rect.bottom() + 1, rect.width(), height);
    painter->setPen(printing ? QColor(Qt::black) : ToQColor(m_pSettings->m_crPeak));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                      QString::fromStdString(BarPeakText(m_pTrace->m_Peak)));
    // The drop text is right-aligned on the same line and left out when the drop is 0.
    if (m_pTrace->m_Drop != 0) {
        painter->setPen(printing ? QColor(Qt::black) : ToQColor(m_pSettings->m_crDrop));
        painter->drawText(line, Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip,
                          QString::fromStdString(BarDropText(m_pTrace->m_Drop)));
    }
    painter->restore();
}

// --- sorting ------------------------------------------------------------------------------

int CompareByTimeAsc(CGraphComponent* a, CGraphComponent* b) { return CompareTime(a, b); }
int CompareByTimeDesc(CGraphComponent* a, CGraphComponent* b) { return -CompareTime(a, b); }
int CompareByPeakAsc(CGraphComponent* a, CGraphComponent* b) { return Sign(TraceOf(a).m_Peak - TraceOf(b).m_Peak); }
int CompareByPeakDesc(CGraphComponent* a, CGraphComponent* b) { return -CompareByPeakAsc(a, b); }
int CompareByDropAsc(CGraphComponent* a, CGraphComponent* b) { return Sign(TraceOf(a).m_Drop - TraceOf(b).m_Drop); }
int CompareByDropDesc(CGraphComponent* a, CGraphComponent* b) { return -CompareByDropAsc(a, b); }
int CompareByItemAsc(CGraphComponent* a, CGraphComponent* b) {
    return LocaleCompare(TraceOf(a).m_ItemString, TraceOf(b).m_ItemString);
}
int CompareByItemDesc(CGraphComponent* a, CGraphComponent* b) { return -CompareByItemAsc(a, b); }
int CompareByPointAsc(CGraphComponent* a, CGraphComponent* b) {
    return LocaleCompare(TraceOf(a).m_PointString, TraceOf(b).m_PointString);
}
int CompareByPointDesc(CGraphComponent* a, CGraphComponent* b) { return -CompareByPointAsc(a, b); }

// Columns 0 to 4 sort by time, peak, drop, item and point; sortOrder 0 is ascending and any other
// value descending, so (3, 1) gives CompareByItemDesc and an index outside 0..4 gives nullptr.
GraphCompareFn GraphComparator(int sortIndex, int sortOrder) {
    static constexpr GraphCompareFn kTable[5][2] = {
        {CompareByTimeAsc, CompareByTimeDesc},   {CompareByPeakAsc, CompareByPeakDesc},
        {CompareByDropAsc, CompareByDropDesc},   {CompareByItemAsc, CompareByItemDesc},
        {CompareByPointAsc, CompareByPointDesc},
    };
    if (sortIndex < 0 || sortIndex > 4)
        return nullptr;
    return kTable[sortIndex][sortOrder == 0 ? 0 : 1];
}

// --- pairing and layout ------------------------------------------------------------------

bool IsSymmetryPair(const CMeasurementTrace& first, const CMeasurementTrace& next, const PointLookup& points) {
    // Pairing needs an empty item string on the first trace and a lookup; both points must be
    // found with the same m_nMID, point code and modifier code, and differing symmetries of which
    // the first is nonzero.
    if (!first.m_ItemString.empty() || !points)
        return false;
    const CAnatomyPoint* a = points(first.m_PointID);
    const CAnatomyPoint* b = points(next.m_PointID);
    return a && b && a->m_nSymmetry != 0 && a->m_nMID == b->m_nMID && a->m_strPointCode == b->m_strPointCode &&
           a->m_strModifierCode == b->m_strModifierCode && a->m_nSymmetry != b->m_nSymmetry;
}

GraphRowMetrics RowMetrics(int graphType, int componentHeight) {
    // Type 1 starts rows 40 in with componentHeight + 20 each, any other type 10 in with
    // componentHeight + 40, so a 60-high component gives rows of 80 or 100.
    return graphType == 1 ? GraphRowMetrics{40, componentHeight + 20} : GraphRowMetrics{10, componentHeight + 40};
}

GraphLayout LayoutGraphs(const std::vector<const CMeasurementTrace*>& traces, int graphType, int componentHeight,
                         bool grouping, bool withArchive, const std::function<bool(int index)>& archivePartner,
                         const PointLookup& points) {
    const GraphRowMetrics metrics = RowMetrics(graphType, componentHeight);
    const int left = metrics.left;
    const int row = metrics.rowHeight;
    const int count = static_cast<int>(traces.size());
    GraphLayout layout;
    // The three vectors are sized to the traces so each index matches its trace; entries never
    // placed keep a default point or false.
    layout.origins.resize(traces.size());
    layout.archiveOrigins.resize(traces.size());
    layout.pairStart.resize(traces.size());
    int y = 10;
    for (int i = 0; i < count; ++i) {
        if (grouping) {
            // A trace without its other side is not shown: the pairs are the point.
            if (i + 1 >= count)
                break;
            // A trace with no next one ends the loop; a trace not pairing with the next is skipped
            // by continue, which passes over the y advance, so it takes no space and keeps its
            // default origin.
            if (!IsSymmetryPair(*traces[i], *traces[i + 1], points))
                continue;
            layout.pairStart[i] = true;
            layout.origins[i] = QPoint(left, y);
            // Type 1 puts both traces of a pair on one origin and counts one row; otherwise the
            // second goes half a row lower and two rows are counted, e.g. type 0 with height 60
            // (row 100) from y 10 puts it at 60 and moves y to 160.
            if (graphType == 1) {
                layout.origins[i + 1] = QPoint(left, y);
                layout.rows += 1;
            } else {
                layout.origins[i + 1] = QPoint(left, y + row / 2);
                layout.rows += 2;
                y += row / 2;
            }
            // Steps over the second trace of the pair so it is not taken as the start of another.
            ++i;
        } else if (withArchive && graphType == 0) {
            layout.origins[i] = QPoint(left, y);
            if (archivePartner && archivePartner(i)) {
                layout.archiveOrigins[i] = QPoint(left, y + row / 2);
                y += row / 2;
                layout.rows += 2;
            } else {
                layout.rows += 1;
            }
        } else {
            layout.origins[i] = QPoint(left, y);
            layout.rows += 1;
        }
        y += row;
    }
    return layout;
}
