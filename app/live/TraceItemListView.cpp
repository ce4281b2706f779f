/*
 * Draws the live measurement chart of the session and lets the user select and drag the items
 * under test shown on it. ComputeGeometry turns the client size and model settings into chart, bar
 * and margins and a transform from trace values to pixels; OnDraw paints everything into a backing
 * QImage that paintEvent copies from, and DrawReading paints each new reading into that image and
 * updates only the touched rectangle. Invalidate drops the image so the next paint rebuilds it.
 * Presses on items select through queued clicks that RunPendingItemClicks runs in order, and the
 * context menu sends its ids to the view or to the top-level window.
 */
#include "app/live/TraceItemListView.h"

#include "app/items/DisplayItemDrawing.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemDrag.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/TraceCommands.h"
#include "store/session/HoldTray.h"
#include "store/session/MeasurementTrace.h"
#include "widgets/SysColor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

// Width 0 or less becomes 1; flat caps stop each line exactly at its end points.
QPen DevicePen(COLORREF color, int width) {
    QPen pen(ToQColor(color));
    pen.setWidth(std::max(width, 1));
    pen.setCosmetic(true);   // pixels, whatever the mapping
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Two decimals with a decimal point in any locale (QString::asprintf uses "C"),
// between blanks when padded.
QString Fixed2(double value, bool padded) {
    // Example: a peak of 125 times 0.1, padded, gives " 12.50 "; the unpadded drop line has no
    // blanks.
    return padded ? QString::asprintf(" %.2f ", value) : QString::asprintf("%.2f", value);
}

}  // namespace

CTraceItemListView::CTraceItemListView(QWidget* parent, CSessionModel& model, CItemDisplayModel* itemModel)
    : QWidget(parent), m_pModel(&model), m_pItemModel(itemModel) {
    // The backing image covers the whole client area on every paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Families are tried in order and the first one present is used.
    m_fontMedium.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Sans Serif"});
    m_fontMedium.setPixelSize(16);
    m_fontMedium.setWeight(QFont::Medium);
    MakeItemFont();
    m_pModel->AttachObserver(this);
    // Item observation, grid-view registration and dragging exist only with an item model; without
    // one the view shows just the chart.
    if (m_pItemModel) {
        m_pItemModel->AttachObserver(this);
        m_pItemModel->SetGridView(this);
        // Selected items drag onto the hold-tray lists.
        m_pDragSource = std::make_unique<CDisplayItemDragSource>(
            this, *m_pItemModel,
            DisplayItemGridMapping{[this](QPoint p) { return ToItemPoint(p); },
                                   [this](const CItemBounds& b) { return ToClientRect(b); },
                                   [this] { return m_fontItem; }});
    }
    // The destructor undoes this only while the model still names this view.
    m_pModel->SetItemListView(this);

    setMouseTracking(true);   // the hover follows the mouse without a button
    m_hoverTimer.setInterval(kHoverTimerMs);
    // The timer lets OnHoverTimer clear the hover once the cursor is outside, even when no further
    // mouse move arrives here.
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnHoverTimer(); });
    // The column commands do nothing once the item model is gone.
    MapCommand(ID_NEXT_COLUMN, [this] {
        if (m_pItemModel)
            m_pItemModel->NextColumn();
    });
    MapCommand(ID_PREVIOUS_COLUMN, [this] {
        if (m_pItemModel)
            m_pItemModel->PreviousColumn();
    });
    BuildItemsMenu();
}

CTraceItemListView::~CTraceItemListView() {
    // Each registration is cleared only if it still names this view, so a newer view's
    // registration survives.
    if (m_pModel && m_pModel->GetItemListView() == this)
        m_pModel->SetItemListView(nullptr);
    if (m_pItemModel && m_pItemModel->GetGridView() == this)
        m_pItemModel->SetGridView(nullptr);
    // MvcDefObserver detaches from both models.
}

void CTraceItemListView::OnModelDestroyed(MvcModel* model) {
    if (model == m_pModel)
        m_pModel = nullptr;
    if (model == m_pItemModel)
        m_pItemModel = nullptr;
}

void CTraceItemListView::MakeItemFont() {
    // Starts from the default font, so without a model the item font is that font in bold.
    m_fontItem = QFont();
    if (m_pModel) {
        m_fontItem.setFamily(QString::fromStdString(m_pModel->m_strItemFontName));
        m_fontItem.setPointSize(m_pModel->m_nItemFontSize);
    }
    m_fontItem.setBold(true);
}

const CGraphDisplaySettings& CTraceItemListView::Settings() const { return m_pModel->m_MainTraceSettings; }

