#include "item_editor/MainListForm.h"

#include "item_editor/AttributeEditDialog.h"
#include "item_editor/CharListDlg.h"
#include "item_editor/EditorMessages.h"
#include "item_editor/GridPrinting.h"
#include "item_editor/ItemListDlg.h"
#include "item_editor/ItemRows.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"
#include "store/core/TextWidths.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/ItemStateEditDialog.h"
#include "store/itemdlg/LookupDlg.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "widgets/RecordGrid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

const UINT TovricEscMsg = RegisterWindowMessage("TovricEscMsg");
const UINT TovricNewSourceMsg = RegisterWindowMessage("TovricNewSourceMsg");
const UINT TovricUpdateTitleMsg = RegisterWindowMessage("TovricUpdateTitleMsg");

namespace {

// In the order of the main program and every item list: letter case and accents
// aside, "Äpfel" among the A's.
constexpr const char* kItemQuery = "SELECT * FROM tblITEM ORDER BY ItemName COLLATE NOCASEU;";

// A wait cursor for the length of a scope.
class CWaitCursorScope {
public:
    CWaitCursorScope() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursorScope() { QGuiApplication::restoreOverrideCursor(); }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;
};

// The text of a field of the current row; empty for null or a failed read.
std::string FieldText(const CKeysetRecordset& rs, const char* field) {
    CComVariant value;
    if (FAILED(rs.GetFieldValue(field, &value)) || value.vt == VT_NULL || value.vt == VT_EMPTY)
        return {};
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return {};
    return Utf8FromBstr(text.bstrVal);
}

// The field as a float; none for null or a value that is no number.
bool FieldFloat(const CKeysetRecordset& rs, const char* field, float& out) {
    CComVariant value;
    if (FAILED(rs.GetFieldValue(field, &value)) || value.vt == VT_NULL || value.vt == VT_EMPTY)
        return false;
    CComVariant number;
    if (FAILED(VariantChangeType(&number, &value, 0, VT_R4)))
        return false;
    out = number.fltVal;
    return true;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

constexpr const char* kEmptyNameText =
    "Data input error. This may be caused by an empty 'Item Name' field. You can delete an entire entry by "
    "selecting the entire row, and pressing the Delete key.";

// tblITEM's columns in the grid, in the table's order.
std::vector<GridColumn> ItemColumns() {
    auto hiddenLocked = [](const char* field) {
        GridColumn column = GridColumn::Hidden(field);
        column.locked = true;
        column.resizable = false;
        column.takesFocus = false;
        column.background = QColor(0xC0, 0xC0, 0xC0);
        return column;
    };
    GridColumn iid = GridColumn::Hidden("IID");
    iid.resizable = false;
    return {iid,
            GridColumn::Bound("ItemName", "Item Name", 120),
            GridColumn::Bound("AlternateName", "Alternate Name", 120),
            hiddenLocked("Notes"),
            hiddenLocked("Relevance"),
            GridColumn::Bound("HelpURL", "Help URL", 120),
            hiddenLocked("AudioRef"),
            GridColumn::Bound("References")};
}

}  // namespace

void ForgetDeletedItem(CItemModel& model, long iid) {
    if (iid == 0)
        return;
    // Links another program left behind its delete of the item are no one's.
    model.ExecuteSQL("DELETE FROM tblDESCR WHERE IID = ? AND NOT EXISTS (SELECT 1 FROM tblITEM WHERE IID = ?);",
                     {CDBValue::Integer(iid), CDBValue::Integer(iid)}, true);
    model.DeleteItem(iid);
}

CMainListForm::CMainListForm(CItemModel& model, QWidget* parent)
    : CMessageTarget<QWidget>(parent),
      m_model(model),
      m_pGrid(new CRecordGrid(this)),
      m_pLabel(new QLabel(QStringLiteral("Search for item names starting with:"), this)),
      m_pSearchEdit(new QLineEdit(this)),
      m_pSearchButton(new QPushButton(QStringLiteral("Search"), this)),
      m_pPrint(std::make_unique<CEditorGridPrint>(m_pGrid, kItemListHeader)) {
    SetControlId(m_pGrid, 1526);
    m_pGrid->SetColumnWidths(ColumnWidth);   // a cell takes no more than its column keeps
    SetControlId(m_pSearchEdit, 1539);
    SetControlId(m_pSearchButton, 1540);
    SetControlId(m_pLabel, 1541);
    // The pane starts narrower than the label's one line: it takes two.
    m_pLabel->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(m_pGrid, 1);
    layout->addWidget(m_pLabel);
    layout->addWidget(m_pSearchEdit);
    layout->addWidget(m_pSearchButton, 0, Qt::AlignLeft);

    connect(m_pSearchButton, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(m_pSearchEdit, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
    connect(m_pGrid, &CRecordGrid::Click, this, [this] { m_pGrid->setFocus(); });
    connect(m_pGrid, &CRecordGrid::DblClick, this, [this] {
        CWaitCursorScope wait;
        if (m_pPages)
            m_pPages->SayNotesUnstored();
        m_pGrid->Update();
        const long iid = GetItemId();
        if (iid != 0 && m_model.FindItem(iid)) {
            CRemedyViewDlg sheet(&m_model, iid, this);
            sheet.DoModal();
            if (sheet.IsItemGone())
                ShowItemDeletedMeanwhile(iid);
        }
    });
    connect(m_pGrid, &CRecordGrid::BeforeInsert, this, [this](bool* cancel) {
        *cancel = false;
        m_bInserting = 1;
    });
    connect(m_pGrid, &CRecordGrid::OnAddNew, this, [this] { OnAddNew(); });
    m_pGrid->SetRowWriter([this](CKeysetRecordset& recordset, RecordsetFailure& failure) {
        return WriteItemRow(m_model.m_dataSource, recordset, failure);
    });
    // The delete takes what the question named (OnBeforeDelete), or nothing.
    m_pGrid->SetRowDeleter([this](CKeysetRecordset& recordset) {
        return DeleteItemRow(m_model.m_dataSource, recordset, &m_deleteAsked);
    });
    connect(m_pGrid, &CRecordGrid::BeforeUpdate, this, [this](bool* cancel) {
        *cancel = false;
        // The name is required: a new row with nothing typed in it goes without a
        // word; any other row keeps what was typed and says why it is not written.
        if (!m_pRecordset || !IsBlank(FieldText(*m_pRecordset, "ItemName")))
            return;
        *cancel = true;
        if (m_bInserting && !NewRowHoldsTyping()) {
            int response = 1;
            OnGridError(kGridErrorRequired, &response);
        } else {
            AfxMessageBox(kEmptyNameText, MB_OK);
        }
    });
    connect(m_pGrid, &CRecordGrid::AfterUpdate, this, [this] {
        // An existing row: the model's item takes what was written.
        if (!m_bInserting)
            UpdateItem();
    });
    connect(m_pGrid, &CRecordGrid::AfterInsert, this, [this] { OnPostEvent(2); });
    connect(m_pGrid, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) { OnBeforeDelete(cancel); });
    connect(m_pGrid, &CRecordGrid::AfterDelete, this, [this] { OnPostEvent(3); });
    // Notes too long to store stay with their item until the user drops them.
    connect(m_pGrid, &CRecordGrid::BeforeRowColChange, this, [this](bool* cancel) {
        if (!MayLeaveNotes())
            *cancel = true;
    });
    connect(m_pGrid, &CRecordGrid::RowColChange, this, [this](const QVariant& lastRow, int) {
        if (lastRow.isNull() || !m_pRecordset || m_pRecordset->GetBookmark() != lastRow.toLongLong())
            OnRowColChange();
    });
    connect(m_pGrid, &CRecordGrid::Change, this, [this] { OnChange(); });
    connect(m_pGrid, &CRecordGrid::Error, this, [this](int dataError, int* response) {
        OnGridError(dataError, response);
    });
}

CMainListForm::~CMainListForm() {
    m_pGrid->SetRecordset(nullptr);
}

void CMainListForm::OnInitialUpdate() {
    if (m_bInitialized)
        return;
    OpenRecordset();
    m_bInitialized = true;
    if (m_model.IsValid())
        m_pGrid->setFocus();
    else
        m_pGrid->setEnabled(false);
    m_lPendingDelete = 0;
    m_bInserting = 0;
    // The pages show the row the grid starts on.
    if (m_model.IsValid())
        LoadCurrentItem(GetItemId());
}

int CMainListForm::OpenRecordset() {
    if (!m_model.IsOpen())
        return 0;
    m_pGrid->SetRecordset(nullptr);
    if (m_pRecordset) {
        if (m_pRecordset->GetEditMode() != CKeysetRecordset::EditMode::None)
            m_pRecordset->CancelUpdate();
        m_pRecordset->Close();
        m_pRecordset.reset();
    }
    CSession session;
    auto recordset = std::make_shared<CKeysetRecordset>();
    if (FAILED(session.Open(m_model.m_dataSource)) || FAILED(recordset->Open(session, kItemQuery)))
        return 0;   // the grid stays unbound
    m_pRecordset = recordset;
    m_pGrid->SetCaption("Master Item List");
    m_pGrid->SetAllowAddNew(true);
    m_pGrid->SetAllowUpdate(true);
    m_pGrid->SetAllowDelete(true);
    m_pGrid->SetRecordset(m_pRecordset, ItemColumns());
    if (QWidget* frame = window(); frame != this)
        SendMessage(frame, TovricUpdateTitleMsg);
    return 1;
}

long CMainListForm::GetItemId() const {
    if (!m_pRecordset || m_pRecordset->GetRecordCount() == 0 || m_pRecordset->IsBOF() || m_pRecordset->IsEOF())
        return 0;
    return static_cast<long>(m_pRecordset->GetKey());
}

void CMainListForm::OnRowColChange() {
    // A row being added cleared the pages when it began.
    if (!m_pRecordset || m_pRecordset->GetEditMode() == CKeysetRecordset::EditMode::Add)
        return;
    // The pages show the row under the cursor, or nothing where there is none (an
    // empty grid, the new-row line): what is typed on them goes into that row.
    LoadCurrentItem(GetItemId());
}

bool CMainListForm::NewRowHoldsTyping() const {
    for (const char* field : {"AlternateName", "Notes", "HelpURL", "AudioRef", "References"})
        if (!IsBlank(FieldText(*m_pRecordset, field)))
            return true;
    return false;
}

void CMainListForm::LoadCurrentItem(long iid) {
    if (!m_model.IsValid())
        return;
    m_lCurrentItem = iid;
    if (m_bSkipNextLoad == 1) {
        m_bSkipNextLoad = 0;
        return;
    }
    if (iid == 0 || !m_pRecordset || m_pRecordset->GetKey() != iid) {
        ClearPages();
        return;
    }
    ItemPageValues values;
    values.iid = iid;
    values.name = FieldText(*m_pRecordset, "ItemName");
    values.notes = FieldText(*m_pRecordset, "Notes");
    values.alternateName = FieldText(*m_pRecordset, "AlternateName");
    values.helpUrl = FieldText(*m_pRecordset, "HelpURL");
    values.audioRef = FieldText(*m_pRecordset, "AudioRef");
    values.references = FieldText(*m_pRecordset, "References");
    if (!FieldFloat(*m_pRecordset, "Relevance", values.relevance))
        values.relevance = kDefaultRelevance;
    if (m_pPages)
        m_pPages->ShowItem(values);
    // A row added in the grid since the model was loaded.
    if (!m_model.FindItem(iid)) {
        CKeysetRecordset clone;
        if (SUCCEEDED(m_pRecordset->Clone(clone)) && SUCCEEDED(clone.SetBookmark(iid)))
            m_model.LoadNewItemFromRecordset(&clone);
    }
}

void CMainListForm::ClearPages() {
    if (m_pPages)
        m_pPages->ShowItem(ItemPageValues{});
}

void CMainListForm::OnChange() {
    if (!m_pPages || !m_pGrid->CellEditor())
        return;
    const QWidget* editor = m_pGrid->CellEditor();
    const auto* line = qobject_cast<const QLineEdit*>(editor);
    const std::string text = line ? line->text().toStdString() : std::string();
    switch (m_pGrid->Col()) {
    case 1: m_pPages->MirrorField(ItemPageField::Name, text); break;
    case 2: m_pPages->MirrorField(ItemPageField::AlternateName, text); break;
    case 4:
        if (!text.empty())
            m_pPages->MirrorField(ItemPageField::Relevance, text);
        break;
    case 5: m_pPages->MirrorField(ItemPageField::HelpUrl, text); break;
    case 6: m_pPages->MirrorField(ItemPageField::AudioRef, text); break;
    case 7: m_pPages->MirrorField(ItemPageField::References, text); break;
    default: break;
    }
}

void CMainListForm::UpdateItem() {
    CItem* item = m_pRecordset ? m_model.FindItem(static_cast<long>(m_pRecordset->GetKey())) : nullptr;
    if (!item)
        return;
    // The item takes the row as it is stored now, as a read of the file gives it:
    // a NULL column (a cell emptied, which the grid stores as NULL) is an empty
    // text, and a NULL importance 0.
    item->m_ItemName = FieldText(*m_pRecordset, "ItemName");
    item->m_AlternateName = FieldText(*m_pRecordset, "AlternateName");
    item->m_Notes = FieldText(*m_pRecordset, "Notes");
    item->m_HelpURL = FieldText(*m_pRecordset, "HelpURL");
    item->m_AudioRef = FieldText(*m_pRecordset, "AudioRef");
    item->m_References = FieldText(*m_pRecordset, "References");
    if (!FieldFloat(*m_pRecordset, "Relevance", item->m_Relevance))
        item->m_Relevance = 0;
}

void CMainListForm::OnAddNew() {
    LoadCurrentItem(0);
    m_pGrid->SetCellValue("Relevance", CComVariant(kDefaultRelevance));
}

void CMainListForm::OnPostEvent(int message) {
    switch (message) {
    case 1:
        LoadCurrentItem(GetItemId());
        break;
    case 2:
        if (m_bInserting)
            TakeInsertedRow();
        break;
    case 3:
        ForgetDeletedItem(m_model, m_lPendingDelete);
        m_lPendingDelete = 0;
        m_pGrid->viewport()->update();
        break;
    default:
        break;
    }
}

void CMainListForm::ShowItemDeletedMeanwhile(long iid) {
    ForgetDeletedItem(m_model, iid);
    m_pGrid->Requery();
    LoadCurrentItem(GetItemId());
}

void CMainListForm::TakeInsertedRow() {
    m_bInserting = 0;
    if (!m_pRecordset)
        return;
    // The written row is the recordset's last; read it through a clone so that the
    // grid's position stays.
    CKeysetRecordset clone;
    if (SUCCEEDED(m_pRecordset->Clone(clone))) {
        clone.MoveLast();
        if (!m_model.FindItem(static_cast<long>(clone.GetKey())))
            m_model.LoadNewItemFromRecordset(&clone);
    }
    if (m_pRecordset->GetRecordCount() == 0)
        m_pGrid->Requery();
}

void CMainListForm::OnBeforeDelete(bool* cancel) {
    *cancel = true;
    if (!m_pRecordset)
        return;
    // A row another program deleted reads empty, so there is no name to ask
    // about: it is gone as the user wants, and the grid's delete says so at once.
    CComVariant probe;
    const bool gone = m_pRecordset->GetAbsolutePosition() == m_pGrid->Row() &&
                      m_pRecordset->GetFieldValue("ItemName", &probe) == DB_E_DELETEDROW;
    ClearErrorInfo();
    m_deleteAsked = ItemDeleteAsked();
    if (!gone &&
        !ConfirmItemDelete(m_model.m_dataSource, GetItemId(), FieldText(*m_pRecordset, "ItemName"), m_deleteAsked))
        return;
    *cancel = false;
    m_lPendingDelete = GetItemId();
}

void CMainListForm::OnGridError(int dataError, int* response) {
    switch (dataError) {
    case 0:
        *response = 0;
        m_pGrid->ReBind();
        break;
    case kGridErrorRequired:
        *response = 0;
        if (m_bInserting) {
            OnEscMsg(0, 0);
            m_bInserting = 0;
        } else {
            AfxMessageBox(kEmptyNameText, MB_OK);
        }
        break;
    case kGridErrorWrongType:
        *response = 0;
        AfxMessageBox("Data input error. This may be caused by an empty 'Item Name' field.", MB_OK);
        break;
    case kGridErrorReadOnly:
        *response = 0;
        AfxMessageBox("Data input error. This may be caused by the use of a read-only database file.", MB_OK);
        break;
    case kGridErrorDuplicate:
        *response = 0;
        AfxMessageBox(kDuplicateNameText, MB_OK);
        break;
    default:
        break;   // the grid's own message
    }
}

void CMainListForm::WriteColumn(const char* field, const std::string& text) {
    if (!m_model.IsValid() || !m_pRecordset)
        return;
    m_pGrid->SetCellValue(field, CComVariant(text));
}

void CMainListForm::WriteRelevance(float relevance) {
    if (!m_model.IsValid() || !m_pRecordset)
        return;
    m_pGrid->SetCellValue("Relevance", CComVariant(relevance));
}

bool CMainListForm::IsModified() const {
    const bool pages = m_pPages && (m_pPages->IsDetailsModified() || m_pPages->IsNotesModified());
    return pages || m_pGrid->IsDataChanged();
}

bool CMainListForm::MayLeaveNotes() {
    return !m_pPages || m_pPages->MayLeaveNotes();
}

int CMainListForm::Commit() {
    if (m_pPages)
        m_pPages->SayNotesUnstored();
    if (!IsModified())
        return 0;
    if (m_pPages)
        m_pPages->TakeControlValues();
    // Writing the row in place keeps the user on it.
    m_pGrid->Update();
    if (m_pPages)
        m_pPages->ClearModified();
    return 1;
}

int CMainListForm::SavePrompt() {
    if (!MayLeaveNotes())
        return IDCANCEL;
    if (!m_model.IsValid() || !IsModified())
        return IDYES;
    const int answer = AfxMessageBox("Do you want to save your changes?", MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return answer;   // the edit stays, and so do the flags that tell of it
    if (answer == IDYES) {
        if (m_pPages)
            m_pPages->TakeControlValues();
        if (m_pGrid->IsDataChanged() && !m_pGrid->Update())
            return IDCANCEL;   // not written (it said why): the program stays with the edit
    } else {
        m_pGrid->DiscardChanges();
    }
    if (m_pPages)
        m_pPages->ClearModified();
    return answer;
}

void CMainListForm::OnSearch() {
    if (!m_pRecordset)
        return;
    const std::string text = m_pSearchEdit->text().toStdString();
    CKeysetRecordset clone;
    long long key = 0;
    if (SUCCEEDED(m_pRecordset->Clone(clone)) &&
        SUCCEEDED(clone.SetFilter("ItemName", CKeysetRecordset::FilterOp::Prefix, CDBValue::Text(text))) &&
        clone.GetRecordCount() > 0)
        key = clone.GetKey();
    // Asked here, so that staying with the notes is not taken for no name found.
    if (key != 0 && key != GetItemId() && !MayLeaveNotes())
        return;
    if (key == 0 || !MoveToKey(key))
        AfxMessageBox("No item names found.", MB_OK | MB_ICONINFORMATION);
}

bool CMainListForm::MoveToKey(long long key) {
    const long count = m_pRecordset->GetRecordCount();
    for (long row = 0; row < count; ++row)
        if (m_pRecordset->GetKeyAt(row) == key)
            return m_pGrid->SetRow(static_cast<int>(row));
    return false;
}

bool CMainListForm::Guard() {
    if (m_model.IsValid())
        return true;
    AfxMessageBox(kNoDatabaseText, MB_OK | MB_ICONERROR);
    return false;
}

void CMainListForm::ResetState() {
    m_bSkipNextLoad = 0;
    m_bInserting = 0;
    m_lPendingDelete = 0;
}

void CMainListForm::OnNewDatabase() {
    if (!MayLeaveNotes() || m_model.NewDatabase() != S_OK)
        return;
    // The new file opens as a database given at start-up does.
    OpenDatabaseAt(m_model.m_strPath);
}

void CMainListForm::OnOpenDatabase() {
    if (!MayLeaveNotes())
        return;
    const std::string path = m_model.FileDialog();
    // The chosen file is read and checked whole first, as every other road that
    // takes a file the user chose does: a file whose items could not be shown or
    // edited is refused in one box before the database in use goes.
    if (!path.empty() && m_model.CheckChosenFile(path))
        OpenDatabaseAt(path);
}

bool CMainListForm::OpenDatabaseAt(const std::string& path) {
    const std::string previousPath = m_model.m_strPath;
    const bool wasValid = m_model.IsValid();
    if (!m_model.InitChosenModel(path)) {
        // The file did not open: the database in use stays open, and usable. It is
        // shown anew when it was read again (after the new file failed half-way
        // through its read).
        if (m_model.IsOpen() && m_model.m_strPath == previousPath) {
            m_model.m_bValid = wasValid;
            if (m_model.WasReadAgain()) {
                CWaitCursorScope wait;
                ShowOpenDatabase();
            }
        }
        return false;
    }
    CWaitCursorScope wait;
    m_model.WriteIniFile();
    ShowOpenDatabase();
    return true;
}

void CMainListForm::ShowOpenDatabase() {
    ResetState();
    m_lCurrentItem = 0;
    ClearPages();
    if (m_pPages)
        m_pPages->PopulateTree();
    // The pages then show the first row of the file.
    OpenRecordset();
    m_pGrid->setEnabled(true);
}

void CMainListForm::OnViewDataSheet() {
    if (m_lCurrentItem == 0 || !m_model.FindItem(m_lCurrentItem))
        return;
    if (!Guard())
        return;
    Commit();
    const long iid = m_lCurrentItem;
    CRemedyViewDlg sheet(&m_model, iid, this);
    sheet.DoModal();
    // Another program deleted it since the grid showed it: the sheet said so, and
    // the grid shows the rows the file holds.
    if (sheet.IsItemGone())
        ShowItemDeletedMeanwhile(iid);
}

void CMainListForm::OnEditMultipleItems() {
    if (!Guard() || !MayLeaveNotes())
        return;
    CItemStateEditDialog dialog(&m_model, this);
    dialog.DoModal();
    if (dialog.m_bModified) {
        m_pGrid->Requery();
        m_pGrid->MoveFirst();
    }
}

void CMainListForm::OnLookupItems() {
    if (!Guard())
        return;
    CLookupDlg(&m_model, this).DoModal();
}

void CMainListForm::OnNewItemWizard() {
    // The grid is opened anew on the new item.
    if (!Guard() || !MayLeaveNotes())
        return;
    CItem item;
    if (!m_model.NewItemWizard(&item) || item.m_IID == 0)
        return;
    OpenRecordset();
    MoveToKey(item.m_IID);
}

void CMainListForm::OnFilePrint() {
    if (m_model.IsValid())
        PrintItemGrid(*m_pPrint, m_model.m_strPath, false, this);
}

void CMainListForm::OnFilePrintPreview() {
    if (m_model.IsValid())
        PrintItemGrid(*m_pPrint, m_model.m_strPath, true, this);
}

void CMainListForm::OnPageSetup() {
    m_pPrint->m_pParent = this;
    m_pPrint->PageSetup();
}

void CMainListForm::OnItemList() {
    if (!Guard() || !MayLeaveNotes())
        return;
    if (m_pPages && m_pPages->IsDetailsModified())
        Commit();
    CItemListDlg dialog(m_model);
    m_pOpenDialog = &dialog;
    dialog.DoModal();
    m_pOpenDialog = nullptr;
    AfterItemDialog(dialog.m_bChanged);
}

void CMainListForm::AfterItemDialog(bool changed) {
    if (!changed)
        return;
    // Rows were written through another reading of the table: the model's items
    // and the grid follow them, so no deleted item is offered anywhere.
    m_model.LoadItems();
    m_pGrid->Requery();
    m_pGrid->MoveFirst();
}

void CMainListForm::OnEditAttributes() { RunAttributeDialog<CAttributeEditDialog>(); }
void CMainListForm::OnAttributeList() { RunAttributeDialog<CCharListDlg>(); }

template <class Dialog>
void CMainListForm::RunAttributeDialog() {
    // The item's pages are shown anew after the dialog.
    if (!Guard() || !MayLeaveNotes())
        return;
    Dialog dialog(m_model, this);
    m_pOpenDialog = &dialog;
    dialog.DoModal();
    m_pOpenDialog = nullptr;
    AfterAttributeDialog(dialog.m_bChanged);
}

void CMainListForm::AfterAttributeDialog(bool changed) {
    if (changed) {
        CWaitCursorScope wait;
        m_model.ReloadChars();
        m_model.LoadAttributeTree();
        if (m_pPages)
            m_pPages->PopulateTree();
    }
    // The check marks follow the attributes as they are now.
    LoadCurrentItem(m_lCurrentItem);
}

void CMainListForm::OnRecordFirst() { m_pGrid->MoveFirst(); }
void CMainListForm::OnRecordPrevious() { m_pGrid->MovePrevious(); }
void CMainListForm::OnRecordNext() { m_pGrid->MoveNext(); }
void CMainListForm::OnRecordLast() { m_pGrid->MoveLast(); }

LRESULT CMainListForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TovricEscMsg)
        return OnEscMsg(wParam, lParam);
    if (message == TovricNewSourceMsg)
        return OnNewSourceMsg();
    if (message == TovricSaveCurRecMsg)
        return OnSaveCurRecMsg();
    return 0;
}

LRESULT CMainListForm::OnEscMsg(WPARAM wParam, LPARAM lParam) {
    m_pGrid->DiscardChanges();
    if (m_pOpenDialog)
        SendMessage(m_pOpenDialog, TovricEscMsg, wParam, lParam);
    return 0;
}

LRESULT CMainListForm::OnNewSourceMsg() {
    CWaitCursorScope wait;
    ResetState();
    ClearPages();
    if (m_pPages)
        m_pPages->PopulateTree();
    // The pages then show the grid's first row.
    OpenRecordset();
    if (m_pOpenDialog)
        SendMessage(m_pOpenDialog, TovricNewSourceMsg);
    return 0;
}

LRESULT CMainListForm::OnSaveCurRecMsg() {
    // Called from inside the attribute tree's check-mark change: the row is written
    // here and now, and nothing else runs before the identifier goes back.
    m_bSkipNextLoad = 1;
    const bool inserting = m_bInserting != 0;
    if (!m_pGrid->Update())
        return 0;
    if (inserting && m_bInserting)
        TakeInsertedRow();
    long iid = GetItemId();
    if (iid == 0) {
        m_pGrid->Requery();
        iid = GetItemId();
    }
    m_lCurrentItem = iid;
    // The write has been announced by now (the new row under the cursor, which the
    // pages already show); a later row change loads its row as ever.
    m_bSkipNextLoad = 0;
    return iid;
}
