#include "protocol_editor/ProtocolFormView.h"

#include "anatomy/AnatomyView.h"
#include "anatomy/NotifyCommands.h"
#include "anatomy/ProtocolModel.h"
#include "anatomy/RegisteredMessages.h"
#include "platform/base/StableSort.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"
#include "protocol_editor/MainFrame.h"
#include "store/core/OleDbErrors.h"
#include "store/core/References.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/CommonControls.h"
#include "widgets/ListCtrlEx.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);
constexpr int kBorder = 5;
constexpr int kListsWidth = 330;

// Holds the view's lists as the program's own while they are filled or checked.
class CFilling {
public:
    explicit CFilling(int& counter) : m_counter(counter) { ++m_counter; }
    ~CFilling() { --m_counter; }
    CFilling(const CFilling&) = delete;
    CFilling& operator=(const CFilling&) = delete;

private:
    int& m_counter;
};

CListCtrlEx* MakeList(QWidget* parent, int id, DWORD extraExStyle) {
    auto* list = new CListCtrlEx(parent);
    list->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
    list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | extraExStyle);
    SetControlId(list, id);
    return list;
}

QLabel* MakeStatic(QWidget* parent, int id, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    SetControlId(label, id);
    return label;
}

// "Another program deleted the <kind> '<name>' since it was shown here, so <lost>
// was not stored."
std::string DeletedBehindText(const char* kind, const std::string& name, const char* lost) {
    const std::string text = std::string("Another program deleted the ") + kind + " '" + name + "' since it was shown here";
    return lost ? text + ", so " + lost + " was not stored." : text + ".";
}

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// --- the step list -----------------------------------------------------------------------

CProtocolListEditBox::CProtocolListEditBox(CProtocolFormView* view, QWidget* parent)
    : CListBoxEditor(parent), m_pView(view) {}

void CProtocolListEditBox::OnItemMoved(int oldIndex, int newIndex, const std::string& /*text*/) {
    m_pView->OnStepMoved(oldIndex, newIndex);
}

bool CProtocolListEditBox::OnItemDelete(int index, const std::string& /*text*/) {
    m_pView->OnStepDeleting(GetItemData(index));
    return true;
}

void CProtocolListEditBox::OnItemDeleted(int /*index*/, const std::string& /*text*/) { m_pView->OnStepDeleted(); }

// --- the view -------------------------------------------------------------------------------

CProtocolFormView::CProtocolFormView(CProtocolModel* model, QWidget* parent)
    : CMessageTarget<QWidget>(parent), m_pModel(model) {
    setObjectName("ProtocolFormView");
    m_pCombo = new QComboBox(this);
    SetControlId(m_pCombo, IDC_PROTOCOL_COMBO);
    m_pViews = MakeList(this, IDC_VIEWS_LIST, 0);
    m_pPoints = MakeList(this, IDC_POINTS_LIST, LVS_EX_CHECKBOXES);
    m_pSteps = new CProtocolListEditBox(this, this);
    SetControlId(m_pSteps->GetListBox(), IDC_STEP_LIST);
    m_pAnatomyView = new CAnatomyView(this);
    SetControlId(m_pAnatomyView, IDC_ANATOMY_VIEW);
    m_pAnatomyView->SetModel(m_pModel);

    auto* protocolRow = new QHBoxLayout;
    protocolRow->addWidget(MakeStatic(this, 1808, "Protocol:"));
    protocolRow->addWidget(m_pCombo, 1);
    auto* lists = new QVBoxLayout;
    lists->addLayout(protocolRow);
    lists->addWidget(MakeStatic(this, 1805, "View:"));
    lists->addWidget(m_pViews, 1);
    lists->addWidget(MakeStatic(this, 1806, "Points:"));
    lists->addWidget(m_pPoints, 1);
    lists->addWidget(m_pSteps, 1);
    auto* listsPane = new QWidget(this);
    listsPane->setLayout(lists);
    lists->setContentsMargins(0, 0, 0, 0);
    listsPane->setFixedWidth(kListsWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->setSpacing(kBorder);
    layout->addWidget(listsPane);
    layout->addWidget(m_pAnatomyView, 1);

    connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (m_nFilling == 0)
            OnSelectProtocol();
    });
    connect(m_pViews, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) {
        if (m_nFilling == 0)
            OnViewsItemChanged(info);
    });
    connect(m_pPoints, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) {
        if (m_nFilling == 0)
            OnPointsItemChanged(info);
    });
    connect(m_pSteps->GetListBox(), &QListWidget::currentRowChanged, this, [this] {
        if (m_nFilling == 0)
            OnStepSelChange();
    });

    MapCommand(ID_CREATE_PROTOCOL, [this] { OnCreateProtocol(); });
    MapCommand(ID_DELETE_PROTOCOL, [this] { OnDeleteProtocol(); });
    MapCommand(ID_RENAME_PROTOCOL, [this] { OnRenameProtocol(); });
    MapCommand(ID_IMPORT_PROTOCOL, [this] { OnImportProtocol(); });
    MapCommand(ID_EXPORT_PROTOCOL, [this] { OnExportProtocol(); });
    MapCommand(ID_DELETE_POINT, [this] { m_pSteps->DeleteItem(); });
    MapCommand(ID_MOVE_POINT_UP, [this] { MoveStep(true); });
    MapCommand(ID_MOVE_POINT_DOWN, [this] { MoveStep(false); });
}

