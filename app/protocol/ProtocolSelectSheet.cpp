/*
 * Builds the modal sheet that picks the protocol model's current protocol and highlighted
 * meridian. CSelectPageBase lays out both pages alike: a bold name label with a button, an upper
 * check-box list whose item data is each row's id, and a lower point list whose item data is the
 * CAnatomyPoint pointer. The subclasses supply UpperRows, GetCurrent, OnRowChecked, FillPointList
 * and OnButton. Checking a row calls the model, and the model's notifications come back through
 * OnModelNotify to move the check and the point selection. The flags m_bReady, m_bInCheck and
 * m_bSelectingRows tell changes made by the code apart from user clicks.
 */
#include "app/protocol/ProtocolSelectSheet.h"

#include "anatomy/NotifyCommands.h"
#include "anatomy/ProtocolModel.h"
#include "anatomy/TestKeys.h"
#include "platform/base/Result.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"
#include "widgets/ListCtrl.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// State image 1 is the empty check box and 2 the checked one; INDEXTOSTATEIMAGEMASK shifts that
// index into the item's state-image bits.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

CListCtrl* MakeList(QWidget* parent, int id) {
    auto* list = new CListCtrl(parent);
    // Report view, with the selection shown even without focus and at most one row selected.
    list->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
    SetControlId(list, id);
    return list;
}

// Columns before withHeader fit the wider of header and content, and the rest fit content only. A
// three-column list given 2 sizes columns 0 and 1 by header and column 2 by content.
void SizeColumns(CListCtrl* list, int withHeader) {
    for (int column = 0; column < list->GetColumnCount(); ++column)
        list->SetColumnWidth(column, column < withHeader ? LVSCW_AUTOSIZE_USEHEADER : LVSCW_AUTOSIZE);
}

}  // namespace

// --- both pages ---

CSelectPageBase::CSelectPageBase(UINT templateId, const char* title, CProtocolModel& model, int nameId,
                                 int buttonId, int upperId, int pointsId, const Texts& texts, QWidget* parent)
    : CPropertyPage(templateId, title, parent), m_pModel(&model) {
    // The texts and control ids come from the subclass, so the same layout serves the protocol and
    // meridian pages.
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    auto* caption = new QLabel(texts.caption, this);
    SetControlId(caption, IDC_CAPTION);
    m_pName = new QLabel(this);
    SetControlId(m_pName, nameId);
    auto* button = new QPushButton(texts.button, this);
    SetControlId(button, buttonId);
    connect(button, &QPushButton::clicked, this, [this] { OnButton(); });
    nameRow->addWidget(caption);
    nameRow->addWidget(m_pName, 1);
    nameRow->addWidget(button);
    layout->addLayout(nameRow);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    layout->addWidget(separator);
    auto* instructions = new QLabel(texts.instructions, this);
    SetControlId(instructions, IDC_INSTRUCTIONS);
    layout->addWidget(instructions);
    m_pUpper = MakeList(this, upperId);
    m_pUpper->InsertColumn(0, texts.upperColumn);
    m_pUpper->InsertColumn(1, "Description");
    layout->addWidget(m_pUpper, 1);
    auto* pointLabel = new QLabel(texts.pointLabel, this);
    SetControlId(pointLabel, IDC_POINT_LABEL);
    layout->addWidget(pointLabel);
    m_pPoints = MakeList(this, pointsId);
    int column = 0;
    for (const char* heading : texts.pointColumns)
        m_pPoints->InsertColumn(column++, heading);
    layout->addWidget(m_pPoints, 1);
    // ItemChanged arrives for every state change of a row, both check-box and selection changes,
    // so both handlers filter by the old and new state.
    connect(m_pUpper, &CListCtrl::ItemChanged, this,
            [this](NMLISTVIEW* info, LRESULT*) { OnUpperChanged(info); });
    connect(m_pPoints, &CListCtrl::ItemChanged, this,
            [this](NMLISTVIEW* info, LRESULT*) { OnPointChanged(info); });
}

CSelectPageBase::~CSelectPageBase() {
    // m_pModel is null here once OnModelDestroyed has run, so a model that is already gone is not
    // detached from.
    if (m_pModel)
        m_pModel->DetachObserver(this);
}

