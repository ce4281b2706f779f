/*
 * Shows one small graph per trace of a session viewer and the controls that sort and group them.
 * CGraphView builds a component per trace, taken from the session model for viewer 0 and from the
 * viewer model's own list otherwise; it then sorts them, places them through LayoutGraphs and
 * paints a header, the labels and the graphs, shifted by the scroll bars. CGraphForm sends each
 * control change to the viewer model, whose notifications update both the form's buttons and the
 * view. The view needs the order BuildArchiveComponents, BuildComponents, SortComponents,
 * LayoutComponents, because m_layout is indexed in list order and painting reads it that way.
 */
#include "app/review/GraphView.h"

#include "app/review/XYGraphComponent.h"
#include "app/session/GraphDrawing.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/TraceCommands.h"
#include "platform/ui/ControlId.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/session/MeasurementTrace.h"
#include "widgets/SysColor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The point lookup stored in m_points; it gives null when no protocol database is open as well as
// for an unknown identifier.
const CAnatomyPoint* ProgramPoint(long pointId) {
    CProtocolDatabase* db = graphdraw::ProtocolDatabase();
    return db ? db->GetPointFromId(pointId) : nullptr;
}

// Indexed by the sort index 0..4, the same order GraphComparator uses; HeaderText checks the range
// before reading it.
constexpr const char* kSortNames[] = {"time", "peak", "drop", "item name", "point name"};

// find_first_not_of gives npos for text that is all whitespace; clamping to the size then erases
// everything, so "  \t" becomes "" and "  ST36" becomes "ST36".
void TrimLeading(std::string& text) {
    text.erase(0, std::min(text.find_first_not_of(" \t\r\n"), text.size()));
}

}  // namespace

// Deletes every component the list holds and leaves it empty; on an empty list it does nothing.
void CGraphComponentList::DeleteAll() {
    while (!IsEmpty())
        delete RemoveHead();
}

// --- the view ------------------------------------------------------------------------------

CGraphView::CGraphView(QWidget* parent)
    : QAbstractScrollArea(parent), m_points(&ProgramPoint), m_fontLabel(QApplication::font()) {
    SetWidget(viewport());
    // The viewport fills itself with the palette's base colour, so space the graphs do not cover
    // is cleared on each paint.
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
}

CGraphView::~CGraphView() = default;   // detached from its models; the lists delete the components

// Dropping the pointers makes later notifications, builds and paints see null and return early
// instead of using a destroyed model.
void CGraphView::OnModelDestroyed(MvcModel* model) {
    MvcViewport::OnModelDestroyed(model);
    if (model == m_pViewerModel)
        m_pViewerModel = nullptr;
    if (model == m_pSessionModel) {
        m_pSessionModel = nullptr;
        m_pViewerModel = nullptr;   // the session model owns the viewer models
    }
}

// Type 0 takes the bar component's 180 by 12 and type 1 takes 180 by 100; any other type keeps the
// previous size, and BuildComponents then builds nothing for it.
void CGraphView::SetGraphType(int type) {
    m_nGraphType = type;
    if (type == 0) {
        m_nComponentWidth = CBarGraphComponent::kWidth;
        m_nComponentHeight = CBarGraphComponent::kHeight;
    } else if (type == 1) {
        m_nComponentWidth = 180;
        m_nComponentHeight = 100;
    }
    m_nLabelLineHeight = 18;
}

// Observes the viewer's session model and detaches from the previous one first, so that a model
// change does not leave two subscriptions. The archive, grouping and reference switches are copied
// only for viewer 0; the sort settings are copied for every viewer.
void CGraphView::SetModel(MvcModel* model) {
    MvcViewport::SetModel(model);
    m_pViewerModel = dynamic_cast<CSessionViewerModel*>(model);
    CSessionModel* session = m_pViewerModel ? m_pViewerModel->GetSessionModel() : nullptr;
    if (session != m_pSessionModel) {
        if (m_pSessionModel)
            m_pSessionModel->DetachObserver(this);
        m_pSessionModel = session;
        if (m_pSessionModel)
            m_pSessionModel->AttachObserver(this);
    }
    if (m_pSessionModel && m_pViewerModel && m_pViewerModel->GetViewerId() == 0) {
        m_bShowArchive = m_pViewerModel->m_bShowArchive;
        m_bGroupRLSymmetry = m_pViewerModel->m_bRLSymmetry;
        m_bShowReference = m_pViewerModel->m_bShowReference;
    }
    if (m_pViewerModel) {
        m_nSortIndex = m_pViewerModel->m_nSortIndex;
        m_nSortOrder = m_pViewerModel->m_nSortOrder;
    }
}

