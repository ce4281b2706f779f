#include "app/review/SessionViewer.h"

#include "anatomy/TestKeys.h"
#include "app/core/Accelerators.h"
#include "app/review/GraphView.h"
#include "app/review/HoldTrayForm.h"
#include "app/review/LoadOptionsDialog.h"
#include "app/review/SessionPrintDialog.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionSaveDialog.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/Result.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/core/References.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/session/SessionRows.h"
#include "widgets/CommonControls.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ListCtrlEx.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kWindowPos = "SessionViewerWindowPos";
constexpr const char* kLastClientId = "LastClientId";

int g_frameCount = 0;
QPoint g_cascade(0, 0);

std::string ClientEntry(const CClient& client) { return client.m_LastName + ", " + client.m_FirstName; }

std::string FullName(const std::string& first, const std::string& last) { return first + " " + last; }

constexpr const char* kNotesNotSaved = "The session notes could not be saved. They are still in the Notes tab.";

// After a write of the notes that failed, its reason shown: a full or failing disk,
// or notes another program changed meanwhile, were said in words with what was
// kept, and one box is enough for one failure. Cancel at the question about the
// stored notes is the user's own: nothing to say.
void SayNotesNotSaved(HRESULT failure) {
    if (GetWordedFailureText(failure) == nullptr && failure != DB_E_CONCURRENCYVIOLATION && failure != E_ABORT)
        AfxMessageBox(kNotesNotSaved, MB_OK | MB_ICONERROR);
}

}  // namespace

// --- notes ----------------------------------------------------------------------------

CNotesEditView::CNotesEditView(QWidget* parent) : CSessionNotesEdit(parent) {
    // Long lines wrap at the tab's width, as in the save dialog: notes are prose.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::StyledPanel);
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 4);   // 16 dialog units
}

CNotesEditView::~CNotesEditView() { RestoreTestKeys(); }

void CNotesEditView::SetModel(CSessionViewerModel* model) {
    m_nViewerId = model ? model->GetViewerId() : -1;
    m_pSessionModel = model ? model->GetSessionModel() : nullptr;
}

void CNotesEditView::OnInitialUpdate() {
    if (m_pSessionModel && !m_pSessionModel->IsAttached(this))
        m_pSessionModel->AttachObserver(this);
}

CSessionViewerModel* CNotesEditView::Model() const {
    return m_pSessionModel ? m_pSessionModel->FindViewerModel(m_nViewerId) : nullptr;
}

void CNotesEditView::SuspendTestKeys() {
    if (!m_bKeysSaved) {
        m_bKeysBefore = EnableTestKeys(false);
        m_bKeysSaved = true;
    } else {
        EnableTestKeys(false);
    }
}

void CNotesEditView::RestoreTestKeys() {
    if (m_bKeysSaved) {
        EnableTestKeys(m_bKeysBefore);
        m_bKeysSaved = false;
    }
}

void CNotesEditView::focusInEvent(QFocusEvent* event) {
    SuspendTestKeys();
    CSessionNotesEdit::focusInEvent(event);
}

void CNotesEditView::focusOutEvent(QFocusEvent* event) {
    RestoreTestKeys();
    CSessionNotesEdit::focusOutEvent(event);
}

void CNotesEditView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        window()->raise();
    CSessionNotesEdit::mousePressEvent(event);
}

void CNotesEditView::OnModelDestroyed(MvcModel* model) {
    if (model == m_pSessionModel) {
        ForgetNotes();
        m_pSessionModel = nullptr;
    }
}

bool CNotesEditView::SaveNotes(HRESULT* failure) {
    CSessionViewerModel* model = Model();
    if (!model || m_nViewerId == 0 || m_nSessionId == 0 || !model->m_Sessions.GetItemFromId(m_nSessionId))
        return true;
    HRESULT failed = S_OK;
    if (!m_pSessionModel->WriteSessionNotes(m_nSessionId, &failed)) {
        SayNotesNotSaved(failed);
        if (failure)
            *failure = failed;
        return false;
    }
    return true;
}


void CNotesEditView::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd)
        return;
    if (cmd->GetMessageId() == CSessionNotesGoCmd::kMessageId) {
        ForgetNotes();
        return;
    }
    CSessionViewerModel* model = Model();
    if (!model)
        return;
    switch (cmd->GetMessageId()) {
    case CSelectSessionCmd::kMessageId:
        if (static_cast<CSelectSessionCmd*>(cmd)->m_nViewerId == m_nViewerId) {
            // The viewer's forms write the notes before they leave a session; this
            // catches any other way.
            if (!m_bNotesWritten)
                SaveNotes();
            ShowSession(*model, static_cast<CSelectSessionCmd*>(cmd)->m_nSessionId);
        }
        break;
    case CSelectClientCmd::kMessageId: {
        // Another client's sessions are listed (before the list is loaded, as the
        // view is told first): no session of theirs is shown yet, and notes typed now
        // would belong to none. A client renamed keeps the session on show.
        auto* select = static_cast<CSelectClientCmd*>(cmd);
        const CTestSession* shown = model->m_Sessions.GetItemFromId(m_nSessionId);
        if (select->m_nViewerId != m_nViewerId || m_nViewerId == 0 || m_nSessionId == 0 ||
            (shown && shown->m_PatientID == select->m_nClientId))
            break;
        if (!m_bNotesWritten)
            SaveNotes();
        ShowSession(*model, 0);
        break;
    }
    default:
        break;
    }
}

void CNotesEditView::ShowSession(CSessionViewerModel& model, long sessionId) {
    m_nSessionId = sessionId;
    // Viewer 0 shows the session in progress, saved before or not; another viewer
    // the stored session chosen there, or nothing.
    if (m_nViewerId == 0) {
        ShowNotes(m_pSessionModel, m_pSessionModel->m_TestSession.m_SessionID);
    } else if (const CTestSession* session = model.m_Sessions.GetItemFromId(sessionId)) {
        ShowNotes(m_pSessionModel, sessionId, session->m_Notes);
    } else {
        ShowNotes(nullptr, 0);
    }
}

CNotesEditForm::CNotesEditForm(QWidget* parent) : QWidget(parent) {
    SetControlId(this, IDD);
    auto* note = new QLabel("Note: When this tab is active, all Tovric hotkeys are disabled.", this);
    SetControlId(note, IDC_NOTE);
    m_pView = new CNotesEditView(this);
    SetControlId(m_pView, IDC_VIEW);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_pView, 1);
}

