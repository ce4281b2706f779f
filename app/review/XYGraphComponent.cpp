/*
 * Draws one measurement trace as a time/value graph with a narrow level bar beside it and value
 * texts under it, and wraps that graph in a standalone widget. The constructor fixes the time span
 * (GridX × 100) and the value span (GridY × 10) from the trace. Draw then paints, in order, the
 * background, grid and frame, the level bars, and then the reference, archive, own and dotted
 * partner traces inside a clip. DrawLevelBar and DrawValueText are also separate passes the owner
 * can call. The widget places the component inside its margins, resizes it with itself and calls
 * Draw on each paint.
 */
#include "app/review/XYGraphComponent.h"

#include "app/session/GraphDisplaySettings.h"
#include "app/session/GraphDrawing.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "store/protocol/AnatomyPoint.h"
#include "store/session/MeasurementTrace.h"

#include <QFontMetrics>
#include <QPainter>

// With no trace both spans stay 0, so Draw returns at once. Example: GridX 5 gives T = 500, and
// GridY 100 gives S = 1000; a fractional product is truncated toward zero.
CXYGraphComponent::CXYGraphComponent(CSessionViewerModel* viewer, const CGraphDisplaySettings* settings,
                                     CMeasurementTrace* trace)
    : CGraphComponent(viewer, settings, trace),
      m_nTimeSpan(trace ? static_cast<int>(trace->m_GridX * 100) : 0),
      m_nValueSpan(trace ? static_cast<int>(trace->m_GridY * 10) : 0) {
    // The default size of 180 by 100 holds until the owner or the widget sets another.
    SetSize(180, 100);
}

CXYGraphComponent::~CXYGraphComponent() = default;

// The step grows with the span: S = 1000 gives 100, 1001 gives 200, 6000 gives 500 and 6001 gives
// 1000. Any span of 250 or below, zero and negatives included, gives 50.
int CXYGraphComponent::VerticalGridStep(int valueSpan) {
    if (valueSpan <= 250)
        return 50;
    if (valueSpan <= 1000)
        return 100;
    if (valueSpan <= 2000)
        return 200;
    if (valueSpan <= 6000)
        return 500;
    return 1000;
}

void CXYGraphComponent::Draw(QPainter& dc) {
    // Nothing at all is painted, not even the background, when the settings or the trace are
    // missing or either span is zero or negative.
    if (!m_pSettings || !m_pTrace || m_nTimeSpan <= 0 || m_nValueSpan <= 0)
        return;
    const CGraphDisplaySettings& s = *m_pSettings;
    const QRect rect(GetOrigin(), GetSize());
    // Both steps are set again on every draw, so the vertical step follows S; the horizontal step
    // is always 100.
    m_nHorzGridStep = 100;
    m_nVertGridStep = VerticalGridStep(m_nValueSpan);
    // This save is paired with the restore at the end, so the clip, pen and brush set below do not
    // leak into the caller's painter.
    dc.save();
    dc.fillRect(QRect(rect.left(), rect.top(), rect.width(), rect.height()), graphdraw::Color(s.m_crBkgnd));
    graphdraw::DrawGrid(dc, rect, m_nTimeSpan, m_nValueSpan, m_nVertGridStep, s.m_crGrid);
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(QRect(rect.left(), rect.top(), rect.width(), rect.height()));
    // Level bars are drawn before the clip is set because they lie 10 or 20 pixels left of the
    // graph rectangle and would otherwise be clipped away.
    DrawLevelBar(dc, *m_pTrace, false);
    if (m_pPartnerTrace)
        DrawLevelBar(dc, *m_pPartnerTrace, true);
    // The clip is one pixel wider and taller than the rectangle so that points lying exactly on
    // the right or bottom edge (X + W, Y + H) still show.
    dc.setClipRect(QRect(rect.left(), rect.top(), rect.width() + 1, rect.height() + 1));
    const auto pen = [&](COLORREF color, int width, Qt::PenStyle style = Qt::SolidLine) {
        return QPen(graphdraw::Color(color), width, style, Qt::FlatCap, Qt::RoundJoin);
    };
    const CSessionModel* model = m_pViewerModel ? m_pViewerModel->GetSessionModel() : nullptr;
    // The reference is drawn only with a viewer model, its show flag set and at least one
    // reference sample.
    if (model && m_pViewerModel->m_bShowReference && !model->m_ReferenceTrace.m_Samples.empty())
        graphdraw::DrawTrace(dc, model->m_ReferenceTrace, rect, m_nTimeSpan, m_nValueSpan,
                             pen(s.m_crTraceRef, graphdraw::PenWidth(s.m_nTraceWidthRef, m_fPenScale)));
    if (model && m_pViewerModel->m_bShowArchive)
        if (const CMeasurementTrace* archive = graphdraw::FindArchiveTrace(*model, *m_pTrace))
            graphdraw::DrawTrace(dc, *archive, rect, m_nTimeSpan, m_nValueSpan,
                                 pen(s.m_crTraceArch, graphdraw::PenWidth(s.m_nTraceWidthArch, m_fPenScale)));
    // Later traces paint over earlier ones, so the own trace lies on top of the reference and the
    // archive trace.
    graphdraw::DrawTrace(dc, *m_pTrace, rect, m_nTimeSpan, m_nValueSpan,
                         pen(s.m_crTrace, graphdraw::PenWidth(s.m_nTraceWidth, m_fPenScale)));
    // The partner uses the own trace colour but a fixed one-pixel dotted pen that ignores the pen
    // scale.
    if (m_pPartnerTrace)
        graphdraw::DrawTrace(dc, *m_pPartnerTrace, rect, m_nTimeSpan, m_nValueSpan, pen(s.m_crTrace, 1, Qt::DotLine));
    dc.restore();
}

