// CTraceItemListView: the main working pane of the active trace view - a chart of
// the live reading over the trace time, with the peak/hold/drop bar at its left and
// the reference and archive traces behind the probe trace. Colours and switches are
// the session model's [MainTrace] settings.
//
// The session model hands it every reading (ITraceReadingView::DrawReading, from
// AddReading). A reading draws only its line segment and the bar into the view's
// backing image and repaints just that rectangle; the chart is drawn completely
// only at the start of a trace, when a continuous sweep restarts, after a model
// notification and when the image has to be made (first paint, resize). A paint
// copies the image.
//
// Contract:
//  - Construction attaches the view to the session model (and to the item display
//    model when given) and makes it the session model's item list view;
//    destruction undoes both. A model destroyed first is simply forgotten.
//  - Coordinates: x is time in hundredths of a second (0 to TraceTimeActive x 100),
//    y the trace value in tenths (0 to GetMaxVerticalScale x 10) and grows upwards.
//    Pens are in device pixels.
//  - Nothing is painted while the client area is smaller than 20 x 20 pixels.
//  - Notifications: 0x2111 remakes the item font; 0x3004 sets the last bar level to
//    0; both, 0x2030 and a full refresh (no command) repaint the whole chart; every
//    other command is ignored.
//  - In item testing the item display model's entries are laid out over the chart
//    area with the item font and drawn over the chart; the view is the model's grid
//    view, so every redraw the model asks for lays the grid out at once. The
//    speed-test mode is written at the chart's top right ("Speedtest mode: ...").
//    Selected items drag onto the hold-tray lists (ItemDrag.h): a press on an item
//    entry and a move past the drag distance start the drag, after the press's
//    click has selected the entry.
//  - The item display model's 0x2021, 0x2041 and 0x2055 repaint the whole chart.
//  - Mouse, in item testing: a move marks the entry under it (hover), and a 50 ms
//    timer clears the mark once the cursor has left the view; a press unhides hidden
//    selections (in any mode) and clicks the entry under it through the posted
//    item-click message (kItemClickMessage) - at once when nothing is selected or
//    Ctrl is down, at the release when the entry was already selected, else after
//    deselecting all; a double click shows the item's data sheet over the main
//    window; the right button pops up the "&Items" menu (menu 414), whose entries
//    go to the view first (1234 next column, 1235 previous column) and then to the
//    main window, the menu's owner. Its two hold-tray submenus list the session's
//    trays (at most 100) as they were when the view was made.
#pragma once

#include "app/items/ItemDisplayModel.h"
#include "app/session/SessionLinks.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/UiTypes.h"
#include "widgets/CmdUI.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDisplayItemDragSource;
class CGraphDisplaySettings;
class CMeasurementTrace;
class CSessionModel;
class QMenu;
class QPainter;