// Rebuilds the list from nothing and clears the layout, so a paint before the next
// LayoutComponents draws no graph. Returns 0 without a viewer model, for an unknown graph type, or
// for viewer 0 without a session model; otherwise 1, even when there are no traces.
int CGraphView::BuildComponents() {
    m_Components.DeleteAll();
    m_layout = GraphLayout();
    if (!m_pViewerModel)
        return 0;
    if (m_nGraphType != 0 && m_nGraphType != 1)
        return 0;
    const CTraceList* traces = &m_pViewerModel->m_Traces;
    if (m_pViewerModel->GetViewerId() == 0) {
        if (!m_pSessionModel)
            return 0;
        traces = &m_pSessionModel->GetTraces();
    }
    // Without a session model the components share one static default settings object, so they
    // never hold a null settings pointer.
    const CGraphDisplaySettings* settings = m_pSessionModel ? &m_pSessionModel->m_ViewerTraceSettings : nullptr;
    static const CGraphDisplaySettings kDefaults;
    for (CMeasurementTrace* trace : *traces) {
        CGraphComponent* component = nullptr;
        if (m_nGraphType == 1)
            component = new CXYGraphComponent(m_pViewerModel, settings ? settings : &kDefaults, trace);
        else
            component = new CBarGraphComponent(m_pViewerModel, settings ? settings : &kDefaults, trace);
        // AddHead reverses the trace order: traces A, B, C give the list C, B, A. The stable sort
        // keeps that reversed order among equal keys.
        m_Components.AddHead(component);
        component->SetViewport(this);
        component->SetSize(m_nComponentWidth, m_nComponentHeight);
    }
    return 1;
}

// Only viewer 0 with a session model has archive graphs; otherwise the existing list is left as it
// is. Archive graphs are always bar graphs of the bar size, whatever the view's graph type.
void CGraphView::BuildArchiveComponents() {
    if (!m_pViewerModel || m_pViewerModel->GetViewerId() != 0 || !m_pSessionModel)
        return;
    m_ArchiveComponents.DeleteAll();
    for (CMeasurementTrace* trace : m_pSessionModel->m_ArchiveTraces) {
        auto* component = new CBarGraphComponent(m_pViewerModel, &m_pSessionModel->m_ViewerTraceSettings, trace);
        m_ArchiveComponents.AddHead(component);
        component->SetViewport(this);
        component->SetSize(CBarGraphComponent::kWidth, CBarGraphComponent::kHeight);
    }
}

// Matches on point identifier, item text and point text, and returns the first match in list
// order. Because of AddHead that is the last matching entry of m_ArchiveTraces. The search is
// linear and runs once per component in both layout and painting.
CGraphComponent* CGraphView::FindArchiveComponent(const CGraphComponent* component) const {
    const CMeasurementTrace& trace = *component->GetTrace();
    for (POSITION pos = m_ArchiveComponents.GetHeadPosition(); pos;) {
        CGraphComponent* archive = m_ArchiveComponents.GetNext(pos);
        const CMeasurementTrace& other = *archive->GetTrace();
        if (other.m_PointID == trace.m_PointID && other.m_ItemString == trace.m_ItemString &&
            other.m_PointString == trace.m_PointString)
            return archive;
    }
    return nullptr;
}

