// CProtocolModel: the presentation model behind every anatomy view. It knows the
// current protocol (an ordered sequence of anatomy points), the current anatomy
// image, the current, selected, blinking, hovered and dragged points, the
// highlighted meridian and the meridian walk; it plays the point sound when a point
// is selected, steps through the protocol or the walk, tells the item side which
// meridian the current point lies on (CItemLinkCmd), starts the protocol editor and
// keeps the [Protocol] settings of Tovric.ini.
//
// Contract:
//  - The records (protocols, images, points, meridians) belong to the protocol
//    database, which outlives the model; the model only points at them. The one
//    record it owns is the temporary archive protocol built from an archive
//    session's traces.
//  - One model per anatomy view number, kept in the program-wide model list
//    (CreateProtocolModel, DeleteProtocolModel). Model 0 is the program's own: the
//    only one that writes its settings (when it is deleted) and the one the
//    application object, the main frame and the session model reach.
//  - Every change is announced with a notification command (NotifyCommands.h) to
//    every observer but the sender, on the user-interface thread. Views hand the
//    model their picture (CAnatomyDib2) with the mouse position in window pixels.
//  - Sounds go through an IPointSound (tests put in their own); beeps through
//    MessageBeep; messages through the prompter with the test keys off.
#pragma once

#include "anatomy/PointTesting.h"
#include "platform/data/DataSource.h"
#include "platform/mvc/MvcPresentationModel_T.h"
#include "platform/mvc/MvcVisualPart.h"
#include "store/core/IniPrefs.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAnatomyDib2;
class CAnatomyPoint;
class CMeasurementTrace;
class CMeridian;
class CProtocolDatabase;
class CTovricProtocol;
class CTraceList;

// How a selected point sounds. The program's own plays the stored sound with the
// point-sound player and a wave file through the media layer, both without waiting.
class IPointSound {
public:
    virtual ~IPointSound() = default;
    // AudioType 1: the sound stored with the point.
    virtual void PlayPointSound(CProtocolDatabase* database, long pid) = 0;
    // AudioType 2: the wave file PointWaveFile names.
    virtual void PlayWaveFile(const std::string& path) = 0;
};
IPointSound& GetProgramPointSound();

// The beeps the model gives: a plain one for AudioType 0, the warning one at the
// ends of a protocol or walk and before the walk's messages.
inline constexpr unsigned kPlainBeep = 0xFFFFFFFF;
inline constexpr unsigned kWarningBeep = 0x30;   // MB_ICONEXCLAMATION

class CProtocolModel : public MvcPresentationModel_T<MvcVisualPart>, public ITestPointSource, protected CIniPrefs {
public:
    // Reads the settings (not in the editors).
    explicit CProtocolModel(CProtocolDatabase* database);
    // Model 0 stores the current protocol as LastProtocolId and writes the settings
    // (not in the editors).
    ~CProtocolModel() override;
    CProtocolModel(const CProtocolModel&) = delete;
    CProtocolModel& operator=(const CProtocolModel&) = delete;

    bool IsModified() const override { return m_bModified != 0; }
    CProtocolDatabase* GetDatabase() const { return m_pDatabase; }
    // Null puts the program's sound back.
    void SetPointSound(IPointSound* sound) { m_pSound = sound ? sound : &GetProgramPointSound(); }

    // ITestPointSource: the current point's PID and label.
    bool GetCurrentPoint(long& pointId, std::string& name) const override;

    // --- protocols and meridians ------------------------------------------------------
    // Selects that protocol; 0 on the program's first call takes the start-up choice
    // (ProtocolLoadType); an unknown id takes the first protocol of the list. TRUE.
    bool SelectProtocol(MvcDefObserver* sender, long protocolId);
    bool ReselectProtocol(MvcDefObserver* sender);
    // Reloads the current image, reselects the blinking (else the selected) point and
    // announces the protocol again.
    void RefreshProtocol(MvcDefObserver* sender);
    // Reloads the protocol list and finds the current protocol in it again. FALSE
    // when the list could not be read or no protocol was current.
    virtual bool ReloadProtocolList();
    // Makes the protocol list current before it is shown or a choice from it is
    // acted on: read again when another program (Tovroute on its own) committed
    // since the last look; true then. The current protocol is announced again, under
    // the name it has now; one that program deleted gives way to the first of the
    // list, as after the editor, and the user is told so. Call it where nothing
    // holds the list's records (they are identified by their SID). A caller that
    // words the loss itself (a write refused) passes `tellGone` false.
    bool RefreshProtocolList(bool tellGone = true);
    // Selects a protocol the user chose from a list shown earlier (`shownName` is
    // the name it showed): the list is made current first (RefreshProtocolList),
    // and a protocol another program deleted since is refused in words. FALSE then.
    bool SelectShownProtocol(MvcDefObserver* sender, long protocolId, const std::string& shownName);
    // The temporary protocol of an archive session: the traces' points, each once.
    bool LoadArchiveProtocol(const CTraceList* traces);
    bool SelectArchiveProtocol();
    bool SelectMeridian(MvcDefObserver* sender, long meridianId, bool highlight);
    void ToggleMeridianWalk();
    bool IsMeridianWalkActive() const { return m_bWalkActive != 0; }
    // Starts the protocol editor on the current protocol and waits for it; then the
    // reloaded list and the editor's protocol. FALSE when it could not be started.
    bool RunTovroute();
    // The command line RunTovroute starts.
    std::string GetTovrouteCommandLine() const;

