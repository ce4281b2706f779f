#include "item_editor/AttributeEditDialog.h"

#include "item_editor/AttributeRows.h"
#include "item_editor/EditorMessages.h"
#include "item_editor/HelpTopics.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/core/TextWidths.h"
#include "store/item/ItemModel.h"
#include "store/item/ReferringRows.h"
#include "widgets/RecordGrid.h"


#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr const char* kAttributeQuery = "SELECT * FROM tblCHAR ORDER BY CharName COLLATE NOCASEU;";
constexpr const char* kStateQuery = "SELECT * FROM tblCS WHERE CID = ? ORDER BY CharStateName COLLATE NOCASEU;";

GridColumn HiddenLocked(const char* field) {
    GridColumn column = GridColumn::Hidden(field);
    column.locked = true;
    column.resizable = false;
    return column;
}

std::vector<GridColumn> AttributeColumns(GridColumn parent) {
    return {HiddenLocked("CID"),
            GridColumn::Bound("CharName", "Attribute Name", 150),
            GridColumn::Bound("Notes", {}, 100),
            HiddenLocked("Required"),
            HiddenLocked("DeltaType"),
            HiddenLocked("MultistateType"),
            HiddenLocked("Availability"),
            HiddenLocked("Reliability"),
            HiddenLocked("Units"),
            HiddenLocked("Tolerance"),
            HiddenLocked("TolerancePercent"),
            HiddenLocked("StatesUsed"),
            std::move(parent)};
}

std::vector<GridColumn> StateColumns(GridColumn link) {
    GridColumn notes = GridColumn::Bound("Notes", "Notes");
    notes.visible = false;
    return {HiddenLocked("CSID"),
            HiddenLocked("CID"),
            GridColumn::Bound("CharStateName", "State Name", 150),
            notes,
            HiddenLocked("Implicit"),
            std::move(link),
            HiddenLocked("MinValue"),
            HiddenLocked("MaxValue")};
}

void SetGridSettings(CRecordGrid* grid) {
    grid->setEnabled(true);
    grid->SetAllowAddNew(true);
    grid->SetAllowDelete(true);
    grid->SetAllowUpdate(true);
}

}  // namespace

CAttributeEditDialog::CAttributeEditDialog(CItemModel& model, QWidget* parent)
    : CMessageTarget<CDialog>(IDD, parent),
      m_model(model),
      m_pAttributes(new CRecordGrid(this)),
      m_pStates(new CRecordGrid(this)) {
    setWindowTitle(QStringLiteral("Attribute Editor"));
    setSizeGripEnabled(true);
    SetControlId(m_pAttributes, IDC_ATTRIBUTES);
    SetControlId(m_pStates, IDC_STATES);
    // A cell takes no more than its column keeps.
    m_pAttributes->SetColumnWidths(ColumnWidth);
    m_pStates->SetColumnWidths(ColumnWidth);
    auto* attributesLabel = new QLabel(QStringLiteral("Attributes: (Hit 'Esc' to cancel entry.)"), this);
    auto* statesLabel = new QLabel(QStringLiteral("States: (Hit 'Esc' to cancel entry.)"), this);
    SetControlId(attributesLabel, IDC_ATTRIBUTES_LABEL);
    SetControlId(statesLabel, IDC_STATES_LABEL);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    SetControlId(close, IDOK);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* left = new QVBoxLayout;
    left->addWidget(attributesLabel);
    left->addWidget(m_pAttributes, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(statesLabel);
    right->addWidget(m_pStates, 1);
    right->addWidget(close, 0, Qt::AlignRight);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    resize(760, 480);
    SetWindowHelpTopic(this, kAttributesHelpTopic);

    connect(m_pAttributes, &CRecordGrid::RowColChange, this, [this](const QVariant& lastRow, int) {
        if (lastRow.isNull() || !m_pAttributeRs || m_pAttributeRs->GetBookmark() != lastRow.toLongLong() ||
            m_pAttributes->Row() >= m_pAttributeRs->GetRecordCount())
            OnRowColChangeTdbgridAttributes();
    });
    connect(m_pAttributes, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) { OnBeforeDelete(cancel); });
    connect(m_pAttributes, &CRecordGrid::BeforeInsert, this, [this](bool* cancel) {
        *cancel = false;
        OpenStateRecordset();
    });
    connect(m_pAttributes, &CRecordGrid::AfterInsert, this, [this] { OnAttributeInserted(); });
    connect(m_pAttributes, &CRecordGrid::OnAddNew, this, [this] {
        // A new attribute hangs under the top unless the keeper chooses otherwise.
        if (const long top = NewRowParent(m_model); top != 0)
            m_pAttributes->SetCellValue("ParentChar", CComVariant(static_cast<std::int32_t>(top)));
    });
    connect(m_pAttributes, &CRecordGrid::BeforeColEdit, this, [this](int column, bool* cancel) {
        if (column == 1 && RefuseProtectedRename(AttributeName()))
            *cancel = true;
    });
    connect(m_pAttributes, &CRecordGrid::Click, this, [this] { m_pAttributes->setFocus(); });
    connect(m_pStates, &CRecordGrid::Click, this, [this] { m_pStates->setFocus(); });
    for (CRecordGrid* grid : {m_pAttributes, m_pStates}) {
        connect(grid, &CRecordGrid::Change, this, [this] { m_bChanged = true; });
        connect(grid, &CRecordGrid::AfterUpdate, this, [this] { m_bChanged = true; });
        connect(grid, &CRecordGrid::AfterDelete, this, [this] { m_bChanged = true; });
    }
    connect(m_pStates, &CRecordGrid::OnAddNew, this, [this] {
        // A new state belongs to the attribute shown on the left.
        if (m_lCurrentAttribute != 0)
            m_pStates->SetCellValue("CID", CComVariant(static_cast<std::int32_t>(m_lCurrentAttribute)));
    });
    connect(m_pStates, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) { OnBeforeDeleteState(cancel); });
    // Rows that name other attributes go in only where those are in the file.
    m_pAttributes->SetRowWriter([this](CKeysetRecordset& recordset, RecordsetFailure& failure) {
        return WriteAttributeRow(m_model, recordset, failure);
    });
    m_pStates->SetRowWriter([this](CKeysetRecordset& recordset, RecordsetFailure& failure) {
        MissingParent missing = MissingParent::None;
        const HRESULT hr = WriteStateRow(m_model, recordset, failure, &missing);
        m_lGoneAttribute = missing == MissingParent::Attribute ? m_lCurrentAttribute : 0;
        m_strGoneText.clear();
        if (m_lGoneAttribute != 0) {
            std::vector<ErrorRecord> records;
            GetErrorInfo(records);
            if (!records.empty())
                m_strGoneText = records.front().description;
            SetErrorRecords(std::move(records));
        }
        return hr;
    });
    connect(m_pStates, &CRecordGrid::Error, this, [this](int, int* response) { OnStateRefused(response); });
    // Another attribute shows other states: the state being typed is written
    // first, or the attribute stays chosen while it is corrected.
    connect(m_pAttributes, &CRecordGrid::BeforeRowColChange, this, [this](bool* cancel) {
        if (!m_pStates->StorePendingRow())
            *cancel = true;
    });
}

