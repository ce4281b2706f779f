// CRecordGridPrint: prints or previews the rows of a record grid as the list
// printing does (CListCtrlPrint: ruled table, page header, footer), with the grid's
// caption and column headers on every page. The visible columns print in the
// grid's order and proportions, each cell as the grid shows it, its lines broken
// within its column; a row is as tall as its tallest cell.
//
// Use: set m_pGrid, the page header (m_strPageHead) and the footer in its parts
// ("left\t\tPage \p"), then PrintData or PrintPreview with the range: 0 all rows,
// 1 the selected rows (none selected: nothing is printed). PageSetup runs the
// page-setup dialog; what is chosen there holds for this object's later runs.
#pragma once

#include "widgets/ListCtrlPrint.h"

#include <QPageLayout>

#include <optional>
#include <string>
#include <vector>

class CRecordGrid;

class CRecordGridPrint : public CListCtrlPrint {
public:
    enum Range : short { kAllRows = 0, kSelectedRows = 1 };

    CRecordGridPrint();
    ~CRecordGridPrint() override;

    CRecordGrid* m_pGrid = nullptr;
    std::string m_strPreviewCaption;

    // The print dialog (through the prompter), then the pages.
    void PrintData(short range);
    // The preview window; printing from it prints the same pages.
    void PrintPreview(short range);
    // The page-setup dialog (through the prompter); false when cancelled.
    bool PageSetup();

    bool OnPreparePrinting(CPrintInfo* pInfo, bool bPrintPreview = false) override;

protected:
    bool TakeTable() override;
    std::string GetCellText(int row, int column) const override;
    bool RunSetup(CPrintInfo*) override { return true; }
    void PrintListHead(QPainter* pDC, RECT& rect, bool measureOnly) override;

private:
    // Draws every page of the table on `printer`: the preview's, or the one its
    // Print button chose.
    void RenderAll(QPrinter* printer);

    short m_nRange = kAllRows;
    std::vector<int> m_rows;     // grid rows to print, in order
    std::vector<int> m_columns;  // grid columns to print
    std::optional<QPageLayout> m_pageLayout;
};