    // --- points and images ---------------------------------------------------------------
    void SelectPoint(MvcDefObserver* sender, CAnatomyPoint* point, bool blink, bool playSound, bool select,
                     bool alternate);
    bool StepPoint(bool back);
    // The probe button in point testing: the next point, unless the single-item
    // test window takes the button.
    void OnProbeButton();
    bool SetItemLink(MvcDefObserver* sender, bool on);
    void ToggleItemLink() { SetItemLink(nullptr, !m_bItemLink); }
    bool IsItemLinkOn() const { return m_bItemLink != 0; }
    // The switch alone, without telling anyone (the image form when it goes).
    void ClearItemLinkSwitch() { m_bItemLink = 0; }
    bool LoadImage(long imageId, bool force, bool deselect, int mode);
    // No picture is current any more (the one shown is gone, and none is chosen in
    // its place): the selection and the hover end, and the views load no picture
    // (a CLoadImageCmd for image 0).
    void UnloadImage();
    void SelectImageByIndex(MvcDefObserver* sender, int index);
    void ShowNextImage(MvcDefObserver* sender);
    // The current point's detail picture as stored now (its row is read again when
    // another program committed since the last look, or another point became
    // current); 0 for none. Shown only while it has one.
    long CurrentAlternateImageId();
    bool ShowAlternateImage(MvcDefObserver* sender);
    bool ShowMainImage(MvcDefObserver* sender);
    void UpdatePointText(MvcDefObserver* sender, CAnatomyPoint* point);
    // Image editor: forgets the point where it is the blinking, selected or current
    // one and tells every observer (CDeletePointCmd). TRUE.
    bool DeletePoint(long pointId);

    // --- view input (window pixels of the view's picture) -----------------------------
    // The point under `position`: of points stacked there the selected one, else the
    // first in the picture's list; none when no point is there. Hover, click, drag
    // and tool tip all take this one.
    CAnatomyPoint* PointAt(CAnatomyDib2* image, const QPoint& position) const;
    bool HoverPoint(CAnatomyDib2* image, const QPoint& position);
    // No point is under the mouse any more (it left the picture, or the picture
    // changed): the hovered point, if any, loses its highlight and the point text
    // goes back to the blinking, else the selected point.
    void EndHover();
    bool ClickPoint(CAnatomyDib2* image, const QPoint& position, bool editing);
    void SelectPointAt(CAnatomyDib2* image, const QPoint& position);
    void MoveDraggedPoint(MvcDefObserver* sender, int x, int y, bool editorDraw, bool alternate);
    void EndPointDrag(MvcDefObserver* sender, bool alternate);
    void DrawDraggedPoint(MvcDefObserver* sender, bool editorDraw, bool alternate);

    // --- settings --------------------------------------------------------------------------
    bool ReadPersistentData();
    bool WritePersistentData();

    // --- state, read by the views and the preference pages -----------------------------
    CTovricProtocol* GetCurrentProtocol() const { return m_pCurrentProtocol; }
    long GetCurrentProtocolId() const { return m_nCurrentProtocolId; }
    long GetCurrentImageId() const { return m_nCurrentImageId; }
    CAnatomyPoint* GetCurrentPointRecord() const { return m_pCurrentPoint; }
    CAnatomyPoint* GetSelectedPoint() const { return m_pSelectedPoint; }
    CAnatomyPoint* GetBlinkingPoint() const { return m_pBlinkingPoint; }
    CAnatomyPoint* GetDraggedPoint() const { return m_pDraggedPoint; }
    CAnatomyPoint* GetHoverPoint() const { return m_pHoverPoint; }
    CMeridian* GetHighlightedMeridian() const { return m_pHighlightedMeridian; }
    CTovricProtocol* GetArchiveProtocol() const { return m_pArchiveProtocol.get(); }
    const std::vector<CAnatomyPoint*>& GetWalkPoints() const { return m_walkPoints; }