class CTraceItemListView : public QWidget,
                           public CCmdTarget,
                           public MvcDefObserver,
                           public ITraceReadingView,
                           public IItemGridView {
    Q_OBJECT
public:
    static constexpr int kMinPaintSize = 20;   // pixels, either direction
    static constexpr int kXStep = 100;         // one second
    static constexpr UINT kItemClickMessage = 1124;
    static constexpr UINT ID_NEXT_COLUMN = 1234;
    static constexpr UINT ID_PREVIOUS_COLUMN = 1235;
    static constexpr int kHoverTimerId = 7;
    static constexpr int kHoverTimerMs = 50;

    // Where things are for the current client size, in device pixels unless said.
    struct Geometry {
        bool paintable = false;   // at least kMinPaintSize in both directions
        int xExtent = 0;          // logical: TraceTimeActive x 100
        int yExtent = 0;          // logical: GetMaxVerticalScale x 10
        int yStep = 50;           // logical
        QRect chart;              // the chart area
        QRect bar;                // the bar area left of it; empty without a bar
        int leftMargin = 0;
        int bottomMargin = 0;
        int textHeight = 0;       // of the medium font
        int tickLength = 0;       // of the label ticks
        QTransform toDevice;      // logical -> device
        double yPerPixel = 0;     // logical value units per device pixel
    };

    CTraceItemListView(QWidget* parent, CSessionModel& model, CItemDisplayModel* itemModel = nullptr);
    ~CTraceItemListView() override;

    // The horizontal grid step of the chart for a y-extent e: up to 500 every 50,
    // 2000 every 100, 3000 every 200, 6000 every 500, above every 1000.
    static int YStepFor(long long yExtent);

    Geometry GetGeometry() const { return ComputeGeometry(size()); }
    Geometry ComputeGeometry(QSize client) const;

    // Draws the reading into the backing image and repaints what changed.
    void DrawReading(int value, int time, int code) override;
    // Lays the item grid out for the current size and repaints the whole chart.
    void Redraw() override;
    // Full painting of the client area (nothing below kMinPaintSize).
    void OnDraw(QPainter* painter);
    // "Speedtest mode: page" and so on for the modes 1, 2, 4 and 16; empty otherwise.
    static std::string SpeedtestCaption(int mode);

    // The point of the item grid (its logical units, y upwards) under a client point.
    QPoint ToItemPoint(QPoint client) const;
    // The client rectangle of an entry's bounds in the item grid.
    QRect ToClientRect(const CItemBounds& bounds) const;
    // The "&Items" popup of menu 414, built with the view.
    QMenu* GetItemsMenu() const { return m_pItemsMenu; }
    // Sets the popup's entries enabled and checked as the view and the main window say.
    void UpdateItemsMenu();
    bool IsHoverTimerActive() const { return m_hoverTimer.isActive(); }

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    // The backing image, made (fully painted) when it is missing or out of date.
    const QImage& GetBackingImage();
    QPoint GetLastPoint() const { return m_lastPoint; }
    int GetLastBarLevel() const { return m_nLastBarLevel; }
    const QFont& GetMediumFont() const { return m_fontMedium; }
    const QFont& GetItemFont() const { return m_fontItem; }
    CSessionModel* GetSessionModel() const { return m_pModel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Whether the mouse cursor is over the view (the hover timer asks).
    virtual bool IsCursorInside() const;
    void OnModelDestroyed(MvcModel* model) override;

private:
    const CGraphDisplaySettings& Settings() const;
    bool IsContinuous() const;
    // Steps 1 to 3 of full painting: background, grid and frames, labels.
    void DrawChartBackground(QPainter& painter, const Geometry& g) const;
    // The reference trace, and the archive trace that matches the probe trace;
    // clipped to the chart.
    void DrawReferenceTraces(QPainter& painter, const Geometry& g, bool withArchive) const;
    void DrawTraceCurve(QPainter& painter, const Geometry& g, const CMeasurementTrace& trace, COLORREF color,
                        int width) const;
    // The bar with the current value c (0: the full bar); the pixels it touched.
    QRect DrawBar(QPainter& painter, const Geometry& g, int current, bool showNumbers) const;
    // The segment from the last drawn point to (t, v); the pixels it touched.
    QRect DrawSegment(QPainter& painter, const Geometry& g, int t, int v) const;
    void MakeItemFont();
    bool IsItemTesting() const;
    // The item grid over the chart area, with the item font's metrics.
    void LayoutItems(const Geometry& g);
    // Marks the backing image out of date and repaints the whole view.
    void Invalidate();
    // The speed-test caption at the top right of the chart.
    // The item display model's entries over the chart, in item testing.
    void DrawItems(QPainter& painter, const Geometry& g);
    void DrawSpeedtestCaption(QPainter& painter, const Geometry& g) const;
    // The hover marks follow the point; a repaint when they changed.
    void UpdateHover(QPoint itemPoint);
    void OnHoverTimer();
    // Posts the item-click message for `entry`, hit at `itemPoint`.
    void PostItemClick(QPoint itemPoint, CTraceDisplayItem* entry);
    // The posted item clicks that have not run yet, in order.
    void RunPendingItemClicks();
    void OnItemClick(QPoint itemPoint, CTraceDisplayItem* entry);
    void BuildItemsMenu();
    // A command of the popup: the view's own, else the main window's.
    void OnItemsMenuCommand(UINT id);
    CCmdTarget* MenuOwner();

    CSessionModel* m_pModel;
    CItemDisplayModel* m_pItemModel;
    QFont m_fontMedium;
    QFont m_fontItem;
    QImage m_image;
    bool m_bImageValid = false;
    QPoint m_lastPoint;          // time, value of the last drawn point
    int m_nLastBarLevel = 0;
    QMenu* m_pItemsMenu = nullptr;
    QTimer m_hoverTimer;
    QPoint m_pressPoint;               // client point of the left button's press
    bool m_bPressOnSelected = false;   // the click is decided at the release
    bool m_bDragPossible = false;      // the press was on an item
    std::vector<std::pair<QPoint, CTraceDisplayItem*>> m_pendingClicks;   // posted, not yet run
    std::unique_ptr<CDisplayItemDragSource> m_pDragSource;
};
