// CListCtrlPrint: prints the contents of a report list control as a ruled table,
// page by page, under a page header (header text left, page number right), above a
// page footer, after the user has chosen fonts, texts and margins in the "List
// print" setup dialog.
//
// Use: construct, set m_pList, m_strPageHead, m_strPageFooter and m_strPageFormat
// (for instance "Page %d of %d"), optionally the fonts and margins, then call
// OnFilePrint; it returns when printing ended or was cancelled.
//
// Contract:
//   - A list with no rows (or none given) prints nothing and shows no dialog.
//   - Columns keep their proportions: their widths are summed into positions and
//     scaled so that the last position is the page width inside the margins.
//   - Rows per page = (height left under the page header, list head and footer ÷
//     (row height + 1)) − 1, where the row height is the content font's height + 4;
//     the page count is rows ÷ rows per page + 1.
//   - When not even one row fits on a page, or the columns have no width at all, the
//     user is told so and nothing is printed.
//   - The page-number format takes the page and the page count for its first and
//     second "%d"; "%%" is a percent sign; any other conversion is printed as it
//     stands (the format comes from the user and is never handed to printf).
//   - Fonts are created at the printer from their names and point sizes; a size
//     below 1 point counts as 1.
#pragma once

#include "platform/base/Types.h"
#include "platform/profile/WindowPlacement.h"  // RECT
#include "widgets/PrinterJob.h"

#include <QFont>

#include <string>
#include <vector>

class CListCtrl;
class QFontMetrics;
class QPaintDevice;

// The column positions of a printed table: the cumulative widths (first 0), each
// scaled by pageWidth ÷ total width and truncated. Empty when the total is not above 0.
std::vector<int> ScaleColumnPositions(const std::vector<int>& widths, int pageWidth);
// (availableHeight ÷ (rowHeight + 1)) − 1; may be 0 or less when no row fits.
int ListRowsPerPage(int availableHeight, int rowHeight);
// rowCount ÷ rowsPerPage + 1; rowsPerPage must be above 0.
UINT ListPageCount(int rowCount, int rowsPerPage);
// The page-number text; see the contract above.
std::string FormatPageNumber(const std::string& format, int page, int pageCount);

class CListCtrlPrint : public CPrinterJob {
public:
    CListCtrlPrint();
    ~CListCtrlPrint() override;

    // Set by the caller before OnFilePrint.
    CListCtrl* m_pList = nullptr;
    std::string m_strPageHead;
    std::string m_strPageFooter;
    std::string m_strPageFormat;
    // Margins in millimetres, fonts by name and point size.
    RECT m_rcMarginMM;
    std::string m_strFontHeader = "Arial";
    int m_nSizeHeader = 12;
    std::string m_strFontFooter = "Times New Roman";
    int m_nSizeFooter = 6;
    std::string m_strFontContent = "Arial";
    int m_nSizeContent = 8;

    void OnPrint(QPainter* pDC, CPrintInfo* pInfo) override;
    void OnBeginPrinting(QPrinter* pDC, CPrintInfo* pInfo) override;
    bool OnPreparePrinting(CPrintInfo* pInfo, bool bPrintPreview = false) override;

    // The layout worked out by OnBeginPrinting.
    int GetRowsPerPage() const { return m_nRowsPerPage; }
    const std::vector<int>& GetColumnPositions() const { return m_columnPos; }

protected:
    // Fills the row and column counts, widths (m_columnPos[i + 1]), formats and
    // titles; false when there is nothing to print.
    virtual bool TakeTable();
    virtual std::string GetCellText(int row, int column) const;
    // The "List print" setup dialog; false when the user cancels it.
    virtual bool RunSetup(CPrintInfo* pInfo);

    void PrintPageHead(QPainter* pDC, RECT& rect, int page, int pageCount, bool measureOnly);
    void PrintPageFoot(QPainter* pDC, RECT& rect, bool measureOnly);
    virtual void PrintListHead(QPainter* pDC, RECT& rect, bool measureOnly);
    void PrintListFoot(QPainter* pDC, RECT& rect, bool measureOnly);
    // Takes the margins off a rectangle in device pixels of m_pDevice.
    void SubtractMargin(RECT& rect) const;

    // Working members of one run. Drawing calls take their painter as given; measuring
    // uses the printer the run's fonts were made for.
    QPaintDevice* m_pDevice = nullptr;
    QFont m_fontHeader, m_fontFooter, m_fontContent;
    int m_cxHeader = 0, m_cyHeader = 0;    // "X" in the header font
    int m_cxFooter = 0, m_cyFooter = 0;
    int m_cxContent = 0, m_cyContent = 0;
    int m_nRowHeight = 0;                  // content height + 4
    int m_nHeadLineHeight = 0;             // header height + 4
    int m_nRowCount = 0;
    int m_nColumnCount = 0;
    std::vector<int> m_columnPos;          // column count + 1 values, the first 0
    std::vector<int> m_columnFormat;       // LVCFMT_*
    std::vector<std::string> m_columnTitle;
    int m_nRowsPerPage = 0;
    int m_nFooterHeight = 0;
    int m_nPage = 1;                       // the page being printed
    // Cells break their text into lines within their column (at its line breaks,
    // between words, inside a word wider than the column) and a row is as tall as
    // its tallest cell; a page then takes the rows that fit into the room of
    // m_nRowsPerPage one-line rows, and the page count is the pages they fill.
    // Off (the list printing): every cell one line, cut at its column's edge.
    // Pages printed in order from the first are laid out as they are printed, each
    // row read and measured once; a run that needs every page's first row before
    // it prints (the preview, a range from a later page, a page count in the page
    // number) plans all pages first. Either way the pages are the same.
    bool m_bWrapCells = false;

private:
    // Refuses the run: tells the user why and stops the job before its first page.
    void Refuse(CPrintInfo* pInfo, const char* why);
    // Wrapping: each row's height and the first row of each page.
    void PlanPages();
    // Wrapping, pages laid out as printed: the rows of `page`, whose first row is
    // known, read (m_pageTexts) and measured, and the next page's first row noted;
    // false when the page holds the last row.
    bool LayOutPage(int page);
    // The cells' texts of a row.
    std::vector<std::string> ReadRow(int row) const;
    // Notes the height of the next row (m_rowHeights, m_rowWraps) from its texts.
    void MeasureRow(const QFontMetrics& metrics, const std::vector<std::string>& texts);
    int RowHeight(int row) const;
    // The height a page has for rows: m_nRowsPerPage one-line rows with their rules.
    int PageRoom() const { return m_nRowsPerPage * (m_nRowHeight + 1); }
    // The lines of a cell's text laid out in the column's width (see m_bWrapCells).
    int CellLineCount(const QFontMetrics& metrics, const std::string& text, int width) const;
    void DrawWrappedCell(QPainter* pDC, const QRect& cell, int format, const std::string& text) const;

    std::vector<int> m_pageFirstRow;
    std::vector<int> m_rowHeights;         // wrapping only
    std::vector<char> m_rowWraps;          // wrapping only: a cell of the row takes lines
    bool m_bLayOutAsPrinted = false;       // wrapping: the pages are not planned ahead
    std::vector<std::vector<std::string>> m_pageTexts;   // the texts of the page laid out
    std::vector<std::string> m_nextPageTexts;            // of the row that starts the next page
    int m_nNextPageRow = -1;                             // that row; -1 when none is kept
};