    int m_bModified = 0;
    int m_nViewNumber = -1;
    int m_nLastProtocolId = 0;
    int m_nInitialProtocolId = 0;
    int m_nProtocolLoadType = 2;   // 0 none, 1 last, 2 initial protocol at start-up
    int m_bAudioEnable = 0;
    int m_nAudioType = 1;          // 0 beep, 1 stored point sound, 2 PointWaveFile
    int m_bPointAdding = 0;        // editors: a click sends CEditorAddPointCmd
    std::string m_strPointWaveFile;

private:
    template <class Cmd, class... Args>
    void Send(MvcDefObserver* sender, Args&&... args) {
        Cmd cmd(std::forward<Args>(args)...);
        NotifyObservers(sender, &cmd);
    }
    // SelectProtocol's first step: no protocol, image, meridian or walk.
    void ResetSelection();
    // SelectProtocol's fourth step on m_pCurrentProtocol.
    void ShowCurrentProtocol();
    bool BeginMeridianWalk();
    void EndMeridianWalk();
    // CPointDrawCmd for each point of the list on the current image.
    template <class List>
    void RedrawPointsOnImage(const List& points);
    void PlaySelectionSound(CAnatomyPoint* point);
    // A message box with the test keys off.
    static void Message(const std::string& text, unsigned type);

    CProtocolDatabase* m_pDatabase;
    IPointSound* m_pSound;
    CTovricProtocol* m_pCurrentProtocol = nullptr;
    std::unique_ptr<CTovricProtocol> m_pArchiveProtocol;
    CMeridian* m_pWalkMeridian = nullptr;
    CMeridian* m_pHighlightedMeridian = nullptr;
    std::vector<CAnatomyPoint*> m_walkPoints;
    CAnatomyPoint* m_pCurrentPoint = nullptr;
    CAnatomyPoint* m_pSelectedPoint = nullptr;
    CAnatomyPoint* m_pBlinkingPoint = nullptr;
    CAnatomyPoint* m_pHoverPoint = nullptr;
    CAnatomyPoint* m_pWalkStartPoint = nullptr;
    CDataVersionWatch m_protocolListWatch;   // since the protocol list was last read
    CDataVersionWatch m_alternateWatch;   // since the current point's row was last read
    long m_nAlternateCheckedPoint = 0;     // the point it was read for
    bool m_bAlternateReadable = false;     // whether that read found the row
    int m_bItemLink = 0;
    int m_bWalkActive = 0;
    long m_nCurrentProtocolId = 0;
    long m_nHighlightedMeridianId = 0;
    int m_nProtocolPosition = 0;
    int m_nWalkPosition = 0;
    CAnatomyPoint* m_pDraggedPoint = nullptr;
    long m_nCurrentImageId = 0;
};

// The program-wide list of protocol models, in creation order.
using CProtocolModelList = std::vector<CProtocolModel*>;
const CProtocolModelList& GetProtocolModelList();

// A new model for that view number, appended to the list; null after "Out of memory.".
CProtocolModel* CreateProtocolModel(CProtocolDatabase* database, int viewNumber);
// Deletes the first model of that view number; true when there was one.
bool DeleteProtocolModel(int viewNumber);
// The first model of that view number, or null.
CProtocolModel* FindProtocolModel(int viewNumber);

// Image editor: DeletePoint on every model of the list, then the point leaves the
// protocol database's lists (the protocols' and meridians' borrowed lists first,
// then the list that owns it). The sender is not passed on: every observer hears.
void RemovePointFromModels(MvcDefObserver* sender, long pointId);

// The program-wide state a new program starts with: the first selection still to
// come (it applies the start-up choice) and no point linked to the items. For tests
// that run several programs' worth of models in one process.
void ResetProtocolModelProgramState();

// Which program the models serve, one setting for the whole program, made before its
// first model. The main program's models read the [Protocol] settings (model 0
// writes them back) and tell the items which meridian a clicked point lies on. The
// editors' models keep the constructor's settings for the whole run (no sound, the
// first protocol at the first selection), never touch the ini file and link nothing
// to the items; the archive protocol, the meridian walk and the stepping are left
// to the main program.
enum class ProtocolModelBuild { Program, Editor };
void SetProtocolModelBuild(ProtocolModelBuild build);
ProtocolModelBuild GetProtocolModelBuild();

// Whether the single-item test window takes the probe button: the program's hook
// answers (and steps the window when it takes it); without a hook, no.
bool SingleItemWindowTakesProbeButton();
void SetSingleItemProbeHook(std::function<bool()> hook);
