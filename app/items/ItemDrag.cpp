/*
 * Builds, runs and reads the drag of the item grid's selected entries. CanDragFrom checks that a
 * press lands on a selected item entry. StartDrag then gathers those entries
 * (SelectedDisplayEntries), encodes them as index-tab-text lines (MakeDisplayItemsMimeData) and
 * paints their texts into a masked pixmap (MakeDisplayItemsDragImage). ReadDisplayItemsMimeData
 * decodes the lines on the drop side. Every drag goes through one shared runner, and QDrag::exec
 * is used while that runner is empty.
 */
#include "app/items/ItemDrag.h"

#include "app/items/HoldTrayList.h"
#include "app/items/ItemDisplayModel.h"

#include <QApplication>
#include <QBitmap>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

// One runner serves every drag source; it starts empty, so drags use QDrag::exec until a runner is
// set.
DisplayItemDragRunner& DragRunner() {
    static DisplayItemDragRunner runner;
    return runner;
}

}  // namespace

// The index stored is the entry's position in the whole display set, not among the selected
// entries, so a reader can find the entry in the same set.
std::vector<DisplayEntryRef> SelectedDisplayEntries(const CItemDisplayModel& model) {
    std::vector<DisplayEntryRef> entries;
    const CDisplayItemSet& set = model.GetDisplayItemSet();
    for (int i = 0; i < set.GetCount(); ++i) {
        const CTraceDisplayItem* entry = set.Get(i);
        if (entry->IsSelected() && entry->m_nKind == CTraceDisplayItem::kItem)
            entries.push_back({i, entry->m_strText});
    }
    return entries;
}

QMimeData* MakeDisplayItemsMimeData(const std::vector<DisplayEntryRef>& entries) {
    QByteArray lines;
    for (const DisplayEntryRef& entry : entries)
        lines += QByteArray::number(entry.index) + '\t' + QByteArray::fromStdString(entry.text) + '\n';
    auto* data = new QMimeData;
    data->setData(kDisplayItemsMimeType, lines);
    return data;
}

std::vector<DisplayEntryRef> ReadDisplayItemsMimeData(const QMimeData* data) {
    std::vector<DisplayEntryRef> entries;
    if (!data || !data->hasFormat(kDisplayItemsMimeType))
        return entries;
    for (const QByteArray& line : data->data(kDisplayItemsMimeType).split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        bool ok = false;
        // A line needs a number before a tab at position 1 or later. For example, "7\tBolt" gives
        // index 7 and text Bolt, while "\tBolt" and "x\tBolt" are skipped. The empty piece after
        // the final newline has no tab and is dropped.
        const int index = tab > 0 ? line.left(tab).toInt(&ok) : -1;
        if (ok && index >= 0)
            entries.push_back({index, line.mid(tab + 1).toStdString()});
    }
    return entries;
}

DisplayItemsDragImage MakeDisplayItemsDragImage(const CItemDisplayModel& model, const DisplayItemGridMapping& mapping,
                                                int viewWidth) {
    std::vector<std::pair<QRect, QString>> texts;
    QRect area;
    for (const auto& entry : model.GetDisplayItemSet()) {
        if (!entry->m_bVisible || !entry->IsSelected() || entry->m_nKind != CTraceDisplayItem::kItem)
            continue;
        const QRect rect = mapping.toView(entry->m_bounds);
        texts.emplace_back(rect, QString::fromStdString(entry->m_strText));
        area |= rect;
    }
    // Keeps the union's vertical span but limits it to x 0 up to viewWidth. Rectangles spanning x
    // -20..300 in a view 250 wide leave x 0..249.
    area &= QRect(0, area.top(), std::max(1, viewWidth), std::max(1, area.height()));
    if (texts.empty() || area.isEmpty())
        return {};
    const QColor mask{QRgb{kDragMaskColor}};
    QPixmap image(area.size());
    image.fill(mask);
    {
        QPainter painter(&image);
        // Plain pixels, so that no edge is blended with the mask colour.
        QFont font = mapping.font();
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Each text is drawn at its view rectangle, and the shift places it inside the pixmap.
        painter.translate(-area.topLeft());
        for (const auto& [rect, text] : texts) {
            painter.save();
            painter.setClipRect(rect);
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            painter.restore();
        }
    }
    // Every pixel still in the mask colour becomes transparent, so only the glyphs show.
    image.setMask(image.createMaskFromColor(mask, Qt::MaskInColor));
    return {image, area.topLeft()};
}

void SetDisplayItemDragRunner(DisplayItemDragRunner runner) { DragRunner() = std::move(runner); }

CDisplayItemDragSource::CDisplayItemDragSource(QWidget* view, CItemDisplayModel& model, DisplayItemGridMapping mapping)
    : m_pView(view), m_model(model), m_mapping(std::move(mapping)) {}

bool CDisplayItemDragSource::CanDragFrom(QPoint viewPoint) const {
    const QPoint p = m_mapping.toGrid(viewPoint);
    for (const auto& entry : m_model.GetDisplayItemSet())
        if (entry->m_bVisible && entry->HitTest(p.x(), p.y()))
            return entry->m_nKind == CTraceDisplayItem::kItem && entry->IsSelected();
    return false;
}

bool CDisplayItemDragSource::StartDrag(QPoint grabbedAt) {
    const std::vector<DisplayEntryRef> entries = SelectedDisplayEntries(m_model);
    const DisplayItemsDragImage image = MakeDisplayItemsDragImage(m_model, m_mapping, m_pView->width());
    if (entries.empty() || image.pixmap.isNull())
        return false;
    // Qt deletes the drag when it is over; a test's runner leaves it to the view.
    auto* drag = new QDrag(m_pView);
    drag->setMimeData(MakeDisplayItemsMimeData(entries));
    drag->setPixmap(image.pixmap);
    // The hot spot is the grab point relative to the image. Grabbed at (120, 40) with origin (100,
    // 30), the cursor holds the image at (20, 10).
    drag->setHotSpot(grabbedAt - image.origin);
    if (DragRunner())
        DragRunner()(*drag);
    else
        drag->exec(Qt::CopyAction);
    return true;
}