CProtocolFormView::~CProtocolFormView() {
    // The anatomy view goes with this one; it lets go of the model itself.
    if (m_pModel)
        m_pModel->DetachObserver(this);
    if (m_announce)
        m_announce(m_pModel && m_pModel->GetCurrentProtocol() ? m_pModel->GetCurrentProtocolId() : 0);
}

CProtocolDatabase* CProtocolFormView::Database() const { return m_pModel ? m_pModel->GetDatabase() : nullptr; }

void CProtocolFormView::Message(const std::string& text, unsigned type) { AfxMessageBox(text, type); }

void CProtocolFormView::OnInitialUpdate() {
    QFont font("Arial");
    font.setPixelSize(18);
    font.setWeight(QFont::ExtraBold);
    m_pCombo->setFont(font);
    m_strSelectedProtocol = kNewProtocolName;
    for (const char* heading : {"Point", "Code", "Notes"})
        m_pPoints->AddColumn(heading, m_pPoints->GetColumnCount());
    for (const char* heading : {"View Name", "Total Points", "Notes"})
        m_pViews->AddColumn(heading, m_pViews->GetColumnCount());
    m_pSteps->SetTitle("&Protocol Steps:");
    m_pAnatomyView->OnInitialUpdate(nullptr);

    FillProtocolCombo();
    if (m_nProtocolCount == 0) {
        EnableControls(false);
        Message(kNoProtocolsText, MB_OK | MB_ICONERROR);
    }
    FillViewsList();
    if (m_pModel) {
        m_pModel->m_bPointAdding = 1;
        m_pModel->AttachObserver(this);
    }
    // The protocols offered are read again before the user chooses among them.
    m_pCombo->installEventFilter(this);
    window()->installEventFilter(this);
}

bool CProtocolFormView::eventFilter(QObject* watched, QEvent* event) {
    const bool choosing = watched == m_pCombo && (event->type() == QEvent::MouseButtonPress ||
                                                  event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel);
    // A protocol deleted meanwhile: said so, and the press or key that would have
    // chosen in a list that has changed under it is spent.
    if (choosing && MakeProtocolsCurrent(nullptr) != ProtocolsNow::Current)
        return true;
    // With no protocol shown (the combo is disabled then) there is none to lose: a
    // protocol another window created is offered when the window comes up.
    if (watched == window() && event->type() == QEvent::WindowActivate && m_pModel && !m_pModel->GetCurrentProtocol())
        MakeProtocolsCurrent(nullptr);
    return QWidget::eventFilter(watched, event);
}

void CProtocolFormView::EnableControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{m_pSteps, m_pViews, m_pPoints, m_pCombo, m_pAnatomyView})
        control->setEnabled(enable);
}

// --- filling -------------------------------------------------------------------------------