void CNotesEditForm::SetModel(CSessionViewerModel* model) { m_pView->SetModel(model); }

void CNotesEditForm::OnInitialUpdate() { m_pView->OnInitialUpdate(); }

// --- the tab form ------------------------------------------------------------------------

CSessionTabForm::CSessionTabForm(QWidget* parent) : QWidget(parent) {
    SetControlId(this, IDD);
    m_pHeader = new QWidget(this);
    // Empty until a session is chosen: the right side shows a session or nothing.
    m_pClient = new CElidedLabel(m_pHeader);   // a long name gives way to the date
    m_pDate = new QLabel(m_pHeader);
    m_pTester = new QLabel(m_pHeader);
    SetControlId(m_pClient, IDC_CLIENT);
    SetControlId(m_pDate, IDC_DATE);
    SetControlId(m_pTester, IDC_TESTER);
    QFont large = font();
    large.setBold(true);
    if (large.pointSize() > 0)
        large.setPointSize(static_cast<int>(large.pointSize() * 1.5));
    m_pClient->setFont(large);
    m_pDate->setFont(large);
    auto* header = new QHBoxLayout(m_pHeader);
    // The tester's name, last in the row, keeps clear of the window's edge.
    header->setContentsMargins(3, 0, 5, 0);
    header->addWidget(m_pClient, 2);
    header->addWidget(m_pDate, 1);
    header->addWidget(m_pTester, 1);

    m_pTabs = new QTabWidget(this);
    SetControlId(m_pTabs, IDC_TAB);
    m_pBarForm = new CGraphForm(0, m_pTabs);
    SetControlId(m_pBarForm, IDC_BAR_FORM);
    m_pXYForm = new CGraphForm(1, m_pTabs);
    SetControlId(m_pXYForm, IDC_XY_FORM);
    m_pTrayForm = new CHoldTrayForm(m_pTabs);
    SetControlId(m_pTrayForm, IDC_TRAY_FORM);
    m_pNotesForm = new CNotesEditForm(m_pTabs);
    SetControlId(m_pNotesForm, IDC_NOTES_FORM);
    m_pTabs->addTab(m_pBarForm, "Bar Graphs");
    m_pTabs->addTab(m_pXYForm, "XY Graphs");
    m_pTabs->addTab(m_pTrayForm, "Hold Trays");
    m_pTabs->addTab(m_pNotesForm, "Notes");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pHeader);
    layout->addWidget(m_pTabs, 1);
    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    LayoutHeader();
}

CSessionTabForm::~CSessionTabForm() = default;

QLabel* CSessionTabForm::GetHeaderLabel(int id) const {
    return id == IDC_CLIENT ? m_pClient : id == IDC_DATE ? m_pDate : id == IDC_TESTER ? m_pTester : nullptr;
}

void CSessionTabForm::SetModel(CSessionViewerModel* model) {
    m_pModel = model;
    m_nViewerId = model ? model->GetViewerId() : -1;
    m_pSessionModel = model ? model->GetSessionModel() : nullptr;
    m_pBarForm->SetModel(model);
    m_pXYForm->SetModel(model);
    m_pTrayForm->SetViewerModel(model);
    m_pNotesForm->SetModel(model);
    LayoutHeader();
    EnableSessionCommands();
}

bool CSessionTabForm::ShowsSession() const {
    // Viewer 0 always shows the session in progress.
    if (!m_pModel || m_nViewerId == 0)
        return m_pModel != nullptr;
    return m_pModel->m_nSelectedSessionId != 0 &&
           m_pModel->m_Sessions.GetItemFromId(m_pModel->m_nSelectedSessionId) != nullptr;
}

void CSessionTabForm::EnableSessionCommands() {
    // Without a session there is nothing to print, and notes typed would belong to
    // no session.
    const bool shown = ShowsSession();
    for (CGraphForm* form : {m_pBarForm, m_pXYForm})
        if (auto* print = GetDlgItem<QPushButton>(form, CGraphForm::IDC_PRINT))
            print->setEnabled(shown);
    m_pTabs->setTabEnabled(kNotes, shown);
    emit SessionShown(shown);
}

void CSessionTabForm::LayoutHeader() {
    // The main window's session form (viewer 0) shows the session in progress: no header.
    m_pHeader->setVisible(m_pModel && m_nViewerId != 0);
}

void CSessionTabForm::OnInitialUpdate() {
    m_pBarForm->OnInitialUpdate();
    m_pXYForm->OnInitialUpdate();
    m_pTrayForm->OnInitialUpdate();
    m_pNotesForm->OnInitialUpdate();
    m_pTabs->setCurrentIndex(kBarGraphs);
    LayoutHeader();
    if (m_pSessionModel && !m_pSessionModel->IsAttached(this))
        m_pSessionModel->AttachObserver(this);
    if (m_pModel && m_pSessionModel) {
        m_pModel->SetSortIndex(this, m_pSessionModel->m_nViewerSortIndex);
        m_pModel->SetSortOrder(this, m_pSessionModel->m_nViewerSortOrder);
    }
}

void CSessionTabForm::OnTabChanged(int index) {
    if (QWidget* page = m_pTabs->widget(index))
        page->setFocus();
    // Typed notes must not act as test keys; the keys come back when the notes
    // view loses the focus or another tab is chosen.
    if (index == kNotes) {
        m_pNotesForm->GetView()->SuspendTestKeys();
        m_pNotesForm->GetView()->setFocus();
    } else {
        m_pNotesForm->GetView()->RestoreTestKeys();
    }
}

