// What the trace pictures of the session viewer and of the report share: the
// colours of the viewer trace settings as Qt colours, a trace's current value, the
// bands of a level bar, a trace as a polyline over a time/value rectangle, and the
// lookups of a trace's archive partner and of its point.
#pragma once

#include "platform/ui/UiTypes.h"

#include <QColor>
#include <QRect>

class CAnatomyPoint;
class CGraphDisplaySettings;
class CMeasurementTrace;
class CProtocolDatabase;
class CSessionModel;
class QPainter;
class QPen;

namespace graphdraw {

// A COLORREF (0x00BBGGRR) as a Qt colour.
QColor Color(COLORREF color);

// The last sample, raised to 0 and lowered to the full scale; 0 without samples.
int CurrentValue(const CMeasurementTrace& trace);

// One band of a level bar: the part [from, to) of the bar's length in a colour.
struct LevelBand {
    int from = 0;
    int to = 0;
    COLORREF color = 0;
};
// The two bands of a trace's level bar of `length` pixels (nothing for a full scale
// of 0): locked, the hold in Drop and the rest up to the peak in Peak; else, a peak
// at the current value in Hold; else the current value in Hold and the rest up to
// the peak in Peak. Lengths are trunc(value x length / scale), values limited to the
// scale.
int LevelBands(const CMeasurementTrace& trace, float length, const CGraphDisplaySettings& settings,
               LevelBand bands[2]);

// Draws the trace as a polyline in `rect` (right and bottom edges at left + W and
// top + H with W = rect.width(), H = rect.height()), time span T and value span S:
// sample i at (left + trunc(5i x W / T), top + H - trunc(value x H / S)), from the
// first sample until the last or the first whose time exceeds T. Nothing for fewer
// than two samples or a span of 0.
void DrawTrace(QPainter& dc, const CMeasurementTrace& trace, const QRect& rect, int timeSpan, int valueSpan,
               const QPen& pen);

// The grid of a time/value graph in `rect` (edges as for DrawTrace) with a one-pixel
// pen: horizontal lines across the width from the bottom edge upwards every
// round(valueStep x H / S) pixels while they stay below the top edge, vertical lines
// from the left edge every trunc(W x 100 / T) pixels (at least one) while x <= right
// edge. Nothing for a span of 0.
void DrawGrid(QPainter& dc, const QRect& rect, int timeSpan, int valueSpan, int valueStep, COLORREF color);

// The pen width of a configured trace width: max(1, trunc(width x scale)).
int PenWidth(int width, float scale);

// The first archive trace of the session model whose item and point texts equal
// the trace's (case counts); null when none.
const CMeasurementTrace* FindArchiveTrace(const CSessionModel& model, const CMeasurementTrace& trace);

// The protocol database the program's point lookups use; null when none is open.
CProtocolDatabase* ProtocolDatabase();
// The program hands in its database when it opens it and null when it closes it;
// tests hand in their own.
void SetProtocolDatabase(CProtocolDatabase* database);
// The trace's point; null without a point identifier or database.
CAnatomyPoint* PointOf(const CMeasurementTrace& trace);

}  // namespace graphdraw
