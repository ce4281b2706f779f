#include "image_editor/ImageForm.h"

#include "anatomy/AnatomyView.h"
#include "anatomy/ProtocolModel.h"
#include "image_editor/ImageDialogs.h"
#include "image_editor/MainFrame.h"
#include "image_editor/PointEditDialog.h"
#include "platform/base/Strings.h"
#include "platform/com/Variant.h"
#include "platform/data/Command.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "store/core/FindsRow.h"
#include "store/core/OleDbErrors.h"
#include "store/core/References.h"
#include "store/core/TextWidths.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"
#include "widgets/RecordGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kBorder = 5;
constexpr UINT kGridPostMsg = WM_USER + 40;
const QColor kLockedColour(192, 192, 192);
constexpr const char* kImageQuery = "SELECT * FROM tblImages ORDER BY ImageName";

GridColumn LockedColumn(std::string field, std::string caption = {}) {
    GridColumn column = GridColumn::Bound(std::move(field), std::move(caption));
    column.locked = true;
    column.resizable = false;
    column.takesFocus = false;
    column.background = kLockedColour;
    return column;
}

std::vector<GridColumn> ImageColumns() {
    std::vector<GridColumn> columns;
    columns.push_back(GridColumn::Button("", "Edit..."));
    columns.push_back(GridColumn::Hidden("IID"));
    columns.push_back(GridColumn::Bound("ImageCode"));
    columns.push_back(GridColumn::Bound("ImageName"));
    GridColumn alternate = LockedColumn("IsDetailImage", "Alt View");
    alternate.kind = GridColumnKind::CheckBox;
    alternate.alignment = Qt::AlignCenter;
    columns.push_back(alternate);
    columns.push_back(GridColumn::Bound("Notes"));
    for (const char* field : {"Width", "Height", "UncompressedSize"})
        columns.push_back(LockedColumn(field));
    // The picture block is no text to show.
    columns.push_back(GridColumn::Hidden("BlobData"));
    return columns;
}

std::string FieldText(const CKeysetRecordset& recordset, const char* field) {
    std::string text;
    protocol_rows::FieldText(recordset, field, text);
    return text;
}

ImageFields ReadImageFields(const CKeysetRecordset& recordset) {
    bool alternate = false;
    protocol_rows::FieldBool(recordset, "IsDetailImage", alternate);
    return {FieldText(recordset, "ImageCode"), FieldText(recordset, "ImageName"), FieldText(recordset, "Notes"),
            alternate};
}

ImageFields DialogFields(const CImagePropertiesDialog& properties) {
    return {properties.m_strImageCode, properties.m_strImageName, properties.m_strNotes,
            properties.m_bAlternateView != 0};
}

