/*
 * Shows one anatomy picture scaled into a scroll area and connects it to a protocol model and,
 * optionally, a point-testing session model. LayoutAnatomyImage turns the viewport size, picture
 * size and fit mode into margins, a picture rectangle and a scroll size. RecalcLayout and
 * UpdateOrigin pass that layout to the picture as an origin and a scale, so that its hit tests and
 * point drawing work in viewport pixels. Mouse and key handlers call the model, the model's
 * notifications repaint single point squares, and in editing views a press on a point starts a
 * drag that DragTo, NudgeDraggedPoint and FinishDrag carry out.
 */
#include "anatomy/AnatomyView.h"

#include "anatomy/NotifyCommands.h"
#include "anatomy/PointTesting.h"
#include "anatomy/ProtocolModel.h"
#include "anatomy/RegisteredMessages.h"
#include "anatomy/TestKeys.h"
#include "platform/ui/PrintOutput.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/protocol/ProtocolDatabase.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace {

// Each new view takes the next number from this counter, starting at 0.
int g_nextViewNumber = 0;

// Tool tips come after the mouse rests this long, and go after this long.
constexpr int kToolTipDelay = 100;
constexpr int kToolTipDuration = 10000;

// A picture larger than the window gets no negative margin and starts at the edge; a free space of
// 101 gives 50.
int Half(int free) { return free > 0 ? free / 2 : 0; }

}  // namespace

AnatomyLayout LayoutAnatomyImage(QSize window, QSize image, int fitMode) {
    AnatomyLayout layout;
    const int w = window.width();
    const int h = window.height();
    const int iw = image.width();
    const int ih = image.height();
    // With an empty picture or window the picture rectangle stays empty and the scroll size is the
    // window size, clamped at zero.
    if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) {
        layout.scrollSize = QSize(std::max(w, 0), std::max(h, 0));
        return layout;
    }
    int sw = 0;
    int sh = 0;
    // The scaled height keeps the aspect ratio: a 1000x500 picture at width 800 gets height
    // 800/1000*500 = 400.
    const auto toWidth = [&] { sw = w; sh = static_cast<int>(static_cast<double>(w) / iw * ih); };
    const auto toHeight = [&] { sh = h; sw = static_cast<int>(static_cast<double>(h) / ih * iw); };
    // In fit width and fit height the other side may overflow and scroll. A 1000x2000 picture fit
    // to the width of an 800x600 window becomes 800x1600, with vMargin 0 and a scroll size of
    // 800x1600.
    switch (fitMode) {
    case kFitWidth:
        toWidth();
        layout.vMargin = Half(h - sh);
        layout.scrollSize = QSize(w, sh);
        break;
    case kFitHeight:
        toHeight();
        layout.hMargin = Half(w - sw);
        layout.scrollSize = QSize(sw, h);
        break;
    // Best fit tries the width first and falls back to the height when the picture would be too
    // tall. For a 500x1000 picture in 800x600, the width gives a height of 1600, which is over
    // 600, so the height gives 300x600 and hMargin becomes 250.
    default:
        toWidth();
        if (sh > h)
            toHeight();
        layout.hMargin = Half(w - sw);
        layout.vMargin = Half(h - sh);
        layout.scrollSize = QSize(w, h);
        break;
    }
    layout.imageRect = QRect(layout.hMargin, layout.vMargin, sw, sh);
    return layout;
}

