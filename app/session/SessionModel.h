// CSessionModel: the main program's single model of the test session in progress.
// It is the session database (the lists of testers, clients, potencies, dosages,
// test filters and hold trays) and the presentation model every trace, item and
// session view observes. It owns the session's stored traces with one history cell
// each, the probe trace being recorded, the continuous trace, the reference trace,
// the archive traces, the undo history, the clinic record, the session-viewer models
// and every measurement, sound, transmit and display setting of Tovric.ini.
//
// Contract:
//  - Construction creates the report folders, sets the defaults, reads the settings
//    and clamps them (ItemFontSize outside 6..100 -> 16, ViewerSortIndex outside
//    0..4 -> 0, ViewerSortOrder to 0..1, MidiChannel outside 0..127 -> -1,
//    MidiPatch outside 0..127 -> 0). Destruction detaches the encoder device, deletes the
//    report pages and pictures (below), writes the settings and drops the undo
//    history before the traces it refers to.
//  - Report files are taken off the disk only where they are this program's own:
//    names exactly as the report writer forms them ("session_<id>.htm",
//    "tracebar_..."/"tracexy_..." pictures), regular files of this user, in the
//    application folder's own report folders. A report folder that is a symbolic
//    link loses nothing, and a link is never followed.
//  - ReadSettings and WriteSettings make sure the ini file exists first ("Unable to
//    create ini file." and 0 when it cannot be made, nothing read or written); 1.
//    Sensitivity is kept in hundredths, rounded to the nearest; a missing key reads
//    as 1.0. They never touch the unsaved-session flag.
//  - Readings (AddReading, SessionReadings.cpp): a probe trace runs from code 2 or 3
//    to code 5; codes 4 and 5 outside a running trace change nothing. A trace locks
//    once (DetectHold), also at the value 0, and beeps once when EnableHoldBeep is
//    set. Code 5 stores a copy of the probe trace through CAddTraceCmd, which is not
//    undoable; a trace cut short (code 5 marked cut) before it locked is stored
//    disabled, so that it never displaces a full reading (see the tidy). Scaled
//    readings saturate at the int range. In continuous mode a reading at or past
//    the sweep's end starts the continuous trace afresh as at time 0 and tells the
//    encoder device so.
//  - Stored traces change only through the commands of TraceCommands.h; the three
//    deletions are logged for Undo and Redo (ten steps), and undoing one that put
//    traces back marks the session as unsaved.
//  - Notifications (SessionSelections.cpp) go to every observer but the sender.
//  - Whole sessions (SessionSave.cpp): SaveSession writes the session row, the
//    traces and the tray items in one transaction; any failure rolls all of it
//    back, is shown, and leaves the session as it was (unsaved, or saved before),
//    modified and in memory (0). The saved session stays the session in progress:
//    a later save updates its row, adds only the traces it does not hold yet,
//    removes those no longer in memory (tidied away or deleted since) and rewrites
//    its tray items, so the stored session is the one in memory, nothing twice; a
//    session deleted meanwhile is stored afresh. Texts go into SQL as bound values, cut by characters (Description and
//    Notes 65534, a tray item's name 50). SaveIfModified answers 2 (abandon the
//    operation that asked) after a failed save too, so nothing unsaved is ever
//    discarded. ClearSession and LoadArchiveSession replace the stored traces,
//    hold trays and displayed items wholesale and so clear the undo history.
//  - DeleteClient deletes the client with all of its sessions, their traces and
//    tray items, and DeleteStoredSession a session with its traces and tray items,
//    each in one transaction: on failure (shown) every row stays.
#pragma once

#include "app/core/ClinicInfo.h"
#include "app/core/EncoderSession.h"
#include "app/items/HoldTraySession.h"
#include "app/session/GraphDisplaySettings.h"
#include "app/session/NotesText.h"
#include "app/session/SessionLinks.h"
#include "platform/mvc/MvcPresentationModel_T.h"
#include "platform/mvc/MvcVisualPart.h"
#include "store/core/IniPrefs.h"
#include "store/core/TextWidths.h"
#include "store/session/MeasurementTrace.h"
#include "store/session/SessionDatabase.h"
#include "store/session/TestSession.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class CCmdUI;
class COwnFolder;
struct RowsTaken;
class CSessionViewerModel;
class CTraceGridComponent;
class CTraceHistoryCells;
class QWidget;

