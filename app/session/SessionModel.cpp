// The session model's life cycle, settings, undo history, trace deletions, viewer
// models and display switches. Readings are in SessionReadings.cpp, selections and
// notifications in SessionSelections.cpp.
#include "app/session/SessionModel.h"

#include "app/items/SessionCmd.h"
#include "app/session/ReportImages.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionViewerModel.h"
#include "app/session/TraceCommands.h"
#include "app/session/TraceGridComponent.h"
#include "platform/base/AppFolder.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/mvc/MvcTransactionModel.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "widgets/CmdUI.h"
#include "widgets/ErrorUI.h"

#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <variant>

namespace {

// The program's title: the session model builds the main window's titles from it,
// so it comes with the model wherever the model is linked.
const StringResource kStrings[] = {{AFX_IDS_APP_TITLE, "Tovric"}};
// The table is registered while this unit's statics are built, so the title is in the string table
// before any code of the model runs.
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

constexpr const char* kClinic = "Clinic";
constexpr const char* kSession = "Session";
constexpr const char* kOstrand = "Ostrand";
constexpr const char* kTraceAudio = "TraceAudio";
constexpr const char* kLumivane = "Lumivane";
// Size of the buffer a string setting is read into: a longer value in the ini file comes back cut
// to 259 characters and a terminator.
constexpr DWORD kTextBufferSize = 260;

// The sensitivity as the int of hundredths it is stored as: rounded to the nearest
// (truncating would lose a hundredth on every save of 1.15), within the int range.
int SensitivityHundredths(float sensitivity) {
    // Example: 1.15f times 100 is 114.99999…, which rounds to 115, while truncation would store
    // 114.
    const double hundredths = std::round(static_cast<double>(sensitivity) * 100.0);
    // A NaN sensitivity stays NaN through the rounding and cannot be clamped or cast, so it is
    // stored as 100, which reads back as 1.0.
    if (std::isnan(hundredths))
        return 100;
    // An infinite or huge value is clamped to INT_MIN or INT_MAX first, so the cast to int stays
    // defined.
    return static_cast<int>(std::clamp<double>(hundredths, INT_MIN, INT_MAX));
}

}  // namespace

// One ini entry, bound to the model field it is read into and written from; the variant's pointer
// type decides how ReadSettings and WriteSettings convert it.
struct CSessionModel::IniSetting {
    const char* section;
    const char* key;
    std::variant<int*, long*, std::string*, float*> field;
};