void CopyImageFields(const ImageFields& fields, CTovricImage& image) {
    image.m_strImageCode = fields.code;
    image.m_strImageName = fields.name;
    image.m_strNotes = fields.notes;
    image.m_bIsDetailImage = fields.alternate;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What deleting an image takes or changes, counted in the database when asked.
struct ImageDeletion {
    long points = 0;   // its own points (IID), which go
    long steps = 0;    // the protocol steps on them, which go too
    long placed = 0;   // other pictures' points placed on it as their detail picture (SIID), which stay
    RowsTaken rows;    // all of it, for the delete to take no more and no less
};

// What goes with a picture is what the table of references says (References.h).
// A failure to count comes back with its error records, to be said before anything
// is asked: a question with nothing counted names nothing to hold the delete to.
HRESULT CountImageDeletion(CProtocolDatabase* database, long iid, ImageDeletion& counts) {
    counts = ImageDeletion();
    CSession session;
    RowsTaken rows;
    HRESULT hr = database != nullptr ? session.Open(database->m_dataSource) : E_INVALIDARG;
    if (SUCCEEDED(hr))
        hr = CReferringRows(ReferenceDatabase::Protocol)
                 .Find(session, "tblImages", "IID = ?", {CDBValue::Integer(iid)}, rows);
    if (FAILED(hr))
        return hr;
    counts.rows = rows;
    counts.steps = static_cast<long>(rows.Count("tblSeqDescr"));
    counts.points = static_cast<long>(rows.Count("tblPoints"));
    const auto placed = rows.cleared.find("tblPoints.SIID");
    counts.placed = placed == rows.cleared.end() ? 0 : static_cast<long>(placed->second.size());
    return S_OK;
}

// The question before an image goes: the steps on its points go too, so it says
// how many; points of other pictures placed on it stay, without their place here.
std::string DeleteImageQuestion(const std::string& name, const ImageDeletion& counts) {
    std::string question = "Delete image: " + name;
    question += counts.points > 0 || counts.placed == 0 ? " and all its points?" : "?";
    if (counts.steps == 1)
        question += " 1 protocol step on these points is deleted too.";
    else if (counts.steps > 1)
        question += " " + std::to_string(counts.steps) + " protocol steps on these points are deleted too.";
    if (counts.placed == 1)
        question += " 1 point placed on it stays on its main picture, without a place on this one.";
    else if (counts.placed > 1)
        question += " " + std::to_string(counts.placed) +
                    " points placed on it stay on their main pictures, without a place on this one.";
    return question + " There is no way to undo the delete.";
}

// Deletes the row of `table` whose key is `id` with every row that refers to it
// (References.h), in one transaction; when given, `check` runs first in it, and an
// answer other than S_OK ends it with nothing done. A failure is shown.
HRESULT DeleteInOneGroup(CProtocolDatabase* database, const char* table, const char* key, long id,
                         const std::function<HRESULT()>& check = {}, const RowsTaken* asked = nullptr,
                         bool* changed = nullptr) {
    if (!database)
        return E_INVALIDARG;
    protocol_rows::CWriteGroup group;
    HRESULT hr = group.Begin(database);
    if (FAILED(hr))
        return hr;
    if (check && (hr = check()) != S_OK) {
        group.Abort();
        return hr;
    }
    const CReferringRows::Outcome outcome = CReferringRows(ReferenceDatabase::Protocol)
                                                .Delete(group.Session(), table, std::string(key) + " = ?",
                                                        {CDBValue::Integer(static_cast<std::int32_t>(id))}, asked);
    hr = outcome.hr;
    if (SUCCEEDED(hr) && outcome.changed) {
        group.Abort();
        if (changed != nullptr)
            *changed = true;   // the caller says it, in its own words
        else
            AfxMessageBox("Another program changed what goes with it since you were asked, so nothing was deleted.",
                          MB_OK | MB_ICONINFORMATION);
        return S_FALSE;
    }
    if (SUCCEEDED(hr) && outcome.rows.refusedBy != nullptr)
        hr = ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange,
                             std::string("Rows of ") + outcome.rows.refusedBy->table + " still name it.");
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        group.Abort();
        return hr;
    }
    return group.Commit();
}

}  // namespace

HRESULT DeleteImageRows(CProtocolDatabase* database, long iid, const RowsTaken* asked, bool* changed) {
    if (changed != nullptr)
        *changed = false;
    // Points of other pictures placed on it keep no link to a picture that is gone.
    return DeleteInOneGroup(database, "tblImages", "IID", iid, {}, asked, changed);
}

HRESULT DeletePointRows(CProtocolDatabase* database, long pid) {
    return DeleteInOneGroup(database, "tblPoints", "PID", pid);
}

HRESULT DeleteShownPointRows(CProtocolDatabase* database, long pid, const PointShown& shown, const RowsTaken* asked,
                             bool* changed) {
    if (changed != nullptr)
        *changed = false;
    // The look and the delete in one transaction, which holds the file's write
    // lock: no other program changes the row between them.
    return DeleteInOneGroup(
        database, "tblPoints", "PID", pid,
        [&] {
            CAnatomyPoint stored;
            stored.m_nPID = static_cast<std::int32_t>(pid);
            const HRESULT hr = database->m_pPointList->ReloadPoint(database, &stored);
            return hr == S_OK && (stored.m_strPointCode != shown.code || stored.m_nIID != shown.iid) ? S_FALSE : hr;
        },
        asked, changed);
}

