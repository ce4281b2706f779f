#include "item_editor/ItemListDlg.h"

#include "item_editor/EditorMessages.h"
#include "item_editor/MainListForm.h"
#include "platform/com/Bstr.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "widgets/DataControl.h"
#include "widgets/RecordGrid.h"

#include <QMenuBar>
#include <QVBoxLayout>

namespace {

constexpr const char* kItemQuery = "SELECT * FROM tblITEM ORDER BY ItemName;";

std::vector<GridColumn> ListColumns() {
    // The key is shown, never typed.
    GridColumn iid = GridColumn::Bound("IID");
    iid.locked = true;
    return {iid,                               GridColumn::Bound("ItemName", "Item Name"),
            GridColumn::Bound("AlternateName", "Alternate Name"), GridColumn::Bound("Notes"),
            GridColumn::Bound("Relevance"),    GridColumn::Bound("HelpURL"),
            GridColumn::Bound("AudioRef"),     GridColumn::Bound("References")};
}

}  // namespace

CItemListDlg::CItemListDlg(CItemModel& model, QWidget* parent)
    : CMessageTarget<CDialog>(IDD, parent),
      m_model(model),
      m_pMenu(new QMenuBar(this)),
      m_pGrid(new CRecordGrid(this)),
      m_pDataControl(new CDataControl(this)),
      m_print(m_pGrid, kItemListHeader) {
    setWindowTitle(QStringLiteral("Tovric Item Master List"));
    setSizeGripEnabled(true);
    SetControlId(m_pGrid, IDC_GRID);
    SetControlId(m_pDataControl, IDC_DATA_CONTROL);
    m_pDataControl->hide();

    QMenu* item = m_pMenu->addMenu(QStringLiteral("&Item"));
    item->addAction(QStringLiteral("Page Set&up..."), this, [this] { OnPageSetup(); })->setData(ID_PAGE_SETUP);
    item->addAction(QStringLiteral("Print Pre&view..."), this, [this] { OnPrintPreview(); })->setData(ID_PRINT_PREVIEW);
    item->addAction(QStringLiteral("&Print..."), this, [this] { OnPrint(); })->setData(ID_PRINT);
    item->addAction(QStringLiteral("&Close"), this, [this] { EndDialog(IDOK); })->setData(ID_CLOSE);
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
    resize(700, 450);

    connect(m_pGrid, &CRecordGrid::DblClick, this, [this] {
        // The new-row line has no identifier.
        const int row = m_pGrid->Row();
        if (!m_pRecordset || row < 0 || row >= m_pRecordset->GetRecordCount())
            return;
        const long iid = static_cast<long>(m_pRecordset->GetKeyAt(row));
        if (iid != 0)
            CRemedyViewDlg(&m_model, iid, this).DoModal();
    });
    connect(m_pGrid, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) { OnBeforeDelete(cancel); });
    connect(m_pGrid, &CRecordGrid::AfterDelete, this, [this] {
        m_bChanged = true;
        ForgetDeletedItem(m_model, m_lPendingDelete);
        m_lPendingDelete = 0;
    });
    connect(m_pGrid, &CRecordGrid::AfterInsert, this, [this] { m_bChanged = true; });
    connect(m_pGrid, &CRecordGrid::AfterUpdate, this, [this] { m_bChanged = true; });
}

CItemListDlg::~CItemListDlg() { m_pGrid->SetRecordset(nullptr); }

bool CItemListDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    OpenRecordset();
    return true;
}

void CItemListDlg::OpenRecordset() {
    m_pGrid->SetRecordset(nullptr);
    m_pRecordset.reset();
    // Its own reading of the table: what changes here reaches the list form when
    // it reads its rows again.
    CSession session;
    auto recordset = std::make_shared<CKeysetRecordset>();
    if (FAILED(session.Open(m_model.m_dataSource)) || FAILED(recordset->Open(session, kItemQuery)))
        return;
    m_pRecordset = recordset;
    m_pGrid->SetCaption("Double Click Item to see it's data sheet.");
    m_pGrid->SetRecordset(m_pRecordset, ListColumns());
    m_pDataControl->SetGrid(m_pGrid);
}

void CItemListDlg::OnBeforeDelete(bool* cancel) {
    *cancel = true;
    const int row = m_pGrid->Row();
    const std::string name = m_pGrid->Model()->Text(row, 1).toStdString();
    if (AfxMessageBox("Delete " + name + "? There is no way to undo the delete.", MB_YESNO) != IDYES)
        return;
    *cancel = false;
    m_lPendingDelete = m_pRecordset ? static_cast<long>(m_pRecordset->GetKeyAt(row)) : 0;
}

void CItemListDlg::OnPrint() { PrintItemGrid(m_print, m_model.m_strPath, false, this); }
void CItemListDlg::OnPrintPreview() { PrintItemGrid(m_print, m_model.m_strPath, true, this); }

void CItemListDlg::OnPageSetup() {
    m_print.m_pParent = this;
    m_print.PageSetup();
}

LRESULT CItemListDlg::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    if (message == TovricEscMsg)
        m_pGrid->DiscardChanges();
    else if (message == TovricNewSourceMsg)
        OpenRecordset();
    return 0;
}