void CSessionTabForm::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd || !m_pSessionModel)
        return;
    const auto clientName = [&](long clientId) {
        const CClient* client = m_pSessionModel->m_pClientList->GetItemFromId(clientId);
        return client ? FullName(client->m_FirstName, client->m_LastName) : std::string();
    };
    if (cmd->GetMessageId() == CSelectClientCmd::kMessageId) {
        // The header names the client of the session shown: a client renamed keeps
        // the session on show under the new name. Another client's sessions leave
        // the right side empty (the selection form chooses no session then).
        auto* select = static_cast<CSelectClientCmd*>(cmd);
        const CTestSession* shown =
            m_pModel ? m_pModel->m_Sessions.GetItemFromId(m_pModel->m_nSelectedSessionId) : nullptr;
        if (select->m_nViewerId == m_nViewerId && shown && shown->m_PatientID == select->m_nClientId)
            m_pClient->setText(QString::fromStdString(clientName(select->m_nClientId)));
    } else if (cmd->GetMessageId() == CSelectSessionCmd::kMessageId) {
        auto* select = static_cast<CSelectSessionCmd*>(cmd);
        if (select->m_nViewerId != m_nViewerId || !m_pModel)
            return;
        EnableSessionCommands();
        m_pDate->clear();
        m_pTester->clear();
        const CTestSession* session = m_pModel->m_Sessions.GetItemFromId(select->m_nSessionId);
        if (!session) {
            m_pClient->clear();
            return;
        }
        m_pDate->setText(QString::fromStdString(session->m_Date.Format("%x %X")));
        if (const CTester* tester = m_pSessionModel->m_pTesterList->GetItemFromId(session->m_TesterID))
            m_pTester->setText(QString::fromStdString("Tester: " + FullName(tester->m_FirstName, tester->m_LastName)));
        m_pClient->setText(QString::fromStdString(clientName(session->m_PatientID)));
    }
}

CSessionTabForm* CreateQuickViewSessionForm(CSessionModel& model, QWidget* parent) {
    CSessionViewerModel* viewer = model.FindViewerModel(0);
    if (!viewer)
        viewer = model.NewViewerModel();
    if (!viewer || viewer->GetViewerId() != 0)
        return nullptr;   // viewer 0 was made and removed before: the run has no Quick View model
    viewer->SetShowArchive(model.m_bShowArchive);
    viewer->SetShowReference(model.m_bShowReference);
    auto* form = new CSessionTabForm(parent);
    form->SetModel(viewer);
    form->OnInitialUpdate();
    CSelectSessionCmd inProgress(0, 0);
    model.NotifyObservers(nullptr, &inProgress);
    return form;
}

// --- the selection form ------------------------------------------------------------------

namespace {

// No clients is how a new database starts, not an error: the user is told how to
// add the first one, as the save dialog tells it.
void ShowNoClients() {
    AfxMessageBox("There are no clients in the database. Use the Add Client button to create a new client.",
                  MB_OK | MB_ICONINFORMATION);
}

}  // namespace

CSessionSelectForm::CSessionSelectForm(QWidget* parent) : QWidget(parent) {
    SetControlId(this, IDD);
    auto* clientLabel = new QLabel("Client:", this);
    SetControlId(clientLabel, IDC_CLIENT_LABEL);
    m_pClients = new QComboBox(this);
    SetControlId(m_pClients, IDC_CLIENT_LIST);
    auto* sessionsLabel = new QLabel("Client sessions:", this);
    SetControlId(sessionsLabel, IDC_SESSIONS_LABEL);
    m_pSessions = new CListCtrlEx(this);
    SetControlId(m_pSessions, IDC_SESSION_LIST);
    const auto button = [this](const char* text, int id) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        return b;
    };
    m_pEditClient = button("Edit Client...", IDC_EDIT_CLIENT);
    m_pDeleteSession = button("Delete Session", IDC_DELETE_SESSION);
    m_pDeleteClient = button("Delete Client", IDC_DELETE_CLIENT);
    m_pLoadSession = button("Load Session", IDC_LOAD_SESSION);
    m_pAddClient = button("Add Client...", IDC_ADD_CLIENT);

    auto* buttons = new QGridLayout;
    buttons->addWidget(m_pEditClient, 0, 0);
    buttons->addWidget(m_pAddClient, 0, 1);
    buttons->addWidget(m_pDeleteClient, 0, 2);
    buttons->addWidget(m_pLoadSession, 1, 0);
    buttons->addWidget(m_pDeleteSession, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clientLabel);
    layout->addWidget(m_pClients);
    layout->addWidget(sessionsLabel);
    layout->addWidget(m_pSessions, 1);
    layout->addLayout(buttons);
    // The columns are spread again whenever the list's width changes.
    m_pSessions->GetHeaderCtrl()->installEventFilter(this);

    connect(m_pClients, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_bFilling)
            OnClientChanged();
    });
    connect(m_pSessions, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) {
        const bool selected = info && (info->uNewState & LVIS_SELECTED) && !(info->uOldState & LVIS_SELECTED);
        const bool deselected = info && !(info->uNewState & LVIS_SELECTED) && (info->uOldState & LVIS_SELECTED);
        if (!m_bFilling && selected)
            OnSessionSelected(info->iItem);
        else if (!m_bFilling && deselected && GetSelectedSessionId() == 0)
            OnSessionDeselected();
        EnableSessionButtons();
    });
    connect(m_pSessions, &CListCtrl::KeyDown, this, [this](NMLVKEYDOWN* info, LRESULT*) {
        if (info && info->wVKey == VK_DELETE)
            OnDeleteSession();
    });
    connect(m_pEditClient, &QPushButton::clicked, this, [this] { OnEditClient(); });
    connect(m_pDeleteSession, &QPushButton::clicked, this, [this] { OnDeleteSession(); });
    connect(m_pDeleteClient, &QPushButton::clicked, this, [this] { OnDeleteClient(); });
    connect(m_pLoadSession, &QPushButton::clicked, this, [this] { OnLoadSession(); });
    connect(m_pAddClient, &QPushButton::clicked, this, [this] { OnAddClient(); });
}

CSessionSelectForm::~CSessionSelectForm() {
    if (m_pSessionModel)
        AfxGetProfile().WriteProfileInt(kSettings, kLastClientId, m_nClientId);
}

void CSessionSelectForm::SetModel(CSessionViewerModel* model) {
    m_pModel = model;
    m_nViewerId = model ? model->GetViewerId() : -1;
    m_pSessionModel = model ? model->GetSessionModel() : nullptr;
}

