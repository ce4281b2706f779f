/*
 * Builds the lookup dialog's four lists and two buttons, ties their change notifications to the
 * step logic, and lays them out around two splitter bars kept as RECTs in client coordinates.
 * OnInitDialog places the bars from the attribute list's geometry and fills the lists from the
 * database. It then restores the kept placement, clamps the bars and lays everything out.
 * ArrangeWindows reads only the bar rectangles and the window size, so every bar change is
 * followed by it. Picking a state adds a step through the step list, which also adds the database
 * condition; the item list is then reloaded from the database's SQL statement. A drag moves only
 * the band rectangles; the bars themselves change on release.
 */
#include "store/itemdlg/LookupDlg.h"

#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemDatabase.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/itemdlg/LookupListCtrls.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <cstdlib>

namespace {

// The dialog as it opens without a kept placement, and its attribute list, which
// the bars start beside.
constexpr int kTemplateWidth = 640;
constexpr int kTemplateHeight = 460;
// OnInitDialog derives the bars from this geometry: its right edge 300 puts the vertical bar at x
// 307..312, and its bottom 200 puts the horizontal bar at y 207..212.
constexpr QRect kTemplateCharList(0, 0, 300, 200);
// A bar starts 7 pixels beyond the attribute list and is 5 pixels thick.
constexpr int kBarOffset = 7;
constexpr int kBarThickness = 5;
// Space kept at the right and bottom edges, and between the buttons and the steps.
constexpr int kEdge = 4;
constexpr int kButtonGap = 8;

// Half-open test: the right and bottom edges are excluded, so a bar from 307 to 312 is hit for x
// 307 through 311.
bool PtInRect(const RECT& r, const QPoint& p) {
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

// RECT holds edges while QRect holds origin and size: {307, 0, 312, 460} becomes x 307, y 0, width
// 5, height 460.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// True only for the step into the selected state. A change that leaves a row selected, one that
// deselects it, and null info all return false, so the handlers act once per pick.
bool BecameSelected(const NMLISTVIEW* info) {
    return info != nullptr && (info->uNewState & LVIS_SELECTED) != 0 && (info->uOldState & LVIS_SELECTED) == 0;
}

}  // namespace

CLookupDlg::CLookupDlg(CItemDatabase* db, QWidget* parent)
    : CDialog(IDD, parent),
      m_pDatabase(db),
      m_chars(new CCharacterListCtrl(this)),
      m_states(new CStateListCtrl(this)),
      m_steps(new CStepsListCtrl(this)),
      m_items(new CItemListCtrl(this)),
      m_btnResetAll(new QPushButton(tr("Reset All"), this)),
      m_btnClearStep(new QPushButton(tr("Clear Step"), this)),
      m_band(new QWidget(this)) {
    setWindowTitle(tr("Tovric Item Lookup"));
    SetControlId(m_chars, IDC_LIST_CHARS);
    SetControlId(m_states, IDC_LIST_STATES);
    SetControlId(m_steps, IDC_LIST_STEPS);
    SetControlId(m_items, IDC_LIST_ITEMS);
    SetControlId(m_btnResetAll, IDC_BTN_RESETALL);
    SetControlId(m_btnClearStep, IDC_BTN_CLEARSTEP);
    // With auto-default off, a focused button does not become the default button that Enter
    // presses.
    for (QPushButton* button : {m_btnResetAll, m_btnClearStep})
        button->setAutoDefault(false);

    // The band that shows where a dragged bar goes.
    m_band->setAutoFillBackground(true);
    // The band is a plain grey widget; ShowBand moves it over the lists while a bar is dragged.
    QPalette grey = m_band->palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    m_band->setPalette(grey);
    m_band->hide();

    // The result pointer of each notification is ignored; only the list-view info is passed on.
    connect(m_chars, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) { OnItemchangedListChars(info); });
    connect(m_states, &CListCtrl::ItemChanged, this,
            [this](NMLISTVIEW* info, LRESULT*) { OnItemchangedListStates(info); });
    connect(m_steps, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) { OnItemchangedListSteps(info); });
    connect(m_btnClearStep, &QPushButton::clicked, this, [this] { OnBtnClearstep(); });
    connect(m_btnResetAll, &QPushButton::clicked, this, [this] { OnBtnResetall(); });

    // Tracking delivers mouse moves without a button held, which the cursor change over the bars
    // needs.
    setMouseTracking(true);
    // Until OnInitDialog sets m_bBarsSet, resizes lay out nothing; this size and list geometry are
    // what OnInitDialog reads to place the bars.
    resize(kTemplateWidth, kTemplateHeight);
    m_chars->setGeometry(kTemplateCharList);
}

