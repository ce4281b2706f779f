// Dragging the selected entries of the item grid onto a hold-tray list. The drag
// carries our own mime type (kDisplayItemsMimeType, HoldTrayList.h) naming the
// dragged entries, one a line: the entry's place in the display set, a tab and its
// text. The tray list copies those entries when the drag is dropped on it, as long
// as the grid still shows them there.
//
// The view that draws the grid starts the drag from its own mouse handling, once
// the press's click has selected the entry (CDisplayItemDragSource::StartDrag).
// The drag image shows the selected entries' texts where the grid shows them, on
// bright green (0x00FF00), which the image's mask makes transparent; the cursor
// holds the image where it took it.
#pragma once

#include "app/items/HoldTrayCommands.h"

#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <functional>
#include <vector>

class CItemDisplayModel;
class QDrag;
class QMimeData;
class QWidget;
struct CItemBounds;

// The entries a drag of the model's selected item entries carries, in display order.
std::vector<DisplayEntryRef> SelectedDisplayEntries(const CItemDisplayModel& model);
QMimeData* MakeDisplayItemsMimeData(const std::vector<DisplayEntryRef>& entries);
// The entries a drag carries; none for other data or malformed lines.
std::vector<DisplayEntryRef> ReadDisplayItemsMimeData(const QMimeData* data);

// How a view shows the item grid: its points in grid units (y grows upwards) and
// back, and the font of the entries.
struct DisplayItemGridMapping {
    std::function<QPoint(QPoint)> toGrid;
    std::function<QRect(const CItemBounds&)> toView;
    std::function<QFont()> font;
};

// The drag image of the selected item entries: each text in its entry's rectangle,
// the union of the rectangles clipped to the view's width, on the green mask
// colour, which is transparent. `origin` is the image's top left in the view; a
// null pixmap without a selected item entry.
struct DisplayItemsDragImage {
    QPixmap pixmap;
    QPoint origin;
};
inline constexpr unsigned kDragMaskColor = 0x00FF00;   // bright green, as RGB
DisplayItemsDragImage MakeDisplayItemsDragImage(const CItemDisplayModel& model, const DisplayItemGridMapping& mapping,
                                                int viewWidth);

// Runs a drag that is ready to go (QDrag::exec by default). Tests replace it, for
// no drag can run without a window system; null puts the default back.
using DisplayItemDragRunner = std::function<Qt::DropAction(QDrag& drag)>;
void SetDisplayItemDragRunner(DisplayItemDragRunner runner);

class CDisplayItemDragSource {
public:
    CDisplayItemDragSource(QWidget* view, CItemDisplayModel& model, DisplayItemGridMapping mapping);
    // True when a drag may start from this point of the view: it is on a selected
    // item entry.
    bool CanDragFrom(QPoint viewPoint) const;
    // Drags the selected item entries, the image held at `grabbedAt` (a view point);
    // returns when the drag is over. False when nothing was selected to drag.
    bool StartDrag(QPoint grabbedAt);

private:
    QWidget* m_pView;
    CItemDisplayModel& m_model;
    DisplayItemGridMapping m_mapping;
};
