/*
 * Shows the session's stored traces as a row of cells that scrolls sideways, with three delete
 * buttons beside it. CTraceHistoryForm builds the buttons and a CTraceHistoryView; the view owns a
 * TraceHistoryViewport, which observes the session model, and a TraceHistoryController for clicks.
 * LayoutCells derives the virtual size and the scroll range from the client size and the cell
 * count, and PlaceCells gives each cell its origin and size from that virtual size. Draw and
 * OnMousePress both read the horizontal bar's value as the scroll offset. LayoutCells does nothing
 * while the view is under 10 pixels either way, so a later resize or the form's first show lays it
 * out.
 */
#include "app/live/TraceHistory.h"

#include "app/core/FrameSlots.h"
#include "app/session/SessionModel.h"
#include "app/session/TraceCommands.h"
#include "app/session/TraceGridComponent.h"
#include "platform/ui/ControlId.h"
#include "store/session/MeasurementTrace.h"
#include "widgets/SXButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Handed to SetMaskedBitmap with each picture; ButtonBitmap paints every picture's background in
// the mask colour before drawing on it.
constexpr COLORREF kButtonMask = 0xFF00FF;

// The pictures of the three buttons (bitmaps 615 to 617): 16 x 16 on the mask
// colour, a small trace cell with what the button deletes crossed out in red.
QPixmap ButtonBitmap(int id) {
    QPixmap picture(16, 16);
    picture.fill(QColor(255, 0, 255));
    QPainter p(&picture);
    // A white cell with a black frame and a three-point blue polyline inside; the points are
    // relative to the cell, so one lambda draws cells of any size.
    const auto cell = [&p](int x, int y, int w, int h) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(x, y, w, h);
        p.setPen(QColor(0, 0, 160));
        p.drawPolyline(QPolygon({QPoint(x + 1, y + h - 1), QPoint(x + w / 3, y + 2), QPoint(x + w - 1, y + h / 2)}));
    };
    // Two red strokes, 2 pixels wide, from corner to corner of a size x size square whose top-left
    // is x, y.
    const auto cross = [&p](int x, int y, int size) {
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.drawLine(x, y, x + size, y + size);
        p.drawLine(x, y + size, x + size, y);
    };
    // Any id other than the first two falls to the default branch and gets the single-cell
    // picture.
    switch (id) {
    case CTraceHistoryForm::IDB_DEL_SUPER:   // two alike, the older one crossed
        cell(0, 0, 9, 9);
        cross(1, 1, 7);
        cell(6, 6, 9, 9);
        break;
    case CTraceHistoryForm::IDB_DEL_ALL:   // everything crossed
        cell(0, 0, 7, 7);
        cell(8, 8, 7, 7);
        cross(1, 1, 13);
        break;
    case CTraceHistoryForm::IDB_DEL_X:   // a cell with its red cross
    default:
        cell(1, 2, 13, 11);
        cross(3, 4, 9);
        break;
    }
    return picture;
}

}  // namespace

// --- the viewport ---------------------------------------------------------------------

TraceHistoryViewport::TraceHistoryViewport(CTraceHistoryView& view) : MvcViewport(view.viewport()), m_view(view) {}

TraceHistoryViewport::~TraceHistoryViewport() = default;   // MvcDefObserver detaches

void TraceHistoryViewport::Attach(CSessionModel* model) { SetModel(model); }

// Null when no model is attached or the attached model is not a CSessionModel; every caller checks
// for that.
CSessionModel* TraceHistoryViewport::GetSessionModel() const { return dynamic_cast<CSessionModel*>(GetModel()); }

// Virtual size before the first layout; LayoutCells replaces it only once the view is at least 10
// pixels each way, so PlaceCells may meanwhile work with these 1000 x 1000.
void TraceHistoryViewport::OnInitialUpdate() {
    m_virtualSize = QSize(1000, 1000);
    LayoutCells();
}