void CSelectPageBase::OnModelDestroyed(MvcModel* model) {
    // After this every method that uses m_pModel checks it for null first.
    if (model == m_pModel)
        m_pModel = nullptr;
}

bool CSelectPageBase::OnInitDialog() {
    m_boldFont = QFont(QStringLiteral("Arial"));
    m_boldFont.setPixelSize(18);
    m_boldFont.setWeight(QFont::ExtraBold);
    m_boldFont.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    m_pName->setFont(m_boldFont);
    SetNameText(kNoneSelected);
    for (CListCtrl* list : {m_pUpper, m_pPoints})
        list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Only the upper list gets check boxes; the point list is chosen by selection.
    m_pUpper->SetExtendedStyle(m_pUpper->GetExtendedStyle() | LVS_EX_CHECKBOXES);
    FillUpperList();
    // The page attaches only after its first fill, so notifications update a list that is already
    // built.
    if (m_pModel)
        m_pModel->AttachObserver(this);
    return CPropertyPage::OnInitDialog();
}

std::string CSelectPageBase::GetNameText() const { return m_pName->text().toStdString(); }

void CSelectPageBase::SetNameText(const std::string& text) { m_pName->setText(QString::fromStdString(text)); }

// A linear search over the rows' item data; -1 when the id is not listed.
int CSelectPageBase::FindUpperRow(long id) const {
    for (int row = 0; row < m_pUpper->GetItemCount(); ++row)
        if (static_cast<long>(m_pUpper->GetItemData(row)) == id)
            return row;
    return -1;
}

bool CSelectPageBase::IsRowChecked(int row) const {
    // The whole state-image field must equal kChecked, so a row with no state image counts as
    // unchecked.
    return m_pUpper->GetItemState(row, LVIS_STATEIMAGEMASK) == kChecked;
}

void CSelectPageBase::CheckOnly(int row, const std::string& name, bool select) {
    // CheckOnly saves and restores m_bInCheck, so a call made inside OnUpperChanged's guarded span
    // leaves the flag set for the caller.
    const bool wasInCheck = m_bInCheck;
    m_bInCheck = true;
    for (int other = 0; other < m_pUpper->GetItemCount(); ++other)
        if (other != row)
            m_pUpper->SetItemState(other, kUnchecked, LVIS_STATEIMAGEMASK);
    // Every other row is unchecked first; a row of -1 leaves nothing checked and shows
    // kNoneSelected whatever name is passed.
    if (row >= 0) {
        SetNameText(name);
        if (select)
            m_pUpper->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_pUpper->SetItemState(row, kChecked, LVIS_STATEIMAGEMASK);
    } else {
        SetNameText(kNoneSelected);
    }
    m_bInCheck = wasInCheck;
}

void CSelectPageBase::FillUpperList() {
    // m_bReady false stops OnUpperChanged from filling points for rows being inserted, and
    // m_bInCheck true stops the new check states from reaching OnRowChecked.
    m_bReady = false;
    m_bInCheck = true;
    m_pUpper->DeleteAllItems();
    for (const UpperRow& entry : UpperRows()) {
        const int row = m_pUpper->InsertItem(m_pUpper->GetItemCount(), entry.name.c_str());
        m_pUpper->SetItemText(row, 1, entry.description.c_str());
        m_pUpper->SetItemData(row, static_cast<DWORD_PTR>(entry.id));
    }
    m_bInCheck = false;
    UpperRow current;
    const bool hasCurrent = GetCurrent(current);
    // A current entry missing from the list gives FindUpperRow -1, so nothing is checked and the
    // label shows kNoneSelected.
    if (hasCurrent)
        CheckOnly(FindUpperRow(current.id), current.name);
    SizeColumns(m_pUpper, 2);
    m_bReady = true;
    // The current row's points show at once, the selected point among them.
    m_pPoints->DeleteAllItems();
    m_nShownId = 0;
    // Points are shown only when the current entry is listed; otherwise the point list stays empty
    // with m_nShownId 0.
    if (hasCurrent && FindUpperRow(current.id) >= 0) {
        FillPointList(current.id);
        m_nShownId = current.id;
        if (const CAnatomyPoint* point = m_pModel ? m_pModel->GetSelectedPoint() : nullptr)
            SelectPointRow(point->GetId());
    }
}

