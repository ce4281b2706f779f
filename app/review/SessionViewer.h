// The session viewer: a window for browsing the stored sessions of the clients,
// with the client and session selection on the left and the chosen session's bar
// graphs, X/Y graphs, hold trays and notes in four tabs on the right. The tabbed
// session form also stands, without its header, in the main window's Quick View
// page, where it shows the session in progress (viewer 0).
//
//   CSessionViewerFrame  the window; makes and removes its viewer model, keeps its
//                        placement in "Settings"/"SessionViewerWindowPos" and
//                        cascades windows opened while another one is open.
//   CSessionSelectForm   clients and their sessions; add, edit and delete clients,
//                        delete sessions, load a session as the main window's archive.
//   CSessionTabForm      the four tabs and the header (client, date, tester).
//   CNotesEditForm/View  the session notes; typing there never triggers test keys.
//
// Contract:
//  - F1 opens the guide's page of the viewer, Shift+F1 What's This.
//  - A frame lives until closed (it deletes itself) or until one of its sessions is
//    loaded as the archive; its viewer model lives exactly as long. A frame whose
//    session model goes first closes itself without touching it.
//  - Deleting a client deletes its sessions, their traces and tray items with it;
//    deleting a session its traces and tray items - each in one transaction.
//  - Notes: the notes of a session are one text with one Undo history, which the
//    session model holds (CSessionModel::ShowSessionNotes); every notes view
//    showing the session lays it out in a document of its own, at its own width
//    (CSessionNotesEdit): what is typed in one shows in every other at once, each
//    keeping its cursor, and Undo and Redo in any take back and bring back the
//    text's latest step - one window's change.
//    The text of an archived session is written to its row whenever a viewer
//    leaves it: another session or client chosen, the session loaded, the window
//    closed, the program ended (CSessionModel::SaveViewerNotes). Stored notes
//    another program changed, or that this program cannot show whole, are
//    replaced only when the user says so in the one box that shows them, asked
//    once per leave and at every leave until the user says Yes: No goes on with
//    the text unsaved, Cancel stays on the session with it. A write the database
//    refuses is shown and the viewer stays where it is, the text still in the
//    Notes tab. The session in progress's text, in whichever viewer, is stored by
//    its save only.
#pragma once

#include "app/session/SessionNotesEdit.h"
#include "platform/data/DataSource.h"
#include "platform/mvc/MvcDefObserver.h"

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

// The guide's page of the viewer, which F1 opens.
inline constexpr const char* kSessionViewerHelpTopic = "session-viewer.html";

class CGraphForm;
class CHoldTrayForm;
class CListCtrlEx;
class CNotesEditView;
class CSessionModel;
class CSessionViewerModel;
class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;

inline constexpr const char* kSessionViewerTitle = "Tovric Session Viewer";

class CNotesEditView : public CSessionNotesEdit, public MvcDefObserver {
    Q_OBJECT
public:
    explicit CNotesEditView(QWidget* parent = nullptr);
    ~CNotesEditView() override;

    void SetModel(CSessionViewerModel* model);
    void OnInitialUpdate();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    long GetSessionId() const { return m_nSessionId; }
    // Writes the session's text to its row when the row does not hold it yet (a
    // viewer's stored session). False when the write failed (shown, and the text
    // stays; `failure` takes the code) or the user cancelled at the question about
    // the stored notes (E_ABORT, nothing shown). Notes of a session no longer
    // listed (deleted) have nowhere to go.
    bool SaveNotes(HRESULT* failure = nullptr);
    // While a form leaves the session after SaveNotes: the notes are written (or
    // kept out of the row, as the user said), and nothing on the way writes or asks
    // again.
    void SetNotesWritten(bool written) { m_bNotesWritten = written; }
    bool NotesWritten() const { return m_bNotesWritten; }
    // Switches the test keys off, remembering their state once; Restore puts back
    // what was remembered (nothing when nothing is).
    void SuspendTestKeys();
    void RestoreTestKeys();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    // Shows the notes of the session: viewer 0's session in progress, another
    // viewer's chosen session (0: none).
    void ShowSession(CSessionViewerModel& model, long sessionId);
    CSessionViewerModel* Model() const;

    CSessionModel* m_pSessionModel = nullptr;
    int m_nViewerId = -1;
    long m_nSessionId = 0;
    bool m_bNotesWritten = false;
    bool m_bKeysBefore = true;
    bool m_bKeysSaved = false;
};

