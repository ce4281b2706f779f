/*
 * Prints or previews a record grid's rows through the list-printing base class, which is fed from
 * the grid instead of from a list control. TakeTable takes a snapshot of which grid rows and
 * visible columns print, along with their widths, alignments and header texts. GetCellText then
 * asks the grid's model for each cell's shown text through those two index maps. PrintData and
 * PrintPreview first call the grid's Update, and the preview's paintRequested signal runs
 * RenderAll, which goes through the base's begin, per-page print and end steps. A page layout
 * chosen in PageSetup is kept and applied to each later printer of this object.
 */
#include "widgets/RecordGridPrint.h"

#include "platform/ui/PrintOutput.h"
#include "platform/ui/Prompter.h"
#include "widgets/ListCtrl.h"  // LVCFMT_*
#include "widgets/RecordGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

CRecordGridPrint::CRecordGridPrint() {
    m_strPageFormat.clear();  // the page number goes into the footer ("\p")
    // A cell of several lines (a reference with a line break) or wider than its
    // column keeps to its column.
    m_bWrapCells = true;
}

CRecordGridPrint::~CRecordGridPrint() = default;

// Returns false when there is no grid, no recordset, no row or no printable column, and then
// nothing prints. For example, the selected-rows range with nothing selected stops here.
bool CRecordGridPrint::TakeTable() {
    if (m_pGrid == nullptr || !m_pGrid->GetRecordset())
        return false;
    m_rows.clear();
    if (m_nRange == kSelectedRows) {
        m_rows = m_pGrid->SelectedRows();
    } else {
        // All rows are the indexes 0 to count-1, so the new-row line (index equal to the count)
        // never prints.
        const long count = m_pGrid->GetRecordset()->GetRecordCount();
        for (int r = 0; r < count; ++r)
            m_rows.push_back(r);
    }
    m_columns.clear();
    const auto& specs = m_pGrid->GetColumns();
    // A column prints only when its spec says visible and the view has not hidden it. Index c is a
    // grid column, and its position in m_columns is the print column.
    for (std::size_t c = 0; c < specs.size(); ++c)
        if (specs[c].visible && !m_pGrid->isColumnHidden(static_cast<int>(c)))
            m_columns.push_back(static_cast<int>(c));
    if (m_rows.empty() || m_columns.empty())
        return false;
    m_nRowCount = static_cast<int>(m_rows.size());
    m_nColumnCount = static_cast<int>(m_columns.size());
    // Entry 0 stays 0, and entry i+1 receives the view width of the i-th printed column, floored
    // at 1. For example, widths 80, 0 and 120 give 0, 80, 1, 120.
    m_columnPos.assign(m_columns.size() + 1, 0);
    m_columnFormat.assign(m_columns.size(), LVCFMT_LEFT);
    m_columnTitle.assign(m_columns.size(), std::string());
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const int c = m_columns[i];
        const GridColumn& col = specs[static_cast<std::size_t>(c)];
        m_columnPos[i + 1] = std::max(m_pGrid->columnWidth(c), 1);
        // Right alignment is tested first and wins over centring, and anything else prints left.
        // So AlignRight|AlignHCenter prints right.
        m_columnFormat[i] = (col.alignment & Qt::AlignRight)     ? LVCFMT_RIGHT
                            : (col.alignment & Qt::AlignHCenter) ? LVCFMT_CENTER
                                                                  : LVCFMT_LEFT;
        // Titles come from the model's header data, so they match the header the grid shows.
        m_columnTitle[i] = m_pGrid->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    }
    return true;
}

// Both indexes are print positions, mapped back to grid row and column through the vectors
// TakeTable filled.
std::string CRecordGridPrint::GetCellText(int row, int column) const {
    return m_pGrid->Model()
        ->Text(m_rows[static_cast<std::size_t>(row)], m_columns[static_cast<std::size_t>(column)])
        .toStdString();
}