bool CTraceItemListView::IsContinuous() const { return m_pModel->m_nTraceMode == 2; }

// Grid step in value units from the vertical extent; example: 1500 gives 100, 6001 gives 1000.
int CTraceItemListView::YStepFor(long long yExtent) {
    if (yExtent <= 500)
        return 50;
    if (yExtent <= 2000)
        return 100;
    if (yExtent <= 3000)
        return 200;
    if (yExtent <= 6000)
        return 500;
    return 1000;
}

// --- coordinates ----------------------------------------------------------------------

CTraceItemListView::Geometry CTraceItemListView::ComputeGeometry(QSize client) const {
    Geometry g;
    if (!m_pModel)
        return g;
    const CGraphDisplaySettings& settings = Settings();
    const QFontMetrics metrics(m_fontMedium);
    const int textHeight = metrics.height();
    const int maxChar = metrics.maxWidth();
    const int w = client.width();
    const int h = client.height();
    g.textHeight = textHeight;
    g.tickLength = std::max(2, textHeight / 4);
    // The extents are divisors: a setting at 0 or below leaves the chart unpainted.
    g.xExtent = static_cast<int>(std::clamp(m_pModel->m_nTraceTimeActive, 0, 1000000) * 100);
    // Clamping before the multiply keeps both extents at most 100,000,000, within an int; example:
    // a scale of 150 gives yExtent 1500 and yStep 100.
    g.yExtent = static_cast<int>(std::clamp(m_pModel->GetMaxVerticalScale(), 0, 10000000) * 10);
    g.yStep = YStepFor(g.yExtent);

    // Margins only when the window is more than ten text lines each way. Example: 800 x 600, text
    // height 16, widest char 20, average 7, labels on: bottom 24, left 10 + 28 = 38.
    if (h > 10 * textHeight && w > 10 * textHeight) {
        g.bottomMargin = textHeight;
        g.leftMargin = maxChar;
        if (settings.m_bShowLabel) {
            g.bottomMargin = textHeight * 3 / 2;
            g.leftMargin = maxChar / 2 + 4 * metrics.averageCharWidth();
        }
    }
    // Continuing the example with the bar on: (800 - 38 - 20) / 10 = 74, so the chart starts at
    // 112 and is 800 - 20 - 38 - 74 = 668 wide and 576 high; one widest character is always left
    // free at the right.
    const int barWidth = settings.m_bShowBar ? std::max(0, (w - g.leftMargin - maxChar) / 10) : 0;
    // A chart of at least one pixel keeps the mapping upright in a tiny window.
    g.chart = QRect(g.leftMargin + barWidth, 0, std::max(1, w - maxChar - g.leftMargin - barWidth),
                    std::max(1, h - g.bottomMargin));
    if (barWidth > 0)
        g.bar = QRect(g.leftMargin, 0, barWidth, g.chart.height());
    g.paintable = w >= kMinPaintSize && h >= kMinPaintSize && g.xExtent > 0 && g.yExtent > 0;
    if (!g.paintable)
        return g;
    const double sx = static_cast<double>(g.chart.width()) / g.xExtent;
    const double sy = static_cast<double>(g.chart.height()) / g.yExtent;
    // Value x maps to left + x times sx and value y to the chart bottom minus y times sy, so 0
    // lies on the bottom edge and yExtent on the top; yPerPixel is the value span of one pixel
    // row.
    g.toDevice = QTransform(sx, 0, 0, -sy, g.chart.left(), g.chart.top() + g.chart.height());
    g.yPerPixel = 1.0 / sy;
    return g;
}

// --- full painting --------------------------------------------------------------------