HRESULT FindPointDeletion(CProtocolDatabase* database, long pid, PointDeletion& deletion) {
    deletion = PointDeletion();
    if (database == nullptr)
        return E_INVALIDARG;
    CSession session;
    HRESULT hr = session.Open(database->m_dataSource);
    if (SUCCEEDED(hr))
        hr = CReferringRows(ReferenceDatabase::Protocol)
                 .Find(session, "tblPoints", "PID = ?", {CDBValue::Integer(pid)}, deletion.rows);
    if (SUCCEEDED(hr)) {
        CCommand query;
        hr = query.Open(session, "SELECT count(DISTINCT SID) FROM tblSeqDescr WHERE PID = ?;",
                        {CDBValue::Integer(pid)});
        if (SUCCEEDED(hr))
            hr = query.MoveFirst();
        std::int64_t protocols = 0;
        if (hr == S_OK)
            query.GetInt64(1, protocols);
        deletion.protocols = static_cast<long>(protocols);
        hr = FAILED(hr) ? hr : S_OK;
    }
    deletion.steps = static_cast<long>(deletion.rows.Count("tblSeqDescr"));
    return hr;
}

std::string PointShownName(const CAnatomyPoint& point) {
    std::string name = point.GetCodeAndDescription();
    if (point.m_nSymmetry == kSymmetryRight)
        name += " (right side)";
    else if (point.m_nSymmetry == kSymmetryLeft)
        name += " (left side)";
    return name;
}

std::string PointDeleteQuestion(const CAnatomyPoint& point, const PointDeletion& deletion) {
    const std::string name = PointShownName(point);
    std::string steps;
    if (deletion.steps > 0) {
        const std::string in =
            std::to_string(deletion.protocols) + (deletion.protocols == 1 ? " protocol" : " protocols");
        steps = deletion.steps == deletion.protocols ? " and its place in " + in
                                                     : " and its " + std::to_string(deletion.steps) + " places in " + in;
    }
    return "Are you sure you want to delete the point: " + name + steps + "? There is no way to undo the delete.";
}