void CRecordGridPrint::PrintListHead(QPainter* pDC, RECT& rect, bool measureOnly) {
    // The grid's caption above its column headers, on every page.
    const std::string& caption = m_pGrid->GetCaption();
    if (!caption.empty()) {
        if (!measureOnly) {
            pDC->setFont(m_fontContent);
            // The caption box is one row tall, starts at the table's left edge and takes its width
            // from the last entry of m_columnPos.
            const QRect cell(rect.left, rect.top, m_columnPos.back(), m_nRowHeight);
            pDC->drawRect(cell);
            pDC->drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromStdString(caption));
        }
        // The top moves down when only measuring too, so the measured header height equals the
        // drawn one.
        rect.top += m_nRowHeight;
    }
    CListCtrlPrint::PrintListHead(pDC, rect, measureOnly);
}

bool CRecordGridPrint::OnPreparePrinting(CPrintInfo* pInfo, bool bPrintPreview) {
    // The stored layout goes onto the printer before the base class prepares, so the base class
    // sees the chosen page.
    if (m_pageLayout)
        pInfo->GetPrinter()->setPageLayout(*m_pageLayout);
    return CListCtrlPrint::OnPreparePrinting(pInfo, bPrintPreview);
}

void CRecordGridPrint::PrintData(short range) {
    m_nRange = range;
    if (m_pGrid)
        m_pGrid->Update();  // what is printed is what is stored
    OnFilePrint();
}

bool CRecordGridPrint::PageSetup() {
    // A temporary printer carries the stored layout into the dialog. Its layout is kept only when
    // the dialog answers ok, and a cancel leaves the earlier choice in force.
    QPrinter printer;
    if (m_pageLayout)
        printer.setPageLayout(*m_pageLayout);
    PrintRequest request;
    request.printer = &printer;
    request.flags = PD_PRINTSETUP;
    request.parent = m_pParent;
    if (!GetPrompter().ShowPrintDialog(request).ok)
        return false;
    m_pageLayout = printer.pageLayout();
    return true;
}

void CRecordGridPrint::RenderAll(QPrinter* printer) {
    CPrintInfo info;
    info.m_bPreview = true;
    info.SetMinPage(1);
    // The table is taken again on each paint request, so a preview redrawn after changes shows the
    // current rows.
    if (!TakeTable())
        return;
    // The drawing area is the printer's full page size in its device units.
    info.m_rectDraw.right = printer->width();
    info.m_rectDraw.bottom = printer->height();
    OnBeginPrinting(printer, &info);
    // Printing from the preview writes its file as the print command does: under a
    // temporary name, the owner's alone, and never over a file in use.
    CPrintOutput output;
    // OnEndPrinting runs even when printing stops before any page, so whatever OnBeginPrinting set
    // up is released.
    if (!info.m_bContinuePrinting || !output.Begin(*printer)) {
        OnEndPrinting(printer, &info);
        return;
    }
    QPainter dc;
    const bool painted = dc.begin(printer);
    // Pages stop early when the painter could not begin or a new page fails. save and restore keep
    // one page's painter state from leaking into the next.
    for (UINT p = 1; painted && p <= info.GetMaxPage(); ++p) {
        if (p > 1 && !printer->newPage())
            break;
        info.m_nCurPage = p;
        dc.save();
        OnPrint(&dc, &info);
        dc.restore();
    }
    const bool ended = painted && dc.end();
    OnEndPrinting(printer, &info);
    // The output is told whether the painter ended well, so it can tell a finished print from a
    // failed one.
    output.End(ended);
}

void CRecordGridPrint::PrintPreview(short range) {
    m_nRange = range;
    if (m_pGrid)
        m_pGrid->Update();
    QPrinter printer;
    if (m_pageLayout)
        printer.setPageLayout(*m_pageLayout);
    QPrintPreviewDialog preview(&printer, m_pParent);
    if (!m_strPreviewCaption.empty())
        preview.setWindowTitle(QString::fromStdString(m_strPreviewCaption));
    // The preview dialog is the connection's context, so the lambda lives no longer than the
    // dialog. The dialog runs modally inside this call, while this object exists.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this](QPrinter* target) { RenderAll(target); });
    preview.exec();
}