CAttributeEditDialog::~CAttributeEditDialog() {
    m_pAttributes->SetRecordset(nullptr);
    m_pStates->SetRecordset(nullptr);
}

bool CAttributeEditDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    OpenAttributeRecordset();
    return true;
}

void CAttributeEditDialog::OpenAttributeRecordset() {
    CWaitCursor wait;
    SetGridSettings(m_pAttributes);
    m_pAttributes->SetRecordset(nullptr);
    m_pAttributeRs.reset();
    CSession session;
    auto recordset = std::make_shared<CKeysetRecordset>();
    if (SUCCEEDED(session.Open(m_model.m_dataSource)) && SUCCEEDED(recordset->Open(session, kAttributeQuery))) {
        m_pAttributeRs = recordset;
        m_pAttributes->SetCaption({});
        m_pAttributes->SetRecordset(m_pAttributeRs, AttributeColumns(ParentColumn(m_model, [this](int row) {
                                        return m_pAttributeRs && row < m_pAttributeRs->GetRecordCount()
                                                   ? static_cast<long>(m_pAttributeRs->GetKeyAt(row))
                                                   : 0L;
                                    }, 100)));
        if (m_pAttributeRs->GetRecordCount() > 0) {
            m_pAttributes->MoveFirst();
            if (const long cid = GetAttributeId(); cid != 0) {
                m_lCurrentAttribute = cid;
                OpenStateRecordset();
            }
        }
    }
}

long CAttributeEditDialog::GetAttributeId() const {
    if (!m_pAttributeRs || m_pAttributeRs->GetRecordCount() == 0 || m_pAttributes->Row() < 0 ||
        m_pAttributeRs->IsBOF() ||
        m_pAttributeRs->IsEOF() || m_pAttributes->Row() >= m_pAttributeRs->GetRecordCount())
        return 0;
    return static_cast<long>(m_pAttributeRs->GetKey());
}

std::string CAttributeEditDialog::AttributeName() const {
    const int row = m_pAttributes->Row();
    return row < 0 ? std::string() : m_pAttributes->Model()->Text(row, 1).toStdString();
}

void CAttributeEditDialog::OpenStateRecordset() {
    CWaitCursor wait;
    SetGridSettings(m_pStates);
    m_lCurrentAttribute = GetAttributeId();
    m_pStates->SetRecordset(nullptr);
    m_pStateRs.reset();
    CSession session;
    auto recordset = std::make_shared<CKeysetRecordset>();
    if (FAILED(session.Open(m_model.m_dataSource)) ||
        FAILED(recordset->Open(session, kStateQuery, {CDBValue::Integer(m_lCurrentAttribute)})))
        return;
    m_pStateRs = recordset;
    // A state needs its attribute: without one there is no line to add it on.
    m_pStates->SetAllowAddNew(m_lCurrentAttribute != 0);
    m_pStates->SetCaption("States for Attribute: " + (m_lCurrentAttribute != 0 ? AttributeName() : std::string()));
    m_pStates->SetRecordset(m_pStateRs, StateColumns(LinkColumn(m_model, [this](int) { return m_lCurrentAttribute; })));
    if (m_pStateRs->GetRecordCount() > 0)
        m_pStates->MoveFirst();
}

