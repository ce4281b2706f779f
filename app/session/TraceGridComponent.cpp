/*
 * Draws the history cell of one stored trace and keeps the set of cells in step with the trace
 * commands. A cell lays out a chart part and a narrow bar part inside its own size, and writes the
 * peak, drop and sensitivity texts along its top. The chart draws a frame, grid lines, the trace
 * itself and, when switched on, an archive trace and the reference trace. It then labels the item
 * and point, and crosses out a disabled trace. The bar fills bands up to the hold and peak values.
 * CTraceHistoryCells adds a cell when a trace is added and drops the cells of traces no longer
 * stored after any deletion.
 */
#include "app/session/TraceGridComponent.h"

#include "app/session/SessionModel.h"
#include "app/session/TraceCommands.h"
#include "store/session/MeasurementTrace.h"
#include "widgets/SysColor.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace {

// Two decimals with a decimal point in any locale.
std::string Fixed2(double value) {
    char text[64];
    // to_chars ignores the locale; 12.3 gives "12.30".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

QPen DevicePen(COLORREF color, int width) {
    QPen pen(ToQColor(color));
    // Widths below 1, including 0 or negative settings, are drawn 1 pixel wide.
    pen.setWidth(std::max(width, 1));
    pen.setCosmetic(true);   // pixels, whatever the mapping
    return pen;
}

// Maps the logical space of a part - x 0..xExtent to the right, y 0..yExtent
// upwards - onto its rectangle.
void MapLogical(QPainter* painter, const QRect& rect, double xExtent, double yExtent) {
    // Moves the origin to the bottom-left corner and flips y, so logical y grows upwards. With a
    // 200-pixel width and xExtent 1000, one unit is 0.2 pixels.
    painter->translate(rect.left(), rect.top() + rect.height());
    painter->scale(rect.width() / xExtent, -rect.height() / yExtent);
}

// Fills the band between two values across the bar's logical width.
void FillBand(QPainter* painter, double from, double to, COLORREF color) {
    if (to != from)
        painter->fillRect(QRectF(0, from, 100, to - from).normalized(), ToQColor(color));
}

}  // namespace

// --- the chart ------------------------------------------------------------------------

long long TraceGridPart::GetXExtent() const { return static_cast<long long>(m_owner.m_GridX) * 100; }

// The vertical extent is ten units per grid value: m_GridY 150 gives 1500.
long long TraceGridPart::GetYExtent() const { return static_cast<long long>(m_owner.m_GridY) * 10; }

// The step grows with the extent: 1500 gives 100, so 15 horizontal lines.
int TraceGridPart::YStepFor(long long yExtent) {
    if (yExtent <= 250)
        return 50;
    if (yExtent <= 2000)
        return 100;
    if (yExtent <= 3000)
        return 200;
    if (yExtent <= 6000)
        return 500;
    return 1000;
}