void CSelectPageBase::OnUpperChanged(const NMLISTVIEW* info) {
    if (info->iItem < 0)
        return;
    const long id = static_cast<long>(m_pUpper->GetItemData(info->iItem));
    const UINT oldCheck = info->uOldState & LVIS_STATEIMAGEMASK;
    const UINT newCheck = info->uNewState & LVIS_STATEIMAGEMASK;
    // An old state image of 0 means the row has only just got its check box, not that the user
    // clicked. For example, a user click from kUnchecked to kChecked with the page ready calls
    // OnRowChecked(id, true).
    if (!m_bInCheck && m_bReady && oldCheck != 0 && newCheck != oldCheck) {
        // m_bInCheck stays set while the model reacts, so check changes made from its
        // notifications are not taken as new clicks.
        m_bInCheck = true;
        OnRowChecked(id, newCheck == kChecked);
        m_bInCheck = false;
    }
    // A newly selected row shows its points even when unchecked, unless they are already shown.
    const bool selectedNow = (info->uNewState & LVIS_SELECTED) != 0 && (info->uOldState & LVIS_SELECTED) == 0;
    if (m_bReady && selectedNow && id != m_nShownId) {
        FillPointList(id);
        m_nShownId = id;
    }
}

void CSelectPageBase::OnPointChanged(const NMLISTVIEW* info) {
    // Selections made by SelectPointRow set m_bSelectingRows, so they do not go back to the model
    // as new user choices.
    if (m_bSelectingRows || !m_pModel || info->iItem < 0)
        return;
    if ((info->uNewState & LVIS_SELECTED) == 0 || (info->uOldState & LVIS_SELECTED) != 0)
        return;
    auto* point = reinterpret_cast<CAnatomyPoint*>(m_pPoints->GetItemData(info->iItem));
    // Only a row that has just become selected sends its point to the model, with this page as the
    // sender.
    if (point)
        m_pModel->SelectPoint(this, point, true, false, true, false);
}

void CSelectPageBase::AddPointRow(CAnatomyPoint* point, std::initializer_list<std::string> texts) {
    // texts must hold at least one string: the first goes into column 0 through InsertItem and the
    // rest into columns 1, 2 and so on.
    const int row = m_pPoints->InsertItem(m_pPoints->GetItemCount(), texts.begin()->c_str());
    int column = 1;
    for (auto text = texts.begin() + 1; text != texts.end(); ++text)
        m_pPoints->SetItemText(row, column++, text->c_str());
    m_pPoints->SetItemData(row, reinterpret_cast<DWORD_PTR>(point));
}

// Every point column but the last sizes by its header; the last sizes by content.
void CSelectPageBase::SizePointColumns() { SizeColumns(m_pPoints, m_pPoints->GetColumnCount() - 1); }

void CSelectPageBase::SelectPointRow(long pid) {
    m_bSelectingRows = true;
    // Every row whose point has the id is selected and scrolled into view; rows without a point
    // are skipped.
    for (int row = 0; row < m_pPoints->GetItemCount(); ++row) {
        const auto* point = reinterpret_cast<const CAnatomyPoint*>(m_pPoints->GetItemData(row));
        if (point && point->GetId() == pid) {
            m_pPoints->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_pPoints->EnsureVisible(row, false);
        }
    }
    m_bSelectingRows = false;
}

std::string CSelectPageBase::ImageName(const CAnatomyPoint* point) const {
    CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    const CTovricImage* image =
        database && database->m_pImageList ? database->m_pImageList->GetItemFromId(point->m_nIID) : nullptr;
    // Empty when there is no database, no image list or no image with the point's image id.
    return image ? image->m_strImageName : std::string();
}

// --- protocol page ---

CProtocolSelectPage::CProtocolSelectPage(CProtocolModel& model, QWidget* parent)
    : CSelectPageBase(IDD, "Protocol", model, IDC_NAME, IDC_EDIT, IDC_PROTOCOLS, IDC_POINTS,
                      {"Currently selected protocol:", "Edit...",
                       "Select a protocol for use by placing a check beside its name.", "Select current point:",
                       "Available Protocols", {"Point", "Description", "Image"}},
                      parent) {}