CImageForm::CImageForm(CProtocolModel* model, QWidget* parent) : CMessageTarget<QWidget>(parent), m_pModel(model) {
    setObjectName("ImageForm");
    m_pGrid = new CRecordGrid(this);
    SetControlId(m_pGrid, IDC_IMAGE_GRID);
    m_pGrid->SetColumnWidths(ColumnWidth);   // a cell takes no more than its column keeps
    m_pAnatomyView = new CAnatomyView(this);
    SetControlId(m_pAnatomyView, IDC_IMAGE_FORM_VIEW);
    m_pAnatomyView->SetModel(m_pModel);

    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> entries[] = {{IDC_NEW_IMAGE, "New Image"},
                                                   {IDC_DELETE_IMAGE, "Delete Image"},
                                                   {IDC_EDIT_IMAGE, "Edit Image"},
                                                   {IDC_EDIT_POINTS, "Edit Points"},
                                                   {IDC_REFRESH_LIST, "Refresh List"}};
    for (const auto& [id, text] : entries) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        SetControlId(button, id);
        buttons->addWidget(button);
        const int command = id;
        connect(button, &QPushButton::clicked, this, [this, command] { OnCmdMsg(command, CN_COMMAND, nullptr); });
    }
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addWidget(m_pGrid, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->addLayout(left, 1);
    layout->addWidget(m_pAnatomyView, 1);

    const std::pair<UINT, void (CImageForm::*)()> commands[] = {
        {IDC_NEW_IMAGE, &CImageForm::OnNewImage},       {ID_NEW_IMAGE, &CImageForm::OnNewImage},
        {IDC_DELETE_IMAGE, &CImageForm::OnDeleteImage}, {ID_DELETE_IMAGE, &CImageForm::OnDeleteImage},
        {IDC_EDIT_IMAGE, &CImageForm::OnEditImage},     {ID_EDIT_IMAGE, &CImageForm::OnEditImage},
        {IDC_EDIT_POINTS, &CImageForm::OnEditPoints},   {ID_EDIT_POINTS, &CImageForm::OnEditPoints},
        {IDC_REFRESH_LIST, &CImageForm::OnRefreshList}};
    for (const auto& [id, handler] : commands)
        MapCommand(id, [this, run = handler] { (this->*run)(); });

    connect(m_pGrid, &CRecordGrid::RowColChange, this, [this](const QVariant&, int) { OnRowColChange(); });
    connect(m_pGrid, &CRecordGrid::AfterUpdate, this, [this] {
        // The record follows what was written.
        CTovricImage* image = Database() ? Database()->m_pImageList->GetItemFromId(GetCurrentImageId()) : nullptr;
        if (image && m_pRecordset) {
            image->m_strImageCode = FieldText(*m_pRecordset, "ImageCode");
            image->m_strImageName = FieldText(*m_pRecordset, "ImageName");
            image->m_strNotes = FieldText(*m_pRecordset, "Notes");
        }
    });
    connect(m_pGrid, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) { OnBeforeDelete(cancel); });
    connect(m_pGrid, &CRecordGrid::BeforeInsert, this, [this](bool*) { m_bInserting = 1; });
    connect(m_pGrid, &CRecordGrid::AfterInsert, this, [this] {
        m_bInserting = 0;
        PostMessage(this, kGridPostMsg, 2);
    });
    connect(m_pGrid, &CRecordGrid::DblClick, this, [this] { OnEditImage(); });
    connect(m_pGrid, &CRecordGrid::Click, this, [this] { m_pGrid->setFocus(); });
    connect(m_pGrid, &CRecordGrid::ButtonClick, this, [this](int column) {
        if (column == 0)
            OnEditImage();
    });
}

CImageForm::~CImageForm() = default;

CProtocolDatabase* CImageForm::Database() const { return m_pModel ? m_pModel->GetDatabase() : nullptr; }

void CImageForm::OnInitialUpdate() {
    m_pAnatomyView->OnInitialUpdate(nullptr);
    OpenRecordset();
    if (const long iid = GetCurrentImageId(); iid != 0 && m_pModel)
        m_pModel->LoadImage(iid, false, true, 0);
    m_bInserting = 0;
}

void CImageForm::OpenRecordset() {
    CProtocolDatabase* database = Database();
    if (!database)
        return;
    CSession session;
    auto recordset = std::make_shared<CKeysetRecordset>();
    HRESULT hr = session.Open(database->m_dataSource);
    if (SUCCEEDED(hr))
        hr = recordset->Open(session, kImageQuery);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return;
    }
    m_pRecordset = recordset;
    m_pGrid->SetCaption("Image List");
    m_pGrid->SetAllowDelete(true);
    m_pGrid->SetRecordset(m_pRecordset, ImageColumns());
    m_pGrid->MoveFirst();
}

long CImageForm::GetCurrentImageId() const {
    if (!m_pRecordset || !m_pRecordset->IsOpen() || m_pRecordset->IsBOF() || m_pRecordset->IsEOF())
        return 0;
    std::int32_t iid = 0;
    protocol_rows::FieldInt32(*m_pRecordset, "IID", iid);
    return iid;
}

void CImageForm::OnRowColChange() {
    if (!m_pRecordset || m_pRecordset->GetEditMode() == CKeysetRecordset::EditMode::Add)
        return;
    // No row chosen (the chosen picture is gone, or there is none): the picture
    // beside the list is none either, rather than one that is gone.
    if (m_pGrid->Row() < 0) {
        if (m_pModel && m_pModel->GetCurrentImageId() != 0)
            m_pModel->UnloadImage();
        return;
    }
    if (m_pRecordset->GetRecordCount() == 0 || m_pRecordset->IsBOF())
        return;
    // Not forced: a move within the row, or to the image shown, loads nothing.
    if (const long iid = GetCurrentImageId(); iid != 0 && m_pModel)
        m_pModel->LoadImage(iid, false, true, 0);
}