void CProtocolFormView::FillProtocolCombo() {
    const CFilling filling(m_nFilling);
    // The protocol shown stays shown while it is stored.
    const qlonglong shown = m_pCombo->currentIndex() >= 0 ? m_pCombo->currentData().toLongLong() : 0;
    m_pCombo->clear();
    m_nProtocolCount = 0;
    CProtocolDatabase* database = Database();
    if (!database)
        return;
    // Sorted by name, as the list's own order is the database's.
    std::vector<const CTovricProtocol*> protocols;
    for (POSITION pos = database->GetFirstProtocolPos(); pos;) {
        CTovricProtocol* protocol = nullptr;
        database->GetNextProtocol(pos, protocol);
        if (protocol)
            protocols.push_back(protocol);
    }
    StableSort(protocols.begin(), protocols.end(), [](const CTovricProtocol* a, const CTovricProtocol* b) {
        return LessNoCase(a->m_strSeqName, b->m_strSeqName);
    });
    for (const CTovricProtocol* protocol : protocols)
        m_pCombo->addItem(QString::fromStdString(protocol->m_strSeqName), static_cast<qlonglong>(protocol->m_nSID));
    m_nProtocolCount = static_cast<int>(protocols.size());
    if (shown != 0)
        m_pCombo->setCurrentIndex(m_pCombo->findData(shown));
}

void CProtocolFormView::FillViewsList() {
    const CFilling filling(m_nFilling);
    m_pViews->DeleteAllItems();
    m_nImageCount = 0;
    std::vector<CTovricImage*> images;
    if (CProtocolDatabase* database = Database())
        for (int i = 0; i < database->GetImageCount(); ++i)
            if (CTovricImage* image = database->GetImageFromIndex(i); image && !image->m_bIsDetailImage)
                images.push_back(image);
    StableSort(images.begin(), images.end(),
               [](const CTovricImage* a, const CTovricImage* b) { return LessNoCase(a->m_strImageName, b->m_strImageName); });
    for (CTovricImage* image : images) {
        const int row = m_pViews->AddItem(m_nImageCount, 0, image->m_strImageName.c_str(), -1,
                                          static_cast<UINT>(-1), reinterpret_cast<LPARAM>(image));
        m_pViews->AddItem(row, 1, std::to_string(image->m_nPointCount).c_str());
        m_pViews->AddItem(row, 2, image->m_strNotes.c_str());
        ++m_nImageCount;
    }
    m_pViews->SetColumnWidth(0, m_nImageCount > 0 ? LVSCW_AUTOSIZE : LVSCW_AUTOSIZE_USEHEADER);
    m_pViews->SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    m_pViews->SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    m_bViewsFilled = 1;
}

void CProtocolFormView::SelectShownView() {
    // Which picture is shown is the model's; whoever loaded it (a view chosen here,
    // a protocol chosen or deleted, a step on another picture), the list follows, so
    // no row stays highlighted for a picture that has gone.
    const long shown = m_pModel ? m_pModel->GetCurrentImageId() : 0;
    std::vector<int> rows;
    for (int row = 0; row < m_pViews->GetItemCount(); ++row)
        if (const auto* image = reinterpret_cast<const CTovricImage*>(m_pViews->GetItemData(row));
            image && image->m_nIID == shown)
            rows.push_back(row);
    const CFilling filling(m_nFilling);
    m_pViews->SetSelectedRows(rows);
    if (!rows.empty())
        m_pViews->EnsureVisible(rows.front(), false);
}

void CProtocolFormView::FillPointsList() {
    const CFilling filling(m_nFilling);
    m_pPoints->DeleteAllItems();
    CProtocolDatabase* database = Database();
    int rows = 0;
    for (CAnatomyPoint* point : m_pAnatomyView->GetImage().GetPointList()) {
        const int row = m_pPoints->AddItem(rows, 0, point->m_strDescription.c_str(), -1, static_cast<UINT>(-1),
                                           reinterpret_cast<LPARAM>(point));
        m_pPoints->AddItem(row, 1, point->m_strAbbrev.c_str());
        m_pPoints->AddItem(row, 2, point->m_strNotes.c_str());
        if (const CAnatomyPoint* known = database ? database->GetPointFromId(point->m_nPID) : nullptr) {
            m_pPoints->SetItemState(row, known->m_bProtocol ? kChecked : kUnchecked, LVIS_STATEIMAGEMASK);
            point->m_bProtocol = known->m_bProtocol;
        }
        ++rows;
    }
    m_pPoints->SetColumnWidth(0, rows > 0 ? LVSCW_AUTOSIZE : LVSCW_AUTOSIZE_USEHEADER);
    m_pPoints->SetColumnWidth(1, rows > 0 ? LVSCW_AUTOSIZE : LVSCW_AUTOSIZE_USEHEADER);
    m_pPoints->SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
}