void CAttributeEditDialog::OnRowColChangeTdbgridAttributes() {
    if (!m_pAttributeRs || m_pAttributeRs->GetRecordCount() == 0 ||
        m_pAttributeRs->GetEditMode() == CKeysetRecordset::EditMode::Add)
        return;
    // On the new-row line there is no attribute, and no states to show.
    OpenStateRecordset();
}

void CAttributeEditDialog::OnBeforeDelete(bool* cancel) {
    // The grid never deletes the row itself: the attribute goes with its states and
    // their links, or not at all.
    *cancel = true;
    const std::string name = AttributeName();
    if (!ConfirmAndDeleteAttribute(m_model, GetAttributeId(), name, [&](const AttributeDeletion& words) {
            return "Delete attribute: " + name + words.under + "?" + words.stays + " There is no way to undo the delete.";
        }))
        return;
    OnAttributeDeleted();
}

void CAttributeEditDialog::OnBeforeDeleteState(bool* cancel) {
    // The grid would delete the state's row alone: its links to items go with it,
    // in one transaction, so the dialog deletes both itself.
    *cancel = true;
    const int row = m_pStates->Row();
    if (!m_pStateRs || row < 0 || row >= m_pStateRs->GetRecordCount())
        return;
    const long csid = static_cast<long>(m_pStateRs->GetKeyAt(row));
    const std::string name = m_pStates->Model()->Text(row, 2).toStdString();
    const int attributes = m_model.m_pCharList->GetCount();
    if (!ConfirmAndDeleteState(m_model, m_lCurrentAttribute, csid, name))
        return;
    m_bChanged = true;
    if (m_model.m_pCharList->GetCount() != attributes) {
        // The attribute it led to went with it: both lists show what is stored.
        RefreshAttributes();
        return;
    }
    m_pStates->Requery();
}

bool CAttributeEditDialog::StorePendingRows() {
    return m_pAttributes->StorePendingRow() && m_pStates->StorePendingRow();
}

void CAttributeEditDialog::done(int result) {
    // Closed by Close or by the window's frame: what is being typed is kept, or the
    // dialog stays open while it is corrected.
    if (!StorePendingRows())
        return;
    CMessageTarget<CDialog>::done(result);
}

void CAttributeEditDialog::OnAttributeDeleted() {
    m_bChanged = true;
    RefreshAttributes();
}

void CAttributeEditDialog::RefreshAttributes() {
    // The attribute shown stays chosen while it is stored; when it is gone, none is,
    // and no states are shown (a selection follows its row, not its place).
    std::vector<GridValueItem> attributes = AttributeValueItems(*m_model.m_pCharList);
    m_pAttributes->Column(12).valueItems = attributes;
    m_pAttributes->Requery();
    const long cid = GetAttributeId();
    if (cid == 0 || cid != m_lCurrentAttribute || !m_pStateRs) {
        OpenStateRecordset();
        return;
    }
    // Still its states: the state chosen stays chosen while it is stored, and
    // none takes the place of one that went.
    m_pStates->Column(5).valueItems = std::move(attributes);
    m_pStates->Requery();
}

void CAttributeEditDialog::OnStateRefused(int* response) {
    const long gone = m_lGoneAttribute;
    m_lGoneAttribute = 0;
    if (gone == 0)
        return;
    // Said once: the row that cannot be stored goes, so leaving it asks nothing more.
    *response = 0;
    m_pStates->DiscardChanges();
    AfxMessageBox(m_strGoneText, MB_OK | MB_ICONEXCLAMATION);
    // Then the lists show what is stored, once the grid is done with the row.
    QTimer::singleShot(0, this, [this, gone] {
        m_model.DeleteChar(gone);
        m_bChanged = true;
        RefreshAttributes();
    });
}

void CAttributeEditDialog::OnAttributeInserted() {
    m_bChanged = true;
    CKeysetRecordset clone;
    if (!m_pAttributeRs || FAILED(m_pAttributeRs->Clone(clone)))
        return;
    clone.MoveLast();
    if (CChar* attribute = m_model.LoadNewCharFromRecordset(&clone))
        m_lCurrentAttribute = attribute->m_CID;
    m_pAttributes->Column(12).valueItems = AttributeValueItems(*m_model.m_pCharList);
}

LRESULT CAttributeEditDialog::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    if (message == TovricEscMsg) {
        m_pAttributes->DiscardChanges();
        m_pStates->DiscardChanges();
    } else if (message == TovricNewSourceMsg) {
        OpenAttributeRecordset();
    }
    return 0;
}