void CXYGraphComponent::DrawLevelBar(QPainter& dc, const CMeasurementTrace& trace, bool partner) {
    if (!m_pSettings || m_nValueSpan <= 0)
        return;
    const CAnatomyPoint* point = graphdraw::PointOf(trace);
    // A point on the left side moves the bar only while a pair is shown. This is so when the call
    // is for the partner, or when a partner is set.
    const bool left = point && point->m_nSymmetry == kSymmetryLeft && (partner || m_pPartnerTrace);
    // Example: with the origin at x = 40, a left bar starts at x = 20 and any other bar at x = 30;
    // each bar is 8 pixels wide.
    const int x = GetOrigin().x() - (left ? 20 : 10);
    const int bottom = GetOrigin().y() + GetSize().height();
    graphdraw::LevelBand bands[2];
    // The band limits come back as pixel offsets measured upward from the graph's bottom, scaled
    // to the graph height.
    const int count = graphdraw::LevelBands(trace, static_cast<float>(GetSize().height()), *m_pSettings, bands);
    for (int i = 0; i < count; ++i)
        if (bands[i].to > bands[i].from)
            dc.fillRect(QRect(x, bottom - bands[i].to, 8, bands[i].to - bands[i].from),
                        graphdraw::Color(bands[i].color));
    // The side label appears only while a pair is shown. Its baseline is one ascent below the
    // graph's bottom, so the letter hangs just under the graph.
    if (partner || m_pPartnerTrace) {
        dc.save();
        dc.setFont(m_fontSemibold);
        dc.setPen(Qt::black);
        dc.drawText(QPoint(x, bottom + QFontMetrics(m_fontSemibold).ascent()), left ? QStringLiteral("L")
                                                                                       : QStringLiteral("R"));
        dc.restore();
    }
}

void CXYGraphComponent::DrawValueText(QPainter& dc, bool printing) {
    if (!m_pSettings || !m_pTrace)
        return;
    dc.save();
    dc.setFont(m_fontSemibold);
    const QFontMetrics metrics(m_fontSemibold);
    // The baseline sits one descent above the graph's bottom, so descenders end at the bottom
    // edge.
    const int y = GetOrigin().y() + GetSize().height() - metrics.descent();
    dc.setPen(printing ? QColor(Qt::black) : graphdraw::Color(m_pSettings->m_crPeak));
    // Peak and drop are stored in tenths and written with one decimal: 456 gives "45.6".
    dc.drawText(QPoint(GetOrigin().x(), y), QString::asprintf("%.1f ", static_cast<double>(m_pTrace->m_Peak) * 0.1));
    dc.setPen(printing ? QColor(Qt::black) : graphdraw::Color(m_pSettings->m_crDrop));
    // The drop text starts eight average character widths right of the peak text.
    dc.drawText(QPoint(GetOrigin().x() + 8 * metrics.averageCharWidth(), y),
                QString::asprintf("%.1f", static_cast<double>(m_pTrace->m_Drop) * 0.1));
    dc.restore();
}

// --- widget ---------------------------------------------------------------------------------

CXYGraphWidget::CXYGraphWidget(CSessionViewerModel* viewer, const CGraphDisplaySettings* settings,
                               CMeasurementTrace* trace, QWidget* parent)
    : QWidget(parent), m_component(viewer, settings, trace) {
    // The left margin of 40 leaves room for the bars drawn 10 and 20 pixels left of the graph.
    m_component.SetOrigin(QPoint(kLeftMargin, kTopMargin));
}

CXYGraphWidget::~CXYGraphWidget() = default;

// The preferred size is 180 + 40 + 10 = 230 by 100 + 10 + 30 = 140; the 30 below leaves room for
// the side labels under the graph.
QSize CXYGraphWidget::sizeHint() const { return QSize(180 + kLeftMargin + 10, 100 + kTopMargin + 30); }

void CXYGraphWidget::resizeEvent(QResizeEvent* /*event*/) {
    // The graph takes the widget size minus the margins, clamped to at least 1 in each direction,
    // so a very small widget never gives the component a zero or negative size.
    m_component.SetSize(QSize(std::max(1, width() - kLeftMargin - 10), std::max(1, height() - kTopMargin - 30)));
}

void CXYGraphWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter dc(this);
    // The whole widget is filled first because the component paints only its rectangle and the
    // bars beside it.
    dc.fillRect(rect(), palette().window());
    m_component.Draw(dc);
}