void CProtocolFormView::FillStepList() {
    const CFilling filling(m_nFilling);
    CProtocolDatabase* database = Database();
    if (database)
        database->m_pPointList->ClearAllStates();
    m_pSteps->RemoveAll();
    m_nLastStepPoint = 0;
    CTovricProtocol* protocol = m_pModel ? m_pModel->GetCurrentProtocol() : nullptr;
    if (!protocol)
        return;
    for (CAnatomyPoint* point : protocol->m_pointList) {
        m_pSteps->AddItem(point->m_strAbbrev, point->m_nPID);
        point->m_bProtocol = true;
    }
}

void CProtocolFormView::CheckPointRow(long pointId, bool checked) {
    const CFilling filling(m_nFilling);
    for (int row = 0; row < m_pPoints->GetItemCount(); ++row) {
        const auto* point = reinterpret_cast<const CAnatomyPoint*>(m_pPoints->GetItemData(row));
        if (point && point->m_nPID == pointId)
            m_pPoints->SetItemState(row, checked ? kChecked : kUnchecked, LVIS_STATEIMAGEMASK);
    }
}

// --- the user's choices ----------------------------------------------------------------------

void CProtocolFormView::OnSelectProtocol() {
    long id = 0;
    const int index = m_pCombo->currentIndex();
    if (index >= 0) {
        m_strSelectedProtocol = m_pCombo->itemText(index).toStdString();
        id = static_cast<long>(m_pCombo->itemData(index).toLongLong());
        if (id == 0)
            return;
    }
    if (m_pModel)
        m_pModel->SelectProtocol(nullptr, id);
}

void CProtocolFormView::OnViewsItemChanged(const NMLISTVIEW* info) {
    if (!m_bViewsFilled || !m_pModel || info->iItem < 0)
        return;
    if ((info->uNewState & LVIS_SELECTED) == 0 || (info->uOldState & LVIS_SELECTED) != 0)
        return;
    const auto* image = reinterpret_cast<const CTovricImage*>(m_pViews->GetItemData(info->iItem));
    if (!image)
        return;
    m_pModel->LoadImage(image->m_nIID, false, true, 1);
    FillPointsList();
}

void CProtocolFormView::OnPointsItemChanged(const NMLISTVIEW* info) {
    if (info->iItem < 0)
        return;
    const UINT oldCheck = info->uOldState & LVIS_STATEIMAGEMASK;
    const UINT newCheck = info->uNewState & LVIS_STATEIMAGEMASK;
    if ((info->uChanged & LVIF_STATE) != 0 && oldCheck != 0 && newCheck != 0 && oldCheck != newCheck) {
        ToggleRow(info->iItem, oldCheck == kChecked);
        return;
    }
    if ((info->uNewState & LVIS_SELECTED) == 0 || (info->uOldState & LVIS_SELECTED) != 0 || !m_pModel)
        return;
    auto* point = reinterpret_cast<CAnatomyPoint*>(m_pPoints->GetItemData(info->iItem));
    if (point && point->m_nPID != 0)
        m_pModel->SelectPoint(this, point, true, false, true, false);
}

void CProtocolFormView::OnStepSelChange() {
    const int row = m_pSteps->GetCurSel();
    const long pid = row >= 0 ? m_pSteps->GetItemData(row) : 0;
    CProtocolDatabase* database = Database();
    CAnatomyPoint* point = pid != 0 && database ? database->GetPointFromId(pid) : nullptr;
    if (!point || pid == m_nLastStepPoint || !m_pModel)
        return;
    m_pModel->SelectPoint(nullptr, point, true, false, true, false);
    m_nLastStepPoint = pid;
}

// --- steps -----------------------------------------------------------------------------------