// The tool tip timer is single-shot and each mouse move restarts it, so it fires only after the
// pointer has rested for kToolTipDelay.
CAnatomyView::CAnatomyView(QWidget* parent) : QAbstractScrollArea(parent), m_nViewNumber(g_nextViewNumber++) {
    setObjectName("AnatomyView");
    setFrameShape(QFrame::StyledPanel);   // the client edge
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    m_toolTipTimer.setSingleShot(true);
    m_toolTipTimer.setInterval(kToolTipDelay);
    connect(&m_toolTipTimer, &QTimer::timeout, this, [this] { ShowPointToolTip(m_toolTipPosition); });

    MapCommand(ID_ANATOMY_PRINT, [this] { RunPrint(); });
    MapCommand(ID_ANATOMY_PRINT_PREVIEW, [this] { RunPrintPreview(); });
    // Each fit command gets a handler that sets its mode and an update handler that checks the
    // menu entry only while that mode is current.
    const std::pair<unsigned, int> fits[] = {{ID_FIT_HEIGHT, kFitHeight}, {ID_FIT_WIDTH, kFitWidth}, {ID_BEST_FIT, kFitBest}};
    for (const auto& [id, mode] : fits) {
        MapCommand(id, [this, fit = mode] { SetFitMode(fit); });
        MapUpdateCommandUI(id, [this, fit = mode](CCmdUI* cmdUI) { cmdUI->SetCheck(m_nFitMode == fit ? 1 : 0); });
    }
    MapCommand(ID_IMAGE_PROPERTIES, [this] {
        CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
        // The properties dialog opens only when a model, its database and an image with the
        // picture's m_nIID all exist; otherwise the command does nothing.
        if (const CTovricImage* image = database ? database->m_pImageList->GetItemFromId(m_image.m_nIID) : nullptr) {
            CTestKeysOff keysOff;
            image->PropertiesDialog();
        }
    });
}

CAnatomyView::~CAnatomyView() {
    // The refresh timer exists only for a loaded bitmap.
    if (HasBitmap())
        m_image.KillRefreshTimer();
    // A drag still held at destruction is ended with the model, so the model does not keep a
    // dragged point for a view that is gone.
    if (m_bDragging && m_pModel) {
        m_pModel->EndPointDrag(this, m_image.m_bDetailImage);
        m_bDragging = 0;
    }
    if (m_pSessionObserved)
        m_pSessionObserved->DetachObserver(this);
    if (m_pModel)
        m_pModel->DetachObserver(this);
}

void CAnatomyView::SetModel(CProtocolModel* model) {
    // Setting the same model again does nothing, so the view is not detached and attached a second
    // time.
    if (model == m_pModel)
        return;
    if (m_pModel)
        m_pModel->DetachObserver(this);
    m_pModel = model;
    if (m_pModel)
        m_pModel->AttachObserver(this);
}

void CAnatomyView::OnInitialUpdate(IPointTestingState* session) {
    // Runs only once per view, so later calls do not attach a second time.
    if (m_bInitialised)
        return;
    m_bInitialised = 1;
    m_pSessionModel = session;
    m_pSessionObserved = session ? session->GetPointTestingModel() : nullptr;
    if (m_pSessionObserved)
        m_pSessionObserved->AttachObserver(this);
    // SetModel may already have attached this view; the check avoids a duplicate observer entry.
    if (m_pModel && !IsObserving(m_pModel))
        m_pModel->AttachObserver(this);
}

// Clearing the pointers keeps the destructor and later calls from touching a model that has been
// destroyed. The session's model pointers go together because both come from the same session.
void CAnatomyView::OnModelDestroyed(MvcModel* model) {
    if (model == m_pModel)
        m_pModel = nullptr;
    if (model == m_pSessionObserved) {
        m_pSessionObserved = nullptr;
        m_pSessionModel = nullptr;
    }
}

// --- picture and layout -----------------------------------------------------------------

bool CAnatomyView::LoadImage(long imageId, int mode) {
    // The blink stops and the cache is dropped before the old picture is emptied, so no timer or
    // cached pixels outlive it.
    m_image.AnimatePoint(nullptr, static_cast<CAnatomyPoint*>(nullptr));
    m_image.Empty();
    m_scaled = QImage();
    m_bNoPicture = imageId == 0;
    CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    // A load is tried only for a nonzero id with a database; image 0 counts as not loaded but
    // leaves m_bNoPicture set, so Draw shows a blank view instead of the failure text.
    const bool loaded = !m_bNoPicture && database && m_image.InitImage(database, imageId, mode != 0);
    // The blinking point of the model may be on the new picture.
    if (loaded)
        for (CAnatomyPoint* point : m_image.GetPointList())
            if (point->m_bAnimated)
                m_image.AnimatePoint(viewport(), point);
    // The layout is recomputed even when the load fails, and the empty dimensions then take the
    // degenerate path of LayoutAnatomyImage.
    RecalcLayout();
    viewport()->update();
    return loaded;
}

