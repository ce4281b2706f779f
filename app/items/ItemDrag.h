// Dragging the selected entries of the item grid onto a hold-tray list. The drag
// carries our own mime type (kDisplayItemsMimeType, HoldTrayList.h) with the
// selected entries' texts; the entries themselves stay the item display model's
// selection, which the tray list copies when the drag is dropped on it.
//
// CDisplayItemDragSource watches a view that draws the grid without taking any of
// its mouse events: a left-button press that the view's own handling leaves on a
// selected item entry, followed by a move past the drag distance, starts the drag.
// `toGrid` maps a point of the view to the grid's logical units.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class CItemDisplayModel;
class QMimeData;
class QWidget;

// The mime data of a drag of the model's selected item entries; their texts one a
// line.
QMimeData* MakeDisplayItemsMimeData(const CItemDisplayModel& model);

class CDisplayItemDragSource : public QObject {
public:
    CDisplayItemDragSource(QWidget* view, CItemDisplayModel& model, std::function<QPoint(QPoint)> toGrid);
    // True when a press at this point of the view may start a drag: it is on a
    // selected item entry.
    bool CanDragFrom(QPoint viewPoint) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartDrag();

    QWidget* m_pView;
    CItemDisplayModel& m_model;
    std::function<QPoint(QPoint)> m_toGrid;
    QPoint m_pressPos;
    bool m_bPressed = false;
};