class CNotesEditForm : public QWidget {
    Q_OBJECT
public:
    enum : int { IDD = 1009, IDC_NOTE = 3107, IDC_VIEW = 59664 };
    explicit CNotesEditForm(QWidget* parent = nullptr);
    void SetModel(CSessionViewerModel* model);
    void OnInitialUpdate();
    CNotesEditView* GetView() const { return m_pView; }

private:
    CNotesEditView* m_pView;
};

class CSessionTabForm : public QWidget, public MvcDefObserver {
    Q_OBJECT
public:
    enum : int {
        IDD = 1019,
        IDC_TAB = 21343,
        IDC_CLIENT = 3018,
        IDC_DATE = 3019,
        IDC_TESTER = 3023,
        IDC_BAR_FORM = 59690,
        IDC_XY_FORM = 59691,
        IDC_TRAY_FORM = 59692,
        IDC_NOTES_FORM = 59693,
    };
    enum Tab : int { kBarGraphs = 0, kXYGraphs = 1, kHoldTrays = 2, kNotes = 3 };

    explicit CSessionTabForm(QWidget* parent = nullptr);
    ~CSessionTabForm() override;

    void SetModel(CSessionViewerModel* model);
    // Builds the graphs, lays out and hands the session model's viewer sort
    // settings to the model.
    void OnInitialUpdate();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    QTabWidget* GetTabs() const { return m_pTabs; }
    CGraphForm* GetBarGraphForm() const { return m_pBarForm; }
    CGraphForm* GetXYGraphForm() const { return m_pXYForm; }
    CHoldTrayForm* GetHoldTrayForm() const { return m_pTrayForm; }
    CNotesEditForm* GetNotesForm() const { return m_pNotesForm; }
    // The header labels: shown only for viewers other than 0.
    QLabel* GetHeaderLabel(int id) const;
    // Whether a session is on show: viewer 0's session in progress, or the session
    // chosen in a viewer (listed for its client). Without one the tabs are empty,
    // the header too, and Print and the Notes tab are disabled.
    bool ShowsSession() const;

signals:
    void SessionShown(bool shown);

private:
    void OnTabChanged(int index);
    void LayoutHeader();
    void EnableSessionCommands();

    CSessionViewerModel* m_pModel = nullptr;
    CSessionModel* m_pSessionModel = nullptr;
    int m_nViewerId = -1;
    QTabWidget* m_pTabs;
    CGraphForm* m_pBarForm;
    CGraphForm* m_pXYForm;
    CHoldTrayForm* m_pTrayForm;
    CNotesEditForm* m_pNotesForm;
    QWidget* m_pHeader;
    QLabel* m_pClient;
    QLabel* m_pDate;
    QLabel* m_pTester;
};

// The session form of the main window's Quick View page: viewer model 0 (made
// when there is none yet) with the session model's show-archive and
// show-reference flags, the session in progress announced to it. The caller places
// the form (and registers it in the main frame's routing slot).
CSessionTabForm* CreateQuickViewSessionForm(CSessionModel& model, QWidget* parent);

class CSessionSelectForm : public QWidget, public MvcDefObserver {
    Q_OBJECT
public:
    enum : int {
        IDD = 1033,
        IDC_CLIENT_LABEL = 3056,
        IDC_CLIENT_LIST = 3016,
        IDC_SESSIONS_LABEL = 3015,
        IDC_SESSION_LIST = 3013,
        IDC_EDIT_CLIENT = 3138,
        IDC_DELETE_SESSION = 3059,
        IDC_DELETE_CLIENT = 3134,
        IDC_LOAD_SESSION = 3058,
        IDC_ADD_CLIENT = 3062,
    };

    explicit CSessionSelectForm(QWidget* parent = nullptr);
    ~CSessionSelectForm() override;

    void SetModel(CSessionViewerModel* model);
    // The notes view whose edit is written before the form leaves the session shown.
    void SetNotesView(CNotesEditView* view) { m_pNotes = view; }
    void OnInitialUpdate();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    void OnClientChanged();
    void OnSessionSelected(int row);
    void OnSessionDeselected();
    void OnDeleteSession();
    void OnLoadSession();
    void OnEditClient();
    void OnDeleteClient();
    void OnAddClient();