void CAnatomyView::SetFitMode(int fitMode) {
    m_nFitMode = fitMode;
    RecalcLayout();
    viewport()->update();
}

void CAnatomyView::RecalcLayout() {
    const QSize window = viewport()->size();
    const AnatomyLayout layout = LayoutAnatomyImage(window, m_image.GetDimensions(), m_nFitMode);
    // The scaled cache is rebuilt only when the picture's size changes; a change of margins alone
    // keeps it.
    if (layout.imageRect.size() != m_layout.imageRect.size())
        m_scaled = QImage();
    m_layout = layout;
    m_nScrollWidth = layout.scrollSize.width();
    m_nScrollHeight = layout.scrollSize.height();
    // The scroll range is the content beyond the window: a scroll height of 1600 in a window 600
    // high gives a vertical range of 0 to 1000.
    horizontalScrollBar()->setRange(0, std::max(0, m_nScrollWidth - window.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_nScrollHeight - window.height()));
    // A page step is at least 1, even for a zero-sized viewport.
    horizontalScrollBar()->setPageStep(std::max(1, window.width()));
    verticalScrollBar()->setPageStep(std::max(1, window.height()));
    UpdateOrigin();
}

QPoint CAnatomyView::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CAnatomyView::UpdateOrigin() {
    // With no scroll and a vMargin of 100, the origin is (0,-100), so picture row 0 lands at
    // viewport row 100.
    const QPoint origin = ScrollPosition() - QPoint(m_layout.hMargin, m_layout.vMargin);
    m_image.SetScrollOffset(origin.x(), origin.y());
    // The scale the points use is the layout's, also before the first paint.
    if (HasBitmap() && m_layout.imageRect.width() > 1 && m_layout.imageRect.height() > 1 && m_image.GetWidth() > 0)
        m_image.m_fScale = static_cast<float>(m_layout.imageRect.width()) / static_cast<float>(m_image.GetWidth());
}

void CAnatomyView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    RecalcLayout();
}

// The deltas are ignored: the origin is recomputed from the scroll bars, and the whole viewport
// repaints because the cache is drawn again at the new position.
void CAnatomyView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    UpdateOrigin();
    viewport()->update();
}

// --- painting ----------------------------------------------------------------------------

bool CAnatomyView::PointTestingDisabled() const { return m_pSessionModel && !m_pSessionModel->IsPointTestingOn(); }

// Counts each paint so that GetDrawCount can report it.
void CAnatomyView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    Draw(painter, event->rect(), false);
    ++m_nDrawCount;
}