void CTraceItemListView::DrawChartBackground(QPainter& painter, const Geometry& g) const {
    const CGraphDisplaySettings& settings = Settings();
    // The whole widget, margins included, takes the chart background.
    painter.fillRect(rect(), ToQColor(settings.m_crBkgnd));
    const auto at = [&](double x, double y) { return g.toDevice.map(QPointF(x, y)); };

    if (settings.m_bShowGrid) {
        painter.setPen(DevicePen(settings.m_crGrid, 1));
        // Lines from 0 up to but not including the extent; the top and right edges come from the
        // frame drawn next, over the grid.
        for (int y = 0; y < g.yExtent; y += g.yStep)
            painter.drawLine(QLineF(at(0, y), at(g.xExtent, y)));
        for (int x = 0; x < g.xExtent; x += kXStep)
            painter.drawLine(QLineF(at(x, 0), at(x, g.yExtent)));
        painter.setPen(DevicePen(settings.m_crLabel, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(g.chart);
        if (!g.bar.isEmpty())
            painter.drawRect(g.bar);
    }

    if (settings.m_bShowLabel) {
        painter.setFont(m_fontMedium);
        const QFontMetrics metrics(m_fontMedium);
        const QPen tick = DevicePen(settings.m_crLabel, 2);
        const QColor text = ToQColor(settings.m_crLabel);
        const int axis = g.bar.isEmpty() ? g.chart.left() : g.bar.left();   // the ticks end here
        // Labels run to the extent inclusive; values are tenths, so the label is y / 10 (1500
        // reads 150), right-aligned to end a pixel before the tick.
        for (int y = 0; y <= g.yExtent; y += g.yStep) {
            const double dy = at(0, y).y();
            painter.setPen(tick);
            painter.drawLine(QLineF(axis - g.tickLength, dy, axis, dy));
            const QString label = QString::number(y / 10);
            painter.setPen(text);
            painter.drawText(QRectF(0, dy - g.textHeight / 2.0, std::max(0, axis - g.tickLength - 1), g.textHeight),
                             Qt::AlignRight | Qt::AlignVCenter, label);
        }
        const int bottom = g.chart.top() + g.chart.height();
        for (int x = 0; x <= g.xExtent; x += kXStep) {
            const double dx = at(x, 0).x();
            painter.setPen(tick);
            painter.drawLine(QLineF(dx, bottom, dx, bottom + g.tickLength));
            // The label counts x steps, so the tick at 3 x kXStep reads 3.
            const QString label = QString::number(x / kXStep);
            const int width = metrics.horizontalAdvance(label);
            painter.setPen(text);
            painter.drawText(QRectF(dx - width / 2.0, bottom + g.tickLength, width, g.textHeight),
                             Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
}

void CTraceItemListView::DrawTraceCurve(QPainter& painter, const Geometry& g, const CMeasurementTrace& trace,
                                        COLORREF color, int width) const {
    // Clipped to the chart so the curve never paints over margins or bar; the painter already
    // carries the value transform when DrawTrace gets it.
    painter.save();
    painter.setClipRect(g.chart);
    painter.setTransform(g.toDevice);
    trace.DrawTrace(&painter, DevicePen(color, width), 1, 1);
    painter.restore();
}

void CTraceItemListView::DrawReferenceTraces(QPainter& painter, const Geometry& g, bool withArchive) const {
    const CGraphDisplaySettings& settings = Settings();
    // The reference is drawn whenever shown; an archive trace only when asked for, shown, and a
    // probe trace exists.
    if (m_pModel->m_bShowReference)
        DrawTraceCurve(painter, g, m_pModel->m_ReferenceTrace, settings.m_crTraceRef, settings.m_nTraceWidthRef);
    const CMeasurementTrace* probe = m_pModel->GetProbeTrace();
    if (!withArchive || !m_pModel->m_bShowArchive || !probe)
        return;
    for (const CMeasurementTrace* archive : m_pModel->m_ArchiveTraces) {
        // Only the first archive trace with the probe's item and point strings is drawn.
        if (archive->m_ItemString == probe->m_ItemString && archive->m_PointString == probe->m_PointString) {
            DrawTraceCurve(painter, g, *archive, settings.m_crTraceArch, settings.m_nTraceWidthArch);
            break;
        }
    }
}

void CTraceItemListView::OnDraw(QPainter* painter) {
    const Geometry g = GetGeometry();
    if (!g.paintable)
        return;
    const CGraphDisplaySettings& settings = Settings();
    painter->save();
    // The call order sets the stacking: background, reference and archive, the live trace, the
    // bar, the caption, and the items on top.
    DrawChartBackground(*painter, g);
    if (IsContinuous()) {
        DrawTraceCurve(*painter, g, m_pModel->GetContinuousTrace(), settings.m_crTrace, settings.m_nTraceWidth);
        DrawBar(*painter, g, 0, true);
    } else if (settings.m_bShowTrace) {
        DrawReferenceTraces(*painter, g, true);
        if (const CMeasurementTrace* probe = m_pModel->GetProbeTrace())
            DrawTraceCurve(*painter, g, *probe, settings.m_crTrace, settings.m_nTraceWidth);
        if (settings.m_bShowBar)
            DrawBar(*painter, g, 0, true);
    }
    DrawSpeedtestCaption(*painter, g);
    DrawItems(*painter, g);
    painter->restore();
}

void CTraceItemListView::DrawItems(QPainter& painter, const Geometry& g) {
    if (!IsItemTesting())
        return;
    const CGraphDisplaySettings& settings = Settings();
    // Layout first, so the items fit the current chart; drawing is shifted to the chart's top-left
    // and gets the chart height, as item coordinates count upward from the chart bottom.
    LayoutItems(g);
    painter.save();
    painter.translate(g.chart.topLeft());
    painter.setFont(m_fontItem);
    DrawDisplayItems(painter, *m_pItemModel,
                     {settings.m_crItemNormal, settings.m_crItemSelected, settings.m_crItemHover}, g.chart.height());
    painter.restore();
}

std::string CTraceItemListView::SpeedtestCaption(int mode) {
    switch (mode) {
    case CItemDisplayModel::kModePage: return "Speedtest mode: page";
    case CItemDisplayModel::kModeColumn: return "Speedtest mode: column";
    case CItemDisplayModel::kModeSegment: return "Speedtest mode: segment";
    case CItemDisplayModel::kModeSingle: return "Speedtest mode: single";
    // Any other mode gives an empty caption, which DrawSpeedtestCaption skips.
    default: return {};
    }
}

void CTraceItemListView::DrawSpeedtestCaption(QPainter& painter, const Geometry& g) const {
    const std::string caption = m_pItemModel ? SpeedtestCaption(m_pItemModel->GetSpeedtestMode()) : std::string();
    if (caption.empty())
        return;
    const QString text = QString::fromStdString(caption);
    const QFontMetrics metrics(m_fontMedium);
    const int width = metrics.horizontalAdvance(text);
    // Right-aligned at the chart's top-right corner and filled with the background, so it stays
    // readable over a curve.
    const QRect box(g.chart.right() - width, g.chart.top(), width, metrics.height());
    painter.save();
    painter.setFont(m_fontMedium);
    painter.fillRect(box, ToQColor(Settings().m_crBkgnd));
    painter.setPen(ToQColor(Settings().m_crLabel));
    painter.drawText(box, Qt::AlignRight | Qt::AlignBottom, text);
    painter.restore();
}

bool CTraceItemListView::IsItemTesting() const {
    // Needs both models and the 2 bit of m_nTestMode; item drawing, layout, presses, double clicks
    // and the context menu all test it.
    return m_pItemModel && m_pModel && (m_pModel->m_nTestMode & 2) != 0;
}

void CTraceItemListView::LayoutItems(const Geometry& g) {
    if (!IsItemTesting())
        return;
    const QFontMetrics metrics(m_fontItem);
    m_pItemModel->LayoutDisplayItems(g.chart.width(), g.chart.height(), width(), height(),
                                     {metrics.height(), metrics.averageCharWidth()});
}

void CTraceItemListView::Redraw() {
    LayoutItems(GetGeometry());
    Invalidate();
}

// --- the bar --------------------------------------------------------------------------

QRect CTraceItemListView::DrawBar(QPainter& painter, const Geometry& g, int current, bool showNumbers) const {
    // Returns the rectangle to update: empty without a bar, else the bar with a pixel around it
    // for its 2-pixel frame, joined with the number boxes.
    if (g.bar.isEmpty())
        return {};
    const CGraphDisplaySettings& settings = Settings();
    const bool continuous = IsContinuous();
    const CMeasurementTrace* trace = continuous ? &m_pModel->GetContinuousTrace() : m_pModel->GetProbeTrace();
    const long long e = g.yExtent;
    // Peak and hold are capped at the extent so bands stop at the chart top; without a trace both
    // are 0.
    const double peak = trace ? static_cast<double>(std::min<long long>(trace->m_Peak, e)) : 0;
    const double hold = trace ? static_cast<double>(std::min<long long>(trace->m_Hold, e)) : 0;
    const double last = m_nLastBarLevel;
    // Example: yExtent 1000 over a 500-pixel chart gives yPerPixel 2; with text height 16, h is 32
    // value units, so a mark h / 8 high is 4 units, 2 pixels.
    const double h = g.textHeight * g.yPerPixel;   // the text height in value units
    const bool locked = !continuous && m_pModel->IsProbeTraceLocked();

    painter.save();
    painter.setClipRect(g.bar);
    // A band from one value up to another; nothing when it would run downwards.
    const auto band = [&](double from, double to, COLORREF color) {
        const double top = g.toDevice.map(QPointF(0, to)).y();
        const double bottom = g.toDevice.map(QPointF(0, from)).y();
        if (bottom > top)
            painter.fillRect(QRectF(g.bar.left(), top, g.bar.width(), bottom - top), ToQColor(color));
    };
    double marker = 0;
    // A current of 0 draws the resting bar: a thin line at the peak, then hold and drop bands for
    // a locked probe trace, or the last level with the peak band above it.
    if (current == 0) {
        band(peak, peak + h / 8, settings.m_crLabel);
        if (locked) {
            band(0, hold, settings.m_crDrop);
            band(hold, peak, settings.m_crPeak);
            marker = hold;
        } else {
            band(0, last, settings.m_crHold);
            band(last, peak, settings.m_crPeak);   // nothing when the peak is the last level
            marker = last;
        }
    } else {
        if (last < current)
            band(last - h / 8, current, settings.m_crHold);   // the rising part
        else
            band(current, std::min(peak, last + h / 8), settings.m_crPeak);   // above the falling reading
        marker = current;
    }
    // The marker is half as thick when the trace has a nonzero hold.
    const double half = trace && trace->m_Hold != 0 ? h / 16 : h / 8;
    band(marker - half, marker + half, settings.m_crLabel);
    painter.restore();

    // The numbers, opaque, centred over the bar at the top of the chart.
    painter.save();
    painter.setFont(m_fontMedium);
    const QFontMetrics metrics(m_fontMedium);
    struct Line {
        QString text;
        COLORREF color;
    };
    std::vector<Line> lines;
    // The resting bar of a probe trace shows peak and drop; otherwise one line shows the reading
    // given, all in tenths.
    if (showNumbers && !continuous) {
        lines.push_back({Fixed2((trace ? trace->m_Peak : 0) * 0.1, true), settings.m_crPeak});
        lines.push_back({Fixed2((trace ? trace->m_Drop : 0) * 0.1, false), settings.m_crDrop});
    } else {
        lines.push_back({Fixed2(current * 0.1, true), settings.m_crPeak});
    }
    QRect touched = g.bar.adjusted(-1, -1, 1, 1);
    int top = g.chart.top();
    const int centre = g.bar.left() + g.bar.width() / 2;
    for (const Line& line : lines) {
        const int width = metrics.horizontalAdvance(line.text);
        const QRect box(centre - width / 2, top, width, metrics.height());
        painter.fillRect(box, ToQColor(settings.m_crBkgnd));
        painter.setPen(ToQColor(line.color));
        painter.drawText(box, Qt::AlignCenter, line.text);
        // Each box joins the returned rectangle, as the numbers lie over the chart beyond the bar.
        touched |= box;
        top += metrics.height();
    }
    painter.restore();

    painter.save();
    // The frame goes last, over the bands and any number box it crosses.
    painter.setPen(DevicePen(settings.m_crLabel, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(g.bar);
    painter.restore();
    return touched;
}

// --- readings -------------------------------------------------------------------------

QRect CTraceItemListView::DrawSegment(QPainter& painter, const Geometry& g, int t, int v) const {
    const CGraphDisplaySettings& settings = Settings();
    // Starts at the previous reading's point, so segments join in the order readings arrive.
    const QPointF from = g.toDevice.map(QPointF(m_lastPoint));
    const QPointF to = g.toDevice.map(QPointF(t, v));
    painter.save();
    painter.setClipRect(g.chart);
    painter.setPen(DevicePen(settings.m_crTrace, settings.m_nTraceWidth));
    painter.drawLine(QLineF(from, to));
    painter.restore();
    // Example: width 2 gives a pad of 3 around the line's box, enough for the pen; clipped to the
    // chart like the line.
    const int pad = std::max(settings.m_nTraceWidth, 1) + 1;
    return QRectF(from, to).normalized().toAlignedRect().adjusted(-pad, -pad, pad, pad) & g.chart;
}

const QImage& CTraceItemListView::GetBackingImage() {
    // Rebuilt when invalid or the widget size changed; filled first because OnDraw paints nothing
    // when the chart is unpaintable.
    if (!m_bImageValid || m_image.size() != size()) {
        m_image = QImage(size(), QImage::Format_RGB32);
        m_image.fill(palette().color(QPalette::Window));
        QPainter painter(&m_image);
        OnDraw(&painter);
        m_bImageValid = true;
        // The picture holds the model's trace to its last reading, also in a chart
        // made while a trace runs: the next segment starts there, not at the origin.
        const CMeasurementTrace* drawn =
            !m_pModel ? nullptr : IsContinuous() ? &m_pModel->GetContinuousTrace() : m_pModel->GetProbeTrace();
        if (drawn && drawn->GetSize() > 0)
            m_lastPoint = drawn->GetPoint(drawn->GetSize() - 1);
    }
    return m_image;
}

void CTraceItemListView::Invalidate() {
    m_bImageValid = false;
    update();
}

// The known codes move m_lastPoint also when nothing can be painted, so a later segment still
// starts at the latest reading.
void CTraceItemListView::DrawReading(int value, int time, int code) {
    const Geometry g = GetGeometry();
    const bool draw = g.paintable;
    // Rebuilding first, where needed, makes the new marks land on a current image, not one the
    // next paint would throw away.
    if (draw)
        GetBackingImage();
    QRect dirty;
    const QPoint point(time, value);
    const CGraphDisplaySettings* settings = m_pModel ? &Settings() : nullptr;
    switch (code) {
    case RC_CONTINUOUS:
        // With time above 0 the segment, if traces are shown, and the bar at the current value are
        // drawn; the bar is drawn even with the trace hidden.
        if (time > 0) {
            if (draw) {
                QPainter painter(&m_image);
                if (settings->m_bShowTrace)
                    dirty |= DrawSegment(painter, g, time, value);
                dirty |= DrawBar(painter, g, value, false);
            }
            m_lastPoint = point;
        } else {   // the sweep starts afresh: the next paint draws it from the start
            m_lastPoint = point;
            Invalidate();
        }
        break;
    case RC_TRACE_START:
        // A new probe trace: the chart is cleared to background, grid and labels with the
        // reference but no archive trace, and the whole widget is marked.
        if (draw) {
            QPainter painter(&m_image);
            DrawChartBackground(painter, g);
            if (settings->m_bShowTrace)
                DrawReferenceTraces(painter, g, false);
            // The background covered the items under test; they stay in view.
            DrawItems(painter, g);
            dirty = rect();
        }
        m_lastPoint = point;
        break;
    case RC_TRACE_POINT:
    case RC_TRACE_END:
        if (draw) {
            QPainter painter(&m_image);
            if (settings->m_bShowTrace)
                dirty |= DrawSegment(painter, g, time, value);
            // At the end reference and archive traces are drawn again and the whole chart updates.
            if (code == RC_TRACE_END && settings->m_bShowTrace) {
                DrawReferenceTraces(painter, g, true);
                dirty |= g.chart;
            }
            // A locked probe or the last point shows the resting bar with peak and drop; otherwise
            // the bar follows the reading.
            if (m_pModel->IsProbeTraceLocked() || code == RC_TRACE_END)
                dirty |= DrawBar(painter, g, 0, true);
            else
                dirty |= DrawBar(painter, g, value, false);
        }
        m_lastPoint = point;
        break;
    default:
        break;
    }
    // Every code, unknown ones too, records the value as the level the next bar starts from.
    m_nLastBarLevel = value;
    if (!dirty.isEmpty())
        update(dirty);
}

// --- window ---------------------------------------------------------------------------

void CTraceItemListView::paintEvent(QPaintEvent* event) {
    if (!GetGeometry().paintable)
        return;
    const QImage& image = GetBackingImage();
    QPainter painter(this);
    // Copies only the exposed rectangle from the image.
    painter.drawImage(event->rect(), image, event->rect());
}

void CTraceItemListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the flag: the paint that follows the resize rebuilds the image at the new size.
    m_bImageValid = false;
}

void CTraceItemListView::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // A notification without a command redraws everything.
    if (!cmd) {
        Invalidate();
        return;
    }
    switch (cmd->GetMessageId()) {
    case CUpdateItemFontCmd::kMessageId:
        MakeItemFont();
        Invalidate();
        break;
    case CDeleteAllTracesCmd::kMessageId:
        // With no traces left, the bar starts again from 0.
        m_nLastBarLevel = 0;
        Invalidate();
        break;
    case CUpdateVollModeCmd::kMessageId:
    case CUpdateItemStateCmd::kMessageId:
    case CDropItemSearchConditionCmd::kMessageId:
    case CUpdateSpeedtestModeCmd::kMessageId:
        Invalidate();
        break;
    default:
        break;
    }
}

// --- mouse ------------------------------------------------------------------------------

QPoint CTraceItemListView::ToItemPoint(QPoint client) const {
    const Geometry g = GetGeometry();
    // Item coordinates start at the chart's bottom-left and grow upward; example: chart left 112,
    // top 0, height 576, client point (200, 500) gives (88, 76).
    return {client.x() - g.chart.left(), g.chart.height() - (client.y() - g.chart.top())};
}

QRect CTraceItemListView::ToClientRect(const CItemBounds& bounds) const {
    const Geometry g = GetGeometry();
    // The inverse for a box whose top lies above its bottom: top-left from left and top, height
    // top - bottom.
    return {g.chart.left() + bounds.left, g.chart.top() + g.chart.height() - bounds.top, bounds.right - bounds.left,
            bounds.top - bounds.bottom};
}

void CTraceItemListView::UpdateHover(QPoint itemPoint) {
    if (!m_pItemModel)
        return;
    CTraceDisplayItem* before = m_pItemModel->GetHoveredItem();
    // A true result starts the polling timer; the image is rebuilt only when the hovered entry
    // changed.
    if (m_pItemModel->UpdateHoverItem(itemPoint.x(), itemPoint.y()))
        m_hoverTimer.start();
    if (m_pItemModel->GetHoveredItem() != before)
        Invalidate();
}

bool CTraceItemListView::IsCursorInside() const { return rect().contains(mapFromGlobal(QCursor::pos())); }

void CTraceItemListView::OnHoverTimer() {
    // While the cursor is inside, mouse moves keep the hover current, so the timer just waits.
    if (IsCursorInside())
        return;
    m_hoverTimer.stop();
    // Far outside every entry: no entry keeps its mark.
    UpdateHover({INT_MIN / 2, INT_MIN / 2});
}

void CTraceItemListView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Gives up any mouse grab, then clears the hover as OnHoverTimer does.
    releaseMouse();
    m_hoverTimer.stop();
    UpdateHover({INT_MIN / 2, INT_MIN / 2});
}

void CTraceItemListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A drag needs a press on an item entry, the left button still down, a drag source, and a move
    // of at least the platform drag distance from the press point.
    if (m_bDragPossible && (event->buttons() & Qt::LeftButton) && m_pDragSource &&
        (at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        m_bDragPossible = false;
        // A quick hand (or a busy program) brings the moves in with the press, ahead
        // of the press's posted click: the click selects what the drag carries.
        RunPendingItemClicks();
        if (m_pDragSource->CanDragFrom(m_pressPoint)) {
            m_bPressOnSelected = false;   // a drag, not a click at the release
            m_pDragSource->StartDrag(m_pressPoint);
            Invalidate();
            return;
        }
    }
    UpdateHover(ToItemPoint(at));
    QWidget::mouseMoveEvent(event);
}

void CTraceItemListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pItemModel) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Any left press brings hidden selections back before anything is selected.
    if (m_pItemModel->GetHideSelections())
        m_pItemModel->ToggleHideSelections();
    m_bPressOnSelected = false;
    m_bDragPossible = false;
    m_pressPoint = {};
    // The press state is reset before this test, so a press outside item testing leaves no drag or
    // release action behind.
    if (!IsItemTesting())
        return;
    const QPoint at = ToItemPoint(event->position().toPoint());
    // Called with false here and with true in OnItemClick, where the click takes effect.
    CTraceDisplayItem* entry = m_pItemModel->SelectItemAtPoint(at.x(), at.y(), false);
    if (!entry)
        return;
    m_pressPoint = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    // Nothing selected or Ctrl held: the entry is clicked into the selection. A press on a
    // selected entry waits for the release, where it becomes a single click unless a drag starts.
    // A press on an unselected entry clears the selection, then clicks it.
    if (m_pItemModel->GetSelectedCount() == 0 || (keys & Qt::ControlModifier)) {
        PostItemClick(at, entry);
    } else if (entry->IsSelected()) {
        m_bPressOnSelected = true;
    } else {
        m_pItemModel->DeselectAll();
        Invalidate();
        PostItemClick(at, entry);
    }
    // Only entries of kind kItem can start a drag.
    m_bDragPossible = entry->m_nKind == CTraceDisplayItem::kItem;
}

void CTraceItemListView::mouseReleaseEvent(QMouseEvent* event) {
    // Runs only for a press on a selected entry that did not turn into a drag.
    if (event->button() != Qt::LeftButton || !m_pItemModel || !m_bPressOnSelected) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_bPressOnSelected = false;
    const QPoint at = ToItemPoint(event->position().toPoint());
    // The entry under the release point, which may differ from the pressed one, becomes the only
    // clicked entry; releasing over none leaves nothing selected.
    CTraceDisplayItem* entry = m_pItemModel->SelectItemAtPoint(at.x(), at.y(), false);
    m_pItemModel->DeselectAll();
    Invalidate();
    if (entry)
        PostItemClick(at, entry);
}

void CTraceItemListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !IsItemTesting())
        return;
    const QPoint at = ToItemPoint(event->position().toPoint());
    m_pItemModel->OnItemDoubleClick(at.x(), at.y(), window());
}