void CSessionSelectForm::OnInitialUpdate() {
    // A table of the sessions: date, description and tester side by side.
    // One session at a time: the one shown on the right, which the buttons act on.
    m_pSessions->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
    m_pSessions->AddColumn("Session Date", kDateColumn);
    m_pSessions->AddColumn("Description", kDescriptionColumn);
    m_pSessions->AddColumn("Tester", kTesterColumn);
    m_pSessions->SetExtendedStyle(m_pSessions->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    FitColumns();
    if (!m_pSessionModel)
        return;
    MakeClientsCurrent();
    FillClientList();
    if (m_nClientCount == 0) {
        m_pClients->setEnabled(false);
        ShowNoClients();
    }
    if (!m_pSessionModel->IsAttached(this))
        m_pSessionModel->AttachObserver(this);
    OnClientChanged();
}

void CSessionSelectForm::FillClientList() {
    m_bFilling = true;
    m_pClients->clear();
    for (const CClient* client : *m_pSessionModel->m_pClientList)
        m_pClients->addItem(QString::fromStdString(ClientEntry(*client)), static_cast<qlonglong>(client->m_PatientID));
    m_nClientCount = m_pClients->count();
    m_pClients->setCurrentIndex(m_nClientCount > 0 ? 0 : -1);
    m_nClientId = m_nClientCount > 0 ? static_cast<int>(m_pClients->itemData(0).toLongLong()) : 0;
    m_bFilling = false;
    m_pAddClient->setEnabled(true);
    EnableClientButtons(m_nClientCount > 0);
}

bool CSessionSelectForm::MakeClientsCurrent() {
    if (!m_clientsWatch.Changed(m_pSessionModel->m_dataSource))
        return false;
    // A failure is shown, the list left empty, and read again at the next look.
    if (FAILED(m_pSessionModel->LoadClientList()))
        m_clientsWatch.Forget();
    return true;
}

void CSessionSelectForm::ShowStoredClients(int clientId) {
    FillClientList();
    if (m_pClients->findData(static_cast<qlonglong>(clientId)) >= 0) {
        m_nClientId = clientId;
        SelectClientEntry(clientId);
    }
    m_pClients->setEnabled(m_nClientCount > 0);
}

bool CSessionSelectForm::ClientStillStored() {
    if (!MakeClientsCurrent())
        return true;
    const int shown = m_nClientId;
    ShowStoredClients(shown);
    if (m_nClientId == shown)
        return true;
    AfxMessageBox("Another program deleted this client since it was shown here.", MB_OK | MB_ICONEXCLAMATION);
    // The one box says what happened; an empty list shows itself disabled.
    if (m_nClientCount > 0) {
        OnClientChanged();
    } else {
        m_nClientId = 0;
        LoadSessions();
    }
    return false;
}

void CSessionSelectForm::EnableClientButtons(bool on) {
    m_pEditClient->setEnabled(on);
    m_pDeleteClient->setEnabled(on);
}

void CSessionSelectForm::EnableSessionButtons() {
    const bool rows = m_pSessions->GetItemCount() > 0;
    m_pLoadSession->setEnabled(rows);
    m_pDeleteSession->setEnabled(rows);
}

void CSessionSelectForm::SelectClientEntry(int clientId) {
    m_bFilling = true;
    m_pClients->setCurrentIndex(m_pClients->findData(static_cast<qlonglong>(clientId)));
    m_bFilling = false;
}

bool CSessionSelectForm::SaveNotes() const { return !m_pNotes || m_pNotes->SaveNotes(); }

namespace {

// Until the scope ends, the view's notes are written for the leave under way
// (or kept out of the row, as the user said): one question per leave.
auto NotesWrittenFor(const QPointer<CNotesEditView>& view) {
    if (view)
        view->SetNotesWritten(true);
    return qScopeGuard([view] {
        if (view)
            view->SetNotesWritten(false);
    });
}

}  // namespace

void CSessionSelectForm::SelectSessionRow(long sessionId) {
    m_bFilling = true;
    for (int row = 0; row < m_pSessions->GetItemCount(); ++row) {
        const bool shown = static_cast<long>(m_pSessions->GetItemData(row)) == sessionId;
        m_pSessions->SetItemState(row, shown ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    m_bFilling = false;
}

void CSessionSelectForm::OnClientChanged() {
    if (!m_pSessionModel)
        return;
    // Notes that cannot be written keep their client and session on show.
    if (!SaveNotes()) {
        SelectClientEntry(m_nClientId);
        return;
    }
    const auto written = NotesWrittenFor(m_pNotes);
    // The client chosen is judged against the clients the file holds now.
    if (MakeClientsCurrent()) {
        const int index = m_pClients->currentIndex();
        ShowStoredClients(index >= 0 ? static_cast<int>(m_pClients->itemData(index).toLongLong()) : 0);
    }
    const int index = m_pClients->currentIndex();
    const int clientId = index >= 0 ? static_cast<int>(m_pClients->itemData(index).toLongLong()) : 0;
    m_pSessionModel->SelectClient(nullptr, clientId, m_nViewerId);
}

std::string CSessionSelectForm::TesterName(long testerId) const {
    const CTester* tester = m_pSessionModel->m_pTesterList->GetItemFromId(testerId);
    return tester ? FullName(tester->m_FirstName, tester->m_LastName) : std::string("<database error>");
}

void CSessionSelectForm::AddSessionRow(const CTestSession& session) {
    const int row = m_pSessions->GetItemCount();
    m_pSessions->AddItem(row, kDateColumn, session.m_Date.Format("%x %X").c_str(), -1, static_cast<UINT>(-1),
                         static_cast<LPARAM>(session.m_SessionID));
    m_pSessions->AddItem(row, kDescriptionColumn, session.m_Description.c_str());
    m_pSessions->AddItem(row, kTesterColumn, TesterName(session.m_TesterID).c_str());
}

void CSessionSelectForm::LoadSessions() {
    if (!m_pModel || !m_pSessionModel)
        return;
    m_bFilling = true;
    m_pSessions->DeleteAllItems();
    if (FAILED(m_pModel->m_Sessions.LoadList(m_pSessionModel, m_nClientId)))   // shown
        m_pModel->m_Sessions.ClearList();
    for (const CTestSession* session : m_pModel->m_Sessions)
        AddSessionRow(*session);
    FitColumns();
    m_bFilling = false;
    EnableSessionButtons();
    KeepShownSession();
}

void CSessionSelectForm::KeepShownSession() {
    // The right side shows the session selected here, or nothing: a session still
    // listed stays selected; one that is not (another client's, deleted) goes from
    // the right side.
    const long shown = m_pModel->m_nSelectedSessionId;
    if (shown == 0)
        return;
    if (m_pModel->m_Sessions.GetItemFromId(shown)) {
        SelectSessionRow(shown);
        return;
    }
    m_pSessionModel->SelectViewerSession(nullptr, m_nViewerId, 0);
}

void CSessionSelectForm::FitColumns() {
    // Each column as wide as its heading and its longest text.
    const QHeaderView* header = m_pSessions->GetHeaderCtrl();
    for (int column = 0; column < kSessionColumns; ++column) {
        m_pSessions->SetColumnWidth(column, LVSCW_AUTOSIZE);
        m_fitWidths[column] = std::max(m_pSessions->GetColumnWidth(column), header->sectionSizeHint(column));
    }
    SpreadColumns();
}

void CSessionSelectForm::SpreadColumns() {
    // The date and the tester are always whole. The description takes the rest of
    // the list, and gives way when the list is narrower than all three (its texts
    // end in "..."): the tester never goes behind a sideways scroll.
    if (m_pSessions->GetColumnCount() < kSessionColumns)
        return;   // not made yet
    const QHeaderView* header = m_pSessions->GetHeaderCtrl();
    m_pSessions->SetColumnWidth(kDateColumn, m_fitWidths[kDateColumn]);
    m_pSessions->SetColumnWidth(kTesterColumn, m_fitWidths[kTesterColumn]);
    const int rest = header->width() - m_fitWidths[kDateColumn] - m_fitWidths[kTesterColumn];
    m_pSessions->SetColumnWidth(kDescriptionColumn, std::max(rest, header->sectionSizeHint(kDescriptionColumn)));
}

bool CSessionSelectForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_pSessions->GetHeaderCtrl())
        SpreadColumns();
    return QWidget::eventFilter(watched, event);
}

int CSessionSelectForm::WidthForColumns() const {
    int columns = 0;
    for (const int width : m_fitWidths)
        columns += width;
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return columns + frame + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() + margins.right();
}

long CSessionSelectForm::GetSelectedSessionId() const {
    const int row = m_pSessions->GetNextItem(-1, LVNI_SELECTED);
    return row >= 0 ? static_cast<long>(m_pSessions->GetItemData(row)) : 0;
}

void CSessionSelectForm::OnSessionSelected(int row) {
    if (!m_pSessionModel || m_nViewerId < 0 || row < 0)
        return;
    const long sessionId = static_cast<long>(m_pSessions->GetItemData(row));
    if (sessionId == 0)
        return;
    if (!SaveNotes()) {
        SelectSessionRow(m_pModel ? m_pModel->m_nSelectedSessionId : 0);   // the session shown
        return;
    }
    const auto written = NotesWrittenFor(m_pNotes);
    CWaitCursor wait;
    m_pSessionModel->SelectViewerSession(nullptr, m_nViewerId, static_cast<int>(sessionId));
}

void CSessionSelectForm::OnSessionDeselected() {
    // No row selected: the right side shows nothing (once the notes are written).
    if (!m_pModel || !m_pSessionModel || m_nViewerId < 0 || m_pModel->m_nSelectedSessionId == 0)
        return;
    if (!SaveNotes()) {
        SelectSessionRow(m_pModel->m_nSelectedSessionId);
        return;
    }
    const auto written = NotesWrittenFor(m_pNotes);
    m_pSessionModel->SelectViewerSession(nullptr, m_nViewerId, 0);
}

namespace {

// What deleting the row takes now, for the question; false after a failure (shown,
// with `subject` as what was not deleted where it is said in words).
bool FindWhatGoes(const CSessionModel& model, const char* table, const char* key, long id, RowsTaken& rows,
                  const std::string& subject) {
    const HRESULT hr = sessionrows::FindReferring(model.m_dataSource, table, key, id, rows);
    if (FAILED(hr)) {
        CTestKeysOff keysOff;
        sessionrows::ShowFindFailure(hr, rows, subject);
    }
    return SUCCEEDED(hr);
}

// " with their 3 traces and 2 hold tray items": the traces and tray items of the
// sessions a delete takes, or nothing when there are none.
std::string SessionRowsWords(const RowsTaken& rows, const char* with) {
    const std::int64_t traces = rows.Count("tblTraces");
    const std::int64_t trayItems = rows.Count("tblTrayItems");
    std::vector<std::string> parts;
    if (traces > 0)
        parts.push_back(std::to_string(traces) + (traces == 1 ? " trace" : " traces"));
    if (trayItems > 0)
        parts.push_back(std::to_string(trayItems) + (trayItems == 1 ? " hold tray item" : " hold tray items"));
    if (parts.empty())
        return {};
    return with + parts.front() + (parts.size() > 1 ? " and " + parts.back() : std::string());
}

}  // namespace

void CSessionSelectForm::OnDeleteSession() {
    const long sessionId = GetSelectedSessionId();
    if (!m_pModel || !m_pSessionModel || sessionId == 0)
        return;
    const CTestSession* session = m_pModel->m_Sessions.GetItemFromId(sessionId);
    if (!session)
        return;
    // Named as its row shows it, so that it is not taken for the session in
    // progress in the main window.
    std::string name = "the session of " + session->m_Date.Format("%x %X");
    if (!session->m_Description.empty())
        name += " (" + session->m_Description + ")";
    if (const CClient* client = m_pSessionModel->m_pClientList->GetItemFromId(session->m_PatientID))
        name += " of " + FullName(client->m_FirstName, client->m_LastName);
    // The question names its traces and tray items; the delete takes those or nothing.
    RowsTaken asked;
    if (!FindWhatGoes(*m_pSessionModel, "tblSessions", "SessionID", sessionId, asked, "T" + name.substr(1)))
        return;
    int answer = IDCANCEL;
    {
        CTestKeysOff keysOff;
        // One another program deleted since it was shown is said to be gone, not
        // asked about; it leaves the list as a deleted one does.
        answer = asked.chosen.empty()
                     ? AfxMessageBox(SessionGoneText(name), MB_OK | MB_ICONINFORMATION)
                     : AfxMessageBox("Are you sure you want to delete " + name + SessionRowsWords(asked, " with its ") +
                                         "? There is no way to undo the deletion.",
                                     MB_YESNOCANCEL | MB_ICONWARNING);
    }
    if ((answer == IDYES || asked.chosen.empty()) &&
        m_pSessionModel->DeleteStoredSession(m_pModel->m_Sessions, sessionId, &asked, name) == S_OK)
        m_pSessionModel->DeleteSession(nullptr, static_cast<int>(sessionId));
    EnableSessionButtons();
}

void CSessionSelectForm::OnLoadSession() {
    const long sessionId = GetSelectedSessionId();
    if (!m_pModel || !m_pSessionModel || sessionId == 0)
        return;
    CTestKeysOff keysOff;
    // Loading clears the session in progress, which a probe on the skin refuses:
    // said before the options are asked for.
    if (m_pSessionModel->RefuseDuringProbeContact())
        return;
    CLoadOptionsDialog options(this);
    options.m_bLoadHoldTrayItems = 1;
    if (options.DoModal() != IDOK)
        return;
    const int loadHoldTrays = options.m_bLoadHoldTrayItems;
    // The viewer closes once the session is loaded: its notes go first.
    if (!SaveNotes())
        return;
    const auto written = NotesWrittenFor(m_pNotes);
    POSITION firstTrace = nullptr;
    const int loaded = m_pSessionModel->LoadArchiveSession(nullptr, m_pModel, static_cast<int>(sessionId), 0,
                                                           loadHoldTrays, firstTrace);
    if (loaded == 1) {
        // The viewer has done its job: the session is the main window's archive now.
        window()->close();
        return;
    }
    // Only a session read and found empty is called so.
    if (loaded == 0 && !firstTrace)
        AfxMessageBox("There are no traces in the selected session!", MB_OK | MB_ICONERROR);
}

void CSessionSelectForm::OnEditClient() {
    if (!m_pSessionModel || m_nClientId == 0 || !ClientStillStored())
        return;
    CClient* client = m_pSessionModel->m_pClientList->GetItemFromId(m_nClientId);
    if (!client)
        return;
    const std::string first = client->m_FirstName;
    const std::string last = client->m_LastName;
    CTestKeysOff keysOff;
    CClientNameDialog dialog(*m_pSessionModel, m_nClientId, this);
    if (dialog.DoModal() != IDOK)
        return;
    if (!m_pSessionModel->m_pClientList->UpdateClient(m_pSessionModel, m_nClientId, dialog.m_strFirstName.c_str(),
                                                      dialog.m_strLastName.c_str(), dialog.m_nSex,
                                                      dialog.m_dtBirthdate))
        return;   // shown
    if (dialog.m_strFirstName != first || dialog.m_strLastName != last) {
        const int index = m_pClients->currentIndex();
        m_bFilling = true;
        m_pClients->setItemText(index, QString::fromStdString(ClientEntry(*client)));
        m_bFilling = false;
        m_pSessionModel->SelectClient(this, m_nClientId, m_nViewerId);
    }
}

void CSessionSelectForm::OnDeleteClient() {
    // The client chosen when the command was given, whatever the form shows when
    // the questions are answered.
    const long clientId = m_nClientId;
    if (!m_pSessionModel || clientId == 0 || !ClientStillStored())
        return;
    const CClient* client = m_pSessionModel->m_pClientList->GetItemFromId(clientId);
    if (!client)
        return;
    // The question names what goes with them; the delete takes that or nothing.
    RowsTaken asked;
    if (!FindWhatGoes(*m_pSessionModel, "tblPatients", "PatientID", clientId, asked,
                      "The client " + client->m_FirstName + " " + client->m_LastName))
        return;
    {
        CTestKeysOff keysOff;
        const std::int64_t sessions = asked.Count("tblSessions");
        const std::string theirs =
            sessions == 0 ? std::string()
                          : " and all of their " + std::to_string(sessions) + (sessions == 1 ? " session" : " sessions") +
                                SessionRowsWords(asked, sessions == 1 ? " with its " : " with their ");
        const std::string question = "Do you want to delete client " + client->m_FirstName + " " +
                                     client->m_LastName + theirs + "? There is no way to undo the deletion.";
        // No is the default of both: a deletion that cannot be undone takes a click.
        if (AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
        if (AfxMessageBox("Please verify you want to delete by clicking yes one more time.",
                          MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
    }
    m_pSessionModel->DeleteClient(nullptr, clientId, &asked);
    if (m_pClients->count() > 0) {
        m_pClients->setEnabled(true);
        EnableClientButtons(true);
    }
}

void CSessionSelectForm::OnAddClient() {
    if (!m_pSessionModel)
        return;
    CTestKeysOff keysOff;
    CClientNameDialog dialog(*m_pSessionModel, 0, this);
    if (dialog.DoModal() != IDOK)
        return;
    const CClient* client = m_pSessionModel->AddClient(this, dialog.m_strFirstName, dialog.m_strLastName,
                                                       dialog.m_nSex, dialog.m_dtBirthdate);
    if (!client)
        return;   // shown
    m_bFilling = true;
    m_pClients->addItem(QString::fromStdString(ClientEntry(*client)), static_cast<qlonglong>(client->m_PatientID));
    m_bFilling = false;
    m_nClientCount = m_pClients->count();
    m_pClients->setEnabled(true);
    EnableClientButtons(true);
    SelectClientEntry(static_cast<int>(client->m_PatientID));
    OnClientChanged();
}

void CSessionSelectForm::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd) {
        update();
        return;
    }
    switch (cmd->GetMessageId()) {
    case CSelectClientCmd::kMessageId: {
        auto* select = static_cast<CSelectClientCmd*>(cmd);
        if (select->m_nViewerId != m_nViewerId)
            break;
        m_nClientId = select->m_nClientId;
        SelectClientEntry(m_nClientId);
        LoadSessions();
        break;
    }
    case CAddClientCmd::kMessageId:
        // Another window added it: listed in its place, the client shown stays
        // shown; a list that was empty shows the new client.
        if (m_nClientCount == 0) {
            FillClientList();
            m_pClients->setEnabled(true);
            SelectClientEntry(static_cast<CAddClientCmd*>(cmd)->m_nClientId);
            OnClientChanged();
        } else {
            const int shown = m_nClientId;
            FillClientList();
            m_nClientId = shown;
            SelectClientEntry(shown);
        }
        break;
    case CDeleteClientCmd::kMessageId:
        FillClientList();
        if (m_nClientCount > 0) {
            m_pSessionModel->SelectClient(nullptr, m_nClientId, m_nViewerId);
        } else {
            m_pClients->setEnabled(false);
            m_nClientId = 0;
            LoadSessions();
            ShowNoClients();
        }
        break;
    case CDeleteSessionCmd::kMessageId:
        LoadSessions();
        break;
    case CAddSessionCmd::kMessageId: {
        const CTestSession* saved = static_cast<CAddSessionCmd*>(cmd)->m_pSession;
        if (!saved || !m_pModel)
            break;
        // A session saved again is listed once, under the client it has now; when
        // it is the one shown, it shows what is stored now. A session saved for the
        // client listed joins the list where its date puts it, newest first.
        const bool listed = m_pModel->m_Sessions.GetItemFromId(saved->m_SessionID) != nullptr;
        if (!listed && saved->m_PatientID != m_nClientId)
            break;
        LoadSessions();
        if (listed && m_pModel->m_nSelectedSessionId == saved->m_SessionID &&
            m_pModel->m_Sessions.GetItemFromId(saved->m_SessionID))
            m_pSessionModel->SelectViewerSession(nullptr, m_nViewerId, static_cast<int>(saved->m_SessionID));
        break;
    }
    default:
        break;
    }
}

// --- the frame -----------------------------------------------------------------------------

CSessionViewerFrame::CSessionViewerFrame(CSessionModel& model, QWidget* parent) : QMainWindow(parent), m_model(model) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kSessionViewerTitle);
    m_pViewerModel = model.NewViewerModel();
    if (!m_pViewerModel)
        return;
    m_nViewerId = m_pViewerModel->GetViewerId();
    m_pViewerModel->AttachObserver(this);
    ++g_frameCount;

    QStatusBar* status = statusBar();
    SetControlId(status, IDC_STATUS_BAR);
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
        status->addPermanentWidget(new QLabel(indicator, status));

    m_pSplitter = new QSplitter(Qt::Horizontal, this);
    m_pSelectForm = new CSessionSelectForm(m_pSplitter);
    m_pTabForm = new CSessionTabForm(m_pSplitter);
    m_pSplitter->addWidget(m_pSelectForm);
    m_pSplitter->addWidget(m_pTabForm);
    setCentralWidget(m_pSplitter);
    m_pSelectForm->SetModel(m_pViewerModel);
    m_pSelectForm->SetNotesView(m_pTabForm->GetNotesForm()->GetView());
    m_pTabForm->SetModel(m_pViewerModel);
    m_pTabForm->OnInitialUpdate();
    m_pSelectForm->OnInitialUpdate();

    QMenu* file = menuBar()->addMenu("&File");
    // Print and Print Preview both open the print options, which hold the preview.
    QAction* print = file->addAction("&Print...");
    print->setShortcut(QKeySequence::Print);
    print->setData(ID_FILE_PRINT);
    QAction* preview = file->addAction("Print Pre&view");
    preview->setData(ID_FILE_PRINT_PREVIEW);
    for (QAction* action : {print, preview}) {
        connect(action, &QAction::triggered, this, [this] {
            if (m_pViewerModel)
                m_pViewerModel->PrintSession(this);
        });
        // A session is printed only while one is shown.
        action->setEnabled(m_pTabForm->ShowsSession());
        connect(m_pTabForm, &CSessionTabForm::SessionShown, action, &QAction::setEnabled);
    }
    QAction* setup = file->addAction("P&rint Setup...");
    setup->setData(ID_FILE_PRINT_SETUP);
    connect(setup, &QAction::triggered, this, [this] { OnFilePrintSetup(this); });
    connect(file->addAction("&Close"), &QAction::triggered, this, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<CSessionViewerFrame*>(window))
                viewer->close();
    });
    QMenu* session = menuBar()->addMenu("&Session");
    QAction* load = session->addAction("&Load Session");
    QAction* remove = session->addAction("Delete &Session");
    connect(load, &QAction::triggered, m_pSelectForm, &CSessionSelectForm::OnLoadSession);
    connect(remove, &QAction::triggered, m_pSelectForm, &CSessionSelectForm::OnDeleteSession);
    // The menu items need a session row, the client items a client.
    connect(session, &QMenu::aboutToShow, this, [this, load, remove] {
        const bool selected = m_pSelectForm->GetSelectedSessionId() != 0;
        load->setEnabled(selected);
        remove->setEnabled(selected);
    });
    QMenu* client = menuBar()->addMenu("&Client");
    connect(client->addAction("&Add Client..."), &QAction::triggered, m_pSelectForm, &CSessionSelectForm::OnAddClient);
    QAction* edit = client->addAction("&Edit Client...");
    QAction* drop = client->addAction("&Delete Client");
    connect(edit, &QAction::triggered, m_pSelectForm, &CSessionSelectForm::OnEditClient);
    connect(drop, &QAction::triggered, m_pSelectForm, &CSessionSelectForm::OnDeleteClient);
    connect(client, &QMenu::aboutToShow, this, [this, edit, drop] {
        const bool selected = m_pSelectForm->GetSelectedClientId() != 0;
        edit->setEnabled(selected);
        drop->setEnabled(selected);
    });
    SetWindowHelpTopic(this, kSessionViewerHelpTopic);
    setMinimumSize(kMinWidth, kMinHeight);
}