void CAnatomyView::Draw(QPainter& painter, const QRect& clip, bool printing) {
    const QRect client = viewport()->rect();
    if (!HasBitmap()) {
        painter.fillRect(clip, palette().base());
        // With no picture chosen nothing failed to load, and there is nothing to say.
        if (!m_bNoPicture) {
            painter.setPen(palette().text().color());
            painter.drawText(client.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, "Image did not load.");
        }
        return;
    }
    // The layout rectangle is in content coordinates; shifting it by the scroll position gives
    // viewport coordinates.
    const QRect imageRect = m_layout.imageRect.translated(-ScrollPosition());
    // The margins are white.
    QRegion margins(clip);
    // Only the part of the clip outside the picture is filled, so the picture's pixels are not
    // painted twice.
    margins -= imageRect;
    for (const QRect& r : margins)
        painter.fillRect(r, Qt::white);
    if (m_layout.imageRect.width() <= 1 || m_layout.imageRect.height() <= 1)
        return;

    // The picture is scaled once into the cache whenever RecalcLayout or LoadImage has dropped it;
    // later paints only copy the cache.
    if (m_scaled.isNull()) {
        m_scaled = QImage(m_layout.imageRect.size(), QImage::Format_RGB32);
        QPainter cache(&m_scaled);
        cache.setRenderHint(QPainter::SmoothPixmapTransform);
        m_image.Render(&cache, QRect(QPoint(0, 0), m_layout.imageRect.size()),
                       QRect(0, 0, m_image.GetWidth(), m_image.GetHeight()), kFitBest);
    }
    painter.drawImage(imageRect.topLeft(), m_scaled);
    // The origin is set again just before the points are drawn, so they follow the current scroll
    // position and scale.
    UpdateOrigin();
    m_image.DrawPoints(&painter, true, true);

    painter.setPen(Qt::black);
    const QRect text = client.adjusted(4, 2, -4, -2);
    if (PointTestingDisabled() && !printing)
        painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, "POINT TESTING DISABLED");
    if (m_image.m_bDetailImage)
        painter.drawText(text, Qt::AlignRight | Qt::AlignBottom, "(Alternate View)");
    if (m_bEditing) {
        QPoint position;
        // With no selected point the overlay shows X: 0, Y: 0.
        if (const CAnatomyPoint* selected = m_pModel ? m_pModel->GetSelectedPoint() : nullptr)
            selected->GetPosition(position, m_image.m_bDetailImage);
        QString lines = QString("Point drag enabled\nX: %1, Y: %2").arg(position.x()).arg(position.y());
        if (m_bDragging)
            lines += "\n(Use arrow keys for fine position.)";
        painter.drawText(text, Qt::AlignRight | Qt::AlignTop, lines);
    }
}

bool CAnatomyView::PrintPage(QPrinter* printer) {
    if (!printer || !HasBitmap())
        return false;
    QPainter painter(printer);
    if (!painter.isActive())
        return false;
    const QRect page = painter.viewport();
    // The page gets its own best-fit layout, separate from the screen's fit mode and scroll
    // position.
    const AnatomyLayout layout = LayoutAnatomyImage(page.size(), m_image.GetDimensions(), kFitBest);
    if (layout.imageRect.width() <= 1 || layout.imageRect.height() <= 1)
        return false;
    // The printer gets the picture rendered directly; the screen cache is neither used nor
    // changed.
    m_image.Render(&painter, layout.imageRect, QRect(0, 0, m_image.GetWidth(), m_image.GetHeight()), kFitBest);
    // A negative offset equal to the margins places the points on the picture as it sits on the
    // page.
    m_image.SetScrollOffset(-layout.hMargin, -layout.vMargin);
    m_image.DrawPoints(&painter, true, true);
    if (m_image.m_bDetailImage)
        painter.drawText(page.adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignBottom, "(Alternate View)");
    const bool ended = painter.end();
    // Back to the screen's scale and origin.
    RecalcLayout();
    return ended;
}

void CAnatomyView::RunPrint() {
    QPrinter printer;
    PrintRequest request;
    request.printer = &printer;
    // The dialog offers a single page, and the page is printed only when the dialog returns ok.
    request.minPage = request.maxPage = 1;
    request.parent = this;
    CTestKeysOff keysOff;
    if (GetPrompter().ShowPrintDialog(request).ok)
        PrintThrough(printer, [this](QPrinter& p) { return PrintPage(&p); });
}

void CAnatomyView::RunPrintPreview() {
    CTestKeysOff keysOff;
    QPrintPreviewDialog preview(this);
    // The preview asks for its pages through paintRequested, and each request is printed by the
    // same PrintPage as a real print.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintThrough(*printer, [this](QPrinter& p) { return PrintPage(&p); }); });
    preview.exec();
}

// --- points and tool tips --------------------------------------------------------------------

