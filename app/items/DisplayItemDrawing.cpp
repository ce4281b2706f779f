#include "app/items/DisplayItemDrawing.h"

#include "app/items/ItemDisplayModel.h"
#include "widgets/SysColor.h"

#include <QPainter>
#include <QRect>
#include <QString>

void DrawDisplayItem(QPainter& painter, const CTraceDisplayItem& entry, bool hideSelections,
                     const CItemColors& colors, int viewHeight) {
    if (!entry.m_bVisible)
        return;
    COLORREF color = colors.normal;
    if (entry.IsHovered())
        color = colors.hover;
    else if (entry.IsSelected() && !hideSelections)
        color = colors.selected;

    const CItemBounds& b = entry.m_bounds;
    const QRect rect(b.left, viewHeight - b.top, b.right - b.left, b.top - b.bottom);
    painter.save();
    painter.setPen(ToQColor(color));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setClipRect(rect);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(entry.m_strText));
    painter.restore();
}

void DrawDisplayItems(QPainter& painter, const CItemDisplayModel& model, const CItemColors& colors,
                      int viewHeight) {
    for (const auto& entry : model.GetDisplayItemSet())
        DrawDisplayItem(painter, *entry, model.GetHideSelections(), colors, viewHeight);
}