CSessionViewerFrame::~CSessionViewerFrame() {
    // The forms observe the viewer model and write their settings: they go first.
    delete takeCentralWidget();
    if (m_nViewerId >= 0) {
        if (m_pViewerModel) {
            m_pViewerModel->DetachObserver(this);
            m_model.RemoveViewerModel(m_pViewerModel);
        }
        if (--g_frameCount == 0)
            g_cascade = QPoint(0, 0);
    }
}

void CSessionViewerFrame::OnModelDestroyed(MvcModel* model) {
    if (model != m_pViewerModel)
        return;
    m_pViewerModel = nullptr;
    deleteLater();
}

int CSessionViewerFrame::GetFrameCount() { return g_frameCount; }

QPoint CSessionViewerFrame::GetCascadePosition() { return g_cascade; }

CSessionViewerFrame* CSessionViewerFrame::Open(CSessionModel& model) {
    auto* frame = new CSessionViewerFrame(model);
    if (!frame->GetViewerModel()) {
        delete frame;
        return nullptr;
    }
    frame->show();
    return frame;
}

void CSessionViewerFrame::showEvent(QShowEvent* event) {
    if (m_bFirstActivation) {
        m_bFirstActivation = false;
        PlaceWindow();
    }
    QMainWindow::showEvent(event);
}

