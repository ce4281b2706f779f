// CPointEditDialog and CPointsForm: the points of one image. The dialog covers the
// main window and holds the form: a record grid of the image's tblPoints rows
// above an anatomy view of the image in point-editing mode (drag a point to move
// it, arrow keys for single pixels), with a splitter between them. The view has a
// protocol model of its own.
//
// Contract:
//  - For a main image every column but the identifiers and the sound size may be
//    edited, rows added and deleted; for an alternate (detail) view only X2 and Y2,
//    and no rows come or go.
//  - A new row is stored with the image's IID and X, Y, X2, Y2 = 10. An edited row
//    is checked against the picture (x from 1 to the width, y from 1 to the
//    height, X2/Y2 in an alternate view) with the four warnings; a refused row
//    shows its stored values again.
//  - The grid's row and the view's selected point follow each other. A dropped
//    point, and every arrow step, writes at once the two coordinates of the
//    picture it moves on (X, Y on a main image, X2, Y2 on a detail image), only
//    where the row still holds the place the picture showed: another program's
//    move or delete since is told in words and kept, and the picture, its tool tip
//    and the grid then show what is stored. The point's record takes what is
//    stored after every write of its row, stored or refused.
//  - Main or detail picture, and the caption, follow the image's row as stored
//    when the window is set up.
//  - The picture shows the points stored on it: those another program added,
//    moved or deleted since the last look are read again (when the file's data
//    version changed) before the mouse points at them or the picture is drawn.
//  - Deleting a point (after "Are you sure you want to delete the point: ...",
//    which names its code as stored) deletes its row and its protocol steps in
//    one transaction, only while the row still holds the code and picture the
//    question showed, and takes it off every model and list; another program's
//    change or delete is told in words and kept.
//  - The three button columns load (a wave file), play and delete the point's sound
//    (after a question naming the point); with no point chosen they refuse in words.
//  - The grid's row follows its point, also when the points are read again: when
//    another program deleted the chosen point, no row is current and no other
//    point becomes the chosen one.
//  - The row being typed is written when the picture is clicked and when the
//    dialog closes.
#pragma once

#include "image_editor/ImageForm.h"
#include "platform/data/DataSource.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"
#include "store/protocol/AnatomyPoint.h"

#include <QPoint>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CAnatomyPoint;
class CAnatomyView;
class CKeysetRecordset;
class CPointsForm;
class CProtocolDatabase;
class CProtocolModel;
class CRecordGrid;
class QLabel;
class QSplitter;

// The dialog's place in the user guide (F1).
inline constexpr const char* kImagePointsHelpTopic = "tovsketch.html#points";
inline constexpr int IDC_POINTS_GRID = 2016;
inline constexpr int IDC_POINTS_VIEW = 59648;
inline constexpr int IDC_POINTS_FORM = 59657;

inline constexpr const char* kXTooSmallText = "Point X position is too small.";
inline constexpr const char* kYTooSmallText = "Point Y position is too small.";
inline constexpr const char* kXTooLargeText = "Point X position is larger than width of image.";
inline constexpr const char* kYTooLargeText = "Point Y position is larger than height of image.";
inline constexpr const char* kAlternateCaption = "Detail image: edit point coordinates only!";
// A move refused for another program's change since the picture showed the point.
inline constexpr const char* kPointMovedBehindText =
    "Another program moved this point on this picture since it was shown here, so your move was not stored. "
    "The picture now shows where it is stored.";
inline constexpr const char* kPointDeletedBehindText =
    "Another program deleted this point since it was shown here, so your move was not stored.";
// A move on a picture another program deleted; %s: the picture's name.
inline constexpr const char* kPictureDeletedBehindText =
    "Another program deleted the picture '%s' since it was shown here, so your move was not stored.";
// A new point, or a change of a point's detail picture, for a picture another
// program deleted; %s: the picture's name, then "the new point" or "your change".
inline constexpr const char* kPictureDeletedBeforeWriteText =
    "Another program deleted the picture '%s' since it was shown here, so %s was not stored.";
// A sound loaded for a point another program deleted.
inline constexpr const char* kPointSoundNotStoredText =
    "Another program deleted this point since it was shown here, so its sound was not stored.";
// A sound button, or another action on the chosen point, with no point chosen (the
// chosen one may have been deleted by another program meanwhile).
inline constexpr const char* kNoPointChosenText = "No point is chosen. Please choose a point in the list first.";
// A delete of a point another program deleted or changed since it was shown.
inline constexpr const char* kPointDeletedBeforeText = "Another program deleted this point since it was shown here.";
inline constexpr const char* kPointChangedBeforeDeleteText =
    "Another program changed this point while you were asked, so it was not deleted. The window now shows it as "
    "stored.";

class CPointEditDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 902 };
    CPointEditDialog(long imageId, CProtocolDatabase* database, QWidget* parent = nullptr);
    ~CPointEditDialog() override;

    bool OnInitDialog() override;
    // Closing the window ends the dialog as "&Close" does.
    void reject() override;
    // Every close writes the row being typed first; while it is refused (a new
    // point the database does not take) the dialog stays open.
    void done(int result) override;
    CPointsForm* GetPointsForm() const { return m_pForm; }

    long m_nImageId;

private:
    CPointsForm* m_pForm;
};

class CPointsForm : public CMessageTarget<QWidget>, public MvcDefObserver {
    Q_OBJECT
public:
    CPointsForm(CProtocolDatabase* database, QWidget* parent = nullptr);
    ~CPointsForm() override;

    void OnInitialUpdate();
    // Fills the form for an image; false only for an alternate view without points.
    bool SetUpImage(long imageId);
    // Checks the edited row's position against the picture; false when it is out
    // of range (after its warning). The point takes the row once it is written.
    bool UpdatePoint();

    // Writes the row being edited, if any (a refused change of a point shows its
    // stored values again); false when a row stays typed for correction.
    bool CommitPending();
    // PID of the current row; 0 for none.
    long GetCurrentPointId() const;
    // The same for an action on the chosen point: with none chosen (another
    // program may have deleted the one chosen, which chooses no other), 0 after
    // saying so.
    long ChosenPointId() const;
    bool IsAlternateView() const { return m_bAlternate != 0; }
    // The image the form was last set up for; 0 before.
    long GetImageId() const { return m_nImageId; }

    CRecordGrid* GetGrid() const { return m_pGrid; }
    CAnatomyView* GetAnatomyView() const { return m_pAnatomyView; }
    CProtocolModel* GetModel() const { return m_pModel; }
    QLabel* GetSplitCaption() const { return m_pSplitCaption; }
    const std::shared_ptr<CKeysetRecordset>& GetRecordset() const { return m_pRecordset; }

    // The sound buttons of the current row's point.
    void OnLoadSound();
    void OnTestSound();
    void OnDeleteSound();

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnModelDestroyed(MvcModel* model) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CProtocolDatabase* Database() const { return m_pDatabase; }
    void OnRowColChange(const QVariant& lastRow);
    void OnBeforeUpdate(bool* cancel);
    void OnBeforeDelete(bool* cancel);
    void OnPostEvent(int number);
    void OnButtonClick(int column);
    // The grid's row of that point; -1 when it has none.
    int RowOfPoint(long pid) const;
    // Writes the point's place on the picture shown into its row, guarded by the
    // place the picture showed when the drag began; see the contract.
    void StorePointPosition(CAnatomyPoint* point);
    // The places the picture shows, taken when a press may begin a drag.
    void NoteShownPositions();
    // The picture takes the points stored on it now: new ones join it, the others
    // show their rows, and those no longer on it leave. Not while a point is dragged.
    void ReadStoredPoints();
    // The same, when another program committed since the last look.
    void ReadStoredPointsIfChanged();
    bool Dragging() const;
    // The point's record takes its stored row, and the picture shows it; false
    // when the row is gone (the point then leaves the form, posted).
    bool RefreshPoint(CAnatomyPoint* point);
    void SelectInView(CAnatomyPoint* point, MvcDefObserver* sender);
    // Says `text` of a point another program deleted; the point leaves the window.
    void TellPointGone(long pid, const char* text);

    CProtocolDatabase* m_pDatabase;
    CProtocolModel* m_pModel = nullptr;
    std::shared_ptr<CKeysetRecordset> m_pRecordset;
    QLabel* m_pSplitCaption = nullptr;
    CRecordGrid* m_pGrid = nullptr;
    CAnatomyView* m_pAnatomyView = nullptr;
    QWidget* m_pViewport = nullptr;   // the view's, whose presses the form watches
    QSplitter* m_pSplitter = nullptr;
    long m_nImageId = 0;
    std::string m_strImageName;   // the picture's name as stored when the form was set up
    int m_bReady = 0;
    int m_bInserting = 0;
    int m_bAlternate = 0;
    long m_lPendingDeletion = 0;
    long m_lPendingSelection = 0;
    long m_nRefusedPicture = 0;   // the picture whose absence refused the row being written
    std::vector<long> m_pendingRemovals;   // points gone from the file, to leave the window
    PointShown m_deletionShown;            // the point the delete question named
    RowsTaken m_deletionAsked;             // and what it named going with it
    std::string m_strDeletionName;
    CDataVersionWatch m_storedPoints;      // since the picture's points were last read
    std::string m_strPendingRefusal;   // a move's refusal, told once the input is done
    // PID -> the place on this picture the window showed when the drag began, or
    // where the last step stored it.
    std::unordered_map<long, CPlaceAsRead> m_shownPositions;
};