CLookupDlg::~CLookupDlg() = default;

bool CLookupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CWaitCursor wait;
    // No steps exist yet, so there is nothing to reset or clear.
    m_btnResetAll->setEnabled(false);
    m_btnClearStep->setEnabled(false);

    const QRect client = rect();
    const QRect list = m_chars->geometry();
    const int listRight = list.x() + list.width();
    const int listBottom = list.y() + list.height();
    // The vertical bar spans the full height and the horizontal bar the full width; at the
    // template size they are {307, 0, 312, 460} and {0, 207, 640, 212}.
    m_rcVertical = {listRight + kBarOffset, 0, listRight + kBarOffset + kBarThickness, client.height()};
    m_rcHorizontal = {0, listBottom + kBarOffset, client.width(), listBottom + kBarOffset + kBarThickness};
    m_rcVerticalBand = m_rcVertical;
    m_rcHorizontalBand = m_rcHorizontal;
    // From here on, ArrangeWindows and KeepBarsInside act instead of returning at once.
    m_bBarsSet = true;

    // The state list is initialised only after the attribute list. The selection that
    // SelectChar(0) makes inside Initialize is therefore ignored by OnItemchangedListChars, and
    // the first state load happens below.
    m_chars->Initialize(m_pDatabase);
    m_states->Initialize(m_pDatabase);
    m_steps->Initialize(m_pDatabase);
    // Search mode 1 with an empty statement leaves the item list empty until a step gives the
    // database a statement.
    m_items->Initialize(m_pDatabase, 1, std::string());

    // With no attributes, the state list is never loaded and stays empty.
    if (m_chars->GetItemCount() > 0) {
        m_lCurrentCID = m_chars->SelectChar(0);
        // Column 3 of the attribute list holds the attribute name, which each step shows.
        m_strCurrentCharName = m_chars->GetItemText(0, 3);
        m_states->LoadList(m_lCurrentCID);
    }

    // The kept placement may resize the window, so the bars are clamped into the resulting size
    // before the layout.
    m_bAlwaysOnTop = LoadDialogPlacement(this, kProfileSection);
    KeepBarsInside();
    ArrangeWindows();
    return true;
}

// OnOK and OnCancel both save the placement before the dialog closes, so either way out keeps it.
void CLookupDlg::OnOK() {
    OnDestroy();
    CDialog::OnOK();
}

void CLookupDlg::OnCancel() {
    OnDestroy();
    CDialog::OnCancel();
}

// The always-on-top flag read at start is written back unchanged with the placement.
void CLookupDlg::OnDestroy() { SaveDialogPlacement(this, kProfileSection, m_bAlwaysOnTop); }

// --- layout -------------------------------------------------------------------------

void CLookupDlg::ArrangeWindows() {
    if (!m_bBarsSet)
        return;
    // Left of the vertical bar are the attribute list, then the buttons and step list below the
    // horizontal bar; right of it are the state list, then the item list. For 640x460 with the
    // start bars: chars 0,0 307x207; states 312,0 324x207; items 312,212 324x244.
    const RECT& v = m_rcVertical;
    const RECT& h = m_rcHorizontal;
    const int w = width();
    const int hc = height();
    // Clamped at 0 so a window narrower than the bars gives empty widths, never negative ones.
    const int rightWidth = std::max(0, w - v.right - kEdge);
    m_chars->setGeometry(0, 0, v.left, h.top);
    m_states->setGeometry(v.right, 0, rightWidth, h.top);
    const QSize reset = m_btnResetAll->sizeHint();
    const QSize clear = m_btnClearStep->sizeHint();
    m_btnResetAll->setGeometry(0, h.bottom, reset.width(), reset.height());
    m_btnClearStep->setGeometry(reset.width() + kEdge, h.bottom, clear.width(), clear.height());
    // The step list starts below the buttons, using the Clear Step button's hinted height plus an
    // 8-pixel gap.
    const int stepsTop = h.bottom + clear.height() + kButtonGap;
    m_steps->setGeometry(0, stepsTop, v.left, std::max(0, hc - kEdge - stepsTop));
    m_items->setGeometry(v.right, h.bottom, rightWidth, std::max(0, hc - h.bottom - kEdge));
}