// Built afresh on each call with pointers into this model's own fields, so the list is good only
// while the model lives. ReadSettings and WriteSettings walk the same list, so an entry added here
// is both loaded and saved.
std::vector<CSessionModel::IniSetting> CSessionModel::IniSettings() {
    std::vector<IniSetting> settings;
    for (const CClinicInfo::Field& field : CClinicInfo::kFields)
        settings.push_back({kClinic, field.key, &(m_ClinicInfo.*field.member)});
    const std::vector<IniSetting> rest = {
        {kSession, "ForceMaximized", &m_bForceMaximized},
        {kSession, "TesterID", &m_TestSession.m_TesterID},
        {kSession, "ClientID", &m_nClientID},
        {kSession, "ArchiveSessionID", &m_nArchiveSessionID},
        {kSession, "EnableHoldBeep", &m_bEnableHoldBeep},
        {kSession, "EnableTraceSound", &m_bEnableTraceSound},
        {kSession, "EnableTraceHistory", &m_bEnableTraceHistory},
        {kSession, "ViewerSortOrder", &m_nViewerSortOrder},
        {kSession, "ViewerSortIndex", &m_nViewerSortIndex},
        {kSession, "PrintRLHist", &m_bPrintRLHist},
        {kSession, "PrintRLArch", &m_bPrintRLArch},
        {kSession, "PrintGraphBW", &m_bPrintGraphBW},
        {kSession, "PrintCurrentArchive", &m_bPrintCurrentArchive},
        {kSession, "UseLRSymmetry", &m_bUseLRSymmetry},
        {kSession, "MaxVerticalScaleActive", &m_nMaxVerticalScaleActive},
        {kSession, "TraceTimeActive", &m_nTraceTimeActive},
        {kSession, "HoldDecay", &m_nHoldDecay},
        {kSession, "HoldDuration", &m_nHoldDuration},
        {kSession, "SignalThreshold", &m_nSignalThreshold},
        {kSession, "UseVollCal", &m_bUseVollCal},
        {kSession, "UseProbeButton", &m_bUseProbeButton},
        {kSession, "Sensitivity", &m_fSensitivity},
        {kSession, "ItemFontName", &m_strItemFontName},
        {kSession, "ItemFontSize", &m_nItemFontSize},
        {kOstrand, "ModelType", &m_nModelType},
        {kOstrand, "SensorType", &m_nSensorType},
        {kOstrand, "ShowOstrandErrors", &m_bShowOstrandErrors},
        {kOstrand, "OstrandSoundRange", &m_nOstrandSoundRange},
        {kOstrand, "OstrandSoundBaseTone", &m_nOstrandSoundBaseTone},
        {kTraceAudio, "TraceSoundOutDev", &m_nTraceSoundOutDev},
        {kTraceAudio, "TraceSoundLevel", &m_nTraceSoundLevel},
        {kTraceAudio, "MidiChannel", &m_MidiSettings.MidiChannel},
        {kTraceAudio, "MidiPatch", &m_MidiSettings.MidiPatch},
        {kTraceAudio, "MidiNote", &m_MidiSettings.MidiNote},
        {kTraceAudio, "MidiVelocityOn", &m_MidiSettings.MidiVelocityOn},
        {kTraceAudio, "MidiVelocityOff", &m_MidiSettings.MidiVelocityOff},
        {kTraceAudio, "CenterNote", &m_MidiSettings.CenterNote},
        {kTraceAudio, "FreqCtrlType", &m_MidiSettings.FreqCtrlType},
        {kLumivane, "LumivaneInterfaceType", &m_nLumivaneInterfaceType},
    };
    settings.insert(settings.end(), rest.begin(), rest.end());
    return settings;
}

// --- life cycle -----------------------------------------------------------------------

namespace {

// The report folders below the application folder, as RemoveOwnFiles walks them.
constexpr const char* kReportFolder = "session_reports";
constexpr const char* kReportImageFolder = "session_reports/images";

// Takes the report files that `goes` picks off the disk: only files this program
// writes there, in its own report folders (none behind a link), never a link.
void RemoveReportFolderFiles(const char* folder, const std::function<bool(std::string_view)>& goes) {
    // Only names for which `goes` answers true are candidates; RemoveOwnFiles decides which of
    // them are the program's own files.
    RemoveOwnFiles(GetApplicationFolder(), folder, goes);
}

// The session of a report page's name "session_<id>.htm", as the writer forms it
// (the id in plain decimal); -1 for any other name.
long ReportPageSession(std::string_view name) {
    // Examples: "session_12.htm" gives 12 and "session_0.htm" gives 0, while "session_.htm" is no
    // longer than prefix plus suffix and gives -1.
    constexpr std::string_view prefix = "session_", suffix = ".htm";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return -1;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // At most nine digits, so the value fits a 32-bit long and std::stol cannot throw
    // out_of_range; ten digits give -1.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const long session = std::stol(std::string(digits));
    // The round trip rejects leading zeros: "session_012.htm" parses to 12, but "12" differs from
    // "012", so it gives -1.
    return std::to_string(session) == digits ? session : -1;
}

}  // namespace

