// CProtocolFormView: the protocol editor's one view. A combo box picks the protocol,
// the views list picks an anatomy image, the points list shows that image's points
// with a check box per point (checked: a step of the protocol), the anatomy view
// shows the image, and the step list (CProtocolListEditBox) shows the protocol's
// steps in order. Checking a point, clicking it on the image or the registered
// message TovricAddPointMsg adds a step; unchecking or deleting a step removes it;
// moving a step reorders the protocol. Every change is written to the protocol
// database at once through the protocol's sequence operations.
//
// Contract:
//  - A step is known by its point's identifier: one point is at most one step of a
//    protocol, and two points of one code (LU 1 and HT 1, or the two sides) are
//    two steps. A point already in the protocol is refused with "This point is
//    already in the list.".
//  - After every move and every deletion the protocol's stored orders are 0..n-1 in
//    the step list's order, written in one transaction; a new step is stored with
//    the next number.
//  - Only the user's changes of the lists act; filling them acts on nothing.
//  - The protocols offered are those the file holds: the list is read again when
//    another program (another window) committed since, before the combo opens or
//    takes a key, before every change of the steps, and when the window is
//    activated while it shows no protocol. A protocol or point another program deleted since it was shown takes
//    no step: the window says so ("Another program deleted the protocol '...'
//    since it was shown here, so your step was not stored.") and shows what is
//    stored.
//  - When the view goes it detaches from model 0 and runs the closing announcement
//    (if one was given) with model 0's current protocol, 0 when there is none.
#pragma once

#include "platform/data/DataSource.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/WindowMessages.h"
#include "store/protocol/TovricProtocol.h"
#include "widgets/CmdUI.h"
#include "widgets/ListBoxEditor.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class CAnatomyPoint;
class CAnatomyView;
class CListCtrlEx;
class CProtocolDatabase;
class CProtocolFormView;
class CProtocolModel;
class QComboBox;
struct NMLISTVIEW;

inline constexpr const char* kAlreadyInListText = "This point is already in the list.";
inline constexpr const char* kNoProtocolsText =
    "There are no protocols defined in the database. Please select the Create Protocol menu item to create a new "
    "protocol.";
inline constexpr const char* kNewProtocolName = "-- create new protocol --";
// What another program deleted since the window showed it: "Another program
// deleted the protocol 'Lung' since it was shown here", then ", so your step was
// not stored." or "." when nothing was being done.
inline constexpr const char* kProtocolKind = "protocol";
inline constexpr const char* kPointKind = "point";
inline constexpr const char* kYourStep = "your step";
inline constexpr const char* kYourChange = "your change";

// Control identifiers of the form.
inline constexpr int IDC_VIEWS_LIST = 1801;
inline constexpr int IDC_POINTS_LIST = 1802;
inline constexpr int IDC_STEP_LIST = 1804;
inline constexpr int IDC_PROTOCOL_COMBO = 1809;
inline constexpr int IDC_ANATOMY_VIEW = 59648;

// The step list: reports moves and deletions to its view.
class CProtocolListEditBox : public CListBoxEditor {
    Q_OBJECT
public:
    explicit CProtocolListEditBox(CProtocolFormView* view, QWidget* parent = nullptr);

protected:
    void OnItemMoved(int oldIndex, int newIndex, const std::string& text) override;
    bool OnItemDelete(int index, const std::string& text) override;
    void OnItemDeleted(int index, const std::string& text) override;

private:
    CProtocolFormView* m_pView;
};