// An index outside 0..4 gives no comparator and leaves the list order unchanged; the grouping pass
// still runs.
void CGraphView::SortComponents() {
    if (GraphCompareFn compare = GraphComparator(m_nSortIndex, m_nSortOrder))
        m_Components.Sort(compare);
    if (!m_bGroupRLSymmetry)
        return;
    // Each right point trace draws its left partners to just before itself.
    for (POSITION pos = m_Components.GetHeadPosition(); pos;) {
        // rightPos stays valid because the right component itself is never removed; moved left
        // components go in front of it.
        const POSITION rightPos = pos;
        CGraphComponent* right = m_Components.GetNext(pos);
        const CMeasurementTrace& r = *right->GetTrace();
        const CAnatomyPoint* rightPoint = r.m_PointID && m_points ? m_points(r.m_PointID) : nullptr;
        if (!r.m_ItemString.empty() || !rightPoint || rightPoint->m_nSymmetry != kSymmetryRight)
            continue;
        for (POSITION scan = m_Components.GetHeadPosition(); scan;) {
            const POSITION leftPos = scan;
            CGraphComponent* left = m_Components.GetNext(scan);
            const CMeasurementTrace& l = *left->GetTrace();
            const CAnatomyPoint* leftPoint = l.m_ItemString.empty() ? m_points(l.m_PointID) : nullptr;
            if (!leftPoint || leftPoint->m_nSymmetry != kSymmetryLeft || leftPoint->m_nMID != rightPoint->m_nMID ||
                leftPoint->m_strPointCode != rightPoint->m_strPointCode ||
                leftPoint->m_strModifierCode != rightPoint->m_strModifierCode)
                continue;
            if (scan == rightPos)   // already just before it
                continue;
            // RemoveAt invalidates leftPos, so when the left trace is the very next element pos is
            // moved past it. For example, with R, L, X: pos points at L, so it becomes X's
            // position; the list turns into L, R, X and the walk goes on at X without visiting R
            // again.
            if (pos == leftPos)
                pos = scan;
            m_Components.RemoveAt(leftPos);
            m_Components.InsertBefore(rightPos, left);
        }
    }
}

// Archive graphs go only beside bar graphs in viewer 0, and only while the archive switch is on.
bool CGraphView::WithArchive() const {
    return m_bShowArchive && m_nGraphType == 0 && m_pViewerModel && m_pViewerModel->GetViewerId() == 0;
}

// Collects the components in list order so that index i of m_layout belongs to the i-th component,
// the same index OnDraw counts while walking the list.
void CGraphView::LayoutComponents() {
    std::vector<const CMeasurementTrace*> traces;
    std::vector<CGraphComponent*> components;
    for (POSITION pos = m_Components.GetHeadPosition(); pos;) {
        CGraphComponent* component = m_Components.GetNext(pos);
        components.push_back(component);
        traces.push_back(component->GetTrace());
    }
    m_layout = LayoutGraphs(
        traces, m_nGraphType, m_nComponentHeight, m_bGroupRLSymmetry != 0, WithArchive(),
        [&](int i) { return FindArchiveComponent(components[static_cast<std::size_t>(i)]) != nullptr; }, m_points);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (m_layout.origins[i])
            components[i]->SetOrigin(m_layout.origins[i]->x(), m_layout.origins[i]->y());
        if (m_layout.archiveOrigins[i])
            if (CGraphComponent* archive = FindArchiveComponent(components[i]))
                archive->SetOrigin(m_layout.archiveOrigins[i]->x(), m_layout.archiveOrigins[i]->y());
    }
    const GraphRowMetrics metrics = RowMetrics(m_nGraphType, m_nComponentHeight);
    const int scrollBar = horizontalScrollBar()->sizeHint().height();
    // The content is at least left + 200 wide and rows × rowHeight + 100 high, and never smaller
    // than the viewport. For example, 10 rows of bar graphs at height 12 give a row height of 52
    // and 620 pixels.
    m_scrollSize = QSize(std::max(metrics.left + 200, viewport()->width()),
                         std::max(m_layout.rows * metrics.rowHeight + 100, viewport()->height() - scrollBar));
    UpdateScrollBars();
}

