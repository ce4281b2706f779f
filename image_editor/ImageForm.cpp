#include "image_editor/ImageForm.h"

#include "anatomy/AnatomyView.h"
#include "anatomy/ProtocolModel.h"
#include "image_editor/ImageDialogs.h"
#include "image_editor/MainFrame.h"
#include "image_editor/PointEditDialog.h"
#include "platform/com/Variant.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"
#include "widgets/RecordGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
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

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The protocol steps on an image's points (its IID bound): they go with the image.
constexpr const char* kImageStepsSql = "FROM tblSeqDescr WHERE PID IN (SELECT PID FROM tblPoints WHERE IID = ?);";

// How many protocol steps deleting the image takes with it; 0 when they cannot be
// counted (the failure has been shown).
long CountImageSteps(CProtocolDatabase* database, long iid) {
    protocol_rows::CQuery query;
    if (!database || query.Open(database, std::string("SELECT Count(*) ") + kImageStepsSql,
                                {CDBValue::Integer(static_cast<std::int32_t>(iid))}) != S_OK)
        return 0;
    return protocol_rows::ReadInt32(query.Row(), 1);
}

// The question before an image goes: the steps on its points go too, so it says
// how many.
std::string DeleteImageQuestion(const std::string& name, long steps) {
    std::string question = "Delete image: " + name + " and all its points?";
    if (steps == 1)
        question += " 1 protocol step on these points is deleted too.";
    else if (steps > 1)
        question += " " + std::to_string(steps) + " protocol steps on these points are deleted too.";
    return question + " There is no way to undo the delete.";
}

// Runs the statements, each with `id` bound, in one transaction.
HRESULT DeleteInOneGroup(CProtocolDatabase* database, std::initializer_list<const char*> statements, long id) {
    if (!database)
        return E_INVALIDARG;
    protocol_rows::CWriteGroup group;
    HRESULT hr = group.Begin(database);
    if (FAILED(hr))
        return hr;
    for (const char* sql : statements) {
        hr = database->ExecuteSQL(sql, {CDBValue::Integer(static_cast<std::int32_t>(id))}, true);
        if (FAILED(hr)) {
            group.Abort();
            return hr;
        }
    }
    return group.Commit();
}

}  // namespace

HRESULT DeleteImageRows(CProtocolDatabase* database, long iid) {
    const std::string steps = std::string("DELETE ") + kImageStepsSql;
    return DeleteInOneGroup(
        database, {steps.c_str(), "DELETE FROM tblPoints WHERE IID = ?;", "DELETE FROM tblImages WHERE IID = ?;"}, iid);
}

HRESULT DeletePointRows(CProtocolDatabase* database, long pid) {
    return DeleteInOneGroup(database, {"DELETE FROM tblSeqDescr WHERE PID = ?;", "DELETE FROM tblPoints WHERE PID = ?;"},
                            pid);
}

CImageForm::CImageForm(CProtocolModel* model, QWidget* parent) : CMessageTarget<QWidget>(parent), m_pModel(model) {
    setObjectName("ImageForm");
    m_pGrid = new CRecordGrid(this);
    SetControlId(m_pGrid, IDC_IMAGE_GRID);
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
    if (!m_pRecordset || m_pRecordset->GetRecordCount() == 0 || m_pRecordset->IsBOF() ||
        m_pRecordset->GetEditMode() == CKeysetRecordset::EditMode::Add)
        return;
    // Not forced: a move within the row, or to the image shown, loads nothing.
    if (const long iid = GetCurrentImageId(); iid != 0 && m_pModel)
        m_pModel->LoadImage(iid, false, true, 0);
}