class CProtocolFormView : public CMessageTarget<QWidget>, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    CProtocolFormView(CProtocolModel* model, QWidget* parent = nullptr);
    ~CProtocolFormView() override;

    // Fills the lists, switches point adding on and observes model 0.
    void OnInitialUpdate();
    // What runs with the current protocol when the view goes.
    void SetClosingAnnouncement(std::function<void(long protocolId)> announce) { m_announce = std::move(announce); }

    QComboBox* GetProtocolCombo() const { return m_pCombo; }
    CListCtrlEx* GetViewsList() const { return m_pViews; }
    CListCtrlEx* GetPointsList() const { return m_pPoints; }
    CProtocolListEditBox* GetStepEditor() const { return m_pSteps; }
    CAnatomyView* GetAnatomyView() const { return m_pAnatomyView; }

    // Adding a step (TovricAddPointMsg, a click on the image while adding is on).
    void AddStep(long pointId);
    // The user checked (wasChecked false) or unchecked a row of the points list.
    void ToggleRow(int row, bool wasChecked);
    // The step editor's notifications.
    void OnStepMoved(int oldIndex, int newIndex);
    void OnStepDeleting(long pointId);
    void OnStepDeleted();

    // The view's commands.
    void OnCreateProtocol();
    void OnDeleteProtocol();
    void OnRenameProtocol();
    void OnImportProtocol();
    void OnExportProtocol();

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnModelDestroyed(MvcModel* model) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CProtocolDatabase* Database() const;
    void FillProtocolCombo();
    void FillViewsList();
    // Highlights the View list's row of the picture the anatomy view shows.
    void SelectShownView();
    void FillPointsList();
    void FillStepList();
    // The combo's selection changed.
    void OnSelectProtocol();
    void OnViewsItemChanged(const NMLISTVIEW* info);
    void OnPointsItemChanged(const NMLISTVIEW* info);
    void OnStepSelChange();
    // Checks or unchecks the points list's row of the point, when it is listed.
    void CheckPointRow(long pointId, bool checked);
    // Stores the step list's order as the protocol's orders 0..n-1.
    void RenumberSteps();
    // Move Point Up/Down: the selected step, on the steps the file holds now.
    void MoveStep(bool up);
    // Reads the protocol list again when another program (or another window)
    // committed to the file since it was read: the combo offers what is stored.
    // When the protocol shown is gone, says so - with `lost`, what was not stored
    // (null: nothing was being done; "": the caller has said it) - and shows
    // another one (or none). Unread when the file could not be read (shown): what
    // the user was doing is not done then, as it could not be checked.
    enum class ProtocolsNow { Current, Gone, Unread };
    ProtocolsNow MakeProtocolsCurrent(const char* lost);
    enum class StepsNow { Same, ReadAgain, ProtocolGone, Unread };
    // Whether a change of the steps stops here: its protocol is gone, or the
    // file could not be read.
    static bool Stops(StepsNow now) { return now == StepsNow::ProtocolGone || now == StepsNow::Unread; }
    // The same, then the current protocol's steps are read again and shown, with
    // the points' check marks, when the file changed since they were read.
    StepsNow MakeStepsCurrent(const char* lost);
    // A step refused because its protocol or point is gone: said so, and the
    // window shows what is stored.
    void TellStepNotStored(StepParent missing, long pointId, const char* lost);
    // Reads the current protocol's steps from the file and shows them; false when
    // they could not be read (shown).
    bool ShowStoredSteps();
    void EnableControls(bool enable);
    void Message(const std::string& text, unsigned type);

    CProtocolModel* m_pModel;
    QComboBox* m_pCombo = nullptr;
    CListCtrlEx* m_pViews = nullptr;
    CListCtrlEx* m_pPoints = nullptr;
    CProtocolListEditBox* m_pSteps = nullptr;
    CAnatomyView* m_pAnatomyView = nullptr;
    std::function<void(long)> m_announce;
    std::string m_strSelectedProtocol = kNewProtocolName;
    int m_nProtocolCount = 0;
    int m_nImageCount = 0;
    int m_bViewsFilled = 0;
    int m_nFilling = 0;   // above 0 while the program fills or checks the lists
    long m_nLastStepPoint = 0;
    CDataVersionWatch m_stepsWatch;   // since the steps were read
};