// The vertical offset is always 0, since the vertical bar is switched off.
QPoint TraceHistoryViewport::GetScrollOffset() const { return QPoint(m_view.horizontalScrollBar()->value(), 0); }

void TraceHistoryViewport::PlaceCells() {
    CSessionModel* model = GetSessionModel();
    if (!model)
        return;
    // Width from the viewport's height as LayoutCells set it, truncated the same way, so cells and
    // strip agree; the height is the virtual height, which stops above the horizontal bar.
    const int width = static_cast<int>(GetSize().height() * 1.6);
    const int height = std::max(m_virtualSize.height(), 0);
    int x = 0;
    // Cells go left to right in the model's order from x = 0, each 5 pixels after the last; with
    // width 160 the origins are 0, 165, 330.
    for (const auto& cell : model->GetTraceGridComponents()) {
        cell->SetOrigin(x, 0);
        cell->SetSize(width, height);
        x += width + kCellGap;
    }
}

void TraceHistoryViewport::LayoutCells() {
    if (!m_view.IsUsable())
        return;   // keeps the layout it had
    const QSize client = m_view.size();
    SetSize(client.width(), client.height());
    const CSessionModel* model = GetSessionModel();
    const long long cells = model ? static_cast<long long>(model->GetTraceGridComponents().size()) : 0;
    // Example: client 400 x 100, three cells, a 17-pixel bar: width trunc(160.0) = 160, strip 3 x
    // 165 - 5 = 490, virtual size 490 x 83, scroll range 0 to 90, page 400, single step 165 / 4 =
    // 41.
    const long long width = static_cast<int>(client.height() * 1.6);
    // The strip is computed in long long and capped at INT_MAX when it becomes the virtual width;
    // with no cells it is 0 and the virtual width is the client width.
    const long long strip = cells > 0 ? cells * (width + kCellGap) - kCellGap : 0;
    const int scrollBar = m_view.horizontalScrollBar()->sizeHint().height();
    // The cells take the height the horizontal bar leaves, so they never need a
    // vertical one.
    m_virtualSize = QSize(static_cast<int>(std::min<long long>(std::max<long long>(client.width(), strip), INT_MAX)),
                          std::max(client.height() - scrollBar, 0));
    // Must follow the new virtual size, since PlaceCells takes the cell height from it.
    PlaceCells();
    QScrollBar* bar = m_view.horizontalScrollBar();
    // A range of 0 when the strip fits, so the as-needed bar disappears.
    bar->setRange(0, std::max(0, m_virtualSize.width() - client.width()));
    bar->setPageStep(client.width());
    // At least 1, so even a tiny cell width still scrolls.
    bar->setSingleStep(std::max(1, static_cast<int>(width + kCellGap) / 4));
}

CTraceGridComponent* TraceHistoryViewport::CellAt(QPoint virtualPoint) const {
    const CSessionModel* model = GetSessionModel();
    if (!model)
        return nullptr;
    // The first cell in model order whose bounds hold the point is returned.
    for (const auto& cell : model->GetTraceGridComponents())
        if (cell->PtInBounds(virtualPoint))
            return cell.get();
    return nullptr;
}

void TraceHistoryViewport::Draw(QPainter* painter) {
    QWidget* widget = GetWidget();
    if (!widget)
        return;
    // The background is cleared also when no model is attached, so a detached view shows an empty
    // pane.
    painter->fillRect(widget->rect(), widget->palette().color(QPalette::Window));
    const CSessionModel* model = GetSessionModel();
    if (!model)
        return;
    // Placed again before drawing so cells the model gained since the last LayoutCells have
    // positions; the scroll range is not touched here.
    PlaceCells();
    const int scroll = GetScrollOffset().x();
    const int visible = widget->width();
    painter->save();
    // Cells keep virtual coordinates; the translation brings the one at x = scroll to the left
    // edge.
    painter->translate(-scroll, 0);
    for (const auto& cell : model->GetTraceGridComponents()) {
        const int left = cell->GetOrigin().x() - scroll;
        // Example: scroll 100, visible 400, a cell at 0 of width 160 has left -100 and right edge
        // 60 > 0, so it is drawn; a cell at 505 has left 405 >= 400 and is skipped.
        if (left + cell->GetSize().width() <= 0 || left >= visible)
            continue;   // entirely outside
        cell->Draw(painter);
    }
    painter->restore();
}