std::vector<CSelectPageBase::UpperRow> CProtocolSelectPage::UpperRows() const {
    std::vector<UpperRow> rows;
    CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    if (!database)
        return rows;
    POSITION position = database->GetFirstProtocolPos();
    while (position) {
        CTovricProtocol* protocol = nullptr;
        database->GetNextProtocol(position, protocol);
        // One row per protocol in database order, holding its id, name and notes.
        if (protocol)
            rows.push_back({protocol->GetId(), protocol->m_strSeqName, protocol->m_strNotes});
    }
    return rows;
}

bool CProtocolSelectPage::GetCurrent(UpperRow& current) const {
    CTovricProtocol* protocol = m_pModel ? m_pModel->GetCurrentProtocol() : nullptr;
    // The current row's description is left empty; only its id and name are used.
    if (protocol)
        current = {protocol->GetId(), protocol->m_strSeqName, {}};
    return protocol != nullptr;
}

void CProtocolSelectPage::OnRowChecked(long id, bool checked) {
    // Unchecking a protocol changes nothing in the model.
    if (!checked || !m_pModel)
        return;
    // The choice goes by what the file holds now: another program (Tovroute on its
    // own) may have renamed or deleted protocols since the list was shown. A list
    // read again is shown again (CLoadProtocolListCmd).
    if (!m_pModel->SelectShownProtocol(nullptr, id, m_pUpper->GetItemText(FindUpperRow(id), 0))) {
        FillUpperList();   // the check mark goes
        return;
    }
    // A protocol that is accepted shows its points unless they are already shown.
    if (id != m_nShownId) {
        FillPointList(id);
        m_nShownId = id;
    }
}

void CProtocolSelectPage::FillPointList(long id) {
    m_pPoints->DeleteAllItems();
    CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    if (!database)
        return;
    // The query's failure has been shown.
    protocol_rows::CQuery query;
    const HRESULT result = query.Open(
        database, "SELECT SID, PID, SeqOrder, Notes FROM tblSeqDescr WHERE SID = ? ORDER BY SeqOrder;",
        {CDBValue::Integer(id)});
    // Rows are read while MoveNext returns S_OK, so a failed Open adds no rows. Rows whose point
    // id is 0 or unknown to the database are skipped.
    for (HRESULT hr = result; hr == S_OK; hr = query.MoveNext()) {
        const long pid = protocol_rows::ReadInt32(query.Row(), 2);
        CAnatomyPoint* point = pid != 0 ? database->GetPointFromId(pid) : nullptr;
        if (point)
            AddPointRow(point, {point->m_strPointCode, point->m_strDescription, ImageName(point)});
    }
    SizePointColumns();
}

void CProtocolSelectPage::OnButton() {
    // The list is read again only when RunTovroute returns true.
    if (m_pModel && m_pModel->RunTovroute())
        FillUpperList();
}

void CProtocolSelectPage::OnModelNotify(MvcModel*, MvcCommand* cmd) {
    // A notification without a command only repaints the page.
    if (!cmd) {
        update();
        return;
    }
    if (auto* select = dynamic_cast<CPointSelectCmd*>(cmd)) {
        if (select->m_pPoint)
            SelectPointRow(select->m_pPoint->GetId());
    } else if (dynamic_cast<CLoadProtocolListCmd*>(cmd)) {
        FillUpperList();
    } else if (auto* protocol = dynamic_cast<CProtocolSelectCmd*>(cmd)) {
        // A null protocol leaves no row checked and shows kNoneSelected.
        if (!protocol->m_pProtocol) {
            CheckOnly(-1, {});
            return;
        }
        CheckOnly(FindUpperRow(protocol->m_pProtocol->GetId()), protocol->m_pProtocol->m_strSeqName);
        // After the check moves, the model's selected point is selected in the point list.
        if (CAnatomyPoint* point = m_pModel ? m_pModel->GetSelectedPoint() : nullptr)
            SelectPointRow(point->GetId());
    }
}

// --- meridian page ---

CMeridianSelectPage::CMeridianSelectPage(CProtocolModel& model, QWidget* parent)
    : CSelectPageBase(IDD, "Meridian", model, IDC_NAME, IDC_SELECT_NONE, IDC_MERIDIANS, IDC_POINTS,
                      {"Currently highlighted meridian:", "Select None",
                       "Select a meridian to highlight by placing a check beside its name.",
                       "Select current point (optional):", "Available Meridians",
                       {"Point", "Order", "Description", "Image"}},
                      parent) {}