bool CImageForm::ConfirmDelete() {
    const std::string name = m_pRecordset ? FieldText(*m_pRecordset, "ImageName") : std::string();
    ImageDeletion counts;
    if (const HRESULT hr = CountImageDeletion(Database(), GetCurrentImageId(), counts); FAILED(hr)) {
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        const std::string reason = records.empty() ? std::string() : " " + records.front().description;
        AfxMessageBox("The image " + name +
                          " was not deleted: what goes with it (its points and the protocol steps on them) "
                          "could not be read." + reason,
                      MB_OK | MB_ICONERROR);
        return false;
    }
    m_asked = std::move(counts.rows);
    return AfxMessageBox(DeleteImageQuestion(name, counts), MB_YESNO) == IDYES;
}

void CImageForm::OnBeforeDelete(bool* cancel) {
    *cancel = true;
    const long iid = GetCurrentImageId();
    if (iid == 0 || !ConfirmDelete())
        return;
    // The grid deletes the row alone; the points and their steps must go with it,
    // in one transaction, so the form deletes all of them itself.
    m_lPendingDeletion = iid;
    PostMessage(this, kGridPostMsg, 3);
}

void CImageForm::DeleteConfirmedImage(long iid) {
    CProtocolDatabase* database = Database();
    if (!database)
        return;
    // What the question named, or nothing (another program changed it: said).
    bool changed = false;
    if (DeleteImageRows(database, iid, &m_asked, &changed) != S_OK) {
        if (!changed)
            return;   // a failure, shown
        // Deleted by another program while the question waited: it leaves the list,
        // with no picture chosen in its place; any other change keeps it.
        const CTovricImage* image = database->m_pImageList->GetItemFromId(iid);
        const std::string name = image ? image->m_strImageName : std::string();
        AfxMessageBox(ForgetIfGone(iid)
                          ? "Another program deleted the picture '" + name + "' since it was shown here."
                          : std::string("Another program changed what goes with it since you were asked, so nothing "
                                        "was deleted."),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    ForgetImage(iid);
    m_pGrid->Requery();
    // The user's own delete: the list goes on from its first picture, which the
    // picture beside it shows, rather than from none with the deleted one still shown.
    if (m_pGrid->Row() < 0)
        m_pGrid->MoveFirst();
}

void CImageForm::ForgetImage(long iid) {
    CProtocolDatabase* database = Database();
    if (!database)
        return;
    std::vector<long> points;
    for (CAnatomyPoint* point : *database->m_pPointList) {
        if (point->m_nIID == iid)
            points.push_back(point->m_nPID);
        else if (point->m_nSIID == iid)
            point->m_nSIID = 0;
    }
    for (long pid : points)
        RemovePointFromModels(nullptr, pid);
    database->m_pImageList->DeleteItem(iid);
}

bool CImageForm::ForgetIfGone(long iid) {
    CProtocolDatabase* database = Database();
    CTovricImage* image = database ? database->m_pImageList->GetItemFromId(iid) : nullptr;
    if (!image || database->m_pImageList->ReloadImage(image) != S_FALSE)
        return false;
    ForgetImage(iid);
    m_pGrid->Requery();
    // No picture is chosen in its place, and none is shown as if it were stored.
    if (m_pModel && m_pModel->GetCurrentImageId() == iid)
        m_pModel->UnloadImage();
    return true;
}

long CImageForm::ChosenImageId() const {
    const long iid = GetCurrentImageId();
    if (iid == 0)
        AfxMessageBox(kNoPictureChosenText, MB_OK | MB_ICONINFORMATION);
    return iid;
}

void CImageForm::OnPostEvent(int number) {
    CProtocolDatabase* database = Database();
    if (!database || !m_pRecordset)
        return;
    if (number == 2) {
        CKeysetRecordset copy;
        if (SUCCEEDED(m_pRecordset->Clone(copy)) && SUCCEEDED(copy.MoveLast()))
            database->m_pImageList->LoadNewImageFromRecordset(database, &copy);
    } else if (number == 3) {
        const long iid = m_lPendingDeletion;
        m_lPendingDeletion = 0;
        if (iid != 0)
            DeleteConfirmedImage(iid);
    }
}

LRESULT CImageForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == kGridPostMsg)
        OnPostEvent(static_cast<int>(wParam));
    return 0;
}