// The order matters: ReadSettings reads each int setting with the field's current value as its
// default, so every value set before it is the default for a key missing from the ini file.
CSessionModel::CSessionModel() : m_pHistoryCells(std::make_unique<CTraceHistoryCells>(*this)) {
    CreateReportFolders();
    m_nTestMode = 1;
    GetOwnTransactionModel().SetHistorySize(10);
    // The default MIDI device becomes the MIDI channel's default, and the range check below runs
    // on the value read in its place.
    m_MidiSettings.MidiChannel = GetDefaultMidiDevice();
    // MIDI trace sound by default only where there is a MIDI output: elsewhere the
    // first reading would tell a new user that what nobody chose cannot work. A
    // setting already in the ini file stays as it is.
    if (!HasMidiOutputDevice())
        m_nTraceSoundOutDev = 0;
    m_MainTraceSettings.m_nTraceWidth = 4;
    m_MainTraceSettings.m_crItemNormal = 0xC0C0C0;
    ReadSettings();
    // The settings read from the file are checked afterwards: a font size outside 6 to 100 becomes
    // 16, and a sort order outside 0 and 1 is clamped.
    if (m_nItemFontSize < 6 || m_nItemFontSize > 100)
        m_nItemFontSize = 16;
    // Sort keys run from 0 (time) to 4 (point).
    if (m_nViewerSortIndex < 0 || m_nViewerSortIndex > 4)
        m_nViewerSortIndex = 0;
    m_nViewerSortOrder = std::clamp(m_nViewerSortOrder, 0, 1);
    // A MIDI channel outside 0 to 127 becomes -1 and a patch outside that range becomes 0.
    if (m_MidiSettings.MidiChannel < 0 || m_MidiSettings.MidiChannel > 127)
        m_MidiSettings.MidiChannel = -1;
    if (m_MidiSettings.MidiPatch < 0 || m_MidiSettings.MidiPatch > 127)
        m_MidiSettings.MidiPatch = 0;
}

// The teardown order matters: notes windows first, then the undo history, whose commands hold
// traces and refer to this model; the settings are written only after the trace state is reset,
// and the grid components and viewer models go last.
CSessionModel::~CSessionModel() {
    // The windows still showing notes let go of them before the documents go.
    Send<CSessionNotesGoCmd>(nullptr);
    // The commands of the history hold traces and refer to this model.
    GetOwnTransactionModel().Clear();
    if (m_pEncoderDevice)
        DetachObserver(m_pEncoderDevice);

    // The report pages and pictures: they hold the clients' names, notes and
    // readings, and nothing reads them once the program ends.
    RemoveReportFolderFiles(kReportImageFolder, IsReportImageName);
    // Report pages of every session go, session 0 included, since each name giving an id of 0 or
    // more matches.
    RemoveReportFolderFiles(kReportFolder, [](std::string_view name) { return ReportPageSession(name) >= 0; });

    m_pProbeTrace.reset();
    m_bTraceInProgress = false;
    WriteSettings();
    m_GridComponents.clear();
    m_ViewerModels.clear();
}

// The history cells see every command before the observers do, including the null commands the
// setters send; the step is skipped while no cells exist.
void CSessionModel::NotifyObservers(MvcDefObserver* sender, MvcCommand* cmd) {
    if (m_pHistoryCells)
        m_pHistoryCells->Follow(cmd);
    MvcPresentationModel_T<MvcVisualPart>::NotifyObservers(sender, cmd);
}

// Returns 1 on success and 0 otherwise. The default database opens first; only a missing table
// leads to one file dialog, and an empty choice or any other failure gives 0. The encoder device
// is taken only once a database is open.
int CSessionModel::InitDatabase() {
    HRESULT hr = OpenDatabase(std::string());
    if (hr == DB_E_NOTABLE) {
        // The file opened but a table is missing: one more file, once.
        const std::string chosen = FileDialog();
        if (chosen.empty())
            return 0;
        hr = OpenDatabase(chosen);
    }
    if (FAILED(hr))
        return 0;
    TakeEncoderDevice(::GetEncoderDevice());
    return 1;
}

void CSessionModel::InitTestSession(long clientId, long testerId) {
    // The notes are left before the session is replaced.
    LeaveSessionNotes();
    CTestSession session;   // id 0, no texts, now
    session.m_PatientID = clientId;
    session.m_TesterID = testerId;
    // The new session starts from a default CTestSession; only the client and the tester are set.
    m_TestSession = session;
}

void CSessionModel::SetTestItemSource(ITestItemSource* source) {
    m_pTestItemSource = source ? source : &m_noTestItem;
}

void CSessionModel::SetTestPointSource(ITestPointSource* source) {
    m_pTestPointSource = source ? source : &m_noTestPoint;
}

void CSessionModel::SetItemDisplay(ISessionItemDisplay* display) {
    m_pItemDisplay = display ? display : &m_noItemDisplay;
}

void CSessionModel::SetProtocolModel(ISessionProtocolModel* protocol) {
    m_pProtocolModel = protocol ? protocol : &m_noProtocolModel;
}