RECT CLookupDlg::MovedBar(bool vertical, int delta) const {
    RECT bar = vertical ? m_rcVertical : m_rcHorizontal;
    // The first position leaves room for the lists before the bar, the last for
    // those after it (below the horizontal bar, the buttons and the step list).
    const int first = kMinListSize;
    const int last = vertical ? width() - kEdge - kMinListSize - kBarThickness
                              : height() - kEdge - kMinListSize - kButtonGap - m_btnClearStep->sizeHint().height() -
                                    kBarThickness;
    int& start = vertical ? bar.left : bar.top;
    int& end = vertical ? bar.right : bar.bottom;
    const int thickness = end - start;
    // Start and end keep their thickness. For the vertical bar in a 640-wide window, last is
    // 640-4-24-5 = 607: left 307 moved by +400 clamps to 607 (right 612), and moved by -400 clamps
    // to 24. If the window is so small that last < first, first wins.
    start = std::max(first, std::min(start + delta, last));
    end = start + thickness;
    return bar;
}

void CLookupDlg::KeepBarsInside() {
    if (!m_bBarsSet)
        return;
    // A delta of 0 only re-clamps, pulling a bar back inside after the window or placement
    // changed.
    m_rcVertical = MovedBar(true, 0);
    m_rcHorizontal = MovedBar(false, 0);
}

void CLookupDlg::OnSize(int cx, int cy) {
    // The horizontal bar spans the width and the vertical bar the height, so both are stretched to
    // the new size before clamping.
    m_rcHorizontal.right = cx;
    m_rcVertical.bottom = cy;
    KeepBarsInside();
    ArrangeWindows();
}

void CLookupDlg::resizeEvent(QResizeEvent* event) {
    CDialog::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

// --- splitter drag ------------------------------------------------------------------

void CLookupDlg::ShowBand(const RECT& band) {
    m_band->setGeometry(ToQRect(band));
    m_band->show();
    // Raised so the band paints above the lists it overlaps.
    m_band->raise();
}

void CLookupDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_bBarsSet && event->button() == Qt::LeftButton) {
        // Where the two bars cross, the vertical bar wins; a press anywhere else starts no drag.
        m_bDragVertical = PtInRect(m_rcVertical, at);
        m_bDragHorizontal = !m_bDragVertical && PtInRect(m_rcHorizontal, at);
        if (IsDragging()) {
            // Deltas are measured from this press point and applied to the unchanged bar, not
            // added move by move.
            m_ptPress = {at.x(), at.y()};
            RECT& band = m_bDragVertical ? m_rcVerticalBand : m_rcHorizontalBand;
            band = m_bDragVertical ? m_rcVertical : m_rcHorizontal;
            ShowBand(band);
        }
    }
    CDialog::mousePressEvent(event);
}

void CLookupDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Only movement along the bar's axis counts; a move with the same x leaves the vertical band
    // where it is.
    if (m_bDragVertical && at.x() != m_ptPress.x) {
        m_rcVerticalBand = MovedBar(true, at.x() - m_ptPress.x);
        ShowBand(m_rcVerticalBand);
    } else if (m_bDragHorizontal && at.y() != m_ptPress.y) {
        m_rcHorizontalBand = MovedBar(false, at.y() - m_ptPress.y);
        ShowBand(m_rcHorizontalBand);
    } else if (!IsDragging()) {
        // The cursor tells the bars apart from the rest of the dialog.
        if (m_bBarsSet && PtInRect(m_rcVertical, at))
            setCursor(Qt::SplitHCursor);
        else if (m_bBarsSet && PtInRect(m_rcHorizontal, at))
            setCursor(Qt::SplitVCursor);
        else
            unsetCursor();
    }
    CDialog::mouseMoveEvent(event);
}

void CLookupDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (IsDragging()) {
        const QPoint at = event->position().toPoint();
        // A release at the press point leaves the bar unchanged. The flags are cleared, the band
        // is hidden and the layout is redone in every case.
        if (m_bDragVertical && at.x() != m_ptPress.x)
            m_rcVertical = m_rcVerticalBand = MovedBar(true, at.x() - m_ptPress.x);
        else if (m_bDragHorizontal && at.y() != m_ptPress.y)
            m_rcHorizontal = m_rcHorizontalBand = MovedBar(false, at.y() - m_ptPress.y);
        m_bDragVertical = false;
        m_bDragHorizontal = false;
        m_band->hide();
        ArrangeWindows();
    }
    CDialog::mouseReleaseEvent(event);
}

// --- steps --------------------------------------------------------------------------

void CLookupDlg::OnItemchangedListChars(const NMLISTVIEW* info) {
    // Ignored until the state list is initialised (the start-up SelectChar) and for any change
    // that is not a fresh selection.
    if (!m_states->IsInitialized() || !BecameSelected(info))
        return;
    // The item data holds the CID that CCharacterListCtrl::LoadList stored for the row.
    m_lCurrentCID = static_cast<long>(m_chars->GetItemData(info->iItem));
    m_strCurrentCharName = m_chars->GetItemText(info->iItem, 3);
    m_states->LoadList(m_lCurrentCID);
}

void CLookupDlg::OnItemchangedListStates(const NMLISTVIEW* info) {
    if (!m_states->IsInitialized())
        return;
    if (BecameSelected(info)) {
        const int row = info->iItem;
        // Item data 0 is taken as a state no item uses; it is refused with the message and adds no
        // step.
        if (m_states->GetItemData(row) == 0) {
            AfxMessageBox(kNoItemsMessage, MB_OK);
        } else if (m_states->GetItemText(row, 1) != "*") {
            // The CSID comes from the text in column 2; atol gives 0 for text that is not a
            // number.
            const long csid = std::atol(m_states->GetItemText(row, 2).c_str());
            const std::string stateName = m_states->GetItemText(row, 3);
            const int charRow = m_chars->GetSelectedItem();
            // The type is the selected attribute row's column 1, or empty when no attribute row is
            // selected.
            const std::string type = charRow >= 0 ? m_chars->GetItemText(charRow, 1) : std::string();
            m_steps->AddStep(m_lCurrentCID, m_strCurrentCharName, type, csid, stateName);
            m_states->SetItemText(row, 1, "*");
            ReloadItems();
        }
    }
    // Runs for every state change, including refusals and repeats, so the buttons always follow
    // the step list.
    UpdateButtons();
}

void CLookupDlg::OnItemchangedListSteps(const NMLISTVIEW* info) {
    if (BecameSelected(info))
        m_btnClearStep->setEnabled(m_steps->GetSelectedItem() >= 0);
}

void CLookupDlg::OnBtnClearstep() {
    const int row = m_steps->GetSelectedItem();
    if (row >= 0) {
        // The key in the item data is the one AddStep gave both the row and its condition, so the
        // right condition is dropped even after other steps were cleared.
        const int key = static_cast<int>(m_steps->GetItemData(row));
        const std::string stateName = m_steps->GetItemText(row, 1);
        m_steps->DeleteItem(row);
        // Only the state list that is loaded now is searched, and only the first row with that
        // name loses its mark.
        m_states->ClearUsed(stateName);
        if (m_pDatabase != nullptr)
            m_pDatabase->DropCondition(key);
        ReloadItems();
    }
    m_btnResetAll->setEnabled(m_steps->GetItemCount() > 0);
    m_btnClearStep->setEnabled(false);
}

void CLookupDlg::OnBtnResetall() {
    m_steps->DeleteAllItems();
    m_states->Reset();
    m_btnResetAll->setEnabled(false);
    m_btnClearStep->setEnabled(false);
    // An empty statement makes LoadListItems empty the item list without running a query.
    m_items->LoadListItems(std::string());
    if (m_pDatabase != nullptr)
        m_pDatabase->ClearAllCond();
}

void CLookupDlg::ReloadItems() {
    // The database's statement reflects its conditions at this moment, so it must be read after
    // every add or drop.
    m_items->LoadListItems(m_pDatabase != nullptr ? m_pDatabase->GetSQLStatement() : std::string());
}

void CLookupDlg::UpdateButtons() {
    m_btnResetAll->setEnabled(m_steps->GetItemCount() > 0);
    m_btnClearStep->setEnabled(m_steps->GetSelectedItem() >= 0);
}