void CTraceItemListView::PostItemClick(QPoint itemPoint, CTraceDisplayItem* entry) {
    // Dropped with the view; OnItemClick checks that the entry is still shown.
    m_pendingClicks.emplace_back(itemPoint, entry);
    // Queued, so the click runs after the press is handled; a drag that starts first runs the list
    // itself, and this call then finds it empty.
    QMetaObject::invokeMethod(this, [this] { RunPendingItemClicks(); }, Qt::QueuedConnection);
}

void CTraceItemListView::RunPendingItemClicks() {
    // Front first and removed before it runs, so clicks posted meanwhile still run in order and
    // none runs twice.
    while (!m_pendingClicks.empty()) {
        const auto [itemPoint, entry] = m_pendingClicks.front();
        m_pendingClicks.erase(m_pendingClicks.begin());
        OnItemClick(itemPoint, entry);
    }
}

void CTraceItemListView::OnItemClick(QPoint itemPoint, CTraceDisplayItem* entry) {
    // The display may have been replaced since the press.
    if (!m_pItemModel || m_pItemModel->GetDisplayItemSet().IndexOf(entry) < 0)
        return;
    // Clicked through the point, so that the speed test goes on from the item the
    // click selected: at the press the selection was still the one before.
    m_pItemModel->SelectItemAtPoint(itemPoint.x(), itemPoint.y(), true);
    Invalidate();
}

