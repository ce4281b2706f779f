// CAnatomyView: one anatomy picture of the protocol database with its points,
// scaled to the window, as a scroll area. It turns mouse and key input into calls
// of its protocol model, redraws points as the model's notifications ask, lets the
// selected point blink, shows each point's code and description as a tool tip,
// prints the picture on one page and, in editing views, lets the user drag a point.
//
// Contract:
//  - The picture and its points are drawn by CAnatomyDib2; the view keeps the
//    layout (fit mode, margins, scroll size) and hands the picture its origin
//    (scroll position minus margins), so that the picture's hit tests and drawing
//    use window pixels of the viewport.
//  - The picture is scaled once per layout into a cached image; a paint copies the
//    cache and draws the points on it, so a blink frame or a hover repaints only a
//    point's square.
//  - The point under the mouse is the model's hovered point (HoverPoint); the
//    pointer leaving the picture ends the hover (EndHover).
//  - The view draws the protocol model SetModel gives it (the pane that holds it
//    hands in the program's model 0) and never owns it.
//  - "POINT TESTING DISABLED" shows on the screen while the session model's point
//    testing is off, never on paper; a view without a session model (the
//    editors') never shows it.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "store/anatomy/AnatomyDib2.h"
#include "widgets/CmdUI.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

class CProtocolModel;
class IPointTestingState;
class MvcModel;
class QPainter;
class QPrinter;

// Where a picture of `image` pixels goes in a window of `window` pixels: the
// margins around it, the scaled picture in content coordinates and the scroll size.
struct AnatomyLayout {
    int hMargin = 0;
    int vMargin = 0;
    QRect imageRect;
    QSize scrollSize;
    bool operator==(const AnatomyLayout&) const = default;
};
AnatomyLayout LayoutAnatomyImage(QSize window, QSize image, int fitMode);

// The view's commands (context menu and the frame's View menu).
inline constexpr unsigned ID_ANATOMY_PRINT = 40074;
inline constexpr unsigned ID_ANATOMY_PRINT_PREVIEW = 40073;
inline constexpr unsigned ID_FIT_HEIGHT = 38009;
inline constexpr unsigned ID_FIT_WIDTH = 38013;
inline constexpr unsigned ID_BEST_FIT = 38012;
inline constexpr unsigned ID_IMAGE_PROPERTIES = 38014;

class CAnatomyView : public QAbstractScrollArea, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    explicit CAnatomyView(QWidget* parent = nullptr);
    ~CAnatomyView() override;

    // Detaches from the old model, attaches to `model`.
    void SetModel(CProtocolModel* model);
    CProtocolModel* GetModel() const { return m_pModel; }
    // Attaches to the session model (null: none, as in the editors) and the
    // protocol model once.
    void OnInitialUpdate(IPointTestingState* session = nullptr);

    // Loads the picture of image `id`; the load's result. Image 0 is no picture:
    // the view then shows nothing, where a picture that did not load says so.
    bool LoadImage(long imageId, int mode);
    CAnatomyDib2& GetImage() { return m_image; }
    bool HasBitmap() const { return m_image.HasHeader() && m_image.m_bImageLoaded; }
    bool IsAlternateView() const { return m_image.m_bDetailImage; }

    void SetFitMode(int fitMode);
    int GetFitMode() const { return m_nFitMode; }
    const AnatomyLayout& GetLayout() const { return m_layout; }
    // Computes the layout for the viewport and sets the scroll ranges.
    void RecalcLayout();

    // "code, description" of the point under the viewport position; empty for none.
    std::string PointToolTipAt(const QPoint& position);
    // Shows the tool tip of the point under the position, hides it elsewhere.
    void ShowPointToolTip(const QPoint& position);

    // Draws the picture on one page of the printer, best fit: true when painted.
    bool PrintPage(QPrinter* printer);

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    // Paints so far.
    int GetDrawCount() const { return m_nDrawCount; }

    int m_nViewNumber;
    int m_bEditing = 0;     // point editing: drag enabled (editors only)
    // A point drag is under way: from a press on a point to the next press, Escape
    // or the view's end. The release drops the point where the mouse is, and the
    // arrow keys go on moving it.
    int m_bDragging = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    // Paints into `painter` on a window of `window` pixels scrolled to `scroll`.
    void Draw(QPainter& painter, const QRect& clip, bool printing);
    // The picture's origin: scroll position minus margins.
    void UpdateOrigin();
    QPoint ScrollPosition() const;
    // Viewport rectangle to repaint for a point.
    QRect PointArea(const CAnatomyPoint* point) const;
    void UpdatePoint(const CAnatomyPoint* point);
    // Ends a drag and tells the parent.
    void FinishDrag();
    void DragTo(const QPoint& position, bool editorDraw);
    // Moves the dragged point by image pixels, while a drag holds one.
    void NudgeDraggedPoint(int dx, int dy);
    void SendPointEditMessage();
    void RunPrint();
    void RunPrintPreview();
    bool PointTestingDisabled() const;

    CProtocolModel* m_pModel = nullptr;
    IPointTestingState* m_pSessionModel = nullptr;
    MvcModel* m_pSessionObserved = nullptr;
    int m_nScrollWidth = 800;
    int m_nScrollHeight = 1050;
    int m_nDrawCount = 0;
    int m_nFitMode = kFitBest;
    int m_bInitialised = 0;
    AnatomyLayout m_layout;
    QImage m_scaled;   // the picture scaled to m_layout.imageRect's size
    QPoint m_lastMouse;
    QPoint m_pressPosition;
    QPoint m_toolTipPosition;
    QTimer m_toolTipTimer;
    CAnatomyDib2 m_image;
    // Told to show no picture (LoadImage of image 0), rather than one that did not load.
    bool m_bNoPicture = false;
};