void CSessionModel::SetMainWindow(ISessionMainWindow* window) {
    m_pMainWindow = window ? window : &m_noMainWindow;
}

// --- settings -------------------------------------------------------------------------

int CSessionModel::ReadSettings() {
    // Returns 0, reading nothing, when the ini file cannot be created, else 1. Strings keep their
    // current value as default; the float is read as hundredths with 100 as default, so a stored
    // 115 gives 1.15 and a missing key gives 1.0. Long fields pass through int.
    CWaitCursor wait;
    if (!CreateIniFile())
        return 0;
    const std::string file = GetIniFilePath();
    for (const IniSetting& setting : IniSettings()) {
        std::visit(
            [&](auto* field) {
                using Field = std::remove_pointer_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, std::string>) {
                    char buffer[kTextBufferSize] = {};
                    GetPrivateProfileString(setting.section, setting.key, field->c_str(), buffer, sizeof buffer,
                                            file.c_str());
                    *field = buffer;
                } else if constexpr (std::is_same_v<Field, float>) {
                    // Hundredths, with 1.0 for a missing key whatever the field held.
                    *field = static_cast<float>(ReadPrefW32(setting.section, setting.key, 100) * 0.01);
                } else {
                    *field = ReadPrefW32(setting.section, setting.key, static_cast<int>(*field));
                }
            },
            setting.field);
    }
    m_MainTraceSettings.ReadSettings("MainTrace");
    m_HistoryTraceSettings.ReadSettings("HistoryTrace");
    m_ViewerTraceSettings.ReadSettings("ViewerTrace");
    return 1;
}

// The mirror of ReadSettings over the same list: strings are written as they are, sensitivity
// through SensitivityHundredths, and int and long fields as int.
int CSessionModel::WriteSettings() {
    CWaitCursor wait;
    if (!CreateIniFile())
        return 0;
    const std::string file = GetIniFilePath();
    for (const IniSetting& setting : IniSettings()) {
        std::visit(
            [&](auto* field) {
                using Field = std::remove_pointer_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, std::string>)
                    WritePrivateProfileString(setting.section, setting.key, field->c_str(), file.c_str());
                else if constexpr (std::is_same_v<Field, float>)
                    WritePrefW32(setting.section, setting.key, SensitivityHundredths(*field));
                else
                    WritePrefW32(setting.section, setting.key, static_cast<int>(*field));
            },
            setting.field);
    }
    m_MainTraceSettings.WriteSettings("MainTrace");
    m_HistoryTraceSettings.WriteSettings("HistoryTrace");
    m_ViewerTraceSettings.WriteSettings("ViewerTrace");
    return 1;
}

// These setters notify with no command, so observers redraw from the model's state; the same holds
// for the three below.
void CSessionModel::SetMaxVerticalScale(int scale) {
    m_nMaxVerticalScaleActive = scale;
    NotifyObservers(nullptr, nullptr);
}

void CSessionModel::SetTraceTime(int seconds) {
    m_nTraceTimeActive = seconds;
    NotifyObservers(nullptr, nullptr);
}

void CSessionModel::SetHoldDecay(int decay) {
    m_nHoldDecay = decay;
    NotifyObservers(nullptr, nullptr);
}

void CSessionModel::SetHoldDuration(int duration) {
    m_nHoldDuration = duration;
    NotifyObservers(nullptr, nullptr);
}

// With Voll calibration on, the scale is fixed at 100, and the stored active scale stays untouched
// for when it is switched off.
int CSessionModel::GetMaxVerticalScale() const { return m_bUseVollCal ? 100 : m_nMaxVerticalScaleActive; }

std::string CSessionModel::GetCurrentHoldTrayName() const {
    // Tray id 0 means no tray; both that and an id missing from the list give an empty name.
    const CHoldTray* tray = m_nCurrentHoldTray ? m_pHoldTrayList->GetItemFromId(m_nCurrentHoldTray) : nullptr;
    return tray ? tray->m_DisplayName : std::string();
}

std::string CSessionModel::GetReportFolder() { return GetApplicationFolder() + kReportFolder + "/"; }

std::string CSessionModel::GetReportImageFolder() { return GetApplicationFolder() + kReportImageFolder + "/"; }

