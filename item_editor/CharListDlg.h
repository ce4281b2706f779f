// CCharListDlg: the modal "Attribute List" - the attribute table (tblCHAR) in one
// grid, with printing. Deleting asks "Delete <name>?" and removes the attribute
// with its states and their item links in one transaction; "Organ-Meridian" in any
// letter case can be neither deleted nor renamed, though its other cells can be
// edited. Every change raises the changed flag. Print prints every row under
// "Tovric Item Database -- Attribute List", without asking for a range.
#pragma once

#include "item_editor/GridListDialog.h"

class CCharListDlg : public CGridListDialog {
    Q_OBJECT
public:
    enum {
        IDD = 808,
        IDC_DATA_CONTROL = 1504,
        IDC_GRID = 1507,
        ID_PAGE_SETUP = 22046,
        ID_PRINT = 22045,
        ID_CLOSE = 22040,
    };

    explicit CCharListDlg(CItemModel& model, QWidget* parent = nullptr);
    // Shows the attributes; a file whose tree another program broke is shown as it
    // is, with one box naming what is wrong (store/item/AttributeTree.h).
    bool OnInitDialog() override;
    void OnPrint();

protected:
    std::string Query() const override;
    std::vector<GridColumn> Columns() const override;
};
