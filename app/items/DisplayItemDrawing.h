// Drawing the item grid: each visible entry's text, left-aligned at the top-left of
// its bounds and clipped to them, in the hover colour when hovered, else the
// selected colour when selected and selections are not hidden, else the normal
// colour. The list view calls it with the item font selected into the painter and
// the colours of its trace window's settings ("ItemNormal", "ItemSelected",
// "ItemHover").
#pragma once

#include "platform/ui/UiTypes.h"

class CItemDisplayModel;
class CTraceDisplayItem;
class QPainter;

struct CItemColors {
    COLORREF normal = 0xC0C0C0;
    COLORREF selected = 0x0000FF;
    COLORREF hover = 0x00FFFF;
};

// `viewHeight` is the drawing area's height: entry bounds count y upward from its
// bottom edge, the painter downward from its top.
void DrawDisplayItem(QPainter& painter, const CTraceDisplayItem& entry, bool hideSelections,
                     const CItemColors& colors, int viewHeight);
// Every entry in display order (invisible ones draw nothing).
void DrawDisplayItems(QPainter& painter, const CItemDisplayModel& model, const CItemColors& colors, int viewHeight);
