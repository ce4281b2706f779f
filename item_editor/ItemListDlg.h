// CItemListDlg: the modal "Tovric Item Master List" - every item of the item
// database in a second grid over its own recordset, to browse, edit, add, delete,
// open as a data sheet (double click) and print.
//
// Contract:
//  - A deleted row asks "Delete <name>? There is no way to undo the delete."; Yes
//    removes the row, its attribute links and the model's item at once.
//  - Every delete, insert and update raises the changed flag; the list form then
//    reloads the model's items and its grid after the dialog closes.
//  - TovricEscMsg drops the grid's pending row changes; TovricNewSourceMsg reopens
//    the grid on the model's database.
//  - Print and Print Preview ask for the range first ("Selection Options").
#pragma once

#include "item_editor/GridPrinting.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"

#include <memory>

class CDataControl;
class CItemModel;
class CKeysetRecordset;
class CRecordGrid;
class QMenuBar;

class CItemListDlg : public CMessageTarget<CDialog> {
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
    ~CItemListDlg() override;

    bool OnInitDialog() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnPrint();
    void OnPrintPreview();
    void OnPageSetup();

    bool m_bChanged = false;
    CRecordGrid* Grid() const { return m_pGrid; }
    QMenuBar* MenuBar() const { return m_pMenu; }

private:
    void OpenRecordset();
    void OnBeforeDelete(bool* cancel);

    CItemModel& m_model;
    QMenuBar* m_pMenu;
    CRecordGrid* m_pGrid;
    CDataControl* m_pDataControl;
    std::shared_ptr<CKeysetRecordset> m_pRecordset;
    CEditorGridPrint m_print;
    long m_lPendingDelete = 0;
};