// One row per meridian in list order; the list is empty when the database or its meridian list is
// missing.
std::vector<CSelectPageBase::UpperRow> CMeridianSelectPage::UpperRows() const {
    std::vector<UpperRow> rows;
    CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    if (!database || !database->m_pMeridianList)
        return rows;
    POSITION position = database->m_pMeridianList->GetHeadPosition();
    while (position)
        if (const CMeridian* meridian = database->m_pMeridianList->GetNext(position))
            rows.push_back({meridian->GetId(), meridian->m_strMeridianName, meridian->m_strNotes});
    return rows;
}

bool CMeridianSelectPage::GetCurrent(UpperRow& current) const {
    CMeridian* meridian = m_pModel ? m_pModel->GetHighlightedMeridian() : nullptr;
    if (meridian)
        current = {meridian->GetId(), meridian->m_strMeridianName, {}};
    return meridian != nullptr;
}

void CMeridianSelectPage::OnRowChecked(long id, bool checked) {
    // Unchecking sends id 0 with false; checking sends the row's id with true.
    if (m_pModel)
        m_pModel->SelectMeridian(nullptr, checked ? id : 0, checked);
}

void CMeridianSelectPage::FillPointList(long id) {
    m_pPoints->DeleteAllItems();
    CProtocolDatabase* database = m_pModel ? m_pModel->GetDatabase() : nullptr;
    CMeridian* meridian = database ? database->GetMeridianFromId(id) : nullptr;
    if (!meridian)
        return;
    POSITION position = meridian->m_pointList.GetHeadPosition();
    while (position) {
        CAnatomyPoint* point = meridian->m_pointList.GetNext(position);
        // Points keep the meridian's list order, with each point's sequence order shown as text in
        // column 1.
        if (point)
            AddPointRow(point, {point->m_strPointCode, std::to_string(point->m_nSeqOrder), point->m_strDescription,
                                ImageName(point)});
    }
    SizePointColumns();
}

void CMeridianSelectPage::OnButton() {
    // The rows are unchecked under m_bInCheck, so no row reaches OnRowChecked; the model then gets
    // one call that clears the highlight.
    m_bInCheck = true;
    for (int row = 0; row < m_pUpper->GetItemCount(); ++row)
        m_pUpper->SetItemState(row, kUnchecked, LVIS_STATEIMAGEMASK);
    m_bInCheck = false;
    if (m_pModel)
        m_pModel->SelectMeridian(nullptr, 0, false);
}

void CMeridianSelectPage::OnModelNotify(MvcModel*, MvcCommand* cmd) {
    if (!cmd) {
        update();
        return;
    }
    if (auto* select = dynamic_cast<CPointSelectCmd*>(cmd)) {
        if (select->m_pPoint)
            SelectPointRow(select->m_pPoint->GetId());
    } else if (auto* meridian = dynamic_cast<CMeridianSelectCmd*>(cmd)) {
        // A null meridian leaves no row checked and shows kNoneSelected.
        if (meridian->m_pMeridian)
            CheckOnly(FindUpperRow(meridian->m_pMeridian->GetId()), meridian->m_pMeridian->m_strMeridianName);
        else
            CheckOnly(-1, {});
    }
}

// --- the sheet ---

CProtocolSelectSheet::CProtocolSelectSheet(CProtocolModel& model, bool meridianPage, QWidget* parent)
    : CPropertySheet("Protocol and Meridian Select", parent, meridianPage ? 1 : 0),
      m_protocolPage(model),
      m_meridianPage(model) {
    // PSH_NOAPPLYNOW hides the sheet's Apply button.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    setSizeGripEnabled(true);
    // The pages are added protocol first and meridian second, which is why a start page of 1 opens
    // on the meridian page.
    AddPage(&m_protocolPage);
    AddPage(&m_meridianPage);
}

CProtocolSelectSheet::~CProtocolSelectSheet() = default;

int ShowProtocolSheet(CProtocolModel& model, bool meridianPage, QWidget* parent) {
    // The test keys stay off for the whole modal sheet, and the list is refreshed before the pages
    // are built so that their first fill reads it.
    const CTestKeysOff keysOff;
    // Tovroute may have run on its own since the list was read.
    model.RefreshProtocolList();
    CProtocolSelectSheet sheet(model, meridianPage, parent);
    return sheet.DoModal();
}