void TraceHistoryViewport::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // A notification without a command counts as id 0.
    const UINT id = cmd ? cmd->GetMessageId() : 0;
    // Ids from the add-trace command's to the delete-all command's, inclusive, get a full layout
    // and an immediate repaint, as the cell count and so the strip may differ; any other
    // notification only invalidates.
    if (id >= CAddTraceCmd::kMessageId && id <= CDeleteAllTracesCmd::kMessageId) {
        LayoutCells();
        if (QWidget* widget = GetWidget())
            widget->repaint();
        return;
    }
    Invalidate();
}

// --- the controller -------------------------------------------------------------------

bool TraceHistoryController::OnMousePress(QMouseEvent* event) {
    auto* viewport = dynamic_cast<TraceHistoryViewport*>(GetViewport());
    if (!viewport || event->button() != Qt::LeftButton)
        return false;
    // Widget coordinates plus the scroll offset give the virtual point that CellAt compares with
    // the cell origins.
    const QPoint point = event->position().toPoint() + viewport->GetScrollOffset();
    if (CTraceGridComponent* cell = viewport->CellAt(point); cell && cell->GetTrace()) {
        CMeasurementTrace* trace = cell->GetTrace();
        // Toggles between 0 and 1 whatever nonzero value the flag held, directly on the trace,
        // without a model command.
        trace->m_bEnabled = trace->m_bEnabled ? 0 : 1;
        if (QWidget* widget = viewport->GetWidget())
            widget->repaint();
    }
    if (QWidget* widget = viewport->GetWidget())
        widget->unsetCursor();
    // Every left press counts as handled, also one beside all cells.
    return true;
}

// --- the view -------------------------------------------------------------------------

CTraceHistoryView::CTraceHistoryView(QWidget* parent, CSessionModel& model)
    : QAbstractScrollArea(parent), m_viewport(*this) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetControlId(this, IDC_VIEW);
    // Controller first, then the model, then the first layout, which needs the model to count
    // cells; if the view is still too small here, resizeEvent lays out again.
    m_viewport.SetController(&m_controller);
    m_viewport.Attach(&model);
    m_viewport.OnInitialUpdate();
}

// m_controller is declared after m_viewport and so destroyed first; the viewport is told to forget
// it before that.
CTraceHistoryView::~CTraceHistoryView() { m_viewport.SetController(nullptr); }

bool CTraceHistoryView::IsUsable() const {
    return width() >= TraceHistoryViewport::kMinClientSize && height() >= TraceHistoryViewport::kMinClientSize;
}

void CTraceHistoryView::paintEvent(QPaintEvent* /*event*/) {
    // Below 10 pixels nothing is painted, matching LayoutCells keeping the old layout.
    if (!IsUsable())
        return;
    QPainter painter(viewport());
    m_viewport.Draw(&painter);
}

void CTraceHistoryView::resizeEvent(QResizeEvent* event) {
    // Base class first, so the scroll area has its new geometry before LayoutCells reads the size
    // and the bar.
    QAbstractScrollArea::resizeEvent(event);
    m_viewport.LayoutCells();
}

// Draw reads the bar's value itself, so the deltas are not needed and the whole viewport repaints.
void CTraceHistoryView::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

// --- the form -------------------------------------------------------------------------