void TraceGridPart::Draw(QPainter* painter) {
    const QRect rect = GetBounds();
    const long long xExtent = GetXExtent();
    const long long yExtent = GetYExtent();
    // Returns before save, so the painter is left as it came.
    if (!m_owner.HasUsableGrid() || rect.width() < 1 || rect.height() < 1)
        return;
    const CSessionModel& model = *m_owner.GetModel();
    const CGraphDisplaySettings& settings = model.m_HistoryTraceSettings;
    const CMeasurementTrace& trace = *m_owner.GetTrace();

    painter->save();
    painter->fillRect(rect, ToQColor(settings.m_crBkgnd));
    // From here the frame, grid and traces use logical units until the restore.
    MapLogical(painter, rect, static_cast<double>(xExtent), static_cast<double>(yExtent));
    const double xe = static_cast<double>(xExtent);
    const double ye = static_cast<double>(yExtent);

    painter->setPen(DevicePen(settings.m_crLabel, 2));
    painter->drawPolyline(QPolygonF({{0, 0}, {0, ye}, {xe, ye}, {xe, 0}, {0, 0}}));

    if (settings.m_bShowGrid && (settings.m_bShowTrace || settings.m_bShowBar)) {
        painter->setPen(DevicePen(settings.m_crGrid, 1));
        const int yStep = YStepFor(yExtent);
        // Lines closer than a pixel would only fill the chart.
        if (yExtent / yStep <= rect.height())
            for (long long y = 0; y < yExtent; y += yStep)
                painter->drawLine(QLineF(0, static_cast<double>(y), xe, static_cast<double>(y)));
        // The same one-line-per-pixel limit holds for the vertical lines spaced kXStep apart.
        if (xExtent / kXStep <= rect.width())
            for (long long x = 0; x < xExtent; x += kXStep)
                painter->drawLine(QLineF(static_cast<double>(x), 0, static_cast<double>(x), ye));
    }

    // Keeps any trace points outside the extents from spilling past the frame.
    painter->setClipRect(QRectF(0, 0, xe, ye));
    trace.DrawTrace(painter, DevicePen(settings.m_crTrace, settings.m_nTraceWidth), 1, 1);
    // Archive comparison needs the archive switch, trace display and a probe trace. Only the first
    // archive trace with the same item and point text is drawn.
    if (model.m_bShowArchive && settings.m_bShowTrace && model.GetProbeTrace()) {
        for (const CMeasurementTrace* archive : model.m_ArchiveTraces) {
            if (archive->m_ItemString == trace.m_ItemString && archive->m_PointString == trace.m_PointString) {
                archive->DrawTrace(painter, DevicePen(settings.m_crTraceArch, settings.m_nTraceWidthArch), 1, 1);
                break;
            }
        }
    }
    if (model.m_bShowReference && settings.m_bShowTrace)
        model.m_ReferenceTrace.DrawTrace(painter, DevicePen(settings.m_crTraceRef, settings.m_nTraceWidthRef), 1, 1);
    // Drops the logical mapping and clip, so the texts below use pixels.
    painter->restore();

    // The texts, in the painter's own units.
    painter->save();
    // Printed output uses black text instead of the screen colour.
    const QColor textColor = m_owner.IsPrinting() ? QColor(Qt::black) : ToQColor(settings.m_crItemNormal);
    painter->setPen(textColor);
    painter->setBackgroundMode(Qt::TransparentMode);
    int top = rect.top();
    const struct {
        const std::string& text;
        const QFont& font;
    } lines[] = {{trace.m_ItemString, m_owner.GetBoldFont()}, {trace.m_PointString, m_owner.GetMediumFont()}};
    for (const auto& line : lines) {
        painter->setFont(line.font);
        const QFontMetrics metrics = painter->fontMetrics();
        // An empty text still takes its line height, so the point text always stays on the second
        // line.
        if (!line.text.empty()) {
            const int inset = metrics.averageCharWidth();
            // One average character width is kept free on each side, and longer text is elided on
            // the right.
            const QRect box(rect.left() + inset, top, std::max(rect.width() - 2 * inset, 0), metrics.height());
            const QString text = metrics.elidedText(QString::fromStdString(line.text), Qt::ElideRight, box.width());
            painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }
        top += metrics.height();
    }

    // The red cross spans the chart rectangle in the painter's own units.
    if (trace.m_bEnabled == 0) {
        painter->setPen(DevicePen(RGB(255, 0, 0), 3));
        painter->drawLine(rect.topLeft(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.topRight());
    }
    painter->restore();
}

// --- the bar --------------------------------------------------------------------------

void TraceBarPart::Draw(QPainter* painter) {
    const CGraphDisplaySettings& settings = m_owner.GetModel()->m_HistoryTraceSettings;
    const QRect rect = GetBounds();
    // Same extent as the chart's, so bar and chart share a vertical scale.
    const long long yExtent = static_cast<long long>(m_owner.m_GridY) * 10;
    if (!settings.m_bShowBar || !m_owner.HasUsableGrid() || rect.width() < 1 || rect.height() < 1)
        return;
    const CMeasurementTrace& trace = *m_owner.GetTrace();
    // Values above the extent are clamped: extent 1500 and peak 1800 draw a full bar.
    const double peak = static_cast<double>(std::min<long long>(yExtent, trace.m_Peak));
    const double hold = static_cast<double>(std::min<long long>(yExtent, trace.m_Hold));

    painter->save();
    painter->setClipRect(rect);
    // Logical width 100 matches the full width FillBand covers.
    MapLogical(painter, rect, 100, static_cast<double>(yExtent));
    // With a hold value the bar shows 0..hold in the drop colour and hold..peak in the peak
    // colour; without one, 0..peak in the peak colour.
    if (trace.m_Hold != 0) {
        FillBand(painter, 0, hold, settings.m_crDrop);
        FillBand(painter, hold, peak, settings.m_crPeak);
    } else {
        FillBand(painter, 0, peak, settings.m_crPeak);
    }
    painter->restore();
}

// --- the cell -------------------------------------------------------------------------

CTraceGridComponent::CTraceGridComponent(CMeasurementTrace* trace, const CSessionModel* model)
    : m_GridX(trace->m_GridX),
      m_GridY(trace->m_GridY),
      m_pTrace(trace),
      m_pModel(model),
      m_gridPart(*this),
      m_barPart(*this) {
    // Both fonts share the family fallback list and the 16-pixel size; only their weights differ.
    for (QFont* font : {&m_fontMedium, &m_fontBold}) {
        font->setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Sans Serif"});
        font->setPixelSize(16);
    }
    m_fontMedium.setWeight(QFont::Medium);
    m_fontBold.setWeight(QFont::Bold);
}

CTraceGridComponent::~CTraceGridComponent() = default;

// Values are in tenths: 123 gives "12.30 ", with a trailing space.
std::string CTraceGridComponent::PeakText(long peak) { return Fixed2(peak * 0.1) + " "; }

std::string CTraceGridComponent::DropText(long drop) { return Fixed2(drop * 0.1); }

std::string CTraceGridComponent::SensitivityText(float sensitivity) {
    // Exactly 1 gives the fixed text; 0.5 gives "(s=0.50)".
    return sensitivity == 1.0f ? "(Voll)" : "(s=" + Fixed2(sensitivity) + ")";
}

void CTraceGridComponent::Draw(QPainter* painter) {
    const int w = GetSize().width();
    const int h = GetSize().height();
    if (w < 2 || h < 2 || !HasUsableGrid())
        return;
    const CGraphDisplaySettings& settings = m_pModel->m_HistoryTraceSettings;

    painter->save();
    painter->translate(GetOrigin());
    // The part origins are relative to the cell after the translate. For a 240x160 cell the chart
    // is at (30,10) with size 199x120, and the bar at (20,10) with size 10x120, ending where the
    // chart starts.
    m_gridPart.SetOrigin(static_cast<int>(w * 0.125), static_cast<int>(h * 0.0625));
    m_gridPart.SetSize(static_cast<int>(w * 0.8333), static_cast<int>(h * 0.75));
    m_gridPart.Draw(painter);
    m_barPart.SetOrigin(w / 12, static_cast<int>(h * 0.0625));
    m_barPart.SetSize(w / 24, static_cast<int>(h * 0.75));
    m_barPart.Draw(painter);

    painter->setFont(m_fontMedium);
    painter->setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics = painter->fontMetrics();
    // Texts sit in columns 0, 8 and 16 average character widths from the left, with their baseline
    // one ascent down. The sensitivity keeps the system text colour even when printing.
    const int column = metrics.averageCharWidth();
    const struct {
        std::string text;
        QColor color;
        int x;
    } texts[] = {
        {PeakText(m_pTrace->m_Peak), m_bPrinting ? QColor(Qt::black) : ToQColor(settings.m_crPeak), 0},
        {DropText(m_pTrace->m_Drop), m_bPrinting ? QColor(Qt::black) : ToQColor(settings.m_crDrop), 8 * column},
        {SensitivityText(m_pTrace->m_fSensitivity), ToQColor(GetSysColor(COLOR_WINDOWTEXT)), 16 * column},
    };
    for (const auto& text : texts) {
        painter->setPen(text.color);
        painter->drawText(QPoint(text.x, metrics.ascent()), QString::fromStdString(text.text));
    }
    painter->restore();
}

// --- the cells of the stored traces ---------------------------------------------------------

void CTraceHistoryCells::Follow(const MvcCommand* cmd) {
    CTraceGridComponentSet& cells = m_model.GetTraceGridComponents();
    // A new cell goes to the tail or head as its trace did, so cells and stored traces keep the
    // same order.
    if (const auto* added = dynamic_cast<const CAddTraceCmd*>(cmd)) {
        auto cell = std::make_unique<CTraceGridComponent>(added->GetTrace(), &m_model);
        if (added->m_bAppend)
            cells.push_back(std::move(cell));
        else
            cells.push_front(std::move(cell));
    } else if (dynamic_cast<const CDeleteTraceCmd*>(cmd) || dynamic_cast<const CDeleteTracesCmd*>(cmd)) {
        // Rather than tracking which traces went, any deletion command rebuilds the set of stored
        // traces and erases every cell whose trace is not in it. This handles single and multiple
        // deletions alike; other commands leave the cells unchanged.
        std::unordered_set<const CMeasurementTrace*> stored;
        for (const CMeasurementTrace* trace : m_model.GetTraces())
            stored.insert(trace);
        std::erase_if(cells, [&stored](const std::unique_ptr<CTraceGridComponent>& cell) {
            return !stored.contains(cell->GetTrace());
        });
    }
}