void CImageForm::DropFailedWrite(HRESULT hr) {
    // Told before the edit is dropped: dropping it clears the failure's records,
    // which say what went wrong (a full disk, a locked file) in words.
    DisplayOLEDBErrorRecords(hr);
    m_pRecordset->CancelUpdate();
}

bool CImageForm::WriteImageFields(long iid, const ImageFields& shown, const ImageFields& chosen) {
    if (!m_pRecordset)
        return false;
    // On the row as it was read when the dialog opened: its values are what the
    // write is guarded by.
    if (m_pRecordset->GetKey() != iid && FAILED(m_pRecordset->SetBookmark(iid)))
        return false;
    // Only what the user changed: a field another program changed meanwhile and
    // the user left alone is that program's.
    HRESULT hr = S_OK;
    if (chosen.notes != shown.notes)
        hr = m_pRecordset->SetFieldValue("Notes", CComVariant(chosen.notes.c_str()));
    if (SUCCEEDED(hr) && chosen.name != shown.name)
        hr = m_pRecordset->SetFieldValue("ImageName", CComVariant(chosen.name.c_str()));
    if (SUCCEEDED(hr) && chosen.code != shown.code)
        hr = m_pRecordset->SetFieldValue("ImageCode", CComVariant(chosen.code.c_str()));
    if (SUCCEEDED(hr) && chosen.alternate != shown.alternate)
        hr = m_pRecordset->SetFieldValue("IsDetailImage",
                                         CComVariant(static_cast<std::int16_t>(chosen.alternate ? 1 : 0)));
    if (FAILED(hr)) {
        DropFailedWrite(hr);
        return false;
    }
    // Written as the grid writes a row: another program's change since is told in
    // words, with what is stored and what was typed, and kept.
    const bool written = m_pGrid->Update();
    if (m_pRecordset->GetEditMode() != CKeysetRecordset::EditMode::None)
        m_pRecordset->CancelUpdate();
    return written;
}

void CImageForm::RefreshImageRecord(long iid) {
    CProtocolDatabase* database = Database();
    CTovricImage* image = database ? database->m_pImageList->GetItemFromId(iid) : nullptr;
    // Standing on the row again reads it afresh.
    if (image && m_pRecordset && SUCCEEDED(m_pRecordset->SetBookmark(iid)))
        CopyImageFields(ReadImageFields(*m_pRecordset), *image);
}

void CImageForm::OnNewImage() {
    CWaitCursor wait;
    CProtocolDatabase* database = Database();
    if (!database || !m_pRecordset)
        return;
    CNewImageDlg newImage(this);
    if (newImage.DoModal() != IDOK)
        return;
    const std::string name = Trimmed(newImage.m_strImageName);
    const std::string code = Trimmed(newImage.m_strImageCode);
    if (name.empty())
        return;
    m_pGrid->Update();
    HRESULT hr = m_pRecordset->AddNew();
    if (SUCCEEDED(hr))
        hr = m_pRecordset->SetFieldValue("ImageName", CComVariant(name.c_str()));
    // The code is stored with the name: kept only in memory it would be lost
    // when the properties dialog is closed with Escape.
    if (SUCCEEDED(hr))
        hr = m_pRecordset->SetFieldValue("ImageCode", CComVariant(code.c_str()));
    if (SUCCEEDED(hr))
        hr = m_pRecordset->Update();
    if (FAILED(hr)) {
        DropFailedWrite(hr);
        m_pGrid->ReBind();
        return;
    }
    const long iid = static_cast<long>(m_pRecordset->GetKey());
    m_pGrid->ReBind();
    if (iid == 0)
        return;
    auto* image = new CTovricImage;
    image->m_nIID = static_cast<std::int32_t>(iid);
    image->m_strImageName = name;
    image->m_strImageCode = code;
    database->m_pImageList->AddToEnd(image);

    CImagePropertiesDialog properties(m_pRecordset, iid, database, this);
    const ImageFields stored{code, name, {}, false};
    const int answer = properties.DoModal();
    if (ForgetIfGone(iid))
        return;
    if (answer == IDOK)
        WriteImageFields(iid, stored, DialogFields(properties));
    // The record takes what the row holds, written or refused.
    RefreshImageRecord(iid);
    m_pGrid->ReBind();
    if (m_pModel)
        m_pModel->LoadImage(iid, true, true, 0);
}

