// CItemListDlg: the modal "Tovric Item Master List" - every item of the item
// database in a second grid over its own reading of tblITEM, to browse, edit, add,
// delete, open as a data sheet (double click) and print.
//
// Contract:
//  - Rows are written as the master grid writes them (ItemRows.h).
//  - A deleted row asks "Delete <name>? There is no way to undo the delete.",
//    naming its links to attribute states when it has any; Yes removes the row,
//    those links and the model's item at once, or nothing when another program
//    changed them since (said in words).
//  - After the dialog the list form reads the model's items and its grid again when
//    anything changed (m_bChanged).
//  - Print and Print Preview ask for the range first ("Selection Options").
#pragma once

#include "item_editor/GridListDialog.h"
#include "item_editor/ItemRows.h"

class CItemListDlg : public CGridListDialog {
    Q_OBJECT
public:
    enum {
        IDD = 803,
        IDC_DATA_CONTROL = 1505,
        IDC_GRID = 1506,
        ID_PAGE_SETUP = 22047,
        ID_PRINT_PREVIEW = 22043,
        ID_PRINT = 22041,
        ID_CLOSE = 22042,
    };

    explicit CItemListDlg(CItemModel& model, QWidget* parent = nullptr);

    void OnPrint();
    void OnPrintPreview();

protected:
    std::string Query() const override;
    std::vector<GridColumn> Columns() const override;

private:
    long m_lPendingDelete = 0;
    ItemDeleteAsked m_deleteAsked;   // what the question before the delete named
};