void CProtocolFormView::AddStep(long pointId) {
    CProtocolDatabase* database = Database();
    CAnatomyPoint* point = database ? database->GetPointFromId(pointId) : nullptr;
    if (!point || Stops(MakeStepsCurrent(kYourStep)))
        return;
    CheckPointRow(pointId, true);
    if (m_pSteps->FindItemData(pointId) >= 0) {
        Message(kAlreadyInListText, MB_OK);
        return;
    }
    const int row = m_pSteps->AddItem(point->m_strAbbrev, pointId);
    point->m_bProtocol = true;
    if (CTovricProtocol* protocol = m_pModel ? m_pModel->GetCurrentProtocol() : nullptr) {
        StepParent missing = StepParent::None;
        const HRESULT hr = protocol->AddPointToSequence(database, point, row, &missing);
        if (hr == DB_E_INTEGRITYVIOLATION) {
            // Another window stored it a moment ago: the list shows what the file holds.
            ShowStoredSteps();
            Message(kAlreadyInListText, MB_OK);
        } else if (hr == DB_E_NOTFOUND) {
            m_pSteps->RemoveItem(row);
            point->m_bProtocol = false;
            CheckPointRow(pointId, false);
            TellStepNotStored(missing, pointId, kYourStep);
        } else if (FAILED(hr)) {
            // The database did not take it: the list shows what the database holds.
            m_pSteps->RemoveItem(row);
            point->m_bProtocol = false;
            CheckPointRow(pointId, false);
        }
    }
}

void CProtocolFormView::ToggleRow(int row, bool wasChecked) {
    CTovricProtocol* protocol = m_pModel ? m_pModel->GetCurrentProtocol() : nullptr;
    auto* point = reinterpret_cast<CAnatomyPoint*>(m_pPoints->GetItemData(row));
    if (!protocol || !point)
        return;
    CProtocolDatabase* database = Database();
    const long pointId = point->m_nPID;
    // The click is judged against the protocols and steps the file holds now. A
    // list read again has new protocol records: the current one is taken anew.
    if (Stops(MakeStepsCurrent(wasChecked ? kYourChange : kYourStep)))
        return;
    protocol = m_pModel->GetCurrentProtocol();
    if (!protocol)
        return;
    if (wasChecked) {
        CheckPointRow(point->m_nPID, false);
        const int step = m_pSteps->FindItemData(point->m_nPID);
        if (step < 0)
            return;
        m_pSteps->RemoveItem(step);
        point->m_bProtocol = false;
        m_pModel->SelectPoint(this, point, false, false, false, false);
        protocol->DeletePointFromSequence(database, point->m_nPID);
        RenumberSteps();
        return;
    }
    CheckPointRow(point->m_nPID, true);
    if (m_pSteps->FindItemData(point->m_nPID) >= 0) {
        Message(kAlreadyInListText, MB_OK);
        return;
    }
    const int step = m_pSteps->AddItem(point->m_strAbbrev, point->m_nPID);
    point->m_bProtocol = true;
    m_pModel->SelectPoint(this, point, true, false, true, false);
    StepParent missing = StepParent::None;
    const HRESULT hr = protocol->AddPointToSequence(database, point, step, &missing);
    if (hr == DB_E_INTEGRITYVIOLATION) {
        ShowStoredSteps();
        Message(kAlreadyInListText, MB_OK);
    } else if (hr == DB_E_NOTFOUND) {
        m_pSteps->RemoveItem(step);
        point->m_bProtocol = false;
        CheckPointRow(pointId, false);
        TellStepNotStored(missing, pointId, kYourStep);
    } else if (FAILED(hr)) {
        m_pSteps->RemoveItem(step);
        point->m_bProtocol = false;
        CheckPointRow(point->m_nPID, false);
    }
}