void CSessionModel::RemoveReportImage(const std::string& path) {
    // rfind gives npos on a path without '/', and npos + 1 wraps to 0, so the whole string is
    // taken as the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    // Only the entry with exactly that name in the image folder is picked.
    RemoveReportFolderFiles(kReportImageFolder, [&](std::string_view entry) { return entry == name; });
}

std::string CSessionModel::GetReportPageName(long sessionId) {
    // Formed so that ReportPageSession reads the id back from the file name.
    return GetReportFolder() + "session_" + std::to_string(sessionId) + ".htm";
}

void CSessionModel::RemoveReportFiles(const std::vector<long>& sessionIds, bool inProgressToo) {
    // Pages of the listed sessions go, and session 0, the session in progress, only when
    // inProgressToo is set.
    RemoveReportFolderFiles(kReportFolder, [&](std::string_view name) {
        const long session = ReportPageSession(name);
        return (session == 0 && inProgressToo) ||
               (session > 0 && std::find(sessionIds.begin(), sessionIds.end(), session) != sessionIds.end());
    });
    // Every report image goes whatever the sessions, and ForgetReportImages follows so that no
    // later WritePng reuses a file that is gone.
    RemoveReportFolderFiles(kReportImageFolder, IsReportImageName);
    ForgetReportImages();
}

long CSessionModel::OpenReportFolder(COwnFolder& folder, bool images) {
    // `images` picks the image folder, otherwise the page folder; the result is the error code of
    // the open.
    return folder.Open(GetApplicationFolder(), images ? kReportImageFolder : kReportFolder);
}

int CSessionModel::CreateReportFolders() {
    const struct {
        const char* parent;   // below the application folder
        const char* name;
        const char* error;
    } folders[] = {{"", kReportFolder, "Error creating report folder."},
                   {kReportFolder, "images", "Error creating image folder."}};
    for (const auto& folder : folders) {
        COwnFolder parent;
        // Each folder is made with mkdirat relative to the opened parent's handle, mode 0700.
        long err = parent.Open(GetApplicationFolder(), folder.parent);
        // Not the program's own: left as it is; the report refuses it in words.
        if (err == ERROR_CANT_ACCESS_FILE)
            return 1;
        // A folder that already exists (EEXIST) counts as success.
        if (err == ERROR_SUCCESS && ::mkdirat(parent.Handle(), folder.name, 0700) != 0 && errno != EEXIST)
            err = Win32ErrorFromErrno(errno);
        // Any other failure is shown with this folder's message and ends the loop with 0.
        if (err != ERROR_SUCCESS) {
            ErrorUI(err, folder.error);
            return 0;
        }
    }
    return 1;
}

// --- undo and redo --------------------------------------------------------------------

namespace {

// With a step next in line, the item is enabled and reads, for example, "&Undo " plus the step's
// undo text, then a tab and "Ctrl+Z"; with none, it is disabled and reads "&Undo\tCtrl+Z".
void UpdateHistoryItem(CCmdUI* cmdUI, const MvcCommand* next, const char* verb, const char* key) {
    if (next) {
        // A command that is not a CSessionCmd has no undo text, so only the verb and a space come
        // before the tab.
        const auto* step = dynamic_cast<const CSessionCmd*>(next);
        cmdUI->Enable(true);
        cmdUI->SetText(std::string(verb) + " " + (step ? step->GetUndoText() : std::string()) + "\t" + key);
    } else {
        cmdUI->Enable(false);
        cmdUI->SetText(std::string(verb) + "\t" + key);
    }
}

}  // namespace

void CSessionModel::OnUpdateEditUndo(CCmdUI* cmdUI) const {
    const MvcTransactionModel* history = GetTransactionModel();
    // No transaction model is handled like an empty history: the item is disabled.
    UpdateHistoryItem(cmdUI, history ? history->PeekUndo() : nullptr, "&Undo", "Ctrl+Z");
}

void CSessionModel::OnUpdateEditRedo(CCmdUI* cmdUI) const {
    const MvcTransactionModel* history = GetTransactionModel();
    UpdateHistoryItem(cmdUI, history ? history->PeekRedo() : nullptr, "&Redo", "Ctrl+Y");
}

void CSessionModel::OnUpdateDeleteTraces(CCmdUI* cmdUI) const { cmdUI->Enable(!m_Traces.IsEmpty()); }