void CGraphView::UpdateScrollBars() {
    // The ranges are the content size minus the viewport, clamped at 0, so content smaller than
    // the window does not scroll. One vertical step is one label line.
    horizontalScrollBar()->setRange(0, std::max(0, m_scrollSize.width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, m_scrollSize.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_nLabelLineHeight);
}

std::string CGraphView::HeaderText() const {
    if (!m_pViewerModel)
        return {};
    // Reads the sort settings from the viewer model rather than the view's copies, so the header
    // shows the model's current values.
    const int index = m_pViewerModel->m_nSortIndex;
    // The archive words only where an archive is shown: the Quick View's box on and
    // an archive session loaded (the box stays on when the archive goes).
    const bool withArchive = m_bShowArchive && m_pViewerModel->GetViewerId() == 0 && !m_ArchiveComponents.IsEmpty();
    // The grouping text wins over the archive text when both apply.
    const char* grouping = m_bGroupRLSymmetry ? "(grouped by R/L point symmetry)"
                           : withArchive      ? "(traces grouped with archive)"
                                              : "";
    return std::string("Sort parameter: ") + (index >= 0 && index <= 4 ? kSortNames[index] : "") +
           "    Sort direction: " + (m_pViewerModel->m_nSortOrder == 0 ? "ascending" : "descending") + "    " +
           grouping;
}

void CGraphView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    // The scroll offset is the pair of scroll bar values, which OnDraw subtracts from every
    // position.
    OnDraw(&painter, QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

void CGraphView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll size depends on the viewport size, so each resize recomputes the layout and the
    // scroll ranges.
    LayoutComponents();
}

void CGraphView::OnDraw(QPainter* painter, QPoint scroll) {
    if (!m_pViewerModel)
        return;
    painter->save();
    painter->setFont(m_fontLabel);
    const bool printing = CGraphComponent::IsPrinting(painter);
    painter->setPen(printing ? QColor(Qt::black) : ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
    const QPoint header = QPoint(7, 7) - scroll;
    const int line = painter->fontMetrics().height();
    painter->drawText(QRect(header, QSize(10000, line)), Qt::AlignLeft | Qt::AlignTop,
                      QString::fromStdString(HeaderText()));
    // Without a session model the rule is drawn with colour 0.
    const COLORREF labelColor = m_pSessionModel ? m_pSessionModel->m_MainTraceSettings.m_crLabel : 0;
    painter->setPen(QPen(ToQColor(labelColor), 0));
    const int lineY = header.y() + 2 * line;
    painter->drawLine(header.x(), lineY, m_scrollSize.width() - scroll.x(), lineY);
    painter->restore();

    // The graphs start three text lines lower than their layout.
    const QPoint offset = scroll - QPoint(0, 3 * line);
    // Archive graphs are left out while grouping is on, even when the layout placed them.
    const bool withArchive = WithArchive() && !m_bGroupRLSymmetry;
    // Without a test session identifier the date is empty and the caption reads "Archive trace
    // ()".
    const std::string archiveDate =
        m_pViewerModel->m_TestSession.m_SessionID != 0
            ? m_pViewerModel->m_TestSession.m_Date.Format("%a %b %d, %Y %I:%M%p")
            : std::string();
    // Only rows that reach the painted area are drawn: a long session has far more
    // rows than a window shows.
    const QRect painted = painter->device() ? QRect(0, 0, painter->device()->width(), painter->device()->height())
                                            : QRect();
    // A row is drawn when its top is not below the device's bottom and it ends no more than two
    // row heights above the top. Without a device the rectangle is invalid and every placed row is
    // drawn.
    const int rowHeight = RowMetrics(m_nGraphType, m_nComponentHeight).rowHeight;
    std::size_t i = 0;
    for (POSITION pos = m_Components.GetHeadPosition(); pos; ++i) {
        CGraphComponent* component = m_Components.GetNext(pos);
        // i still advances for skipped entries, which keeps it matched to the layout.
        if (i >= m_layout.origins.size() || !m_layout.origins[i])
            continue;
        const QPoint at = component->GetOrigin() - offset;
        if (painted.isValid() && (at.y() > painted.bottom() || at.y() + 2 * rowHeight < painted.top()))
            continue;
        DrawLabel(painter, at, *component->GetTrace());
        // An X/Y pair is one graph: the left trace with the right one as its dotted
        // partner, both labels beside it.
        auto* xy = m_nGraphType == 1 ? dynamic_cast<CXYGraphComponent*>(component) : nullptr;
        CGraphComponent* partner = nullptr;
        // A pair start takes the next component as the partner. ++i keeps the index on the
        // partner's layout entry. Both labels use the same position, and DrawLabel moves the right
        // trace's label three lines down.
        if (xy && m_bGroupRLSymmetry && i < m_layout.pairStart.size() && m_layout.pairStart[i] && pos) {
            partner = m_Components.GetNext(pos);
            ++i;
            DrawLabel(painter, at, *partner->GetTrace());
            xy->SetPartnerTrace(partner->GetTrace());
        }
        painter->save();
        painter->translate(-offset);
        component->Draw(painter);
        // Only X/Y graphs get a DrawValueText call here.
        if (xy)
            component->DrawValueText(painter);
        painter->restore();
        // The partner is set only for this one draw, so a later draw without grouping shows the
        // left trace alone.
        if (xy)
            xy->SetPartnerTrace(nullptr);
        if (withArchive && m_layout.archiveOrigins[i]) {
            if (CGraphComponent* archive = FindArchiveComponent(component)) {
                painter->save();
                painter->translate(-offset);
                archive->Draw(painter);
                painter->restore();
                DrawCaption(painter, archive->GetOrigin() - offset, "Archive trace (" + archiveDate + ")");
            }
        }
    }
}

// Labels start 10 pixels right of the component's width. The trace's point and item texts are
// trimmed in place, so the stored trace changes.
void CGraphView::DrawLabel(QPainter* painter, QPoint position, CMeasurementTrace& trace) {
    painter->save();
    painter->setFont(m_fontLabel);
    const bool printing = CGraphComponent::IsPrinting(painter);
    painter->setPen(printing ? QColor(Qt::black) : ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
    const int x = position.x() + m_nComponentWidth + 10;
    int y = position.y();
    const CAnatomyPoint* point = trace.m_PointID && m_points ? m_points(trace.m_PointID) : nullptr;
    // When grouping X/Y pairs, a right point's label goes three lines down so it sits below its
    // left partner's label at the same origin.
    if (m_bGroupRLSymmetry && m_nGraphType == 1 && point && point->m_nSymmetry == kSymmetryRight)
        y += 3 * m_nLabelLineHeight;
    TrimLeading(trace.m_ItemString);
    TrimLeading(trace.m_PointString);
    const auto text = [&](int at, const std::string& s) {
        painter->drawText(QRect(at, y, 10000, m_nLabelLineHeight), Qt::AlignLeft | Qt::AlignTop,
                          QString::fromStdString(s));
    };
    if (!trace.m_PointString.empty()) {
        std::string label = "Point: " + trace.m_PointString;
        CProtocolDatabase* db = graphdraw::ProtocolDatabase();
        // The image name and point description are added only when the database has an image for
        // the point's image identifier.
        const CTovricImage* image = db && point ? db->m_pImageList->GetItemFromId(point->m_nIID) : nullptr;
        if (image)
            label += "  [" + image->m_strImageName + ": " + point->m_strDescription + "]";
        text(x, label);
    }
    y += m_nLabelLineHeight;
    // The item line is shown only without grouping.
    if (!m_bGroupRLSymmetry) {
        if (!trace.m_ItemString.empty())
            text(x, "Item: " + trace.m_ItemString);
        y += m_nLabelLineHeight;
    }
    painter->restore();
}

// Captions go in the same column as the labels: 10 pixels right of the component width, one label
// line high.
void CGraphView::DrawCaption(QPainter* painter, QPoint position, const std::string& text) {
    painter->save();
    painter->setFont(m_fontLabel);
    painter->setPen(ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
    painter->drawText(QRect(position.x() + m_nComponentWidth + 10, position.y(), 10000, m_nLabelLineHeight),
                      Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
    painter->restore();
}

// Sorts, lays out and repaints at once; the repaint is synchronous, unlike the scheduled update
// used for a notification without a command.
void CGraphView::Refresh() {
    SortComponents();
    LayoutComponents();
    viewport()->repaint();
}

// A notification without a command only schedules a repaint. Each setting change is applied only
// for this view's viewer and only when the value differs, so a repeated command does not sort
// again.
void CGraphView::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!m_pViewerModel)
        return;
    if (!cmd) {
        viewport()->update();
        return;
    }
    const int viewerId = m_pViewerModel->GetViewerId();
    const auto change = [&](int& field, const CViewerValue& value) {
        if (value.m_nViewerId == viewerId && value.m_nValue != field) {
            field = value.m_nValue;
            Refresh();
        }
    };
    switch (cmd->GetMessageId()) {
    case CSelectSessionCmd::kMessageId:
        if (static_cast<CSelectSessionCmd*>(cmd)->m_nViewerId == viewerId) {
            BuildComponents();
            Refresh();
        }
        break;
    case CSetViewerSortIndexCmd::kMessageId:
        change(m_nSortIndex, *static_cast<CSetViewerSortIndexCmd*>(cmd));
        break;
    case CSetViewerSortOrderCmd::kMessageId:
        change(m_nSortOrder, *static_cast<CSetViewerSortOrderCmd*>(cmd));
        break;
    case CSetViewerRLSymmetryCmd::kMessageId:
        change(m_bGroupRLSymmetry, *static_cast<CSetViewerRLSymmetryCmd*>(cmd));
        break;
    case CSetViewerShowArchiveCmd::kMessageId:
        change(m_bShowArchive, *static_cast<CSetViewerShowArchiveCmd*>(cmd));
        break;
    case CSetViewerShowReferenceCmd::kMessageId:
        change(m_bShowReference, *static_cast<CSetViewerShowReferenceCmd*>(cmd));
        break;
    // Only viewer 0 shows archive graphs, so other viewers ignore a new archive list.
    case CLoadViewerArchiveListCmd::kMessageId:
        if (viewerId == 0) {
            BuildArchiveComponents();
            Refresh();
        }
        break;
    // Viewer 0 draws the session model's traces, so it rebuilds on every trace addition or
    // deletion. Other viewers keep their own trace lists.
    case CAddTraceCmd::kMessageId:
        if (viewerId == 0 && static_cast<CAddTraceCmd*>(cmd)->GetTrace()) {
            BuildComponents();
            Refresh();
        }
        break;
    case CDeleteTraceCmd::kMessageId:
    case CDeleteDisabledTracesCmd::kMessageId:
    case 0x3003:
    case CDeleteAllTracesCmd::kMessageId:
        if (viewerId == 0) {
            BuildComponents();
            Refresh();
        }
        break;
    default:
        break;
    }
}

// --- the form ------------------------------------------------------------------------------

CGraphForm::CGraphForm(int graphType, QWidget* parent) : QWidget(parent) {
    SetControlId(this, IDD);
    auto* orderBox = new QGroupBox("Sort Order", this);
    SetControlId(orderBox, IDC_SORT_ORDER_GROUP);
    m_pOrder = new QButtonGroup(this);
    auto* orderLayout = new QVBoxLayout(orderBox);
    int order = 0;
    for (auto [text, id] : {std::pair{"Ascending", IDC_ASCENDING}, std::pair{"Descending", IDC_DESCENDING}}) {
        auto* radio = new QRadioButton(text, orderBox);
        SetControlId(radio, id);
        m_pOrder->addButton(radio, order++);
        orderLayout->addWidget(radio);
    }
    auto* parameterBox = new QGroupBox("Sort Parameter", this);
    SetControlId(parameterBox, IDC_SORT_PARAMETER_GROUP);
    m_pParameter = new QButtonGroup(this);
    auto* parameterLayout = new QGridLayout(parameterBox);
    const char* names[] = {"No sorting", "Peak", "Drop", "Item", "Point"};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(names[i], parameterBox);
        SetControlId(radio, IDC_NO_SORTING + i);
        m_pParameter->addButton(radio, i);
        // "No sorting" alone, then Peak/Drop and Item/Point in two columns.
        if (i == 0)
            parameterLayout->addWidget(radio, 0, 0, 1, 2);
        else
            parameterLayout->addWidget(radio, 1 + (i - 1) % 2, (i - 1) / 2);
    }
    m_pPrint = new QPushButton("&Print...", this);
    SetControlId(m_pPrint, IDC_PRINT);
    m_pGroupRL = new QCheckBox("Group by R/L Symmetry", this);
    SetControlId(m_pGroupRL, IDC_GROUP_RL);
    m_pShowArchive = new QCheckBox("Show Archive Trace (if present)", this);
    SetControlId(m_pShowArchive, IDC_SHOW_ARCHIVE);
    auto* column = new QVBoxLayout;
    column->addWidget(m_pPrint);
    column->addWidget(m_pGroupRL);
    column->addWidget(m_pShowArchive);
    column->addStretch();

    m_pView = new CGraphView(this);
    m_pView->SetGraphType(graphType);

    auto* controls = new QHBoxLayout;
    controls->addWidget(orderBox);
    controls->addWidget(parameterBox);
    controls->addLayout(column);
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_pView, 1);

    connect(m_pOrder, &QButtonGroup::idClicked, this, [this](int) { OnSortOrder(); });
    connect(m_pParameter, &QButtonGroup::idClicked, this, [this](int) { OnSortParameter(); });
    connect(m_pGroupRL, &QCheckBox::clicked, this, [this] { OnGroupRL(); });
    connect(m_pShowArchive, &QCheckBox::clicked, this, [this] { OnShowArchive(); });
    connect(m_pPrint, &QPushButton::clicked, this, [this] { OnPrint(); });
}

CGraphForm::~CGraphForm() = default;   // MvcDefObserver detaches from the model

// Detaches from the old model before observing the new one and passes the model to the view, which
// subscribes to the session model itself.
void CGraphForm::SetModel(CSessionViewerModel* model) {
    if (m_pModel)
        m_pModel->DetachObserver(this);
    m_pModel = model;
    m_pView->SetModel(model);
    if (!m_pModel)
        return;
    if (m_pModel->GetViewerId() > 0) {
        // An archived session has no archive of its own.
        setEnabled(true);
        m_pShowArchive->hide();
    }
    m_pModel->AttachObserver(this);
}

// Copies the model's settings into the controls; a sort value with no button leaves the buttons as
// they are. The archive list is built first because LayoutComponents asks FindArchiveComponent for
// partners, and sorting comes before layout because the layout follows list order.
void CGraphForm::OnInitialUpdate() {
    if (!m_pModel)
        return;
    m_pShowArchive->setChecked(m_pModel->m_bShowArchive != 0);
    m_pGroupRL->setChecked(m_pModel->m_bRLSymmetry != 0);
    m_pShowArchive->setEnabled(!m_pGroupRL->isChecked());
    if (QAbstractButton* button = m_pParameter->button(m_pModel->m_nSortIndex))
        button->setChecked(true);
    if (QAbstractButton* button = m_pOrder->button(m_pModel->m_nSortOrder))
        button->setChecked(true);
    m_pView->BuildArchiveComponents();
    m_pView->BuildComponents();
    m_pView->SortComponents();
    m_pView->LayoutComponents();
}

void CGraphForm::OnSortOrder() {
    // Checked id 1 is descending; any other id, including -1 when no button is checked, gives
    // ascending.
    if (m_pModel)
        m_pModel->SetSortOrder(this, m_pOrder->checkedId() == 1 ? 1 : 0);
}

void CGraphForm::OnSortParameter() {
    if (m_pModel)
        m_pModel->SetSortIndex(this, std::max(m_pParameter->checkedId(), 0));
}

void CGraphForm::OnGroupRL() {
    if (!m_pModel)
        return;
    m_pModel->SetRLSymmetry(this, m_pGroupRL->isChecked() ? 1 : 0);
    // The archive box is disabled while grouping, which matches OnDraw leaving archive graphs out
    // in that case.
    m_pShowArchive->setEnabled(!m_pGroupRL->isChecked());
}

void CGraphForm::OnShowArchive() {
    if (m_pModel)
        m_pModel->SetShowArchive(this, m_pShowArchive->isChecked() ? 1 : 0);
}

void CGraphForm::OnPrint() {
    if (m_pModel)
        m_pModel->PrintSession(this);
}

// Keeps the buttons in step with changes made elsewhere for this viewer; a value with no button
// leaves them unchanged.
void CGraphForm::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!m_pModel || !cmd)
        return;
    const int viewerId = m_pModel->GetViewerId();
    switch (cmd->GetMessageId()) {
    case CSetViewerSortIndexCmd::kMessageId:
        if (auto* c = static_cast<CSetViewerSortIndexCmd*>(cmd); c->m_nViewerId == viewerId)
            if (QAbstractButton* button = m_pParameter->button(c->m_nValue))
                button->setChecked(true);
        break;
    case CSetViewerSortOrderCmd::kMessageId:
        if (auto* c = static_cast<CSetViewerSortOrderCmd*>(cmd); c->m_nViewerId == viewerId)
            if (QAbstractButton* button = m_pOrder->button(c->m_nValue))
                button->setChecked(true);
        break;
    case CSetViewerRLSymmetryCmd::kMessageId:
        if (auto* c = static_cast<CSetViewerRLSymmetryCmd*>(cmd); c->m_nViewerId == viewerId) {
            m_pGroupRL->setChecked(c->m_nValue != 0);
            m_pShowArchive->setEnabled(c->m_nValue == 0);
        }
        break;
    case CSetViewerShowArchiveCmd::kMessageId:
        // Loading an archive and the View menu switch it too: the box shows what is drawn.
        if (auto* c = static_cast<CSetViewerShowArchiveCmd*>(cmd); c->m_nViewerId == viewerId)
            m_pShowArchive->setChecked(c->m_nValue != 0);
        break;
    case CAddTraceCmd::kMessageId:
        // A trace addition enables the form whichever viewer it concerns.
        setEnabled(true);
        break;
    default:
        break;
    }
}