// Said when a new session, a loaded archive or a new item database is asked for
// while the probe touches the skin.
inline constexpr const char* kLiftTheProbeText = "Lift the probe from the skin first.";

// One history cell per stored trace, in the order of the stored traces.
using CTraceGridComponentSet = std::deque<std::unique_ptr<CTraceGridComponent>>;
using CSessionViewerModelList = std::vector<std::unique_ptr<CSessionViewerModel>>;

// "Another program deleted <shown> since it was shown here.": a session gone from
// the file before the user's delete took it.
std::string SessionGoneText(const std::string& shown);

class CSessionModel : public MvcPresentationModel_T<MvcVisualPart>,
                      public CSessionDatabase,
                      public IEncoderSession,
                      public IHoldTraySession,
                      public IPointTestingState,
                      protected CIniPrefs {
public:
    CSessionModel();
    ~CSessionModel() override;

    // Lets the history's cells follow the announcement first (TraceGridComponent.h),
    // then tells the observers.
    void NotifyObservers(MvcDefObserver* sender, MvcCommand* cmd) override;

    // --- life cycle and database --------------------------------------------------
    // Opens the session database the ini file names (asking once for another file
    // when a table is missing) and takes the encoder device: 1, or 0 on failure.
    int InitDatabase();
    bool IsModified() const override { return m_bModified != 0; }
    // IPointTestingState: the anatomy view's question.
    bool IsPointTestingOn() const override { return m_bPointTesting != 0; }
    MvcModel* GetPointTestingModel() override { return this; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified ? 1 : 0; }
    // A new unsaved session: id 0, these client and tester, no texts, now.
    void InitTestSession(long clientId, long testerId);

    // --- whole sessions (SessionSave.cpp) --------------------------------------------
    static constexpr std::size_t kSessionTextWidth = widths::tblSessions::Notes;   // Description, Notes
    static constexpr std::size_t kTrayItemNameWidth = widths::tblTrayItems::ItemName;
    // 1 when nothing is unsaved; else asks, and answers SaveSession's result on Yes
    // (2 when the save failed), IDNO or IDCANCEL.
    int SaveIfModified();
    // 1 saved; the save dialog's result when it did not end with Save (7 "Don't
    // Save", 2 Cancel); 2 without viewer model 0; 0 when writing failed. A trace or
    // tray item naming a filter, potency or dosage another program deleted is
    // stored without it (its column 0, as for none, decided in the write), names
    // none from then on, and one box after the save says what went.
    int SaveSession();
    // Inserts (id 0, the new id then in the record) or updates the row, only where
    // its client and tester are stored: 1, or 0 on failure (shown; for a client or
    // tester another program deleted, the lists are read again).
    // `writeNotes` false leaves the row's notes as they are; with it, a row whose
    // notes are no longer as last read here is left as it is and answered
    // kNotesChangedMeanwhile (nothing shown: the caller asks, outside its transaction).
    // A client or tester another program deleted is not said here but noted
    // (m_NotStoredFor) for the caller to say once its transaction has ended.
    static constexpr int kNotesChangedMeanwhile = -1;
    int SaveSessionRecord(CTestSession& session, bool writeNotes = true);
    // "Another program deleted <what> since it was shown here, so the session was
    // not stored."
    static void TellSessionNotStored(const std::string& what);
    // 1 when the session was cleared, 0 when refused or cancelled.
    int NewSession();
    // 1 cleared; 2 refused during a probe trace (said so) or cancelled in the save
    // prompt.
    int ClearSession(int ask);
    // While the probe touches the skin a new session cannot begin: beeps, says so
    // and answers true; false (nothing shown) without contact. A command that
    // clears the session asks this before it asks anything else.
    bool RefuseDuringProbeContact();
    // 1 with the archive loaded and `firstTrace` at its first trace; 0 without a
    // viewer model or session, or when the session has no traces (the session
    // stays cleared then); 2 when the current session was not cleared (a probe
    // trace in progress beeps, or the save question was cancelled) or the traces
    // could not be read (shown): nothing more to tell the user then.
    int LoadArchiveSession(MvcDefObserver* sender, CSessionViewerModel* viewer, int sessionId, int restoreItems,
                           int restoreHoldTrays, POSITION& firstTrace);
    // Loads a stored session into a viewer model: 1, or 0 (no such viewer, failed load).
    int SelectViewerSession(MvcDefObserver* sender, int viewerId, int sessionId);
    // Brings a visible session viewer forward, else opens one on the model's client
    // (defined with the viewer, app/review/SessionViewer.cpp).
    void OpenSessionViewer();
    // Writes the notes of every open session viewer and every other stored
    // session's notes text not in its row yet (never the session in progress's,
    // which its save stores). Notes the database refuses are shown, and the user
    // chooses: end without them (true; they are dropped when the program does end,
    // EndWithoutRefusedNotes, while every other session's notes are still
    // written), or keep the program running (false; their viewer comes to the
    // front) (defined with the viewer).
    bool SaveViewerNotes();
    // The program ends after SaveViewerNotes: notes the user chose to end without
    // are dropped, so that the viewers close without trying them again. An exit
    // cancelled after that answer keeps them, typed and unsaved, as before.
    void EndWithoutRefusedNotes();
    // The notes of a session are one text with one Undo history, whichever window
    // shows them: the main window's Notes tab and the save dialog (the session in
    // progress), any number of session viewers (a stored session). The model holds
    // that text and its history (CNotesText); every notes window lays it out in a
    // document of its own (CSessionNotesEdit): what is typed in one is the text at
    // once, in every window, and Undo and Redo in any take back and bring back the
    // text's latest step. A step is one window's change (a run of typing, a run of
    // deletions, a paste, a selection typed over); it ends when another window
    // changes the text, when the focus leaves the window, after a paste and at a
    // write of the text. Showing a text is never a step. So every text Undo and
    // Redo reach is one that was shown.
    // `sessionId` is the session in progress's id for its notes (0 before its first
    // save). A change of the session in progress's notes makes the session unsaved
    // (its save, Ctrl+S, writes them, and only it; Exit asks, and No drops them as it
    // drops the traces). The text of another stored session goes to its row when a
    // window leaves it, at the exit, or through WriteSessionNotes.
    //
    // The text of the session's notes for a window to show (CSessionNotesEdit adds
    // itself as a view) until ReleaseSessionNotes. A stored session's is made when
    // first asked for; one whose row holds its text takes the row's text first when
    // another program changed it (`listed`, the text as a list read it, when the
    // row cannot be read: shown).
    CNotesText* ShowSessionNotes(long sessionId, const std::string& listed = {});
    // A window no longer shows the text: it goes when no window shows it and its
    // row holds it.
    void ReleaseSessionNotes(CNotesText* notes);
    // The session's text as it is now (made current as ShowSessionNotes does).
    std::string GetSessionNotes(long sessionId, const std::string& listed = {});
    // Replaces the session's text, as one step, cut to the row's width.
    void SetSessionNotes(long sessionId, const std::string& notes);
    // Writes a stored session's text into its row when the row does not hold it
    // yet: true, or false when the database failed (its reason shown; the text
    // stays, to be written at the next try; `failure` takes the code). The session
    // in progress's text is never written here: its save stores it. A row another
    // program deleted is said so in words: the text has nowhere to go (true).
    // Stored notes another program changed since they were read here, or that this
    // program cannot show whole, are replaced only when the user says so
    // (AskReplaceNotes): No keeps them, and the text typed here stays on screen,
    // unsaved, and goes with the last window showing it (true); every later write
    // asks again. Cancel writes nothing (false, `failure` E_ABORT, nothing said).
    bool WriteSessionNotes(long sessionId, HRESULT* failure = nullptr);

    // The main frame's commands: 40011 New Session, 40013 Save Session (enabled
    // while modified), 40029 Clear Session (asks first; enabled without probe
    // contact).
    void OnNewSession() { NewSession(); }
    void OnSaveSession() { SaveSession(); }
    void OnUpdateSaveSession(CCmdUI* cmdUI) const;
    void OnClearSession();
    void OnUpdateClearSession(CCmdUI* cmdUI) const;
    // 57607 "&Print...\tCtrl+P" and 57609 "Print Pre&view": the print options
    // dialog of viewer model 0 with the frame as parent; nothing without it
    // (defined with the dialog, app/review/SessionPrintDialog.cpp).
    void OnFilePrint(QWidget* frame);
    // The session's part of the exit check: stops measuring and, with unsaved data,
    // asks to save. False when the program is to keep running.
    bool CheckSessionOnExit();

    // --- settings -------------------------------------------------------------------
    int ReadSettings();
    int WriteSettings();
    // Store the value and ask every observer for a full refresh.
    void SetMaxVerticalScale(int scale);
    void SetTraceTime(int seconds);
    void SetHoldDecay(int decay);
    void SetHoldDuration(int duration);
    // 100 in Voll mode, else MaxVerticalScaleActive.
    int GetMaxVerticalScale() const override;
    CTraceGridComponentSet& GetTraceGridComponents() { return m_GridComponents; }
    const CTraceGridComponentSet& GetTraceGridComponents() const { return m_GridComponents; }
    // The name of the current hold tray; empty when none or not listed.
    std::string GetCurrentHoldTrayName() const;
    static std::string GetReportFolder();        // <application folder>session_reports/
    static std::string GetReportImageFolder();   // .../session_reports/images/
    // Holds the report folder, or its pictures folder, as the program's own
    // (COwnFolder::Open, as the removals enter it): ERROR_CANT_ACCESS_FILE when it is
    // a link or another user's folder.
    static long OpenReportFolder(COwnFolder& folder, bool images);
    // Takes the report picture `path` (of the image folder) off the disk as far as
    // it is this program's own (see the contract): a stale picture a failed write
    // leaves under the name.
    static void RemoveReportImage(const std::string& path);
    // The report page of a session: <report folder>session_<id>.htm (0: in progress).
    static std::string GetReportPageName(long sessionId);
    // Takes the report files of deleted sessions off the disk: their pages and every
    // report picture (a picture is drawn again whenever a report needs it), as far
    // as they are this program's own (see the contract). The page of the session
    // in progress goes too when `inProgressToo`.
    void RemoveReportFiles(const std::vector<long>& sessionIds, bool inProgressToo);
    // Creates both report folders (an existing one is fine): 1, or 0 after showing
    // "Error creating report folder." or "Error creating image folder.". Each is made
    // inside its parent as held (COwnFolder): nothing is made inside a report folder
    // that is not the program's own (a link, another user's folder), which is left
    // as it is for the report to refuse in its own words (1).
    static int CreateReportFolders();

    // --- undo and redo --------------------------------------------------------------
    // "&Undo <step>\tCtrl+Z" enabled, or "&Undo\tCtrl+Z" disabled; Redo alike.
    void OnUpdateEditUndo(CCmdUI* cmdUI) const;
    void OnUpdateEditRedo(CCmdUI* cmdUI) const;
    // "&Delete All", "D&elete Disabled", "Delete &Superfluous": enabled while traces
    // are stored.
    void OnUpdateDeleteTraces(CCmdUI* cmdUI) const;

    // --- trace deletion (logged for Undo) --------------------------------------------
    void DeleteAllTraces();   // also clears the unsaved-session flag
    void DeleteDisabledTraces();
    void DeleteSuperfluousTraces();

    // --- session-viewer models --------------------------------------------------------
    // A new viewer model with the viewer settings; null after "Out of memory.".
    CSessionViewerModel* NewViewerModel();
    CSessionViewerModel* FindViewerModel(int viewerId) const;
    // Removes and deletes the model: 1, or 0 when it is not listed.
    int RemoveViewerModel(const CSessionViewerModel* model);
    // The identifier of the next viewer model of the run: 0, 1, 2, ...
    int TakeNextViewerId() { return m_nNextViewerId++; }

    // --- display switches -------------------------------------------------------------
    void TogglePointTesting();
    void ToggleShowArchive();
    void ToggleShowReference();
    // Copies the probe trace's samples into the reference trace and shows it: 1;
    // 0 and nothing changed without a probe trace with samples.
    int SetReferenceTrace();

    // --- measuring (SessionReadings.cpp) ----------------------------------------------
    void StartTrace();
    void StartContinuousTrace();
    void StopTrace();
    void AddReading(const TraceReading& reading) override;
    // 1 when this reading locks the probe trace.
    int DetectHold(int value, int time);

    // --- selections and notifications (SessionSelections.cpp) --------------------------
    void SelectPotency(MvcDefObserver* sender, int index);
    void SelectNextPotency(MvcDefObserver* sender);
    void SelectPreviousPotency(MvcDefObserver* sender);
    void SelectDosage(MvcDefObserver* sender, int index);
    void SelectNextDosage(MvcDefObserver* sender);
    void SelectPreviousDosage(MvcDefObserver* sender);
    void SelectClient(MvcDefObserver* sender, int clientId, int viewerId);
    // Adds a client of these fields and tells the other windows; null when the
    // database refused it (shown).
    const CClient* AddClient(MvcDefObserver* sender, const std::string& firstName, const std::string& lastName,
                             int sex, COleDateTime birthdate);
    // Deletes the client with their sessions, traces and tray items in one
    // transaction; with `asked` (what sessionrows::FindReferring found for the
    // question), only that: another program's change since is said and nothing
    // is deleted; a client another program deleted meanwhile is said to be gone
    // and leaves the lists. A session of theirs loaded as the archive leaves the
    // main window.
    void DeleteClient(MvcDefObserver* sender, int clientId, const RowsTaken* asked = nullptr);
    void DeleteSession(MvcDefObserver* sender, int sessionId);
    // Deletes a stored session with its traces and tray items in one transaction,
    // then drops it from the list: the statement's result (a failure is shown and
    // leaves everything as it was).
    // With `asked` (what sessionrows::FindReferring found for the question), only
    // that: another program's change since is said, nothing is deleted and
    // S_FALSE answered.
    // One another program deleted meanwhile is said to be gone, by `shown` (the name
    // the question gave it), and leaves the list as a deleted one does (S_OK).
    HRESULT DeleteStoredSession(CTestSessionList& sessions, long sessionId, const RowsTaken* asked = nullptr,
                                const std::string& shown = std::string());
    void SetSensitivity(MvcDefObserver* sender, float sensitivity);
    void SetVollMode(MvcDefObserver* sender, int vollMode);
    void TurnOnItemTest(MvcDefObserver* sender);
    void SetItemFontName(MvcDefObserver* sender, const std::string& name);
    void SetItemFontSize(MvcDefObserver* sender, int size);
    void SelectFilters(MvcDefObserver* sender);
    void NotifyFiltersChanged(MvcDefObserver* sender);
    // Reads the filter list again, each filter keeping its mark; not announced.
    void ReloadFilterList();
    void ResetFilterSelection();
    void ResetHoldTrays();
    void UpdateMidiSettings(const MidiSettings& settings) override;

    // --- hold trays, filters and favourites as their windows see the model ------------
    CSessionDatabase& GetSessionDatabase() override { return *this; }
    MvcModel& GetSessionObservable() override { return *this; }
    long GetCurrentSessionId() const override { return m_TestSession.m_SessionID; }
    std::string HeldInSessionInProgress(const std::string& table, long id) const override;
    void NotifySessionObservers(MvcCommand* cmd) override { NotifyObservers(nullptr, cmd); }
    void LogAndExecuteCommand(std::unique_ptr<MvcCommand> cmd) override { LogAndExecute(std::move(cmd)); }
    void ClearUndoHistory() override;
    void ForgetHoldTraySteps(long trayId) override;
    void SetCurrentHoldTray(long trayId) override { m_nCurrentHoldTray = static_cast<int>(trayId); }
    int GetSessionTestMode() const override { return m_nTestMode; }
    int GetTransmitInterfaceType() const override { return m_nLumivaneInterfaceType; }
    void SelectTestFilters() override { SelectFilters(nullptr); }
    bool RefreshFilterList() override;

    // --- links to the rest of the program ----------------------------------------------
    void SetItemListView(ITraceReadingView* view) { m_pItemListView = view; }
    ITraceReadingView* GetItemListView() const { return m_pItemListView; }
    IEncoderDevice* GetEncoderDevice() const override { return m_pEncoderDevice; }
    // InitDatabase takes the process's device object; tests hand in their own.
    void TakeEncoderDevice(IEncoderDevice* device) override { m_pEncoderDevice = device; }

    // --- the encoder device's view of the model (IEncoderSession) -----------------------
    MvcModel& GetObservedModel() override { return *this; }
    int GetTraceMode() const override { return m_nTraceMode; }
    // Announces the mode as starting and stopping do (0x2026 and the status text).
    void SetTraceMode(int mode) override;
    int GetTestMode() const override { return m_nTestMode; }
    int GetTraceSoundOutDev() const override { return m_nTraceSoundOutDev; }
    void SetTraceSoundOutDev(int device) override { m_nTraceSoundOutDev = device; }
    const MidiSettings& GetMidiSettings() const override { return m_MidiSettings; }
    void SetMidiChannel(int channel) override { m_MidiSettings.MidiChannel = channel; }
    // Null restores the stand-in (nothing displayed, no current point).
    void SetTestItemSource(ITestItemSource* source);
    void SetTestPointSource(ITestPointSource* source);
    void SetItemDisplay(ISessionItemDisplay* display);
    void SetProtocolModel(ISessionProtocolModel* protocol);
    void SetMainWindow(ISessionMainWindow* window);

    // --- traces -----------------------------------------------------------------------
    CTraceList& GetTraces() { return m_Traces; }
    const CTraceList& GetTraces() const { return m_Traces; }
    CMeasurementTrace* GetProbeTrace() const { return m_pProbeTrace.get(); }
    bool IsProbeTraceLocked() const { return m_bProbeLocked; }
    bool IsTraceInProgress() const { return m_bTraceInProgress; }
    const CMeasurementTrace& GetContinuousTrace() const { return m_ContinuousTrace; }
    int GetLastValue() const { return m_nLastValue; }

    // Fields, kept in Tovric.ini where noted; the preference pages change them
    // directly and call WriteSettings.
    int m_bModified = 0;                  // unsaved data in the session
    CSessionViewerModelList m_ViewerModels;
    int m_nTraceTimeActive = 10;          // [Session] seconds across the continuous and new traces
    int m_nMaxVerticalScaleActive = 100;  // [Session] vertical scale outside Voll mode
    float m_fSensitivity = 1.0f;          // [Session] factor outside Voll mode
    int m_bUseVollCal = 1;                // [Session] Voll calibration: unscaled, scale 100
    CClinicInfo m_ClinicInfo;             // [Clinic]
    // The session in progress; TesterID in [Session]. Its notes are the text
    // of its notes (GetSessionNotes): m_Notes holds them as last saved.
    CTestSession m_TestSession;
    int m_nClientID = 0;                  // [Session]
    int m_nArchiveSessionID = 0;          // [Session] 0 = none
    int m_nTestMode = 1;                  // bit 0 point test, bit 1 item test
    int m_bEnableHoldBeep = 1;            // [Session]
    int m_bEnableTraceSound = 1;          // [Session]
    int m_bEnableTraceHistory = 0;        // [Session]
    int m_bForceMaximized = 1;            // [Session]
    int m_nCurrentHoldTray = 0;           // tray identifier; 0 = none
    int m_nPotencyIndex = -1;             // in the potency list; -1 = none
    int m_nDosageIndex = -1;              // in the dosage list; -1 = none
    int m_bPointTesting = 1;
    CMeasurementTrace m_ReferenceTrace;
    int m_bShowReference = 0;
    int m_nViewerSortOrder = 1;           // [Session] 0 ascending, 1 descending
    int m_nViewerSortIndex = 0;           // [Session] 0 time, 1 peak, 2 drop, 3 item, 4 point
    int m_bUseLRSymmetry = 0;             // [Session]
    int m_bRestoreItems = 0;
    int m_bRestoreHoldTrays = 0;
    int m_bShowArchive = 0;
    CTraceList m_ArchiveTraces;
    int m_bPrintRLHist = 0;               // [Session]
    int m_bPrintRLArch = 0;               // [Session]
    int m_bPrintGraphBW = 1;              // [Session]
    int m_bPrintCurrentArchive = 0;       // [Session]
    int m_bProbeContact = 0;              // between the codes 2 (or 4) and 5
    int m_nHoldDecay = 15;                // [Session] band half-width in 0.05 %
    int m_nHoldDuration = 10;             // [Session] tenths of a second in the band
    int m_nSignalThreshold = 2;           // [Session]
    int m_nTraceMode = 0;                 // 0 off, 1 auto (probe) trace, 2 continuous
    int m_nModelType = 3;                 // [Ostrand]
    int m_bUseProbeButton = 1;            // [Session]
    int m_bShowOstrandErrors = 0;         // [Ostrand]
    std::string m_strItemFontName = "Arial";   // [Session]
    int m_nItemFontSize = 16;             // [Session]
    int m_nSensorType = 0;                // [Ostrand]
    int m_nLumivaneInterfaceType = 2;     // [Lumivane] 0 parallel, 1 USB, 2 none
    CGraphDisplaySettings m_MainTraceSettings;      // [MainTrace]
    CGraphDisplaySettings m_HistoryTraceSettings;   // [HistoryTrace]
    CGraphDisplaySettings m_ViewerTraceSettings;    // [ViewerTrace]
    int m_nTraceSoundOutDev = 1;          // [TraceAudio]; 0 by default without a MIDI output
    int m_nTraceSoundLevel = 100;         // [TraceAudio]
    int m_nOstrandSoundRange = 50;        // [Ostrand]
    int m_nOstrandSoundBaseTone = 50;     // [Ostrand]
    MidiSettings m_MidiSettings;          // [TraceAudio]

private:
    // Builds a notification and sends it to every observer but the sender.
    template <class Cmd, class... Args>
    void Send(MvcDefObserver* sender, Args&&... args) {
        Cmd cmd(std::forward<Args>(args)...);
        NotifyObservers(sender, &cmd);
    }
    // Executes the command and keeps it for Undo when it succeeded: a step that
    // failed (and said why) changed nothing and is no step to take back.
    void LogAndExecute(std::unique_ptr<MvcCommand> cmd);
    bool StartProbeTrace(int v);
    // What a save stored without the filter, potency or dosage it named, their rows
    // deleted by another program meanwhile.
    struct StoredWithout;
    bool SaveTrayItems(long sessionId, StoredWithout& without);
    // "The session was stored. Another program deleted the filter 'Heat' ...": one
    // box after the save, when anything was stored without what it named.
    void TellStoredWithout(const StoredWithout& without) const;
    // The stored session's tray items that no tray of the list takes (their tray
    // was deleted since): a line "\n<tray>: <item>, <item>" per tray; empty when
    // there are none or they cannot be read (shown).
    std::string TrayItemsWithoutATray(long sessionId);
    // The traces the session's rows hold; the session id becomes 0 when its row is
    // gone. False when the rows cannot be read (shown).
    bool LoadStoredTraceIds(long& sessionId, std::unordered_set<long>& traceIds);
    void EndProbeTrace(int v, int time, bool cut);
    void StartMeasuringMode(int mode);
    struct IniSetting;
    // Every ini setting of the model but the graph display settings, in the order
    // they are written.
    std::vector<IniSetting> IniSettings();

    CTraceGridComponentSet m_GridComponents;
    std::unique_ptr<CTraceHistoryCells> m_pHistoryCells;   // keeps m_GridComponents
    int m_nNextViewerId = 0;
    // A session's notes: the text (modified while its row does not hold it) and the
    // row's notes as last read or written.
    struct CSessionNotes {
        std::unique_ptr<CNotesText> text;
        std::string stored;   // as this program read them, cut to the width
        // Exactly as the row held them (CDBValue::GetStored; NULL before the row is
        // read). A write is guarded by it in SQL, so that it goes through only
        // where the row still holds them, whatever this program made of them (a
        // BLOB shown as text, a text cut, or not UTF-8). Only a write, a read of
        // the row into the text, or Yes to replacing what the row holds now moves
        // it on: after No every later write finds the other notes again, and asks.
        CDBValue asRead;
    };
    // What a session's row holds now: found or not, its notes as this program
    // reads them (cut to the width: `cut`), exactly as stored, and whether they are
    // still the notes a text last read or wrote (`changed`, compared in SQL).
    struct CStoredNotes {
        bool found = false;
        std::string text;
        bool cut = false;
        CDBValue value;
        bool changed = false;
    };
    // The one question before a write of notes typed here over the row's (see
    // AskReplaceNotes), and where it is asked: a save after which the session in
    // progress stays on screen (Ctrl+S), a save before it ends (Yes at Exit, New
    // Session, Load Session), a viewer writing a stored session's notes.
    enum class NotesAnswer { Replace, Keep, Cancel };
    enum class NotesRoad { SaveStays, SaveEnds, Viewer };
    // Before a write of the notes typed here: whether to write them. The row is
    // read; when another program changed it since it was read here, or it holds
    // notes this program cannot show whole (another type, past the width, text it
    // cannot read), one box says so, shows the stored notes, and asks Yes, No or
    // Cancel (Escape). Yes: `notes` takes the row's value as it is now, so the write
    // goes through where it still holds it. No and Cancel leave `notes` as they
    // are. Replace without a question when the row holds what was read and shows
    // whole, or is gone or cannot be read (shown): the write says what it finds.
    NotesAnswer AskReplaceNotes(long sessionId, CSessionNotes& notes, NotesRoad road);
    // The session's notes, made when first asked for and made current from its row
    // (`listed` when a new one's row cannot be read).
    CSessionNotes& CurrentNotes(long sessionId, const std::string& listed);
    // The session's notes when the model holds them; null when it does not.
    CSessionNotes* FindNotes(long sessionId);
    // A stored session's notes go when no window shows them and the row holds them.
    void ForgetUnshownNotes(long sessionId);
    // The session's row is gone: its notes are not to be written.
    void ForgetRowlessNotes(long sessionId);
    // A session whose row was deleted here: when it is the session in progress, that
    // stays on screen as a session not saved yet (answered: whether it was).
    bool KeepSessionInProgressUnsaved(long deletedId);
    // A session whose row was deleted here: when it is the archive, its traces
    // and its name leave the main window.
    void ForgetDeletedArchive(long deletedId);
    // The session in progress makes way for a new one: its notes become a stored
    // session's (saved before) or go (never saved).
    void LeaveSessionNotes();
    // The session's date as the viewers list it.
    std::string SessionDateText(long sessionId) const;
    // The row's notes as stored now, `changed` against `asRead`. A failure is shown.
    HRESULT ReadStoredNotes(long sessionId, const CDBValue& asRead, CStoredNotes& now);
    // Whether the row holds exactly `shown` (compared in SQL, under the column's
    // affinity): notes this program shows whole. A failure is shown (false).
    bool RowHoldsNotes(long sessionId, const std::string& shown);
    bool m_bSaveEndsSession = false;   // the save running was asked for by a question that ends the session
    std::string m_NotStoredFor;   // what another program deleted that refused the save running
    std::vector<long> m_EndWithoutNotes;           // sessions whose notes SaveViewerNotes may drop
    CSessionNotes m_CurrentNotes;                  // the session in progress's
    std::map<long, CSessionNotes> m_StoredNotes;   // other sessions', by id
    CDataVersionWatch m_filterListWatch;   // since the filter list was last read
    CTraceList m_Traces;                  // stored traces, oldest at the head
    int m_nLastValue = 0;                 // the previous reading, scaled
    std::unique_ptr<CMeasurementTrace> m_pProbeTrace;
    bool m_bTraceInProgress = false;      // from code 2 or 3 to code 5
    // A lock at the value 0 is a lock too, so whether the probe trace is locked is
    // kept here rather than read from its Hold.
    bool m_bProbeLocked = false;
    CMeasurementTrace m_ContinuousTrace;
    ITraceReadingView* m_pItemListView = nullptr;
    IEncoderDevice* m_pEncoderDevice = nullptr;
    CNoTestItem m_noTestItem;
    CNoTestPoint m_noTestPoint;
    ITestItemSource* m_pTestItemSource = &m_noTestItem;
    ITestPointSource* m_pTestPointSource = &m_noTestPoint;
    CNoSessionItemDisplay m_noItemDisplay;
    CNoSessionProtocolModel m_noProtocolModel;
    CNoMainWindow m_noMainWindow;
    ISessionItemDisplay* m_pItemDisplay = &m_noItemDisplay;
    ISessionProtocolModel* m_pProtocolModel = &m_noProtocolModel;
    ISessionMainWindow* m_pMainWindow = &m_noMainWindow;
};