CProtocolFormView::ProtocolsNow CProtocolFormView::MakeProtocolsCurrent(const char* lost) {
    CProtocolDatabase* database = Database();
    if (!database || !m_pModel)
        return ProtocolsNow::Current;
    const CTovricProtocol* shown = m_pModel->GetCurrentProtocol();
    const long shownId = shown ? shown->m_nSID : 0;
    const std::string shownName = shown ? shown->m_strSeqName : std::string();
    // Gone is what the file says, not a list that could not be read.
    const HRESULT stored = shownId != 0 ? database->IsProtocolStored(shownId) : S_OK;
    if (FAILED(stored))
        return ProtocolsNow::Unread;   // shown
    // Read again only when the file changed; the combo follows (CLoadProtocolListCmd).
    // A protocol gone is told below, in the words of what it cost.
    m_pModel->RefreshProtocolList(false);
    if (m_nProtocolCount > 0 && !m_pCombo->isEnabled()) {
        // The first protocol another window created: there is something to show.
        EnableControls(true);
        if (!m_pModel->GetCurrentProtocol())
            m_pModel->SelectProtocol(nullptr, static_cast<long>(m_pCombo->itemData(0).toLongLong()));
    }
    if (shownId == 0 || m_pModel->GetCurrentProtocolId() == shownId)
        return ProtocolsNow::Current;
    if (stored == S_OK)
        return ProtocolsNow::Unread;   // the list could not be read (shown)
    // The model has let go of it and shows another protocol, or none.
    if (!lost || *lost)
        Message(DeletedBehindText(kProtocolKind, shownName, lost), MB_OK | MB_ICONEXCLAMATION);
    if (m_nProtocolCount <= 0) {
        const CFilling filling(m_nFilling);
        m_pSteps->RemoveAll();
        m_pPoints->DeleteAllItems();
        m_pCombo->setCurrentIndex(-1);
        EnableControls(false);
        Message(kNoProtocolsText, MB_OK | MB_ICONERROR);
    }
    return ProtocolsNow::Gone;
}

CProtocolFormView::StepsNow CProtocolFormView::MakeStepsCurrent(const char* lost) {
    switch (MakeProtocolsCurrent(lost)) {
    case ProtocolsNow::Gone: return StepsNow::ProtocolGone;
    case ProtocolsNow::Unread:
        // The check marks show the steps as read before, not a click not stored.
        FillPointsList();
        return StepsNow::Unread;
    case ProtocolsNow::Current: break;
    }
    CProtocolDatabase* database = Database();
    if (!database || !m_pModel || !m_pModel->GetCurrentProtocol() || !m_stepsWatch.Changed(database->m_dataSource))
        return StepsNow::Same;
    return ShowStoredSteps() ? StepsNow::ReadAgain : StepsNow::Unread;
}

void CProtocolFormView::TellStepNotStored(StepParent missing, long pointId, const char* lost) {
    if (missing == StepParent::Protocol) {
        // Deleted since the look before the write: the list is read again now.
        if (MakeProtocolsCurrent(lost) == ProtocolsNow::Current)
            ShowStoredSteps();
        return;
    }
    CProtocolDatabase* database = Database();
    const CAnatomyPoint* point = database ? database->GetPointFromId(pointId) : nullptr;
    Message(DeletedBehindText(kPointKind, point ? point->m_strAbbrev : std::to_string(pointId), lost),
            MB_OK | MB_ICONEXCLAMATION);
    // The point leaves every list and picture; the window shows what is stored.
    RemovePointFromModels(this, pointId);
    ShowStoredSteps();
}

bool CProtocolFormView::ShowStoredSteps() {
    CProtocolDatabase* database = Database();
    CTovricProtocol* protocol = m_pModel ? m_pModel->GetCurrentProtocol() : nullptr;
    if (!database || !protocol)
        return true;
    // Looked at before the read, so a commit made meanwhile is read at the next
    // look; a read that fails (shown) does not count, and is read again then too.
    m_stepsWatch.Changed(database->m_dataSource);
    const bool read = SUCCEEDED(protocol->LoadSeqDescr(database));
    if (!read)
        m_stepsWatch.Forget();
    FillStepList();
    FillPointsList();
    m_pAnatomyView->update();
    return read;
}