QRect CAnatomyView::PointArea(const CAnatomyPoint* point) const {
    QPoint position;
    // The position is in picture pixels; the picture's scale and scroll offsets turn it into
    // viewport pixels. For example, (500,250) at scale 0.8 with offsets 0 and -100 gives
    // (400,300).
    point->GetPosition(position, m_image.m_bDetailImage);
    const float scale = m_image.GetScale();
    const QPoint at(static_cast<int>(static_cast<float>(position.x()) * scale) - m_image.m_nScrollX,
                    static_cast<int>(static_cast<float>(position.y()) * scale) - m_image.m_nScrollY);
    // The symbol with a margin for its outline.
    const int reach = kPointSymbolSize + m_image.m_nSymbolOffset;
    return QRect(at - QPoint(reach, reach), QSize(2 * reach, 2 * reach));
}

void CAnatomyView::UpdatePoint(const CAnatomyPoint* point) {
    // Points of other pictures, and views that are hidden, cause no repaint.
    if (point && m_image.ContainsPoint(point->m_nPID) && isVisible())
        viewport()->update(PointArea(point));
}

std::string CAnatomyView::PointToolTipAt(const QPoint& position) {
    if (!HasBitmap())
        return {};
    // The model's hit test on this picture decides which point, if any, is under the position.
    const CAnatomyPoint* point = m_pModel ? m_pModel->PointAt(&m_image, position) : nullptr;
    return point ? point->GetCodeAndDescription() : std::string();
}

void CAnatomyView::ShowPointToolTip(const QPoint& position) {
    const std::string text = PointToolTipAt(position);
    // An empty text hides any tip already shown, so moving off a point clears it.
    if (text.empty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(viewport()->mapToGlobal(position), QString::fromStdString(text), viewport(), QRect(),
                       kToolTipDuration);
}

bool CAnatomyView::viewportEvent(QEvent* event) {
    // The view's own tool tips come from the mouse's rest (ShowPointToolTip).
    if (event->type() == QEvent::ToolTip)
        return true;
    // The pointer left the picture: no point is under it any more.
    if (event->type() == QEvent::Leave && m_pModel)
        m_pModel->EndHover();
    return QAbstractScrollArea::viewportEvent(event);
}

// --- mouse and keys ----------------------------------------------------------------------------

void CAnatomyView::SendPointEditMessage() {
    // A view without a parent sends nothing.
    if (parentWidget())
        SendMessage(parentWidget(), TovricPointEditMsg, 0, 0);
}

void CAnatomyView::FinishDrag() {
    // The model ends the drag before the parent is told, so the parent sees the final position;
    // the mouse is released last.
    if (m_pModel)
        m_pModel->EndPointDrag(this, m_image.m_bDetailImage);
    SendPointEditMessage();
    m_bDragging = 0;
    viewport()->releaseMouse();
}

void CAnatomyView::mousePressEvent(QMouseEvent* event) {
    // The right button goes to the base class, which leads to the context menu.
    if (event->button() == Qt::RightButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const QPoint position = event->position().toPoint();
    // A press while a drag is held ends that drag first, so a new press starts a new drag or
    // selection.
    if (m_bDragging)
        FinishDrag();
    // An empty view of no picture has nothing to click on, and no bitmap to load.
    if (!m_pModel || m_bNoPicture)
        return;
    // In editing views a hit starts a drag that keeps the press position, and a miss selects the
    // point at the position. In other views only the model's click runs.
    const bool hit = m_pModel->ClickPoint(&m_image, position, m_bEditing != 0);
    if (hit && m_bEditing) {
        m_pressPosition = m_lastMouse = position;
        m_bDragging = 1;
        // The viewport takes the mouse: the scroll area passes its own mouse
        // events by, so a drag held by the area itself would see no moves.
        viewport()->grabMouse();
    } else if (!hit && m_bEditing) {
        m_pModel->SelectPointAt(&m_image, position);
    }
}

void CAnatomyView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pModel)
        m_pModel->SelectPointAt(&m_image, event->position().toPoint());
}

