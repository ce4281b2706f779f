/*
 * Keeps the state of each protocol model and the program-wide list of models. The state covers the
 * current protocol and image, the selected, blinking, current, hovered and dragged points, the
 * highlighted meridian and the meridian walk. Every change goes to the model's observers as a
 * notification command through Send. Steps nest: selecting a protocol loads its first point's
 * image, which deselects, and then selects that point. Settings are read from the ini file on
 * construction and written when model 0 is destroyed, except in editor builds. File-scope state is
 * shared by all models and reset by ResetProtocolModelProgramState.
 */
#include "anatomy/ProtocolModel.h"

#include "anatomy/NotifyCommands.h"
#include "anatomy/TestKeys.h"
#include "platform/base/AppFolder.h"
#include "platform/media/SndPlaySound.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/session/MeasurementTrace.h"
#include "store/sound/OleDbWave.h"
#include "widgets/Wait.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Section of the ini file that ReadPersistentData and WritePersistentData use for every key.
constexpr const char* kSection = "Protocol";

// Every model made by CreateProtocolModel, in creation order. DeleteProtocolModel removes one by
// view number, and RemovePointFromModels walks them all.
CProtocolModelList g_models;
// Set by SetProtocolModelBuild. It decides whether settings are read and written, and whether
// selecting and clicking renew the item link.
ProtocolModelBuild g_build = ProtocolModelBuild::Program;
// The first SelectProtocol of the program applies the start-up choice.
bool g_firstSelection = true;
// The point whose meridian the items were last told; one for the whole program.
const CAnatomyPoint* g_lastLinkedPoint = nullptr;

// The program's sounds. PlaySelectionSound's case 1 plays the point's stored sound from the
// database's data source, and does nothing without a database. Case 2 plays a wave file
// asynchronously, and with SND_NODEFAULT a missing file plays no fallback sound.
class CProgramPointSound final : public IPointSound {
public:
    void PlayPointSound(CProtocolDatabase* database, long pid) override {
        if (database)
            COleDbWave::Instance()->PlaySound(database->m_dataSource, pid, true);
    }
    void PlayWaveFile(const std::string& path) override { sndPlaySound(path.c_str(), SND_ASYNC | SND_NODEFAULT); }
};

}  // namespace

// A single instance for the whole program; every model's constructor points m_pSound at it.
IPointSound& GetProgramPointSound() {
    static CProgramPointSound sound;
    return sound;
}

namespace {
// Set by SetSingleItemProbeHook. While it is empty no window takes the probe button, so
// OnProbeButton steps the protocol.
std::function<bool()> g_singleItemProbe;
}  // namespace

// False when no hook is set; otherwise the hook's own answer.
bool SingleItemWindowTakesProbeButton() { return g_singleItemProbe && g_singleItemProbe(); }

void SetSingleItemProbeHook(std::function<bool()> hook) { g_singleItemProbe = std::move(hook); }

void SetProtocolModelBuild(ProtocolModelBuild build) { g_build = build; }
ProtocolModelBuild GetProtocolModelBuild() { return g_build; }

namespace {
bool IsEditorBuild() { return g_build == ProtocolModelBuild::Editor; }
}  // namespace

// --- model list ---------------------------------------------------------------------------

const CProtocolModelList& GetProtocolModelList() { return g_models; }

