// CImageForm: the image editor's main view. A record grid over tblImages in name
// order (IID hidden, the sizes and the "Alt View" box locked, an "Edit..." button
// column), the five command buttons above it and the anatomy view of model 0
// beside it, showing the image of the current row.
//
// Contract:
//  - The in-memory image list of the protocol database follows the grid: a row
//    added in the grid joins it, a written row's code, name and notes are copied
//    into its record, a deleted row leaves it.
//  - New Image stores the name and the code together in the new row.
//  - Deleting an image (the command, or Delete in the grid after "Delete image:
//    <name> and all its points? ...", which says how many protocol steps go with
//    them and how many points of other pictures placed on it stay) deletes its
//    row, its points and their protocol steps in one transaction, and unlinks the
//    points placed on it; then takes its points off every model and list and the
//    record off the image list.
//  - New Image and Edit Image show the row as stored and write only the fields
//    the properties dialog changed, guarded as the grid's rows are; the image's
//    record then holds the row as stored, written or refused.
//  - Failures of the recordset are shown where they occur, in words; the data stays as it is.
//  - The grid's row follows its picture: a picture another program deleted while
//    its properties were open (found when they close) leaves the list, and no
//    other picture is chosen in its place. Edit Image, Edit Points and Delete
//    Image with no picture chosen say so; Edit Image and Edit Points on a picture
//    another program deleted name it, open nothing and leave none chosen.
//  - A question that cannot be made (what goes with the picture cannot be read)
//    is not asked: the failure is said.
#pragma once

#include "store/core/References.h"

#include "platform/base/Result.h"
#include "platform/ui/WindowMessages.h"
#include "widgets/CmdUI.h"

#include <QWidget>

#include <memory>
#include <string>

class CAnatomyPoint;
class CAnatomyView;
class CKeysetRecordset;
class CProtocolDatabase;
class CProtocolModel;
class CRecordGrid;

inline constexpr int IDC_IMAGE_GRID = 2005;
inline constexpr int IDC_NEW_IMAGE = 2007;
inline constexpr int IDC_DELETE_IMAGE = 2008;
inline constexpr int IDC_EDIT_POINTS = 2009;
inline constexpr int IDC_EDIT_IMAGE = 2011;
inline constexpr int IDC_REFRESH_LIST = 2012;
inline constexpr int IDC_IMAGE_FORM_VIEW = 59649;

// Edit Image or Edit Points with no picture chosen (another program may have
// deleted the one chosen, which chooses no other).
inline constexpr const char* kNoPictureChosenText = "No picture is chosen. Please choose a picture in the list first.";
// Edit Image or Edit Points on a picture another program deleted; %s: its name.
inline constexpr const char* kPictureGoneText =
    "Another program deleted the picture '%s' since it was shown here, so it was not opened.";

// Deletes image `iid`'s row, its points and their steps in one transaction; the
// failure (shown) or S_OK. With `asked` (what the question named), only that:
// when another program changed it since, nothing is deleted and S_FALSE answered:
// the user is told, or, with `changed`, that is set for the caller to tell.
HRESULT DeleteImageRows(CProtocolDatabase* database, long iid, const RowsTaken* asked = nullptr,
                        bool* changed = nullptr);
// Deletes point `pid`'s row and its steps in one transaction.
HRESULT DeletePointRows(CProtocolDatabase* database, long pid);
// What a question about a point showed of it: its code, on its main picture.
struct PointShown {
    std::string code;
    long iid = 0;
};
// The same, only while the row still holds what the question showed: S_FALSE,
// with nothing deleted, when another program deleted or changed it since. With
// `asked` (what FindPointDeletion found), only that: when the steps changed,
// S_FALSE with `changed` set.
HRESULT DeleteShownPointRows(CProtocolDatabase* database, long pid, const PointShown& shown,
                             const RowsTaken* asked = nullptr, bool* changed = nullptr);
// What deleting a point takes: its row and its protocol steps, in how many protocols.
struct PointDeletion {
    RowsTaken rows;
    long steps = 0;
    long protocols = 0;
};
HRESULT FindPointDeletion(CProtocolDatabase* database, long pid, PointDeletion& deletion);
// "20, Shenting (right side)": a point as the user tells it from the other point
// of its code.
std::string PointShownName(const CAnatomyPoint& point);
// "Are you sure you want to delete the point: 20, Shenting (right side) and its
// place in 2 protocols? ...": the point by what the user sees of it, and its steps.
std::string PointDeleteQuestion(const CAnatomyPoint& point, const PointDeletion& deletion);

// An image's texts and detail flag, as its row holds them or a dialog shows them.
struct ImageFields {
    std::string code;
    std::string name;
    std::string notes;
    bool alternate = false;
};

class CImageForm : public CMessageTarget<QWidget>, public CCmdTarget {
    Q_OBJECT
public:
    CImageForm(CProtocolModel* model, QWidget* parent = nullptr);
    ~CImageForm() override;

    void OnInitialUpdate();

    // IID of the current row; 0 for none or a null value.
    long GetCurrentImageId() const;

    void OnNewImage();
    void OnDeleteImage();
    void OnEditImage();
    void OnEditPoints();
    void OnRefreshList();

    CRecordGrid* GetGrid() const { return m_pGrid; }
    CAnatomyView* GetAnatomyView() const { return m_pAnatomyView; }
    const std::shared_ptr<CKeysetRecordset>& GetRecordset() const { return m_pRecordset; }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CProtocolDatabase* Database() const;
    void OpenRecordset();
    void OnRowColChange();
    void OnBeforeDelete(bool* cancel);
    void OnPostEvent(int number);
    // Writes into image `iid`'s row the fields that `chosen` changes from `shown`,
    // guarded by the values the row was read with; false when nothing was written
    // (the failure or another program's change told in words).
    bool WriteImageFields(long iid, const ImageFields& shown, const ImageFields& chosen);
    // The image's record takes its row as stored now.
    void RefreshImageRecord(long iid);
    // Shows a failed write of the recordset in words, then drops its edit.
    void DropFailedWrite(HRESULT hr);
    // After the confirmation: the rows, the points, the record; the grid again.
    void DeleteConfirmedImage(long iid);
    // The picture's points leave every model and list, its record the image list.
    void ForgetImage(long iid);
    // When another program deleted the picture: ForgetImage, and the grid shows
    // what is stored, with no picture chosen in its place; true then.
    bool ForgetIfGone(long iid);
    // Before a window opens on picture `iid`: when another program deleted it, the
    // user is told by its name, the list lets go of it and no picture is chosen;
    // true then (and when it cannot be looked for: shown).
    bool TellIfGone(long iid);
    // The current row's IID for a command on the chosen picture; with none chosen,
    // 0 after saying so.
    long ChosenImageId() const;
    bool ConfirmDelete();

    CProtocolModel* m_pModel;
    std::shared_ptr<CKeysetRecordset> m_pRecordset;
    CRecordGrid* m_pGrid = nullptr;
    CAnatomyView* m_pAnatomyView = nullptr;
    int m_bInserting = 0;
    long m_lPendingDeletion = 0;
    // What the last delete question named.
    RowsTaken m_asked;
};