void CImageForm::OnEditImage() {
    CProtocolDatabase* database = Database();
    const long iid = ChosenImageId();
    if (iid == 0 || !database || TellIfGone(iid))
        return;
    m_pGrid->Update();
    // The dialog shows the image's record: made current from the row, which
    // another program may have changed since the list read it.
    RefreshImageRecord(iid);
    const ImageFields shown = ReadImageFields(*m_pRecordset);
    CImagePropertiesDialog properties(m_pRecordset, iid, database, this);
    properties.m_strImageCode = shown.code;
    properties.m_strImageName = shown.name;
    properties.m_strNotes = shown.notes;
    properties.m_bAlternateView = shown.alternate ? 1 : 0;
    const int answer = properties.DoModal();
    // A picture another program deleted meanwhile leaves the list, and no other
    // picture is chosen in its place.
    if (ForgetIfGone(iid))
        return;
    if (answer == IDOK)
        WriteImageFields(iid, shown, DialogFields(properties));
    RefreshImageRecord(iid);
    m_pGrid->ReBind();
    if (m_pModel)
        m_pModel->LoadImage(iid, true, true, 0);
}

void CImageForm::OnDeleteImage() {
    const long iid = ChosenImageId();
    if (iid == 0 || !ConfirmDelete())
        return;
    DeleteConfirmedImage(iid);
}

bool CImageForm::TellIfGone(long iid) {
    CProtocolDatabase* database = Database();
    if (!database)
        return false;
    CSession session;
    HRESULT hr = session.Open(database->m_dataSource);
    if (SUCCEEDED(hr))
        hr = FindsRow(session, "SELECT 1 FROM tblImages WHERE IID = ?;", {CDBValue::Integer(iid)});
    session.Close();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return true;   // nothing known of it: nothing opens on it
    }
    if (hr == S_OK)
        return false;
    // Named as the list showed it, before the list lets go of it.
    const CTovricImage* image = database->m_pImageList->GetItemFromId(iid);
    std::string name = image ? image->m_strImageName : std::string();
    if (name.empty() && m_pRecordset && m_pGrid->Row() >= 0)
        name = FieldText(*m_pRecordset, "ImageName");
    if (image)
        ForgetImage(iid);
    m_pGrid->Requery();
    // No picture is chosen in its place, and none is shown as if it were stored.
    if (m_pModel && m_pModel->GetCurrentImageId() == iid)
        m_pModel->UnloadImage();
    AfxMessageBox(StrFormat(kPictureGoneText, name.c_str()), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void CImageForm::OnEditPoints() {
    CWaitCursor wait;
    const long iid = ChosenImageId();
    if (iid != 0 && TellIfGone(iid))
        return;
    if (iid != 0) {
        CPointEditDialog points(iid, Database(), this);
        points.DoModal();
    }
    m_pAnatomyView->viewport()->update();
    if (m_pModel && iid != 0)
        m_pModel->LoadImage(iid, true, true, 0);
}

void CImageForm::OnRefreshList() {
    if (m_pGrid && m_pRecordset)
        m_pGrid->Requery();
}