// Allocates with nothrow, so a failed allocation shows a message, with the test keys off during
// the box, and returns null instead of throwing. The view number is the key for FindProtocolModel
// and DeleteProtocolModel; with two models of one number, the earlier in the list is found.
CProtocolModel* CreateProtocolModel(CProtocolDatabase* database, int viewNumber) {
    CProtocolModel* model = new (std::nothrow) CProtocolModel(database);
    if (!model) {
        CTestKeysOff keysOff;
        AfxMessageBox("Out of memory.", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    model->m_nViewNumber = viewNumber;
    g_models.push_back(model);
    return model;
}

// Removes only the first model with that number and deletes it; false when no model has it.
// Deleting model 0 outside the editor writes the settings.
bool DeleteProtocolModel(int viewNumber) {
    const auto found = std::find_if(g_models.begin(), g_models.end(),
                                    [viewNumber](const CProtocolModel* m) { return m->m_nViewNumber == viewNumber; });
    if (found == g_models.end())
        return false;
    CProtocolModel* model = *found;
    g_models.erase(found);
    delete model;
    return true;
}

CProtocolModel* FindProtocolModel(int viewNumber) {
    for (CProtocolModel* model : g_models)
        if (model->m_nViewNumber == viewNumber)
            return model;
    return nullptr;
}

// Makes the next SelectProtocol apply the start-up choice again. It also forgets the linked point,
// so the next SetItemLink sends the meridian even for the same point.
void ResetProtocolModelProgramState() {
    g_firstSelection = true;
    g_lastLinkedPoint = nullptr;
}

// --- life cycle ---------------------------------------------------------------------------

CProtocolModel::CProtocolModel(CProtocolDatabase* database)
    : m_pDatabase(database), m_pSound(&GetProgramPointSound()) {
    // Editor builds read no ini file and keep the members' defaults.
    if (!IsEditorBuild())
        ReadPersistentData();
}

CProtocolModel::~CProtocolModel() {
    // Only model 0 of a non-editor build stores settings. The protocol current at that moment
    // becomes LastProtocolId, which load type 1 selects at the next start.
    if (m_nViewNumber == 0 && !IsEditorBuild()) {
        m_nLastProtocolId = static_cast<int>(m_nCurrentProtocolId);
        WritePersistentData();
    }
    // The program-wide linked point must not keep naming this model's point once the model is
    // gone, since other models compare against it in SetItemLink.
    if (g_lastLinkedPoint == m_pCurrentPoint)
        g_lastLinkedPoint = nullptr;
    m_pCurrentProtocol = nullptr;
}

void CProtocolModel::Message(const std::string& text, unsigned type) {
    // Test keys are switched off while the box is up, as in CreateProtocolModel.
    CTestKeysOff keysOff;
    AfxMessageBox(text, type);
}

// Answers ITestPointSource with the current point's identifier and abbreviation. The outputs are
// left untouched when there is no current point.
bool CProtocolModel::GetCurrentPoint(long& pointId, std::string& name) const {
    if (!m_pCurrentPoint)
        return false;
    pointId = m_pCurrentPoint->m_nPID;
    name = m_pCurrentPoint->m_strAbbrev;
    return true;
}

// --- settings -----------------------------------------------------------------------------

bool CProtocolModel::ReadPersistentData() {
    CWaitCursor wait;
    // When the ini file cannot be made, nothing is read, the members keep their values, and false
    // returns.
    if (!CreateIniFile())
        return false;
    // Each key's default is the member's present value, so a key missing from the file leaves its
    // member unchanged.
    m_bAudioEnable = ReadPrefW32(kSection, "AudioEnable", m_bAudioEnable);
    m_nAudioType = ReadPrefW32(kSection, "AudioType", m_nAudioType);
    m_nLastProtocolId = ReadPrefW32(kSection, "LastProtocolId", m_nLastProtocolId);
    m_nInitialProtocolId = ReadPrefW32(kSection, "InitialProtocolId", m_nInitialProtocolId);
    m_nProtocolLoadType = ReadPrefW32(kSection, "ProtocolLoadType", m_nProtocolLoadType);
    // Read whole: paths here may be longer than Windows' 260 characters.
    m_strPointWaveFile = GetPrivateProfileString(kSection, "PointWaveFile", std::string(), GetIniFilePath());
    m_bModified = 0;
    return true;
}

bool CProtocolModel::WritePersistentData() {
    CWaitCursor wait;
    if (!CreateIniFile())
        return false;
    // Every key is written even after one fails, since each write is ANDed into ok afterwards. The
    // result is false if any write failed.
    bool ok = WritePrefW32(kSection, "AudioEnable", m_bAudioEnable);
    ok = WritePrefW32(kSection, "AudioType", m_nAudioType) && ok;
    ok = WritePrefW32(kSection, "LastProtocolId", m_nLastProtocolId) && ok;
    ok = WritePrefW32(kSection, "InitialProtocolId", m_nInitialProtocolId) && ok;
    ok = WritePrefW32(kSection, "ProtocolLoadType", m_nProtocolLoadType) && ok;
    ok = WritePrivateProfileString(kSection, "PointWaveFile", m_strPointWaveFile.c_str(), GetIniFilePath().c_str()) &&
         ok;
    // Cleared even when a write failed.
    m_bModified = 0;
    return ok;
}

// --- protocols ----------------------------------------------------------------------------

void CProtocolModel::ResetSelection() {
    // Forgets the current protocol, image, step and walk positions, the highlighted meridian's id
    // and the walk flag. The point pointers and the highlighted meridian object are left to
    // SelectPoint and SelectMeridian.
    m_nCurrentImageId = 0;
    m_nProtocolPosition = 0;
    m_nWalkPosition = 0;
    m_nHighlightedMeridianId = 0;
    m_pCurrentProtocol = nullptr;
    m_pWalkMeridian = nullptr;
    m_bWalkActive = 0;
}

bool CProtocolModel::SelectProtocol(MvcDefObserver* sender, long protocolId) {
    ResetSelection();
    // Only the program's first selection, and only when it asks for no protocol, uses the start-up
    // choice: load type 1 takes the last protocol and type 2 the initial one. Any other type keeps
    // 0, which falls to the list's first protocol below. Example: type 2 with InitialProtocolId 7
    // selects protocol 7 if the database has it.
    if (g_firstSelection && protocolId == 0) {
        if (m_nProtocolLoadType == 1)
            protocolId = m_nLastProtocolId;
        else if (m_nProtocolLoadType == 2)
            protocolId = m_nInitialProtocolId;
    }
    // Cleared by whichever model selects first, so every later zero id means the list's first
    // protocol.
    g_firstSelection = false;

    CTovricProtocol* protocol = m_pDatabase ? m_pDatabase->GetProtocolFromId(protocolId) : nullptr;
    // An id the database does not know falls back to the first protocol of the list. With an empty
    // list or no database no protocol is current, and its id becomes 0.
    if (!protocol && m_pDatabase && m_pDatabase->GetProtocolCount() > 0)
        protocol = m_pDatabase->GetProtocolFromIndex(0);
    m_pCurrentProtocol = protocol;
    if (protocol)
        ShowCurrentProtocol();
    else
        m_nCurrentProtocolId = 0;
    // Sent whether or not a protocol was found; a null payload tells observers that none is
    // current.
    Send<CProtocolSelectCmd>(sender, m_pCurrentProtocol);
    return true;
}

// Precondition: m_pCurrentProtocol and m_pDatabase are non-null. Clears every point's state and
// highlights the protocol's points. It then loads the first point's image and selects that point,
// blinking and without sound. A protocol without points shows the database's first image instead.
void CProtocolModel::ShowCurrentProtocol() {
    CTovricProtocol* protocol = m_pCurrentProtocol;
    m_nCurrentProtocolId = protocol->m_nSID;
    m_pDatabase->m_pPointList->ClearAllStates();
    protocol->HighlightPoints(true);
    if (CAnatomyPoint* first = protocol->m_pointList.GetPointFromIndex(0)) {
        LoadImage(first->m_nIID, true, true, 1);
        SelectPoint(nullptr, first, true, false, true, false);
    } else if (const CTovricImage* image = m_pDatabase->GetImageFromIndex(0)) {
        LoadImage(image->m_nIID, true, true, 1);
    }
}

// Selects the current protocol again by its id. The archive protocol's id is 0, so for it
// SelectProtocol's zero handling chooses instead.
bool CProtocolModel::ReselectProtocol(MvcDefObserver* sender) {
    return SelectProtocol(sender, m_pCurrentProtocol ? m_pCurrentProtocol->m_nSID : 0);
}

// Reloads the current image and reselects the blinking point, or else the selected one, keeping
// whether it blinks. It then announces the protocol again; nothing is reread from the database.
void CProtocolModel::RefreshProtocol(MvcDefObserver* sender) {
    if (m_nCurrentImageId != 0)
        LoadImage(m_nCurrentImageId, true, false, 1);
    if (CAnatomyPoint* point = m_pBlinkingPoint ? m_pBlinkingPoint : m_pSelectedPoint)
        SelectPoint(sender, point, m_pBlinkingPoint != nullptr, false, true, false);
    Send<CProtocolSelectCmd>(sender, m_pCurrentProtocol);
}

bool CProtocolModel::ReloadProtocolList() {
    // Only the id survives the reload, which frees the records; the current protocol is found
    // again by it afterwards.
    const long remembered = m_pCurrentProtocol ? m_pCurrentProtocol->m_nSID : 0;
    // The list's records go with the reload: nothing may point at them meanwhile.
    if (m_pCurrentProtocol != m_pArchiveProtocol.get())
        m_pCurrentProtocol = nullptr;
    if (!m_pDatabase)
        return false;
    // Looked at before the read, so a commit made meanwhile is read at the next look.
    m_protocolListWatch.Changed(m_pDatabase->m_dataSource);
    if (!m_pDatabase->LoadProtocolList()) {
        m_protocolListWatch.Forget();   // not current: read again at the next look
        // The list is kept as it was when the read fails: its protocol stays current.
        if (!m_pCurrentProtocol && remembered != 0)
            m_pCurrentProtocol = m_pDatabase->GetProtocolFromId(remembered);
        return false;
    }
    // Sent to all observers before the current protocol is looked up again, so during this
    // notification none is current.
    Send<CLoadProtocolListCmd>(nullptr);
    m_pCurrentProtocol = nullptr;
    // No protocol was current before, or it was the archive (id 0). The list was read, but false
    // tells the caller that there is nothing to reselect.
    if (remembered == 0)
        return false;
    m_pCurrentProtocol = m_pDatabase->GetProtocolFromId(remembered);
    // A protocol deleted meanwhile leaves none current, with id 0; the caller decides what to
    // select then.
    m_nCurrentProtocolId = m_pCurrentProtocol ? remembered : 0;
    return true;
}

// Returns false and does nothing unless the watch reports that the data source changed since the
// last look. Otherwise it reloads the list and settles what is current. The archive protocol,
// which is not in the list, is put back. A listed protocol that vanished gives way to
// SelectProtocol(0), with a message naming it when tellGone is set. A protocol still there is
// announced again.
bool CProtocolModel::RefreshProtocolList(bool tellGone) {
    if (!m_pDatabase || !m_protocolListWatch.Changed(m_pDatabase->m_dataSource))
        return false;
    // Taken before the reload, because a successful ReloadProtocolList ends with the archive
    // pointer cleared: its remembered id is 0.
    CTovricProtocol* const archive =
        m_pCurrentProtocol && m_pCurrentProtocol == m_pArchiveProtocol.get() ? m_pCurrentProtocol : nullptr;
    // The name is copied now, because the record it comes from is freed by the reload.
    const std::string shown = m_pCurrentProtocol && !archive ? m_pCurrentProtocol->m_strSeqName : std::string();
    const bool hadProtocol = m_pCurrentProtocol != nullptr;
    ReloadProtocolList();
    if (archive) {
        m_pCurrentProtocol = archive;   // not of the list: it stays current
    } else if (hadProtocol && !m_pCurrentProtocol) {
        // Id 0 selects the list's first protocol, or applies the start-up choice if no selection
        // was made yet in the program.
        SelectProtocol(nullptr, 0);
        if (!tellGone)
            return true;
        const std::string now = m_pCurrentProtocol ? "the first protocol of the list, '" +
                                                         m_pCurrentProtocol->m_strSeqName + "', is current now."
                                                   : "no protocol is current now.";
        Message("Another program deleted the protocol '" + shown + "' since it was shown here, so " + now,
                MB_OK | MB_ICONINFORMATION);
    } else if (m_pCurrentProtocol) {
        Send<CProtocolSelectCmd>(nullptr, m_pCurrentProtocol);   // its name may have changed
    }
    return true;
}

// Refreshes first, so an id shown before another program's change is checked against the database
// as it is now. A missing protocol gives a message with the shown name and false, and the
// selection stays as the refresh left it.
bool CProtocolModel::SelectShownProtocol(MvcDefObserver* sender, long protocolId, const std::string& shownName) {
    RefreshProtocolList();
    if (!m_pDatabase || !m_pDatabase->GetProtocolFromId(protocolId)) {
        Message("Another program deleted the protocol '" + shownName +
                    "' since it was shown here, so it was not selected.",
                MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return SelectProtocol(sender, protocolId);
}

// Builds a protocol outside the list from the traces' points, each point once, in trace order.
// Traces without a point (id 0), or whose point the database lacks, are skipped. The list holds
// the database's point records. With no points, SelectProtocol(0) takes over. Returns false only
// for null traces.
bool CProtocolModel::LoadArchiveProtocol(const CTraceList* traces) {
    if (!traces)
        return false;
    // The assignment below frees the old archive protocol, so a current pointer to it is cleared
    // first.
    if (m_pCurrentProtocol == m_pArchiveProtocol.get())
        m_pCurrentProtocol = nullptr;
    m_pArchiveProtocol = std::make_unique<CTovricProtocol>();
    // Id 0 keeps it apart from listed protocols. ReloadProtocolList remembers nothing for it, and
    // GetTovrouteCommandLine passes 0 while it is current.
    m_pArchiveProtocol->m_nSID = 0;
    m_pArchiveProtocol->m_strSeqName = "Temporary Archive Protocol";
    m_pArchiveProtocol->m_strNotes =
        "The points in this protocol are from the staroted traces in the loaded archive session.";
    for (const CMeasurementTrace* trace : *traces) {
        if (trace->m_PointID == 0 || !m_pDatabase)
            continue;
        CAnatomyPoint* point = m_pDatabase->GetPointFromId(trace->m_PointID);
        if (point && !m_pArchiveProtocol->m_pointList.GetItemFromId(point->m_nPID))
            m_pArchiveProtocol->m_pointList.AddToEnd(point);
    }
    if (m_pArchiveProtocol->GetPointCount() > 0)
        SelectArchiveProtocol();
    else
        SelectProtocol(nullptr, 0);
    return true;
}

bool CProtocolModel::SelectArchiveProtocol() {
    if (!m_pArchiveProtocol)
        return false;
    ResetSelection();
    m_pCurrentProtocol = m_pArchiveProtocol.get();
    m_nCurrentProtocolId = 0;
    // A non-empty list whose first entry cannot be fetched gives the error and false. The archive
    // is then set as current, but nothing is shown or announced.
    if (m_pCurrentProtocol->GetPointCount() != 0 && !m_pCurrentProtocol->m_pointList.GetPointFromIndex(0)) {
        Message("A requested protocol seems to have no points in it. I don't know what to do so I will do nothing.",
                MB_OK | MB_ICONERROR);
        return false;
    }
    ShowCurrentProtocol();
    Send<CProtocolSelectCmd>(nullptr, m_pCurrentProtocol);
    return true;
}

// --- meridians and the walk -----------------------------------------------------------------

template <class List>
void CProtocolModel::RedrawPointsOnImage(const List& points) {
    // Sends a redraw only for points on the current image, whether it is their main or their
    // alternate image.
    for (CAnatomyPoint* point : points)
        if (point->m_nIID == m_nCurrentImageId || point->m_nSIID == m_nCurrentImageId)
            Send<CPointDrawCmd>(nullptr, point);
}

// A previously highlighted meridian other than the new one loses its highlight, and its points on
// the image are redrawn. The new meridian is then highlighted or not, as highlight says, and
// redrawn too. An unknown id or no database leaves none highlighted, with id 0. The meridian
// command is sent either way.
bool CProtocolModel::SelectMeridian(MvcDefObserver* sender, long meridianId, bool highlight) {
    CMeridian* meridian = m_pDatabase ? m_pDatabase->GetMeridianFromId(meridianId) : nullptr;
    if (m_pHighlightedMeridian && m_pHighlightedMeridian != meridian) {
        m_pHighlightedMeridian->HighlightPoints(false);
        RedrawPointsOnImage(m_pHighlightedMeridian->m_pointList);
    }
    m_pHighlightedMeridian = meridian;
    if (meridian) {
        meridian->HighlightPoints(highlight);
        RedrawPointsOnImage(meridian->m_pointList);
        m_nHighlightedMeridianId = meridian->m_nMID;
    } else {
        m_nHighlightedMeridianId = 0;
    }
    Send<CMeridianSelectCmd>(sender, meridian);
    return true;
}

// Ends a walk in progress. A new walk starts only while a point is selected; otherwise it beeps
// and says so.
void CProtocolModel::ToggleMeridianWalk() {
    if (m_bWalkActive) {
        EndMeridianWalk();
    } else if (m_pSelectedPoint) {
        BeginMeridianWalk();
    } else {
        MessageBeep(kWarningBeep);
        Message("No point is currently selected.", MB_OK | MB_ICONINFORMATION);
    }
}

// Starts from m_pCurrentPoint and needs a current protocol. It swaps the protocol's highlights for
// the meridian branch's and redraws both point sets, then collects the points to step through.
bool CProtocolModel::BeginMeridianWalk() {
    if (!m_pCurrentProtocol || !m_pCurrentPoint)
        return false;
    if (m_pCurrentPoint->m_nMID == 0) {
        MessageBeep(kWarningBeep);
        Message("The current point is not on a meridian.", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CMeridian* meridian = m_pDatabase->GetMeridianFromId(m_pCurrentPoint->m_nMID);
    if (!meridian)
        return false;
    m_pWalkMeridian = meridian;
    m_pCurrentPoint->m_bSelected = false;
    m_pCurrentProtocol->HighlightPoints(false);
    meridian->HighlightBranch(true);
    RedrawPointsOnImage(m_pCurrentProtocol->m_pointList);
    RedrawPointsOnImage(meridian->m_pointList);

    m_bWalkActive = 1;
    m_nWalkPosition = 0;
    m_pWalkStartPoint = m_pCurrentPoint;
    // A start point of symmetry 0 takes every point of the meridian; any other value takes only
    // the points with that same value. Example: a start point of symmetry 2 walks just the
    // meridian's points of symmetry 2, in list order.
    const int side = m_pWalkStartPoint->m_nSymmetry;
    m_walkPoints.clear();
    for (CAnatomyPoint* point : meridian->m_pointList)
        if (side == 0 || point->m_nSymmetry == side)
            m_walkPoints.push_back(point);
    if (!m_walkPoints.empty()) {
        CAnatomyPoint* first = m_walkPoints.front();
        // The walk begins at the first collected point, selected blinking and with sound. The
        // start point is kept to return to when the walk ends.
        SelectPoint(nullptr, first, true, true, true, false);
        m_pCurrentPoint = first;
        UpdatePointText(nullptr, first);
    }
    return true;
}

// Puts the protocol's highlights back and redraws both point sets. It then reselects the point the
// walk started from or, with none, the protocol's point at its step position.
void CProtocolModel::EndMeridianWalk() {
    m_bWalkActive = 0;
    if (m_pWalkMeridian) {
        m_pWalkMeridian->HighlightPoints(false);
        m_pWalkMeridian->HighlightBranch(false);
    }
    if (m_pCurrentProtocol) {
        m_pCurrentProtocol->HighlightPoints(true);
        RedrawPointsOnImage(m_pCurrentProtocol->m_pointList);
    }
    if (m_pWalkMeridian)
        RedrawPointsOnImage(m_pWalkMeridian->m_pointList);
    CAnatomyPoint* back = m_pWalkStartPoint;
    if (!back && m_pCurrentProtocol)
        back = m_pCurrentProtocol->m_pointList.GetPointFromIndex(m_nProtocolPosition);
    if (back) {
        SelectPoint(nullptr, back, true, true, true, false);
        UpdatePointText(nullptr, back);
    }
}

// --- points -------------------------------------------------------------------------------

void CProtocolModel::PlaySelectionSound(CAnatomyPoint* point) {
    // m_nAudioType picks the sound: 0 a plain beep, 1 the point's own sound through m_pSound, 2
    // the wave file from the settings. Any other value plays nothing.
    switch (m_nAudioType) {
    case 0:
        MessageBeep(kPlainBeep);
        break;
    case 1:
        m_pSound->PlayPointSound(m_pDatabase, point->m_nPID);
        break;
    case 2:
        m_pSound->PlayWaveFile(m_strPointWaveFile);
        break;
    default:
        break;
    }
}

// The old blinking and selected points, when they differ from the new one, are unset and each
// announced as deselected once. A null point clears the database's highlights and selections and
// all three pointers, with no further notification. Otherwise the point's image, or its alternate
// one, is loaded without deselecting. Select then makes the point selected and current, animated
// if blink is set, with a sound if audio is enabled and playSound is set; without select, the
// point is cleared. Both the selection and the text are then sent.
void CProtocolModel::SelectPoint(MvcDefObserver* sender, CAnatomyPoint* point, bool blink, bool playSound,
                                 bool select, bool alternate) {
    if (m_pBlinkingPoint && m_pBlinkingPoint != point) {
        CAnatomyPoint* old = m_pBlinkingPoint;
        old->m_bSelected = false;
        old->m_bAnimated = false;
        // The database's own animated point is reset along with the point's flags.
        if (m_pDatabase)
            m_pDatabase->m_pPointList->SetAnimatedPoint(0);
        m_pBlinkingPoint = nullptr;
        // One deselection per point: the blinking point is mostly the selected one.
        if (m_pSelectedPoint == old)
            m_pSelectedPoint = nullptr;
        Send<CPointSelectCmd>(sender, old, false);
    }
    if (m_pSelectedPoint && m_pSelectedPoint != point) {
        CAnatomyPoint* old = m_pSelectedPoint;
        old->m_bSelected = false;
        old->m_bAnimated = false;
        m_pSelectedPoint = nullptr;
        Send<CPointSelectCmd>(sender, old, false);
    }
    if (!point) {
        if (m_pDatabase) {
            m_pDatabase->m_pPointList->ClearHighlights();
            m_pDatabase->m_pPointList->ClearSelections();
        }
        m_pBlinkingPoint = nullptr;
        m_pSelectedPoint = nullptr;
        m_pCurrentPoint = nullptr;
        return;
    }
    // Neither forced nor deselecting: an image already shown stays, and loading a new one does not
    // undo the selection being made here.
    LoadImage(alternate ? point->m_nSIID : point->m_nIID, false, true, 1);
    if (select) {
        if (m_bAudioEnable && playSound)
            PlaySelectionSound(point);
        point->m_bSelected = true;
        m_pSelectedPoint = point;
        m_pCurrentPoint = point;
        if (blink) {
            point->m_bAnimated = true;
            m_pBlinkingPoint = point;
        }
    } else {
        point->m_bSelected = false;
        point->m_bAnimated = false;
        m_pBlinkingPoint = nullptr;
        m_pSelectedPoint = nullptr;
        if (m_pDatabase)
            m_pDatabase->m_pPointList->SetAnimatedPoint(0);
    }
    Send<CPointSelectCmd>(sender, point, select);
    Send<CUpdatePointTextCmd>(sender, point);
}

// Steps along the walk's points during a walk, else along the current protocol's points. The
// reached point is selected blinking with sound, its text is sent, and the item link is renewed
// with the current switch.
bool CProtocolModel::StepPoint(bool back) {
    CAnatomyPoint* point = nullptr;
    // Clamps to the ends with a warning beep. Example with 5 points: back from 0 stays at 0 and
    // beeps, and forward from 4 stays at 4 and beeps.
    auto step = [back](int& position, int count) {
        if (back) {
            if (--position < 0) {
                position = 0;
                MessageBeep(kWarningBeep);
            }
        } else if (++position > count - 1) {
            position = count - 1;
            MessageBeep(kWarningBeep);
        }
    };
    if (m_bWalkActive) {
        if (!m_pWalkMeridian || m_walkPoints.empty())
            return false;
        step(m_nWalkPosition, static_cast<int>(m_walkPoints.size()));
        // Within 0 to size - 1 after the step, because the list was checked to be non-empty.
        point = m_walkPoints[static_cast<std::size_t>(m_nWalkPosition)];
    } else {
        if (!m_pCurrentProtocol || m_pCurrentProtocol->GetPointCount() == 0)
            return false;
        step(m_nProtocolPosition, m_pCurrentProtocol->GetPointCount());
        point = m_pCurrentProtocol->m_pointList.GetPointFromIndex(m_nProtocolPosition);
    }
    if (!point)
        return false;
    SelectPoint(nullptr, point, true, true, true, false);
    UpdatePointText(nullptr, point);
    SetItemLink(nullptr, m_bItemLink != 0);
    return true;
}

void CProtocolModel::OnProbeButton() {
    // The probe button steps the protocol forward unless a single-item window claims it through
    // the hook.
    if (!SingleItemWindowTakesProbeButton())
        StepPoint(false);
}

// Stores the switch. With the link off or no current point, it sends 0 and forgets the linked
// point. Otherwise it sends the meridian only when the current point differs from the last one
// linked in the program, so repeated calls on one point send once. A meridian the database lacks
// gives an error and false, and the last linked point stays.
bool CProtocolModel::SetItemLink(MvcDefObserver* sender, bool on) {
    m_bItemLink = on ? 1 : 0;
    if (!m_pCurrentPoint || !on) {
        Send<CItemLinkCmd>(sender, 0L);
        g_lastLinkedPoint = nullptr;
        return true;
    }
    if (m_pCurrentPoint != g_lastLinkedPoint) {
        const CMeridian* meridian = m_pDatabase ? m_pDatabase->GetMeridianFromId(m_pCurrentPoint->m_nMID) : nullptr;
        if (!meridian) {
            Message("Database error getting meridian code.", MB_OK | MB_ICONERROR);
            return false;
        }
        Send<CItemLinkCmd>(sender, static_cast<long>(meridian->m_nMID));
    }
    g_lastLinkedPoint = m_pCurrentPoint;
    return true;
}

void CProtocolModel::UpdatePointText(MvcDefObserver* sender, CAnatomyPoint* point) {
    Send<CUpdatePointTextCmd>(sender, point);
}

// --- images -------------------------------------------------------------------------------

bool CProtocolModel::LoadImage(long imageId, bool force, bool deselect, int mode) {
    // Without force, asking for the image already shown does nothing, not even deselecting.
    if (!force && imageId == m_nCurrentImageId)
        return true;
    // Deselection comes before the image check, so a missing image still leaves no point selected.
    if (deselect)
        SelectPoint(nullptr, nullptr, false, false, false, false);
    // An id missing from the image list leaves the current image as it was and returns false.
    if (!m_pDatabase || !m_pDatabase->m_pImageList->GetItemFromId(imageId))
        return false;
    // The point under the mouse was one of the picture that goes.
    EndHover();
    m_nCurrentImageId = imageId;
    Send<CLoadImageCmd>(nullptr, static_cast<std::int32_t>(imageId), static_cast<std::int32_t>(mode));
    return true;
}

// Clears the selection and hover, then sends image 0 with mode 0 to the observers.
void CProtocolModel::UnloadImage() {
    SelectPoint(nullptr, nullptr, false, false, false, false);
    EndHover();
    m_nCurrentImageId = 0;
    Send<CLoadImageCmd>(nullptr, 0, 0);
}

// Deselects even when the index has no image, then loads the image at that index.
void CProtocolModel::SelectImageByIndex(MvcDefObserver* /*sender*/, int index) {
    SelectPoint(nullptr, nullptr, false, false, false, false);
    if (const CTovricImage* image = m_pDatabase ? m_pDatabase->GetImageFromIndex(index) : nullptr)
        LoadImage(image->m_nIID, true, true, 1);
}

void CProtocolModel::ShowNextImage(MvcDefObserver* /*sender*/) {
    SelectPoint(nullptr, nullptr, false, false, false, false);
    // GetNextImage is asked with the current id, which is 0 when no image is shown.
    if (const CTovricImage* image = m_pDatabase ? m_pDatabase->GetNextImage(m_nCurrentImageId) : nullptr)
        LoadImage(image->m_nIID, true, true, 1);
}

// Returns the current point's alternate image id, or 0 when there is no point or database, or the
// point's row could not be read again. The row is reread only when the data source changed or
// another point is current than last time, so repeated calls for one point cost one watch check
// each.
long CProtocolModel::CurrentAlternateImageId() {
    CAnatomyPoint* point = m_pCurrentPoint;
    if (!point || !m_pDatabase)
        return 0;
    // Tovsketch may have unlinked the detail picture (deleted it) since the point was read.
    const bool changed = m_alternateWatch.Changed(m_pDatabase->m_dataSource);
    if (changed || m_nAlternateCheckedPoint != point->m_nPID) {
        // A row gone, or a read that failed (shown once), offers no detail picture
        // until the file changes again.
        m_bAlternateReadable = m_pDatabase->m_pPointList->ReloadPoint(m_pDatabase, point) == S_OK;
        m_nAlternateCheckedPoint = point->m_nPID;
    }
    return m_bAlternateReadable ? point->m_nSIID : 0;
}

// Goes to the alternate image only when CurrentAlternateImageId confirms it, then reselects the
// point on it, blinking and without sound.
bool CProtocolModel::ShowAlternateImage(MvcDefObserver* sender) {
    CAnatomyPoint* point = m_pCurrentPoint;
    if (!point || CurrentAlternateImageId() == 0)
        return false;
    LoadImage(point->m_nSIID, true, false, 1);
    SelectPoint(sender, point, true, false, true, true);
    return true;
}

bool CProtocolModel::ShowMainImage(MvcDefObserver* sender) {
    CAnatomyPoint* point = m_pCurrentPoint;
    if (!point)
        return false;
    // The current point's own image: the image shown now is the alternate one.
    LoadImage(point->m_nIID, true, false, 1);
    SelectPoint(sender, point, true, false, true, false);
    return true;
}

// Clears every pointer of this model to the point with that id by comparing ids, then tells the
// observers.
bool CProtocolModel::DeletePoint(long pointId) {
    const auto forget = [pointId](CAnatomyPoint*& point) {
        if (point && point->m_nPID == pointId)
            point = nullptr;
    };
    forget(m_pBlinkingPoint);
    forget(m_pSelectedPoint);
    forget(m_pCurrentPoint);
    // The record is about to be deleted: no pointer of the model may outlive it.
    forget(m_pHoverPoint);
    forget(m_pDraggedPoint);
    Send<CDeletePointCmd>(nullptr, static_cast<std::int32_t>(pointId));
    return true;
}

// Each model lets go of the point first. Then every protocol and meridian of the first database
// found drops all its entries of the point, and last the database's point list removes the point
// itself. With no model holding a database, only the models are told.
void RemovePointFromModels(MvcDefObserver* /*sender*/, long pointId) {
    CProtocolDatabase* database = nullptr;
    for (CProtocolModel* model : GetProtocolModelList()) {
        model->DeletePoint(pointId);
        if (!database)
            database = model->GetDatabase();
    }
    if (!database)
        return;
    // The lists that borrow the point let go of it before its owner deletes it.
    for (POSITION pos = database->GetFirstProtocolPos(); pos;) {
        CTovricProtocol* protocol = nullptr;
        database->GetNextProtocol(pos, protocol);
        // A loop, since a list may hold the same point more than once.
        if (protocol)
            while (POSITION at = protocol->m_pointList.FindItemFromId(pointId))
                protocol->m_pointList.RemoveAt(at);
    }
    // Meridians are walked by index until GetMeridianFromIndex gives null.
    for (int i = 0; CMeridian* meridian = database->GetMeridianFromIndex(i); ++i)
        while (POSITION at = meridian->m_pointList.FindItemFromId(pointId))
            meridian->m_pointList.RemoveAt(at);
    database->m_pPointList->RemovePoint(pointId);
}

// --- view input ---------------------------------------------------------------------------

CAnatomyPoint* CProtocolModel::PointAt(CAnatomyDib2* image, const QPoint& position) const {
    if (!image)
        return nullptr;
    // A point chosen in a list or a grid may lie under others: it is still the one
    // the user means, so it goes before the picture's list order.
    CAnatomyPoint* first = nullptr;
    for (CAnatomyPoint* point : image->GetPointList()) {
        if (!image->HitTest(point, position))
            continue;
        if (point == m_pSelectedPoint)
            return point;
        if (!first)
            first = point;
    }
    return first;
}

// Highlights the point under the mouse and sends its text. A move over the same point sends
// nothing. Leaving every point ends the hover, which restores the blinking or selected point's
// text. True while over a point.
bool CProtocolModel::HoverPoint(CAnatomyDib2* image, const QPoint& position) {
    CAnatomyPoint* point = PointAt(image, position);
    if (!point) {
        EndHover();
        return false;
    }
    if (point != m_pHoverPoint) {
        if (m_pHoverPoint && m_pHoverPoint->m_bHighlight) {
            m_pHoverPoint->m_bHighlight = false;
            Send<CPointDrawCmd>(nullptr, m_pHoverPoint);
        }
        point->m_bHighlight = true;
        Send<CPointDrawCmd>(nullptr, point);
        UpdatePointText(nullptr, point);
    }
    m_pHoverPoint = point;
    return true;
}

// Unhighlights and redraws the hovered point, then sends the text of the blinking point, or else
// the selected one (null for neither).
void CProtocolModel::EndHover() {
    if (m_pHoverPoint) {
        m_pHoverPoint->m_bHighlight = false;
        Send<CPointDrawCmd>(nullptr, m_pHoverPoint);
        UpdatePointText(nullptr, m_pBlinkingPoint ? m_pBlinkingPoint : m_pSelectedPoint);
    }
    m_pHoverPoint = nullptr;
}

// A click that only selects. The selected point is left as it is. Another point is selected
// without blink or sound, and any drag is dropped without a last draw. Empty space deselects and,
// outside the editor, renews the item link. Does nothing without a loaded image.
void CProtocolModel::SelectPointAt(CAnatomyDib2* image, const QPoint& position) {
    if (!image || !image->m_bImageLoaded)
        return;
    if (CAnatomyPoint* point = PointAt(image, position)) {
        if (point == m_pSelectedPoint)
            return;
        m_pDraggedPoint = nullptr;
        SelectPoint(nullptr, point, false, false, true, false);
        return;
    }
    SelectPoint(nullptr, nullptr, false, false, false, false);
    if (!IsEditorBuild())
        SetItemLink(nullptr, m_bItemLink != 0);
}

// Outside every point, a drag in progress ends. On the selected point, editing starts dragging it.
// On another point, with point adding on, observers are told first. Then any drag ends, and the
// point is selected with sound, on its alternate image for a detail image; with editing it becomes
// the dragged point. Outside the editor the item link is renewed.
bool CProtocolModel::ClickPoint(CAnatomyDib2* image, const QPoint& position, bool editing) {
    if (!image || !image->m_bImageLoaded) {
        Message("You have clicked on a view with no image bitmap loaded. Please load a bitmap for this image.",
                MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CAnatomyPoint* point = PointAt(image, position);
    if (!point) {
        if (m_pDraggedPoint)
            EndPointDrag(nullptr, image->m_bDetailImage);
        return false;
    }
    if (point == m_pSelectedPoint) {
        if (editing)
            m_pDraggedPoint = point;
        return true;
    }
    if (m_bPointAdding) {
        // Adding the step can find that another program deleted the point, and its
        // record then goes: the point is looked up again by its id.
        const long pid = point->m_nPID;
        Send<CEditorAddPointCmd>(nullptr, point);
        point = m_pDatabase ? m_pDatabase->m_pPointList->GetItemFromId(pid) : nullptr;
        if (!point)
            return true;
    }
    if (m_pDraggedPoint)
        EndPointDrag(nullptr, image->m_bDetailImage);
    if (editing)
        m_pDraggedPoint = point;
    SelectPoint(nullptr, point, false, true, true, image->m_bDetailImage);
    if (!IsEditorBuild())
        SetItemLink(nullptr, m_bItemLink != 0);
    return true;
}

// Erases the point where it is, moves it, and draws it again, each step sent to the observers.
// Does nothing when no point is being dragged.
void CProtocolModel::MoveDraggedPoint(MvcDefObserver* sender, int x, int y, bool editorDraw, bool alternate) {
    if (!m_pDraggedPoint)
        return;
    Send<CPointEraseCmd>(sender, m_pDraggedPoint);
    m_pDraggedPoint->SetPosition(x, y, alternate);
    DrawDraggedPoint(sender, editorDraw, alternate);
}

void CProtocolModel::EndPointDrag(MvcDefObserver* sender, bool alternate) {
    if (!m_pDraggedPoint)
        return;
    // Draws the point a last time with the editor's command before forgetting it.
    DrawDraggedPoint(sender, true, alternate);
    m_pDraggedPoint = nullptr;
}

void CProtocolModel::DrawDraggedPoint(MvcDefObserver* sender, bool editorDraw, bool /*alternate*/) {
    if (!m_pDraggedPoint)
        return;
    // editorDraw picks CEditorPointDrawCmd, otherwise a plain point redraw. The alternate flag
    // plays no part here.
    if (editorDraw)
        Send<CEditorPointDrawCmd>(sender, m_pDraggedPoint);
    else
        Send<CPointDrawCmd>(sender, m_pDraggedPoint);
}

// --- the protocol editor ----------------------------------------------------------------------

std::string CProtocolModel::GetTovrouteCommandLine() const {
    // Quoted: the folder may hold blanks.
    return "\"" + GetProgramFolder() + "Tovroute\" " + std::to_string(m_pCurrentProtocol ? m_nCurrentProtocolId : 0);
}

// Runs the protocol editor through Wait with the current protocol's id, 0 for none or the archive.
// Afterwards the list is reloaded and the protocol selected again, since the editor may have
// changed it. If the editor cannot be run, a message names the path looked at and false returns.
bool CProtocolModel::RunTovroute() {
    if (!Wait(GetTovrouteCommandLine())) {
        Message("Unable to run Protocol Editor, we looked for it at the path: \"" + GetProgramFolder() + "Tovroute\"\n",
                MB_OK | MB_ICONERROR);
        return false;
    }
    ReloadProtocolList();
    // A protocol that vanished was cleared by the reload, so 0 then selects the list's first
    // protocol.
    SelectProtocol(nullptr, m_pCurrentProtocol ? m_pCurrentProtocol->m_nSID : 0);
    return true;
}