void CSessionModel::ClearUndoHistory() { GetOwnTransactionModel().Clear(); }

void CSessionModel::ForgetHoldTraySteps(long trayId) {
    // Tray id 0 means no tray, so nothing is removed.
    if (trayId == 0)
        return;
    // Every history step of a session command tied to this tray is removed, so no undo or redo
    // step of the tray remains.
    GetOwnTransactionModel().RemoveIf([trayId](const MvcCommand& cmd) {
        const auto* step = dynamic_cast<const CSessionCmd*>(&cmd);
        return step && step->GetHoldTrayId() == trayId;
    });
}

// Ownership passes to Do through release.
void CSessionModel::LogAndExecute(std::unique_ptr<MvcCommand> cmd) { Do(cmd.release()); }

void CSessionModel::DeleteAllTraces() {
    LogAndExecute(std::make_unique<CDeleteAllTracesCmd>(*this));
    // The flag is cleared after the command runs, so the session counts as unmodified after it.
    m_bModified = 0;
}

void CSessionModel::DeleteDisabledTraces() { LogAndExecute(std::make_unique<CDeleteDisabledTracesCmd>(*this)); }

void CSessionModel::DeleteSuperfluousTraces() {
    LogAndExecute(std::make_unique<CDeleteSuperfluousTracesCmd>(*this));
}

// --- session-viewer models -------------------------------------------------------------

CSessionViewerModel* CSessionModel::NewViewerModel() {
    // nothrow new gives null on failure, which is reported and answered with null instead of an
    // exception.
    std::unique_ptr<CSessionViewerModel> model(new (std::nothrow) CSessionViewerModel(this));
    if (!model) {
        AfxMessageBox("Out of memory.");
        return nullptr;
    }
    // A new viewer starts with the model's show-archive switch.
    model->SetShowArchive(m_bShowArchive);
    m_ViewerModels.push_back(std::move(model));
    // The model keeps ownership; the raw pointer stays valid until RemoveViewerModel or the
    // model's end.
    return m_ViewerModels.back().get();
}

CSessionViewerModel* CSessionModel::FindViewerModel(int viewerId) const {
    // A linear search that returns the first model with the id, or null when no viewer has it.
    for (const auto& model : m_ViewerModels)
        if (model->GetViewerId() == viewerId)
            return model.get();
    return nullptr;
}

int CSessionModel::RemoveViewerModel(const CSessionViewerModel* model) {
    const auto found = std::find_if(m_ViewerModels.begin(), m_ViewerModels.end(),
                                    [model](const auto& listed) { return listed.get() == model; });
    if (found == m_ViewerModels.end())
        return 0;
    // Erasing the unique_ptr destroys the viewer model, so the caller's pointer is dangling from
    // here on; 0 means it was not listed.
    m_ViewerModels.erase(found);
    return 1;
}

// --- display switches -----------------------------------------------------------------

void CSessionModel::TogglePointTesting() {
    m_bPointTesting = !m_bPointTesting;
    // Only a redraw of the image is announced, not a general notification.
    Send<CRedrawImageCmd>(nullptr);
}

void CSessionModel::ToggleShowArchive() {
    m_bShowArchive = !m_bShowArchive;
    // Announced, so that the Quick View's box and graphs follow the menu.
    if (CSessionViewerModel* current = FindViewerModel(0))
        current->SetShowArchive(nullptr, m_bShowArchive);
    NotifyObservers(nullptr, nullptr);
}

void CSessionModel::ToggleShowReference() {
    m_bShowReference = !m_bShowReference;
    if (CSessionViewerModel* current = FindViewerModel(0))
        current->SetShowReference(m_bShowReference);
    NotifyObservers(nullptr, nullptr);
}

int CSessionModel::SetReferenceTrace() {
    // No probe trace, or one without samples, gives 0 and leaves the reference trace and the
    // display switch unchanged.
    if (!m_pProbeTrace || m_pProbeTrace->GetSize() == 0)
        return 0;
    m_ReferenceTrace.m_Samples = m_pProbeTrace->m_Samples;
    // The reference display is switched on, but no notification is sent.
    m_bShowReference = 1;
    return 1;
}
