// The trace history: every stored trace of the session side by side as a cell
// (CTraceGridComponent, one per stored trace, owned by the session model) in a
// horizontally scrolling strip. A click on a cell switches its trace between
// enabled and disabled (the red cross); three buttons delete superfluous, all or
// disabled traces through the session model's undoable deletions.
//
//   CTraceHistoryForm       the pane: the three buttons in a column at the left,
//                           the history view filling the rest; it takes the main
//                           frame's trace-history routing slot while it lives there.
//   CTraceHistoryView       the scrolling wrapper that hosts the viewport's drawing.
//   TraceHistoryViewport    lays out and draws the cells; observes the session model.
//   TraceHistoryController  the mouse: the click on a cell.
//
// Layout: for a client height H each cell is b = trunc(H x 1.6) wide and 5 pixels
// from the next, as high as the virtual height, which is H less the horizontal
// scroll bar's height so that the bar never covers the cells; the virtual width is
// the larger of the client width and n x (b + 5) - 5. A client area below 10 pixels
// in either direction keeps the layout it had. The vertical bar is never needed.
#pragma once

#include "platform/mvc/MvcController.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/mvc/MvcViewport.h"
#include "widgets/CmdUI.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

class CSessionModel;
class CSXButton;
class CTraceGridComponent;
class CTraceHistoryView;

class TraceHistoryViewport : public MvcViewport {
public:
    static constexpr int kCellGap = 5;
    static constexpr int kMinClientSize = 10;

    explicit TraceHistoryViewport(CTraceHistoryView& view);
    ~TraceHistoryViewport() override;

    // Attaches to the session model as an observer (null detaches).
    void Attach(CSessionModel* model);
    CSessionModel* GetSessionModel() const;

    // The virtual size 1000 x 1000, then the layout.
    void OnInitialUpdate();
    // Places the cells for the current size (the client area) and sizes the
    // scroll range.
    void LayoutCells();
    // Draws the background and the cells that reach into the visible part, scrolled
    // by the horizontal position.
    void Draw(QPainter* painter) override;
    // The cell under a point of the virtual area, or null.
    CTraceGridComponent* CellAt(QPoint virtualPoint) const;

    QSize GetVirtualSize() const { return m_virtualSize; }
    // The horizontal scroll position as an offset from the virtual area's origin.
    QPoint GetScrollOffset() const;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

private:
    // Origins and sizes of the cells for the current virtual size.
    void PlaceCells();

    CTraceHistoryView& m_view;
    QSize m_virtualSize{1000, 1000};
};

class TraceHistoryController : public MvcController {
public:
    bool OnMousePress(QMouseEvent* event) override;
};

class CTraceHistoryView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum : int { IDC_VIEW = 59668 };

    CTraceHistoryView(QWidget* parent, CSessionModel& model);
    ~CTraceHistoryView() override;

    TraceHistoryViewport& GetViewport() { return m_viewport; }
    // Whether the client area is large enough to lay out and draw.
    bool IsUsable() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TraceHistoryViewport m_viewport;
    TraceHistoryController m_controller;
};

class CTraceHistoryForm : public QWidget, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    enum : int {
        IDD = 1007,
        IDC_DEL_SUPER = 3003,
        IDC_DEL_ALL = 3005,
        IDC_DEL_X = 3007,
        IDB_DEL_SUPER = 615,
        IDB_DEL_ALL = 616,
        IDB_DEL_X = 617,
    };

    CTraceHistoryForm(QWidget* parent, CSessionModel& model);
    ~CTraceHistoryForm() override;

    // Takes the main frame's trace-history routing slot when the form lives in the
    // main frame; once (also run by the first show).
    void OnInitialUpdate();

    CTraceHistoryView* GetView() const { return m_pView; }
    CSXButton* GetButton(int id) const;

    void OnDeleteSuperfluous();
    void OnDeleteAll();
    void OnDeleteDisabled();

protected:
    void showEvent(QShowEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    CSessionModel* m_pModel;
    CTraceHistoryView* m_pView;
    bool m_bInitialised = false;
    QPointer<QWidget> m_pFrame;   // the main window registered with
};