void CAnatomyView::DragTo(const QPoint& position, bool editorDraw) {
    if (!m_pModel)
        return;
    const QPoint scroll = ScrollPosition();
    // A zero scale is treated as 1 so the division below stays defined.
    const float scale = m_image.GetScale() > 0.0f ? m_image.GetScale() : 1.0f;
    // Image pixels under the window position.
    const int x = static_cast<int>(static_cast<float>(position.x() + scroll.x() - m_layout.hMargin) / scale);
    const int y = static_cast<int>(static_cast<float>(position.y() + scroll.y() - m_layout.vMargin) / scale);
    const int barWidth = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const int barHeight = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
    // The upper bounds are at least 3, so std::clamp always has its lower bound no greater than
    // its upper bound.
    const int maxX = std::max(3, m_image.GetWidth() - barWidth - 3);
    const int maxY = std::max(3, m_image.GetHeight() - barHeight - 3);
    // editorDraw is false for moves and true for the release.
    m_pModel->MoveDraggedPoint(nullptr, std::clamp(x, 3, maxX), std::clamp(y, 3, maxY), editorDraw,
                               m_image.m_bDetailImage);
    m_lastMouse = position;
    viewport()->update();
}

void CAnatomyView::mouseMoveEvent(QMouseEvent* event) {
    if (!HasBitmap())
        return;
    const QPoint position = event->position().toPoint();
    // Without the left button a move only hovers and restarts the tool tip timer.
    if (!(event->buttons() & Qt::LeftButton)) {
        if (m_pModel)
            m_pModel->HoverPoint(&m_image, position);
        m_toolTipPosition = position;
        m_toolTipTimer.start();
        return;
    }
    // Repeated events at the same position cause no model move and no repaint.
    if (m_bDragging && position != m_lastMouse)
        DragTo(position, false);
}

void CAnatomyView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_bDragging)
        return;
    const QPoint position = event->position().toPoint();
    // A release at the press position leaves the point where it is, so a click on a point does not
    // move it.
    if (position != m_pressPosition)
        DragTo(position, true);
    // The point is dropped but stays the dragged one: the arrow keys place it a
    // pixel at a time until the next press, Escape or the view's end finishes
    // the drag.
    viewport()->releaseMouse();
    RecalcLayout();
    viewport()->update();
}

void CAnatomyView::NudgeDraggedPoint(int dx, int dy) {
    // No point is moved unless a drag holds one and that point is still the model's selected
    // point.
    CAnatomyPoint* point = m_bDragging && m_pModel ? m_pModel->GetDraggedPoint() : nullptr;
    // Another point chosen since (in the editor's grid) is not moved by a drag
    // that the mouse gave this one.
    if (!point || point != m_pModel->GetSelectedPoint())
        return;
    QPoint position;
    // The nudge works in picture pixels, without scaling, so one key press moves the point by
    // exactly one picture pixel, clamped as in DragTo.
    point->GetPosition(position, m_image.m_bDetailImage);
    const int barWidth = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const int barHeight = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
    const int x = std::clamp(position.x() + dx, 3, std::max(3, m_image.GetWidth() - barWidth - 3));
    const int y = std::clamp(position.y() + dy, 3, std::max(3, m_image.GetHeight() - barHeight - 3));
    m_pModel->MoveDraggedPoint(nullptr, x, y, true, m_image.m_bDetailImage);
    RecalcLayout();
    viewport()->update();
}