// --- the "&Items" popup (menu 414) ------------------------------------------------------

void CTraceItemListView::BuildItemsMenu() {
    m_pItemsMenu = new QMenu(QStringLiteral("&Items"), this);
    struct Entry {
        UINT id;   // 0: a separator
        const char* text;
    };
    // Fixed commands with their ids; a tab separates the shortcut text.
    const Entry entries[] = {
        {40034, "Select &All"},
        {40085, "&Hide Selections\tH"},
        {40015, "&Clear Selections\tC"},
        {0, nullptr},
        {33003, "Show &Item Info"},
        {0, nullptr},
        {ID_NEXT_COLUMN, "&Next Column"},
        {ID_PREVIOUS_COLUMN, "&Previous Column"},
        {0, nullptr},
    };
    const auto add = [this](QMenu* menu, UINT id, const QString& text) {
        QAction* action = menu->addAction(text);
        // The id is stored on the action so UpdateItemsMenu can read it back.
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnItemsMenuCommand(id); });
    };
    for (const Entry& entry : entries) {
        if (entry.id == 0)
            m_pItemsMenu->addSeparator();
        else
            add(m_pItemsMenu, entry.id, QString::fromUtf8(entry.text));
    }
    QMenu* copySelected = m_pItemsMenu->addMenu(QStringLiteral("&Copy Selected to Hold Tray"));
    QMenu* copyAll = m_pItemsMenu->addMenu(QStringLiteral("Co&py All to Hold Tray"));
    // The tray submenus are filled once, from the trays the model has at construction; without a
    // tray list both stay empty.
    const CHoldTrayList* trays = m_pModel ? m_pModel->m_pHoldTrayList.get() : nullptr;
    if (!trays)
        return;
    constexpr int kMaxTrays = 100;
    int n = 0;
    // Tray n gets 10000 + n under copy selected and 10100 + n under copy all; the cap of 100 keeps
    // the ranges apart, tray 99 being 10099.
    for (POSITION pos = trays->GetHeadPosition(); pos && n < kMaxTrays; ++n) {
        const CHoldTray* tray = trays->GetNext(pos);
        const QString name = QString::fromStdString(tray ? tray->m_DisplayName : std::string());
        add(copySelected, 10000 + static_cast<UINT>(n), name);
        add(copyAll, 10100 + static_cast<UINT>(n), name);
    }
}