void CSessionViewerFrame::PlaceWindow() {
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    WINDOWPLACEMENT placement;
    const bool stored =
        ParseWindowPlacement(AfxGetProfile().GetProfileString(kSettings, kWindowPos, ""), placement) &&
        placement.rcNormalPosition.right > placement.rcNormalPosition.left &&
        placement.rcNormalPosition.bottom > placement.rcNormalPosition.top;
    // The session list's columns (its first client's) whole in the left part.
    const int listWidth = m_pSelectForm ? m_pSelectForm->WidthForColumns() : 0;
    if (!stored) {
        // A first viewer is wide enough for them at the usual proportion, as far as
        // the screen allows.
        const int room = this->screen() ? this->screen()->availableGeometry().width() : screen.width();
        QSize wanted = size().expandedTo(QSize(kMinWidth, kMinHeight));
        wanted.setWidth(std::min(std::max(wanted.width(), static_cast<int>(listWidth / kSplitterProportion) + 1),
                                 std::max(room, kMinWidth)));
        resize(wanted);
        move(screen.topLeft() +
             QPoint((screen.width() - wanted.width()) / 2, (screen.height() - wanted.height()) / 2));
    } else if (g_cascade != QPoint(0, 0)) {
        const RECT& r = placement.rcNormalPosition;
        const QSize size(r.right - r.left, r.bottom - r.top);
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        QPoint at = g_cascade + QPoint(caption, caption);
        if (at.x() + size.width() > screen.width() || at.y() + size.height() > screen.height())
            at = QPoint(0, 0);
        setGeometry(QRect(at, size));
    } else {
        SetWindowPlacement(this, placement);
    }
    const int width = this->width();
    if (m_pSplitter && width > 0) {
        // A third of the width, more when the list's columns need it, up to half.
        const int first = std::max(static_cast<int>(width * kSplitterProportion), std::min(listWidth, width / 2));
        m_pSplitter->setSizes({first, width - first});
    }
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    g_cascade = normal.topLeft();
}