    int GetSelectedClientId() const { return m_nClientId; }
    // The session id of the selected row; 0 when none.
    long GetSelectedSessionId() const;
    QComboBox* GetClientList() const { return m_pClients; }
    CListCtrlEx* GetSessionList() const { return m_pSessions; }
    // The form's width that shows every column of the session list whole.
    int WidthForColumns() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum { kDateColumn, kDescriptionColumn, kTesterColumn, kSessionColumns };

    void FillClientList();
    // Rereads the clients when another connection (another program, Tovric's own
    // session window) committed to the file since they were read; true when reread.
    bool MakeClientsCurrent();
    // Lists the clients read, `clientId` chosen while it is one of them.
    void ShowStoredClients(int clientId);
    // Before Edit or Delete acts on the client shown: false, said in words, when
    // another program deleted it.
    bool ClientStillStored();
    void LoadSessions();
    void AddSessionRow(const class CTestSession& session);
    // Measures the columns for the rows listed, then spreads them.
    void FitColumns();
    // Lays the measured columns over the list's width.
    void SpreadColumns();
    void SelectClientEntry(int clientId);
    void EnableSessionButtons();
    void EnableClientButtons(bool on);
    std::string TesterName(long testerId) const;
    bool SaveNotes() const;
    void SelectSessionRow(long sessionId);
    void KeepShownSession();

    CSessionViewerModel* m_pModel = nullptr;
    QPointer<CNotesEditView> m_pNotes;
    CSessionModel* m_pSessionModel = nullptr;
    int m_nViewerId = -1;
    int m_nClientId = 0;
    int m_nClientCount = 0;
    CDataVersionWatch m_clientsWatch;   // since the clients were read
    QComboBox* m_pClients;
    CListCtrlEx* m_pSessions;
    QPushButton* m_pEditClient;
    QPushButton* m_pDeleteSession;
    QPushButton* m_pDeleteClient;
    QPushButton* m_pLoadSession;
    QPushButton* m_pAddClient;
    bool m_bFilling = false;
    int m_fitWidths[kSessionColumns] = {};   // each column's width for its texts whole
};

class CSessionViewerFrame : public QMainWindow, public MvcDefObserver {
    Q_OBJECT
public:
    enum : int {
        IDR_SESSION_VIEWER = 415,
        IDC_STATUS_BAR = 59393,
        ID_FILE_PRINT = 57607,          // the data of the File menu's actions
        ID_FILE_PRINT_PREVIEW = 57609,
        ID_FILE_PRINT_SETUP = 57606,
    };
    static constexpr int kMinWidth = 300;
    static constexpr int kMinHeight = 200;
    static constexpr double kSplitterProportion = 0.33;

    // Makes the viewer model; check GetViewerModel() for null (no memory).
    explicit CSessionViewerFrame(CSessionModel& model, QWidget* parent = nullptr);
    ~CSessionViewerFrame() override;

    CSessionViewerModel* GetViewerModel() const { return m_pViewerModel; }
    int GetViewerId() const { return m_nViewerId; }
    CSessionSelectForm* GetSelectForm() const { return m_pSelectForm; }
    CSessionTabForm* GetTabForm() const { return m_pTabForm; }
    QSplitter* GetSplitter() const { return m_pSplitter; }
    // Writes the edited notes of the session shown; false when that failed (shown)
    // or was cancelled (`failure` E_ABORT), as CNotesEditView::SaveNotes.
    bool SaveNotes(HRESULT* failure = nullptr);

    // The number of open viewer windows and the last cascade position.
    static int GetFrameCount();
    static QPoint GetCascadePosition();
    // Opens a new viewer window (shown); null when none could be made.
    static CSessionViewerFrame* Open(CSessionModel& model);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The session model went first (the program ends): the window goes too.
    void OnModelDestroyed(MvcModel* model) override;

private:
    void PlaceWindow();
    void SavePlacement() const;

    CSessionModel& m_model;
    CSessionViewerModel* m_pViewerModel = nullptr;
    int m_nViewerId = -1;
    bool m_bFirstActivation = true;
    QSplitter* m_pSplitter = nullptr;
    CSessionSelectForm* m_pSelectForm = nullptr;
    CSessionTabForm* m_pTabForm = nullptr;
};

// The session viewer's document template: opens a new viewer window named "Tovric
// Session Viewer" and answers its viewer model; null when none was opened. The
// session model's OpenSessionViewer is defined with it (SessionViewer.cpp).
CSessionViewerModel* OpenSessionViewerDocument(CSessionModel& model);