void CProtocolFormView::MoveStep(bool up) {
    // The move is decided on the steps the file holds now, from the same step.
    const int row = m_pSteps->GetCurSel();
    const long pid = row >= 0 ? m_pSteps->GetItemData(row) : 0;
    const StepsNow now = pid != 0 ? MakeStepsCurrent(kYourChange) : StepsNow::Same;
    if (Stops(now))
        return;
    if (pid != 0) {
        // The list may have been read again, here or when the protocol list was
        // (the current protocol is shown anew then): the step is found by its point.
        const int at = m_pSteps->FindItemData(pid);
        if (at < 0)
            return;   // another window removed it: the list shows so
        if (at != m_pSteps->GetCurSel())
            m_pSteps->SetCurSel(at);
    }
    if (up)
        m_pSteps->MoveItemUp();
    else
        m_pSteps->MoveItemDown();
}

void CProtocolFormView::OnStepMoved(int /*oldIndex*/, int /*newIndex*/) {
    if (m_pModel && m_pModel->GetCurrentProtocol())
        RenumberSteps();
}

void CProtocolFormView::OnStepDeleting(long pointId) {
    CProtocolDatabase* database = Database();
    CAnatomyPoint* point = database ? database->GetPointFromId(pointId) : nullptr;
    if (!point)
        return;
    CheckPointRow(pointId, false);
    point->m_bProtocol = false;
    if (CTovricProtocol* protocol = m_pModel ? m_pModel->GetCurrentProtocol() : nullptr) {
        protocol->DeletePointFromSequence(database, pointId);
        m_pModel->SelectPoint(this, point, false, false, false, false);
    }
}

void CProtocolFormView::OnStepDeleted() {
    m_nLastStepPoint = 0;
    if (m_pModel && m_pModel->GetCurrentProtocol())
        RenumberSteps();
}

void CProtocolFormView::RenumberSteps() {
    CTovricProtocol* protocol = m_pModel ? m_pModel->GetCurrentProtocol() : nullptr;
    if (!protocol)
        return;
    std::vector<long> pids;
    for (int row = 0; row < m_pSteps->GetCount(); ++row)
        pids.push_back(m_pSteps->GetItemData(row));
    const HRESULT hr = protocol->RenumberSequence(Database(), pids);
    if (hr == DB_E_NOTFOUND) {
        TellStepNotStored(StepParent::Protocol, 0, kYourChange);
    } else if (hr != S_OK) {
        // The list and the database parted (another window's steps, a failure):
        // show what the database holds.
        ShowStoredSteps();
    }
}

// --- protocols -------------------------------------------------------------------------------

void CProtocolFormView::OnCreateProtocol() {
    CProtocolDatabase* database = Database();
    const long id = database ? database->CreateProtocol(std::string()) : 0;
    if (id == 0)
        return;
    FillProtocolCombo();
    m_pModel->SelectProtocol(nullptr, id);
    FillPointsList();
    FillStepList();
    EnableControls(true);
}

void CProtocolFormView::OnDeleteProtocol() {
    const int index = m_pCombo->currentIndex();
    CProtocolDatabase* database = Database();
    const long id = index >= 0 ? static_cast<long>(m_pCombo->itemData(index).toLongLong()) : 0;
    const CTovricProtocol* protocol = database && id != 0 ? database->GetProtocolFromId(id) : nullptr;
    if (!protocol)
        return;
    // The row is found by its key and its name as it was read, never by the text
    // the combo made of it (a long name cut, bytes that are no UTF-8 shown as such).
    const std::string name = protocol->m_strSeqName;
    const CDBValue storedName = protocol->m_storedName;
    // The question names the steps that go with it; the delete takes those or,
    // when another program changed them or the protocol since, nothing.
    RowsTaken asked;
    if (const HRESULT hr = database->FindProtocolDeletion(id, storedName, asked); FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return;
    }
    if (asked.chosen.empty()) {
        // Deleted or renamed behind the window: it shows what is stored now.
        Message("Another program deleted or renamed the protocol " + name +
                    " since it was shown, so nothing was deleted.",
                MB_OK | MB_ICONEXCLAMATION);
        MakeProtocolsCurrent("");
        FillProtocolCombo();
        return;
    }
    const std::int64_t steps = asked.Count("tblSeqDescr");
    const std::string with = steps == 0   ? std::string()
                             : steps == 1 ? std::string(" and its 1 step")
                                          : " and its " + std::to_string(steps) + " steps";
    if (AfxMessageBox("Delete protocol: " + name + with + "? There is no way to undo the delete.", MB_YESNO) != IDYES)
        return;
    bool changed = false;
    const HRESULT hr = database->DeleteProtocol(id, &asked, &storedName, &changed);
    if (changed) {
        Message("Another program changed the protocol " + name +
                    " or its steps since you were asked, so nothing was deleted.",
                MB_OK | MB_ICONEXCLAMATION);
        MakeProtocolsCurrent("");
        FillProtocolCombo();
        return;
    }
    if (FAILED(hr))
        return;
    {
        const CFilling filling(m_nFilling);
        m_pCombo->removeItem(m_pCombo->findData(static_cast<qlonglong>(id)));
        --m_nProtocolCount;
        if (m_nProtocolCount <= 0) {
            m_pSteps->RemoveAll();
            m_pPoints->DeleteAllItems();
            EnableControls(false);
        } else {
            m_pCombo->setCurrentIndex(0);
        }
    }
    if (m_nProtocolCount <= 0) {
        // The model lets go of the deleted record before anyone is told.
        m_pCombo->setCurrentIndex(-1);
        m_pModel->SelectProtocol(nullptr, 0);
        Message(kNoProtocolsText, MB_OK | MB_ICONERROR);
        return;
    }
    OnSelectProtocol();
}

