// The item editor's printing of a grid (the master item grid, the item list, the
// attribute list) and the print-range dialog "Selection Options" that comes first
// for the item grids.
//
// Contract:
//  - CGridPrintOptionsDlg starts on "Print all rows" (range 0); a click on a radio
//    button sets the range at once (1524 -> 0, 1525 -> 1).
//  - CEditorGridPrint prints or previews a grid with the page header given, the
//    column headers and the grid's caption on every page, and the footer "<database
//    path>" at the left and "Page <n>" at the right; the preview is captioned
//    "Tovric Master Item List". Its page set-up holds for its later prints.
//  - PrintItemGrid asks for the range first; Cancel prints nothing.
#pragma once

#include "platform/ui/Dialog.h"
#include "widgets/RecordGridPrint.h"

#include <string>

class CRecordGrid;
class QRadioButton;

inline constexpr const char* kItemListHeader = "Tovric Item Database -- Item List";
inline constexpr const char* kAttributeListHeader = "Tovric Item Database -- Attribute List";

class CGridPrintOptionsDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 810, IDC_ALL_ROWS = 1524, IDC_SELECTED_ROWS = 1525 };

    explicit CGridPrintOptionsDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;

    int m_nPrintRange = 0;   // 0 all rows, 1 the selected rows

private:
    QRadioButton* m_pAll;
    QRadioButton* m_pSelected;
};

class CEditorGridPrint : public CRecordGridPrint {
public:
    CEditorGridPrint(CRecordGrid* grid, const char* pageHead);
    // `databasePath` goes into the footer.
    void Print(const std::string& databasePath, short range, bool preview);
};

// The range dialog, then the print or the preview; false when cancelled.
bool PrintItemGrid(CEditorGridPrint& job, const std::string& databasePath, bool preview, QWidget* parent);