void CSessionViewerFrame::SavePlacement() const {
    WINDOWPLACEMENT placement;
    if (!GetWindowPlacementToSave(this, placement))
        return;
    AfxGetProfile().WriteProfileString(kSettings, kWindowPos, FormatWindowPlacement(placement).c_str());
}

bool CSessionViewerFrame::SaveNotes(HRESULT* failure) {
    return !m_pTabForm || m_pTabForm->GetNotesForm()->GetView()->SaveNotes(failure);
}

void CSessionViewerFrame::closeEvent(QCloseEvent* event) {
    // Notes that cannot be written keep the window open with them; notes written
    // before the window closes (a session loaded) are not written or asked about
    // twice.
    const bool written = m_pTabForm && m_pTabForm->GetNotesForm()->GetView()->NotesWritten();
    if (!written && !SaveNotes()) {
        event->ignore();
        return;
    }
    SavePlacement();
    QMainWindow::closeEvent(event);
}

// --- the session model's way into the viewer ------------------------------------------
// The session model's "Open Archive Session" command opens this window; it is defined
// here, with the window it opens, so that the session model's layer needs no view.

namespace {

constexpr const char* kViewerTitle = "Tovric Session Viewer";

}  // namespace

bool CSessionModel::SaveViewerNotes() {
    // Notes the database refuses keep the program running only when the user says
    // so; otherwise it ends without them, as said - once it does end: a later
    // question of the exit may still keep it running. Only the notes refused are
    // left: every other session's notes are still written. Each session's notes
    // are written, or asked about, once; Cancel at that question keeps the
    // program running, where the user was.
    m_EndWithoutNotes.clear();
    std::vector<long> refused;
    std::vector<long> done;
    const auto endWithoutThem = [] {
        CTestKeysOff keysOff;
        return AfxMessageBox("Exit Tovric without the session notes that could not be saved?",
                             MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    const auto isDone = [&](long sessionId) {
        return std::find(refused.begin(), refused.end(), sessionId) != refused.end() ||
               std::find(done.begin(), done.end(), sessionId) != done.end();
    };
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* viewer = qobject_cast<CSessionViewerFrame*>(window);
        // A viewer without its Notes tab has nothing to write (SaveNotes).
        CNotesEditView* notes = viewer && viewer->GetTabForm() ? viewer->GetTabForm()->GetNotesForm()->GetView() : nullptr;
        if (!notes || isDone(notes->GetSessionId()))
            continue;
        HRESULT failure = S_OK;
        if (viewer->SaveNotes(&failure)) {
            done.push_back(notes->GetSessionId());
            continue;
        }
        if (failure != E_ABORT && endWithoutThem()) {
            refused.push_back(notes->GetSessionId());
            continue;
        }
        // The program stays for these notes: the viewer that holds them comes to
        // the front, where the message said they are.
        viewer->raise();
        viewer->activateWindow();
        return false;
    }
    // The text of a stored session no viewer shows now (typed in a viewer since
    // gone) goes to its row too; the session in progress's goes with its save.
    std::vector<long> unwritten;
    for (const auto& notes : m_StoredNotes)
        if (!isDone(notes.first))
            unwritten.push_back(notes.first);
    for (const long sessionId : unwritten)
        if (HRESULT failure = S_OK; !WriteSessionNotes(sessionId, &failure)) {
            SayNotesNotSaved(failure);
            if (failure == E_ABORT || !endWithoutThem())
                return false;
            refused.push_back(sessionId);
        }
    // Notes the user kept out of their row (No) go when the program ends, as the
    // refused ones do: the viewers closing then write or ask nothing.
    for (const auto& [sessionId, notes] : m_StoredNotes)
        if (notes.text && notes.text->IsModified() &&
            std::find(refused.begin(), refused.end(), sessionId) == refused.end())
            refused.push_back(sessionId);
    m_EndWithoutNotes = std::move(refused);
    return true;
}

void CSessionModel::EndWithoutRefusedNotes() {
    for (const long sessionId : std::exchange(m_EndWithoutNotes, {}))
        if (const auto notes = m_StoredNotes.find(sessionId); notes != m_StoredNotes.end() && notes->second.text)
            notes->second.text->SetModified(false);
}

CSessionViewerModel* OpenSessionViewerDocument(CSessionModel& model) {
    CSessionViewerFrame* frame = CSessionViewerFrame::Open(model);
    return frame ? frame->GetViewerModel() : nullptr;
}

void CSessionModel::OpenSessionViewer() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() != QLatin1String(kViewerTitle) || !window->isVisible())
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        // A dialog the viewer runs comes forward with it.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->parentWidget() &&
                                                                 modal->parentWidget()->window() == window) {
            modal->raise();
            modal->activateWindow();
        }
        return;
    }
    CSessionViewerModel* viewer = OpenSessionViewerDocument(*this);
    if (viewer && m_nClientID != 0)
        Send<CSelectClientCmd>(nullptr, m_nClientID, viewer->GetViewerId());
}
