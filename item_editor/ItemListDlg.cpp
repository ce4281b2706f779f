#include "item_editor/ItemListDlg.h"

#include "item_editor/HelpTopics.h"
#include "item_editor/ItemRows.h"
#include "item_editor/MainListForm.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/RemedyViewDlg.h"


#include <QMenu>

CItemListDlg::CItemListDlg(CItemModel& model, QWidget* parent)
    : CGridListDialog(IDD, model, IDC_GRID, IDC_DATA_CONTROL, kItemListHeader, parent) {
    setWindowTitle(QStringLiteral("Tovric Item Master List"));
    m_pGrid->SetCaption("Double Click Item to see it's data sheet.");
    QMenu* item = AddMenu("&Item");
    item->addAction(QStringLiteral("Page Set&up..."), this, [this] { OnPageSetup(); })->setData(ID_PAGE_SETUP);
    item->addAction(QStringLiteral("Print Pre&view..."), this, [this] { OnPrintPreview(); })->setData(ID_PRINT_PREVIEW);
    item->addAction(QStringLiteral("&Print..."), this, [this] { OnPrint(); })->setData(ID_PRINT);
    item->addAction(QStringLiteral("&Close"), this, [this] { EndDialog(IDOK); })->setData(ID_CLOSE);
    AddRecordMenu();
    resize(700, 450);
    SetWindowHelpTopic(this, kItemListHelpTopic);

    // A name is claimed as the master grid claims it: no twin in any letter case.
    m_pGrid->SetRowWriter([this](CKeysetRecordset& recordset, RecordsetFailure& failure) {
        return WriteItemRow(m_model.m_dataSource, recordset, failure);
    });
    // The delete takes what the question named, or nothing.
    m_pGrid->SetRowDeleter([this](CKeysetRecordset& recordset) {
        return DeleteItemRow(m_model.m_dataSource, recordset, &m_deleteAsked);
    });
    // A taken name is told in the master grid's words, not the database's.
    connect(m_pGrid, &CRecordGrid::Error, this, [](int dataError, int* response) {
        if (dataError != kGridErrorDuplicate)
            return;
        *response = 0;
        AfxMessageBox(kDuplicateNameText, MB_OK);
    });
    connect(m_pGrid, &CRecordGrid::DblClick, this, [this] {
        // The new-row line has no identifier.
        if (const long iid = RowKey(); iid != 0)
            CRemedyViewDlg(&m_model, iid, this).DoModal();
    });
    connect(m_pGrid, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) {
        *cancel = true;
        if (!ConfirmItemDelete(m_model.m_dataSource, RowKey(), RowText(1), m_deleteAsked))
            return;
        *cancel = false;
        m_lPendingDelete = RowKey();
    });
    connect(m_pGrid, &CRecordGrid::AfterDelete, this, [this] {
        ForgetDeletedItem(m_model, m_lPendingDelete);
        m_lPendingDelete = 0;
    });
}

std::string CItemListDlg::Query() const { return "SELECT * FROM tblITEM ORDER BY ItemName COLLATE NOCASEU;"; }

std::vector<GridColumn> CItemListDlg::Columns() const {
    // The key is shown, never typed: Tab past the last column goes on to the next
    // row's name.
    GridColumn iid = GridColumn::Bound("IID");
    iid.locked = true;
    iid.takesFocus = false;
    return {iid,
            GridColumn::Bound("ItemName", "Item Name"),
            GridColumn::Bound("AlternateName", "Alternate Name"),
            GridColumn::Bound("Notes"),
            GridColumn::Bound("Relevance"),
            GridColumn::Bound("HelpURL"),
            GridColumn::Bound("AudioRef"),
            GridColumn::Bound("References")};
}

void CItemListDlg::OnPrint() { PrintItemGrid(m_print, m_model.m_strPath, false, this); }
void CItemListDlg::OnPrintPreview() { PrintItemGrid(m_print, m_model.m_strPath, true, this); }