CTraceHistoryForm::CTraceHistoryForm(QWidget* parent, CSessionModel& model) : QWidget(parent), m_pModel(&model) {
    SetControlId(this, IDD);
    // Example for the dialog-unit size: average char width 7 and height 16 give 16 x 7 / 4 = 28 by
    // 14 x 16 / 8 = 28 pixels; the fixed size set below is at least 20 x 18.
    const QFontMetrics metrics(font());
    // 16 x 14 dialog units.
    const QSize buttonSize(16 * metrics.averageCharWidth() / 4, 14 * metrics.height() / 8);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const struct {
        int id;
        int bitmap;
        const char* tip;
        void (CTraceHistoryForm::*handler)();
    } buttons[] = {
        {IDC_DEL_SUPER, IDB_DEL_SUPER, "Delete Superfluous Traces", &CTraceHistoryForm::OnDeleteSuperfluous},
        {IDC_DEL_ALL, IDB_DEL_ALL, "Delete All Traces", &CTraceHistoryForm::OnDeleteAll},
        {IDC_DEL_X, IDB_DEL_X, "Delete Disabled Traces", &CTraceHistoryForm::OnDeleteDisabled},
    };
    for (const auto& b : buttons) {
        auto* button = new CSXButton(this);
        SetControlId(button, b.id);
        button->SetMaskedBitmap(ButtonBitmap(b.bitmap), 16, 16, kButtonMask);
        button->setText(QString());
        button->setToolTip(b.tip);
        button->setStatusTip(b.tip);   // the main window's status bar while the mouse is on it
        button->setFixedSize(buttonSize.expandedTo(QSize(20, 18)));
        // The handler is registered under the button's id, and a click goes through OnCmdMsg with
        // that id, so the button and any other sender of the command share one path.
        MapCommand(static_cast<UINT>(b.id), [this, handler = b.handler] { (this->*handler)(); });
        connect(button, &QPushButton::clicked, this,
                [this, id = b.id] { OnCmdMsg(static_cast<UINT>(id), CN_COMMAND, nullptr); });
        column->addWidget(button);
    }
    // The stretch keeps the buttons together at the top of the column.
    column->addStretch(1);

    m_pView = new CTraceHistoryView(this, model);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(column);
    layout->addWidget(m_pView, 1);
    // Observing the model lets OnModelDestroyed clear m_pModel, which each delete handler tests.
    m_pModel->AttachObserver(this);
}

CTraceHistoryForm::~CTraceHistoryForm() {
    // The slot is cleared only if it still names this form; once the window is gone m_pFrame is
    // null and nothing is touched.
    if (CFrameSlots* frame = FrameSlotsOf(m_pFrame.data()); frame && frame->m_pTraceHistoryForm == this)
        frame->m_pTraceHistoryForm = nullptr;
}

void CTraceHistoryForm::OnModelDestroyed(MvcModel* model) {
    if (model == m_pModel)
        m_pModel = nullptr;
}

void CTraceHistoryForm::OnInitialUpdate() {
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    // Registers only when the top-level window has frame slots; in any other window m_pFrame stays
    // null.
    if (CFrameSlots* frame = FrameSlotsOf(window())) {
        m_pFrame = window();
        frame->m_pTraceHistoryForm = this;
    }
    // At the first show the view has its real size, so the layout is redone.
    m_pView->GetViewport().LayoutCells();
}

void CTraceHistoryForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnInitialUpdate();
}

CSXButton* CTraceHistoryForm::GetButton(int id) const { return GetDlgItem<CSXButton>(this, id); }

// Does nothing once the model is gone; otherwise the view's viewport repaints at once after the
// deletion, as in the two handlers below.
void CTraceHistoryForm::OnDeleteSuperfluous() {
    if (!m_pModel)
        return;
    m_pModel->DeleteSuperfluousTraces();
    m_pView->viewport()->repaint();
}

void CTraceHistoryForm::OnDeleteAll() {
    if (!m_pModel)
        return;
    m_pModel->DeleteAllTraces();
    m_pView->viewport()->repaint();
}

void CTraceHistoryForm::OnDeleteDisabled() {
    if (!m_pModel)
        return;
    m_pModel->DeleteDisabledTraces();
    m_pView->viewport()->repaint();
}