CCmdTarget* CTraceItemListView::MenuOwner() {
    // The top-level window when it takes commands, else the view itself.
    CCmdTarget* owner = dynamic_cast<CCmdTarget*>(window());
    return owner ? owner : this;
}

void CTraceItemListView::UpdateItemsMenu() {
    // The std::function refers to itself to walk submenus; separators and actions without an id
    // are skipped.
    const std::function<void(QMenu*)> update = [this, &update](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                update(action->menu());
                continue;
            }
            if (action->isSeparator() || !action->data().isValid())
                continue;
            CMenuCmdUI state(action);
            state.m_nID = action->data().toUInt();
            // An id the view's own command table answers updates against the view, any other
            // against MenuOwner, the same split OnItemsMenuCommand uses to run them.
            const bool own = CCmdTarget::OnCmdMsg(state.m_nID, CN_COMMAND, nullptr, true);
            state.DoUpdate(own ? this : MenuOwner(), true);
        }
    };
    update(m_pItemsMenu);
}

void CTraceItemListView::OnItemsMenuCommand(UINT id) {
    if (!CCmdTarget::OnCmdMsg(id, CN_COMMAND, nullptr))
        MenuOwner()->OnCmdMsg(id, CN_COMMAND, nullptr);
}

void CTraceItemListView::contextMenuEvent(QContextMenuEvent* event) {
    // Outside item testing no menu opens; the states are refreshed just before it shows.
    if (!IsItemTesting())
        return;
    UpdateItemsMenu();
    m_pItemsMenu->exec(event->globalPos());
}