bool CImageForm::ConfirmDelete() {
    const std::string name = m_pRecordset ? FieldText(*m_pRecordset, "ImageName") : std::string();
    return AfxMessageBox(DeleteImageQuestion(name, CountImageSteps(Database(), GetCurrentImageId())), MB_YESNO) ==
           IDYES;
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
    if (!database || FAILED(DeleteImageRows(database, iid)))
        return;
    std::vector<long> points;
    for (const CAnatomyPoint* point : *database->m_pPointList)
        if (point->m_nIID == iid)
            points.push_back(point->m_nPID);
    for (long pid : points)
        RemovePointFromModels(nullptr, pid);
    database->m_pImageList->DeleteItem(iid);
    m_pGrid->Requery();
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

void CImageForm::WriteImageFields(const std::string& code, const std::string& name, const std::string& notes,
                                  bool alternate) {
    if (!m_pRecordset)
        return;
    HRESULT hr = m_pRecordset->SetFieldValue("Notes", CComVariant(notes.c_str()));
    if (SUCCEEDED(hr))
        hr = m_pRecordset->SetFieldValue("ImageName", CComVariant(name.c_str()));
    if (SUCCEEDED(hr))
        hr = m_pRecordset->SetFieldValue("ImageCode", CComVariant(code.c_str()));
    if (SUCCEEDED(hr))
        hr = m_pRecordset->SetFieldValue("IsDetailImage", CComVariant(static_cast<std::int16_t>(alternate ? 1 : 0)));
    if (SUCCEEDED(hr))
        hr = m_pRecordset->Update();
    if (FAILED(hr)) {
        m_pRecordset->CancelUpdate();
        DisplayOLEDBErrorRecords(hr);
    }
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
        m_pRecordset->CancelUpdate();
        DisplayOLEDBErrorRecords(hr);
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
    const int result = properties.DoModal();
    m_pRecordset->SetBookmark(iid);
    if (result == IDOK) {
        image->m_strImageCode = properties.m_strImageCode;
        image->m_strImageName = properties.m_strImageName;
        image->m_strNotes = properties.m_strNotes;
        image->m_bIsDetailImage = properties.m_bAlternateView != 0;
        WriteImageFields(properties.m_strImageCode, properties.m_strImageName, properties.m_strNotes,
                         properties.m_bAlternateView != 0);
    }
    m_pGrid->ReBind();
    if (m_pModel)
        m_pModel->LoadImage(iid, true, true, 0);
}

void CImageForm::OnEditImage() {
    CProtocolDatabase* database = Database();
    const long iid = GetCurrentImageId();
    if (iid == 0 || !database)
        return;
    m_pGrid->Update();
    CImagePropertiesDialog properties(m_pRecordset, iid, database, this);
    properties.m_strImageCode = FieldText(*m_pRecordset, "ImageCode");
    properties.m_strImageName = FieldText(*m_pRecordset, "ImageName");
    properties.m_strNotes = FieldText(*m_pRecordset, "Notes");
    bool alternate = false;
    protocol_rows::FieldBool(*m_pRecordset, "IsDetailImage", alternate);
    properties.m_bAlternateView = alternate ? 1 : 0;
    const int result = properties.DoModal();
    m_pRecordset->SetBookmark(iid);
    if (result == IDOK) {
        WriteImageFields(properties.m_strImageCode, properties.m_strImageName, properties.m_strNotes,
                         properties.m_bAlternateView != 0);
        if (CTovricImage* image = database->m_pImageList->GetItemFromId(iid)) {
            image->m_strImageCode = properties.m_strImageCode;
            image->m_strImageName = properties.m_strImageName;
            image->m_strNotes = properties.m_strNotes;
            image->m_bIsDetailImage = properties.m_bAlternateView != 0;
        }
    }
    m_pGrid->ReBind();
    if (m_pModel)
        m_pModel->LoadImage(iid, true, true, 0);
}

void CImageForm::OnDeleteImage() {
    const long iid = GetCurrentImageId();
    if (iid == 0 || !ConfirmDelete())
        return;
    DeleteConfirmedImage(iid);
}

void CImageForm::OnEditPoints() {
    CWaitCursor wait;
    const long iid = GetCurrentImageId();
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