void CProtocolFormView::OnRenameProtocol() {
    const int index = m_pCombo->currentIndex();
    if (index < 0)
        return;
    const long id = static_cast<long>(m_pCombo->itemData(index).toLongLong());
    // Renamed or refused because another program renamed it first, the combo shows
    // the name stored now; one another program deleted leaves it (the refusal has
    // said so).
    if (!Database()->RenameProtocol(id) && MakeProtocolsCurrent("") == ProtocolsNow::Gone)
        return;
    FillProtocolCombo();
    const CFilling filling(m_nFilling);
    m_pCombo->setCurrentIndex(m_pCombo->findData(static_cast<qlonglong>(id)));
    m_strSelectedProtocol = m_pCombo->currentText().toStdString();
}

void CProtocolFormView::OnImportProtocol() {
    const long id = Database()->ImportProtocol();
    if (id == 0) {
        // Not imported, for another program's delete among other reasons (said):
        // the combo offers what is stored.
        MakeProtocolsCurrent("");
        return;
    }
    FillProtocolCombo();
    EnableControls(true);
    m_pModel->SelectProtocol(nullptr, id);
}

void CProtocolFormView::OnExportProtocol() {
    if (m_pModel && m_pModel->GetCurrentProtocol())
        Database()->ExportProtocol(m_pModel->GetCurrentProtocolId());
}

// --- the model's news ------------------------------------------------------------------------

void CProtocolFormView::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd) {
        update();
        return;
    }
    switch (cmd->GetMessageId()) {
    case CLoadImageCmd::kMessageId:
        SelectShownView();
        FillPointsList();
        break;
    case CProtocolSelectCmd::kMessageId:
        if (const CTovricProtocol* protocol = static_cast<CProtocolSelectCmd*>(cmd)->m_pProtocol) {
            const CFilling filling(m_nFilling);
            // Its own entry: two names may show alike.
            m_pCombo->setCurrentIndex(m_pCombo->findData(static_cast<qlonglong>(protocol->m_nSID)));
            m_strSelectedProtocol = protocol->m_strSeqName;
            // Its steps as the file holds them now: they were read when the
            // protocols were, and another window may have changed them since.
            ShowStoredSteps();
            break;
        }
        FillStepList();
        // The points' flags are the protocol's now.
        FillPointsList();
        break;
    case CLoadProtocolListCmd::kMessageId:
        // Read again (another window's protocols): offered as stored.
        FillProtocolCombo();
        break;
    case CEditorAddPointCmd::kMessageId:
        if (const CAnatomyPoint* point = static_cast<CEditorAddPointCmd*>(cmd)->m_pPoint)
            AddStep(point->m_nPID);
        break;
    default:
        break;
    }
}

LRESULT CProtocolFormView::OnWindowMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == TovricAddPointMsg)
        AddStep(static_cast<long>(wParam));
    return 0;
}

void CProtocolFormView::OnModelDestroyed(MvcModel* model) {
    if (model == m_pModel)
        m_pModel = nullptr;
}
