/*
 * Helper routines that turn a measurement trace and a settings object into Qt painting: colour
 * conversion, level bands, the trace polyline and the grid, and pen scaling. They also look up the
 * matching archive trace and the trace's anatomy point. The protocol database pointer is module
 * state set through SetProtocolDatabase, and PointOf returns null until it is set.
 */
#include "app/session/GraphDrawing.h"

#include "app/session/GraphDisplaySettings.h"
#include "app/session/SessionModel.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/session/MeasurementTrace.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>

namespace graphdraw {

namespace {
CProtocolDatabase* g_protocolDatabase = nullptr;
}

// COLORREF keeps red in the low byte, so the bytes are unpacked in that order; for example,
// 0x0000C0 gives red 192, green 0 and blue 0.
QColor Color(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

int CurrentValue(const CMeasurementTrace& trace) {
    if (trace.m_Samples.empty())
        return 0;
    // The full scale is ten grid steps, and the last sample is clamped into 0..scale. A negative
    // scale collapses the range to 0.
    const long scale = trace.m_GridY * 10;
    return static_cast<int>(std::clamp<long>(trace.m_Samples.back(), 0, std::max(0L, scale)));
}

int LevelBands(const CMeasurementTrace& trace, float length, const CGraphDisplaySettings& settings,
               LevelBand bands[2]) {
    const double scale = static_cast<double>(trace.m_GridY) * 10.0;
    if (scale <= 0)
        return 0;
    // Values above the scale are capped before being mapped onto 0..length; for example, with
    // scale 100 and length 200, a value of 150 gives 200 and a value of 30 gives 60.
    const auto pixels = [&](long value) {
        return static_cast<int>(static_cast<double>(std::min<double>(static_cast<double>(value), scale)) * length /
                                scale);
    };
    const int peak = pixels(trace.m_Peak);
    // With a hold value, the bands run from 0 to hold in the drop colour and from hold to peak in
    // the peak colour. Without one, the current value splits the bands instead.
    if (trace.m_Hold != 0) {
        const int hold = pixels(trace.m_Hold);
        bands[0] = {0, hold, settings.m_crDrop};
        bands[1] = {hold, peak, settings.m_crPeak};
        return 2;
    }
    const int current = CurrentValue(trace);
    // m_Peak is compared raw against the clamped current value, so a peak above the scale never
    // takes this single-band path.
    if (trace.m_Peak == current) {
        bands[0] = {0, peak, settings.m_crHold};
        return 1;
    }
    const int cur = pixels(current);
    bands[0] = {0, cur, settings.m_crHold};
    bands[1] = {cur, peak, settings.m_crPeak};
    return 2;
}

void DrawTrace(QPainter& dc, const CMeasurementTrace& trace, const QRect& rect, int timeSpan, int valueSpan,
               const QPen& pen) {
    if (trace.m_Samples.size() < 2 || timeSpan <= 0 || valueSpan <= 0)
        return;
    const double w = rect.width();
    const double h = rect.height();
    QPolygon line;
    // Samples are placed kXSpacing apart on the time axis, and the loop stops at the first sample
    // past timeSpan. The y value is measured upward from the rect's bottom edge.
    for (std::size_t i = 0; i < trace.m_Samples.size(); ++i) {
        const double x = static_cast<double>(CMeasurementTrace::kXSpacing) * static_cast<double>(i);
        if (x > timeSpan)
            break;
        line << QPoint(rect.left() + static_cast<int>(x * w / timeSpan),
                       rect.top() + rect.height() - static_cast<int>(trace.m_Samples[i] * h / valueSpan));
    }
    // The earlier check counts every sample, so this one catches a time span too short to hold two
    // points.
    if (line.size() < 2)
        return;
    // save and restore leave the caller's pen unchanged.
    dc.save();
    dc.setPen(pen);
    dc.drawPolyline(line);
    dc.restore();
}

void DrawGrid(QPainter& dc, const QRect& rect, int timeSpan, int valueSpan, int valueStep, COLORREF color) {
    if (timeSpan <= 0 || valueSpan <= 0)
        return;
    const int w = rect.width();
    const int h = rect.height();
    const int left = rect.left();
    const int top = rect.top();
    const int bottom = top + h;
    dc.save();
    dc.setPen(QPen(Color(color), 1));
    // Halves round up; a step of less than a pixel still ends.
    const int dy = std::max(1, static_cast<int>(static_cast<double>(valueStep) * h / valueSpan + 0.5));
    // Horizontal lines start at the bottom edge and stop before the top; for example, step 10,
    // span 100 and height 200 give a dy of 20.
    for (int y = bottom; y > top; y -= dy)
        dc.drawLine(left, y, left + w, y);
    // Vertical lines come every 100 time units; for example, width 400 and timeSpan 1000 give a dx
    // of 40. The 64-bit product keeps w*100 from overflowing int.
    const int dx = std::max(1, static_cast<int>(static_cast<long long>(w) * 100 / timeSpan));
    for (int x = left; x <= left + w; x += dx)
        dc.drawLine(x, bottom, x, top);
    dc.restore();
}

// The product is truncated and never goes below 1; for example, width 2 at scale 0.4 gives 0.8,
// which becomes 1.
int PenWidth(int width, float scale) {
    return std::max(1, static_cast<int>(static_cast<float>(width) * scale));
}

// Returns the first archive trace whose item and point strings both match, or null when none does.
const CMeasurementTrace* FindArchiveTrace(const CSessionModel& model, const CMeasurementTrace& trace) {
    for (const CMeasurementTrace* archive : model.m_ArchiveTraces)
        if (archive->m_ItemString == trace.m_ItemString && archive->m_PointString == trace.m_PointString)
            return archive;
    return nullptr;
}

CProtocolDatabase* ProtocolDatabase() { return g_protocolDatabase; }

void SetProtocolDatabase(CProtocolDatabase* database) { g_protocolDatabase = database; }

CAnatomyPoint* PointOf(const CMeasurementTrace& trace) {
    CProtocolDatabase* database = ProtocolDatabase();
    // A point ID of 0 means no point, so no lookup is made.
    return database && trace.m_PointID != 0 ? database->GetPointFromId(trace.m_PointID) : nullptr;
}

}  // namespace graphdraw
