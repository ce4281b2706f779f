#include "item_editor/CharListDlg.h"

#include "item_editor/AttributeRows.h"
#include "item_editor/EditorMessages.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "store/item/ItemModel.h"
#include "widgets/DataControl.h"
#include "widgets/RecordGrid.h"

#include <QMenuBar>
#include <QVBoxLayout>

namespace {

constexpr const char* kAttributeTable = "SELECT * FROM tblCHAR;";

std::vector<GridColumn> ListColumns(std::vector<GridValueItem> attributes) {
    GridColumn parent = GridColumn::Bound("ParentChar", "Parent Attribute");
    parent.valueItems = std::move(attributes);
    std::vector<GridColumn> columns = {GridColumn::Bound("CID"), GridColumn::Bound("CharName", "Attribute Name")};
    for (const char* field : {"Notes", "Required", "DeltaType", "MultistateType", "Availability", "Reliability",
                              "Units", "Tolerance", "TolerancePercent", "StatesUsed"})
        columns.push_back(GridColumn::Bound(field));
    columns.push_back(parent);
    return columns;
}

}  // namespace

CCharListDlg::CCharListDlg(CItemModel& model, QWidget* parent)
    : CMessageTarget<CDialog>(IDD, parent),
      m_model(model),
      m_pMenu(new QMenuBar(this)),
      m_pGrid(new CRecordGrid(this)),
      m_pDataControl(new CDataControl(this)),
      m_print(m_pGrid, kAttributeListHeader) {
    setWindowTitle(QStringLiteral("Attribute List"));
    setSizeGripEnabled(true);
    SetControlId(m_pGrid, IDC_GRID);
    SetControlId(m_pDataControl, IDC_DATA_CONTROL);
    m_pDataControl->hide();

    QMenu* attribute = m_pMenu->addMenu(QStringLiteral("&Attribute"));
    attribute->addAction(QStringLiteral("Page Set&up..."), this, [this] {
        m_print.m_pParent = this;
        m_print.PageSetup();
    })->setData(ID_PAGE_SETUP);
    attribute->addAction(QStringLiteral("&Print..."), this, [this] { OnPrint(); })->setData(ID_PRINT);
    attribute->addAction(QStringLiteral("&Close"), this, [this] { EndDialog(IDOK); })->setData(ID_CLOSE);
    QMenu* record = m_pMenu->addMenu(QStringLiteral("&Record"));
    record->addAction(QStringLiteral("&First Record"), this, [this] { m_pGrid->MoveFirst(); })->setData(59648);
    record->addAction(QStringLiteral("&Previous Record"), this, [this] { m_pGrid->MovePrevious(); })->setData(59651);
    record->addAction(QStringLiteral("&Next Record"), this, [this] { m_pGrid->MoveNext(); })->setData(59650);
    record->addAction(QStringLiteral("&Last Record"), this, [this] { m_pGrid->MoveLast(); })->setData(59649);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_pMenu);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(m_pGrid, 1);
    layout->addWidget(m_pDataControl);
    resize(700, 420);

    connect(m_pGrid, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) {
        // The grid never deletes the row itself (see AttributeRows.h).
        *cancel = true;
        const std::string name = RowName();
        const int row = m_pGrid->Row();
        const long cid = m_pRecordset && row >= 0 ? static_cast<long>(m_pRecordset->GetKeyAt(row)) : 0;
        if (!ConfirmAndDeleteAttribute(m_model, cid, name, "Delete " + name + "?"))
            return;
        m_bChanged = true;
        m_pGrid->Requery();
    });
    connect(m_pGrid, &CRecordGrid::BeforeColEdit, this, [this](int column, bool* cancel) {
        if (column == 1 && RefuseProtectedRename(RowName()))
            *cancel = true;
    });
    for (auto signal : {&CRecordGrid::AfterDelete, &CRecordGrid::AfterInsert, &CRecordGrid::AfterUpdate,
                        &CRecordGrid::Change})
        connect(m_pGrid, signal, this, [this] { m_bChanged = true; });
}

CCharListDlg::~CCharListDlg() { m_pGrid->SetRecordset(nullptr); }

bool CCharListDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    OpenRecordset();
    return true;
}

void CCharListDlg::OpenRecordset() {
    m_pGrid->SetRecordset(nullptr);
    m_pRecordset.reset();
    CSession session;
    auto recordset = std::make_shared<CKeysetRecordset>();
    if (FAILED(session.Open(m_model.m_dataSource)) || FAILED(recordset->Open(session, kAttributeTable)))
        return;
    m_pRecordset = recordset;
    m_pGrid->SetRecordset(m_pRecordset, ListColumns(AttributeValueItems(*m_model.m_pCharList)));
    m_pDataControl->SetGrid(m_pGrid);
}

std::string CCharListDlg::RowName() const {
    const int row = m_pGrid->Row();
    return row < 0 ? std::string() : m_pGrid->Model()->Text(row, 1).toStdString();
}

void CCharListDlg::OnPrint() {
    m_print.m_pParent = this;
    m_print.Print(m_model.m_strPath, CRecordGridPrint::kAllRows, false);
}

LRESULT CCharListDlg::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    if (message == TovricEscMsg)
        m_pGrid->DiscardChanges();
    else if (message == TovricNewSourceMsg)
        OpenRecordset();
    return 0;
}
