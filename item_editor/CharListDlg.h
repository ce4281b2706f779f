// CCharListDlg: the modal "Attribute List" - the attribute table (tblCHAR) in one
// grid, with printing. Deleting asks "Delete <name>?" and removes the attribute
// with its states and their item links in one transaction; "Organ-Meridian" in any
// letter case can be neither deleted nor renamed, though its other cells can be
// edited. Every change raises the changed flag; TovricEscMsg drops the grid's
// pending row. Print prints every row under "Tovric Item Database -- Attribute
// List", without asking for a range.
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

class CCharListDlg : public CMessageTarget<CDialog> {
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
    ~CCharListDlg() override;

    bool OnInitDialog() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPrint();

    bool m_bChanged = false;
    CRecordGrid* Grid() const { return m_pGrid; }

private:
    void OpenRecordset();
    std::string RowName() const;

    CItemModel& m_model;
    QMenuBar* m_pMenu;
    CRecordGrid* m_pGrid;
    CDataControl* m_pDataControl;
    std::shared_ptr<CKeysetRecordset> m_pRecordset;
    CEditorGridPrint m_print;
};