void CAnatomyView::keyPressEvent(QKeyEvent* event) {
    // Without a bitmap every key goes to the base class.
    if (!HasBitmap()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // The drag ends; the key goes on to the window, which a dialog closes on.
        if (m_bDragging)
            FinishDrag();
        break;
    // The arrows are the drag's own, with or without a point to move: the editor's
    // points form hands them to the view.
    case Qt::Key_Left: NudgeDraggedPoint(-1, 0); return;
    case Qt::Key_Right: NudgeDraggedPoint(1, 0); return;
    case Qt::Key_Up: NudgeDraggedPoint(0, -1); return;
    case Qt::Key_Down: NudgeDraggedPoint(0, 1); return;
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CAnatomyView::contextMenuEvent(QContextMenuEvent* event) {
    // Editing views show no context menu.
    if (m_bEditing)
        return;
    QMenu menu(this);
    const std::pair<unsigned, const char*> entries[] = {
        {ID_ANATOMY_PRINT, "Prin&t Page"}, {ID_ANATOMY_PRINT_PREVIEW, "Print Pre&view"}, {0, nullptr},
        {ID_FIT_HEIGHT, "Fit to &Height"}, {ID_FIT_WIDTH, "Fit to &Width"},             {ID_BEST_FIT, "&Best Fit"},
        {0, nullptr},                      {ID_IMAGE_PROPERTIES, "Properti&es"},
    };
    for (const auto& [id, text] : entries) {
        // Entries with no text become separators.
        if (!text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(text));
        action->setData(id);
        const bool checked = (id == ID_FIT_HEIGHT && m_nFitMode == kFitHeight) ||
                             (id == ID_FIT_WIDTH && m_nFitMode == kFitWidth) ||
                             (id == ID_BEST_FIT && m_nFitMode == kFitBest);
        // Only the entry of the current fit mode is checkable, and that entry is checked.
        action->setCheckable(checked);
        action->setChecked(checked);
    }
    // The chosen entry's id goes through OnCmdMsg to the handlers mapped in the constructor.
    if (QAction* chosen = menu.exec(event->globalPos()))
        OnCmdMsg(chosen->data().toUInt(), CN_COMMAND, nullptr);
}

// --- notifications ------------------------------------------------------------------------------

void CAnatomyView::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // A notification without a command is ignored.
    if (!cmd)
        return;
    switch (cmd->GetMessageId()) {
    case CPointDrawCmd::kMessageId:
        UpdatePoint(static_cast<CPointDrawCmd*>(cmd)->m_pPoint);
        break;
    case CPointEraseCmd::kMessageId:
        UpdatePoint(static_cast<CPointEraseCmd*>(cmd)->m_pPoint);
        break;
    case CEditorPointDrawCmd::kMessageId:
        UpdatePoint(static_cast<CEditorPointDrawCmd*>(cmd)->m_pPoint);
        break;
    case CPointSelectCmd::kMessageId: {
        auto* select = static_cast<CPointSelectCmd*>(cmd);
        CAnatomyPoint* point = select->m_pPoint;
        // Selections of points that are not on this picture are ignored.
        if (!point || !m_image.ContainsPoint(point->m_nPID))
            break;
        UpdatePoint(point);
        if (select->m_bSelected)
            m_image.AnimatePoint(viewport(), point);
        else
            m_image.AnimatePoint(viewport(), static_cast<CAnatomyPoint*>(nullptr));
        break;
    }
    case CLoadImageCmd::kMessageId: {
        auto* load = static_cast<CLoadImageCmd*>(cmd);
        LoadImage(load->m_nImageId, load->m_nMode);
        break;
    }
    case CDeletePointCmd::kMessageId: {
        const long pointId = static_cast<CDeletePointCmd*>(cmd)->m_nPointId;
        if (!m_image.ContainsPoint(pointId))
            break;
        // The blink stops before the point is deleted, so the animation never holds a deleted
        // point.
        if (m_image.m_pAnimatedPoint && m_image.m_pAnimatedPoint->m_nPID == pointId)
            m_image.AnimatePoint(viewport(), static_cast<CAnatomyPoint*>(nullptr));
        m_image.DeletePoint(pointId);
        RecalcLayout();
        viewport()->update();
        break;
    }
    case CRedrawImageCmd::kMessageId:
        // A hidden view skips the redraw.
        if (isVisible()) {
            RecalcLayout();
            viewport()->update();
        }
        break;
    default:
        break;
    }
}
