// List printing: layout of the ruled table, the page header and footer, and the
// setup dialog run before the print dialog.
#include "widgets/ListCtrlPrint.h"

#include "platform/ui/Prompter.h"
#include "widgets/ListCtrl.h"
#include "widgets/ListPrintSetup.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>

namespace {

// The buffer size, terminator included, offered to GetColumn for each column heading.
constexpr int kTitleBufferSize = 128;
constexpr const char* kNoRowFits =
    "The list cannot be printed: not even one row fits on a page.\n"
    "Choose smaller fonts or smaller margins.";
// Shown when the scaled column positions come out empty because the widths sum to zero or less.
constexpr const char* kNoColumnWidth = "The list cannot be printed: its columns have no width.";

// RECT's right and bottom edges lie outside, so the width is simply right - left.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

Qt::Alignment ColumnAlignment(int format) {
    // Centring is tested before right alignment, so a format with both bits is centred.
    if ((format & LVCFMT_CENTER) != 0)
        return Qt::AlignHCenter;
    if ((format & LVCFMT_RIGHT) != 0)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// A cell's text as one paragraph whose line breaks (CR LF, CR, LF) are lines.
QString CellParagraph(const std::string& text) {
    QString s = QString::fromStdString(text);
    // CR LF is replaced first, so that the pair becomes one line break rather than two.
    s.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

// Lays the paragraph out in lines of `width`, each `lineHeight` below the one
// before; the number of lines.
int LayOutLines(QTextLayout& layout, int width, int lineHeight, Qt::Alignment align) {
    QTextOption option(align);
    // Long words are broken anywhere once no word boundary fits the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        // Lines are spaced by the given height rather than by the font's leading, which matches
        // the height that MeasureRow reserves.
        line.setPosition(QPointF(0, static_cast<qreal>(lines) * lineHeight));
        ++lines;
    }
    layout.endLayout();
    // Empty text still counts as one line.
    return std::max(lines, 1);
}

QFont MakeFont(const std::string& name, int pointSize) {
    QFont font(QString::fromStdString(name));
    font.setPointSize(std::max(pointSize, 1));
    return font;
}

}  // namespace

std::vector<int> ScaleColumnPositions(const std::vector<int>& widths, int pageWidth) {
    // The running sums are 64-bit, so multiplying them by the page width cannot overflow int.
    std::vector<std::int64_t> sums(widths.size() + 1, 0);
    for (std::size_t i = 0; i < widths.size(); ++i)
        sums[i + 1] = sums[i] + widths[i];
    const std::int64_t total = sums.back();
    if (total <= 0)
        return {};
    std::vector<int> positions(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        positions[i] = static_cast<int>(sums[i] * pageWidth / total);
    return positions;
}

int ListRowsPerPage(int availableHeight, int rowHeight) {
    // Each row takes its height plus one for its ruling line, less one row: 1000 pixels with rows
    // of 24 gives 1000 / 25 - 1 = 39.
    return availableHeight / (rowHeight + 1) - 1;
}

UINT ListPageCount(int rowCount, int rowsPerPage) {
    // For example, 100 rows at 39 per page give 100 / 39 + 1 = 3 pages.
    return static_cast<UINT>(rowCount / rowsPerPage + 1);
}

// Only "%%" and "%d" are expanded. The first %d is the page, the second is the page count, and any
// further %d or a trailing % stays as written: "Page %d of %d" for page 2 of 5 gives "Page 2 of
// 5".
std::string FormatPageNumber(const std::string& format, int page, int pageCount) {
    const int values[] = {page, pageCount};
    int used = 0;
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next == 'd' && used < 2) {
                out += std::to_string(values[used++]);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

CListCtrlPrint::CListCtrlPrint() {
    // Every margin starts at 10 millimetres.
    m_rcMarginMM.left = m_rcMarginMM.top = m_rcMarginMM.right = m_rcMarginMM.bottom = 10;
}

CListCtrlPrint::~CListCtrlPrint() = default;

bool CListCtrlPrint::OnPreparePrinting(CPrintInfo* pInfo, bool bPrintPreview) {
    pInfo->SetMinPage(1);
    // The table is read and the setup dialog is run before the base class prepares the job. An
    // empty list or a cancelled dialog returns false.
    if (!TakeTable() || !RunSetup(pInfo))
        return false;
    return CPrinterJob::OnPreparePrinting(pInfo, bPrintPreview);
}

bool CListCtrlPrint::TakeTable() {
    // A missing or empty list gives nothing to print.
    if (m_pList == nullptr || m_pList->GetItemCount() <= 0)
        return false;
    m_nRowCount = m_pList->GetItemCount();
    m_nColumnCount = m_pList->GetColumnCount();
    m_columnPos.assign(static_cast<std::size_t>(m_nColumnCount) + 1, 0);
    m_columnFormat.assign(static_cast<std::size_t>(m_nColumnCount), LVCFMT_LEFT);
    m_columnTitle.assign(static_cast<std::size_t>(m_nColumnCount), std::string());
    for (int c = 0; c < m_nColumnCount; ++c) {
        char title[kTitleBufferSize] = {};
        LVCOLUMN column;
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = kTitleBufferSize;
        if (!m_pList->GetColumn(c, &column))
            continue;
        const auto i = static_cast<std::size_t>(c);
        // Slot c + 1 holds column c's width for now; OnBeginPrinting replaces the widths with
        // scaled positions. A column that GetColumn fails on keeps width 0, left alignment and an
        // empty heading.
        m_columnPos[i + 1] = std::max(column.cx, 0);
        m_columnFormat[i] = column.fmt;
        m_columnTitle[i] = title;
    }
    return true;
}

std::string CListCtrlPrint::GetCellText(int row, int column) const {
    // Text is read from the list at print time, not copied by TakeTable.
    return m_pList->GetItemText(row, column);
}

bool CListCtrlPrint::RunSetup(CPrintInfo* pInfo) {
    CListPrintSetup setup(m_pParent);
    setup.m_rcMargin = m_rcMarginMM;
    setup.m_strFontHeader = m_strFontHeader;
    setup.m_strFontFooter = m_strFontFooter;
    setup.m_strFontContent = m_strFontContent;
    setup.m_nSizeHeader = m_nSizeHeader;
    setup.m_nSizeFooter = m_nSizeFooter;
    setup.m_nSizeContent = m_nSizeContent;
    setup.m_strHeader = m_strPageHead;
    setup.m_strFooter = m_strPageFooter;
    setup.m_strPageFormat = m_strPageFormat;
    setup.m_pPrinter = pInfo->GetPrinter();
    // The settings are taken back only on IDOK, so a cancelled dialog leaves every setting
    // unchanged.
    if (setup.DoModal() != IDOK)
        return false;
    m_rcMarginMM = setup.m_rcMargin;
    m_strFontHeader = setup.m_strFontHeader;
    m_strFontFooter = setup.m_strFontFooter;
    m_strFontContent = setup.m_strFontContent;
    m_nSizeHeader = setup.m_nSizeHeader;
    m_nSizeFooter = setup.m_nSizeFooter;
    m_nSizeContent = setup.m_nSizeContent;
    m_strPageHead = setup.m_strHeader;
    m_strPageFooter = setup.m_strFooter;
    m_strPageFormat = setup.m_strPageFormat;
    return true;
}

void CListCtrlPrint::Refuse(CPrintInfo* pInfo, const char* why) {
    AfxMessageBox(why, MB_OK | MB_ICONEXCLAMATION);
    // Clearing m_bContinuePrinting stops the job once the message has been shown.
    pInfo->m_bContinuePrinting = false;
}

void CListCtrlPrint::SubtractMargin(RECT& rect) const {
    // Millimetres as hundredths (HIMETRIC), converted at the device's resolution.
    auto toX = [this](int mm) { return static_cast<int>(std::int64_t{mm} * 100 * m_pDevice->logicalDpiX() / 2540); };
    auto toY = [this](int mm) { return static_cast<int>(std::int64_t{mm} * 100 * m_pDevice->logicalDpiY() / 2540); };
    rect.left += toX(m_rcMarginMM.left);
    // Millimetres times 100 are HIMETRIC units, 2540 to the inch: 10 mm at 600 dpi is 10 * 100 *
    // 600 / 2540 = 236 pixels.
    rect.right -= toX(m_rcMarginMM.right);
    rect.top += toY(m_rcMarginMM.top);
    rect.bottom -= toY(m_rcMarginMM.bottom);
}

void CListCtrlPrint::OnBeginPrinting(QPrinter* pDC, CPrintInfo* pInfo) {
    m_pDevice = pDC;
    m_fontContent = MakeFont(m_strFontContent, m_nSizeContent);
    m_fontHeader = MakeFont(m_strFontHeader, m_nSizeHeader);
    m_fontFooter = MakeFont(m_strFontFooter, m_nSizeFooter);

    // Metrics are taken on the printer so that the sizes are in device pixels; each row and the
    // heading line get 4 pixels of padding.
    const QFontMetrics content(m_fontContent, pDC);
    const QFontMetrics header(m_fontHeader, pDC);
    const QFontMetrics footer(m_fontFooter, pDC);
    m_cxContent = content.horizontalAdvance(QLatin1Char('X'));
    m_cyContent = content.height();
    m_cxHeader = header.horizontalAdvance(QLatin1Char('X'));
    m_cyHeader = header.height();
    m_cxFooter = footer.horizontalAdvance(QLatin1Char('X'));
    m_cyFooter = footer.height();
    m_nRowHeight = m_cyContent + 4;
    m_nHeadLineHeight = m_cyHeader + 4;

    RECT page = pInfo->m_rectDraw;
    SubtractMargin(page);
    // Slot 0 holds no width, so the widths start at slot 1.
    const std::vector<int> widths(m_columnPos.begin() + (m_columnPos.empty() ? 0 : 1), m_columnPos.end());
    std::vector<int> positions = ScaleColumnPositions(widths, page.right - page.left);
    if (positions.empty()) {
        Refuse(pInfo, kNoColumnWidth);
        return;
    }
    if (page.right - page.left <= 0) {
        Refuse(pInfo, kNoRowFits);
        return;
    }
    // From here on, m_columnPos holds pixel positions across the page, one more than the number of
    // columns.
    m_columnPos = std::move(positions);

    // Measuring passes with no painter only move the page's top edge down past the list heading
    // row and the page heading. The footer is measured on a copy of the page.
    PrintListHead(nullptr, page, true);
    PrintPageHead(nullptr, page, 1, 1, true);
    RECT foot = page;
    PrintPageFoot(nullptr, foot, true);
    // The footer's height plus 2 is held back from the bottom of every page.
    m_nFooterHeight = page.bottom - foot.bottom + 2;
    page.bottom -= m_nFooterHeight;

    m_nRowsPerPage = ListRowsPerPage(page.bottom - page.top, m_nRowHeight);
    if (m_nRowsPerPage < 1) {
        Refuse(pInfo, kNoRowFits);
        return;
    }
    if (!m_bWrapCells) {
        // Without wrapping, each page holds the same number of rows, so the count is known at
        // once.
        pInfo->SetMaxPage(ListPageCount(m_nRowCount, m_nRowsPerPage));
        return;
    }
    m_pageFirstRow.assign(1, 0);
    m_rowHeights.clear();
    m_rowWraps.clear();
    m_pageTexts.clear();
    m_nextPageTexts.clear();
    m_nNextPageRow = -1;
    // The page count is printed only when the page number's second number shows.
    const bool countShown = FormatPageNumber(m_strPageFormat, 1, 1) != FormatPageNumber(m_strPageFormat, 1, 2);
    // Pages are found while printing only when printing rather than previewing, when printing
    // starts at page 1, and when no page count is printed; otherwise PlanPages measures every row
    // in advance.
    m_bLayOutAsPrinted = !pInfo->m_bPreview && pInfo->GetFromPage() <= 1 && !countShown;
    if (!m_bLayOutAsPrinted) {
        PlanPages();
        pInfo->SetMaxPage(static_cast<UINT>(m_pageFirstRow.size()));
        return;
    }
    // Every page holds a row at least; the last page lowers the maximum (OnPrint).
    // (The bound must not read as the unknown maximum.)
    UINT bound = static_cast<UINT>(m_nRowCount);
    if (bound == kPrintUnknownMaxPage)
        ++bound;
    pInfo->SetMaxPage(bound);
}

void CListCtrlPrint::PlanPages() {
    m_rowHeights.reserve(static_cast<std::size_t>(m_nRowCount));
    m_rowWraps.reserve(static_cast<std::size_t>(m_nRowCount));
    const int room = PageRoom();
    const QFontMetrics metrics(m_fontContent, m_pDevice);
    int used = 0;
    for (int row = 0; row < m_nRowCount; ++row) {
        MeasureRow(metrics, ReadRow(row));
        const int height = m_rowHeights.back();
        // A row that would overflow starts a new page, unless the page is still empty: a first row
        // is always placed, and MeasureRow caps its height.
        if (used > 0 && used + height + 1 > room) {
            m_pageFirstRow.push_back(row);
            used = 0;
        }
        used += height + 1;
    }
}

bool CListCtrlPrint::LayOutPage(int page) {
    m_pageTexts.clear();
    const auto p = static_cast<std::size_t>(page);
    // A page outside those known gives false with no texts.
    if (p < 1 || p > m_pageFirstRow.size())
        return false;
    const int room = PageRoom();
    const QFontMetrics metrics(m_fontContent, m_pDevice);
    int used = 0;
    for (int row = m_pageFirstRow[p - 1]; row < m_nRowCount; ++row) {
        const auto r = static_cast<std::size_t>(row);
        // The row that spilled over from the page before reuses the texts already read for it, so
        // the list is not read twice.
        std::vector<std::string> texts = row == m_nNextPageRow ? std::move(m_nextPageTexts) : ReadRow(row);
        m_nNextPageRow = -1;
        // Rows are measured when first reached. This relies on the pages being laid out in order,
        // so that row r's height is appended at index r.
        if (r >= m_rowHeights.size())
            MeasureRow(metrics, texts);
        // As PlanPages breaks the pages.
        if (used > 0 && used + m_rowHeights[r] + 1 > room) {
            // The start of the next page is recorded only when this page is the last one known, so
            // laying out a page again adds nothing.
            if (p == m_pageFirstRow.size())
                m_pageFirstRow.push_back(row);
            // True means another page follows; false means the list ended on this page.
            m_nNextPageRow = row;
            m_nextPageTexts = std::move(texts);
            return true;
        }
        used += m_rowHeights[r] + 1;
        m_pageTexts.push_back(std::move(texts));
    }
    return false;
}

std::vector<std::string> CListCtrlPrint::ReadRow(int row) const {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(m_nColumnCount));
    for (int c = 0; c < m_nColumnCount; ++c)
        texts.push_back(GetCellText(row, c));
    return texts;
}

void CListCtrlPrint::MeasureRow(const QFontMetrics& metrics, const std::vector<std::string>& texts) {
    int lines = 1;
    for (std::size_t i = 0; i < texts.size(); ++i)
        lines = std::max(lines, CellLineCount(metrics, texts[i], m_columnPos[i + 1] - m_columnPos[i]));
    // A row taller than a whole page is cut at the page's end.
    m_rowHeights.push_back(std::min(lines * m_cyContent + 4, PageRoom() - 1));
    m_rowWraps.push_back(lines > 1);
}

int CListCtrlPrint::RowHeight(int row) const {
    const auto r = static_cast<std::size_t>(row);
    // Rows not yet measured, and all rows when not wrapping, use the fixed row height.
    return m_bWrapCells && r < m_rowHeights.size() ? m_rowHeights[r] : m_nRowHeight;
}

int CListCtrlPrint::CellLineCount(const QFontMetrics& metrics, const std::string& text, int width) const {
    // Most cells are one short line: measured, not laid out.
    if (text.find_first_of("\r\n") == std::string::npos &&
        metrics.horizontalAdvance(QString::fromStdString(text)) <= width)
        return 1;
    QTextLayout layout(CellParagraph(text), m_fontContent, m_pDevice);
    return LayOutLines(layout, width, m_cyContent, Qt::AlignLeft);
}

void CListCtrlPrint::DrawWrappedCell(QPainter* pDC, const QRect& cell, int format, const std::string& text) const {
    QTextLayout layout(CellParagraph(text), m_fontContent, m_pDevice);
    LayOutLines(layout, cell.width(), m_cyContent, ColumnAlignment(format));
    pDC->save();
    // The clip keeps a row that was cut at the page's end from drawing past its cell. The text
    // starts 2 pixels down, half the row padding.
    pDC->setClipRect(cell, Qt::IntersectClip);
    layout.draw(pDC, QPointF(cell.left(), cell.top() + 2));
    pDC->restore();
}

void CListCtrlPrint::PrintPageHead(QPainter* pDC, RECT& rect, int page, int pageCount, bool measureOnly) {
    const QFontMetrics metrics(m_fontHeader, m_pDevice);
    const QRect area = ToQRect(rect);
    if (!measureOnly)
        pDC->setFont(m_fontHeader);
    int height = 0;
    auto put = [&](const std::string& text, Qt::Alignment align) {
        // The page number, on the right, and the heading, on the left, share one area. The taller
        // of the two moves the top edge down; with neither, the edge stays put.
        const int flags = static_cast<int>(align | Qt::AlignTop) | Qt::TextWordWrap;
        const QString s = QString::fromStdString(text);
        height = std::max(height, metrics.boundingRect(area, flags, s).height());
        if (!measureOnly)
            pDC->drawText(area, flags, s);
    };
    if (!m_strPageFormat.empty())
        put(FormatPageNumber(m_strPageFormat, page, pageCount), Qt::AlignRight);
    if (!m_strPageHead.empty())
        put(m_strPageHead, Qt::AlignLeft);
    rect.top += height;
}

void CListCtrlPrint::PrintPageFoot(QPainter* pDC, RECT& rect, bool measureOnly) {
    if (m_strPageFooter.empty())
        return;
    const QFontMetrics metrics(m_fontFooter, m_pDevice);
    const QRect area = ToQRect(rect);
    QString footer = QString::fromStdString(m_strPageFooter);
    // "\p" becomes the current page number. Tabs split the footer into left, centred and right
    // parts, and any parts after the third are also right-aligned.
    footer.replace(QStringLiteral("\\p"), QString::number(m_nPage));
    const QStringList parts = footer.split(QLatin1Char('\t'));
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    if (!measureOnly)
        pDC->setFont(m_fontFooter);
    int height = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const Qt::Alignment align = aligns[std::min(i, 2)];
        const int flags = static_cast<int>(align | Qt::AlignTop) | Qt::TextWordWrap;
        height = std::max(height, metrics.boundingRect(area, flags, parts[i]).height());
        if (!measureOnly && !parts[i].isEmpty())
            pDC->drawText(area, flags, parts[i]);
    }
    // An empty footer leaves the bottom edge where it was.
    rect.bottom -= height;
}

void CListCtrlPrint::PrintListHead(QPainter* pDC, RECT& rect, bool measureOnly) {
    if (!measureOnly) {
        pDC->setFont(m_fontContent);
        const int right = rect.left + m_columnPos.back();
        // The box around the heading row spans every column, and each heading sits in its own cell
        // with its column's alignment.
        pDC->drawRect(QRect(rect.left, rect.top, right - rect.left, m_nRowHeight));
        for (int c = 0; c < m_nColumnCount; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const QRect cell(rect.left + m_columnPos[i], rect.top, m_columnPos[i + 1] - m_columnPos[i],
                             m_nRowHeight);
            pDC->drawRect(cell);
            pDC->drawText(cell, static_cast<int>(ColumnAlignment(m_columnFormat[i]) | Qt::AlignVCenter) |
                                    Qt::TextSingleLine,
                          QString::fromStdString(m_columnTitle[i]));
        }
    }
    // The top edge moves down by one row whether or not anything was drawn, so measuring and
    // printing agree.
    rect.top += m_nRowHeight;
}

// Draws nothing. It is given the area below the table's last line.
void CListCtrlPrint::PrintListFoot(QPainter*, RECT&, bool) {}

void CListCtrlPrint::OnPrint(QPainter* pDC, CPrintInfo* pInfo) {
    const int page = static_cast<int>(pInfo->m_nCurPage);
    m_nPage = page;
    RECT rect = pInfo->m_rectDraw;
    SubtractMargin(rect);
    pDC->setBackgroundMode(Qt::TransparentMode);
    pDC->setPen(QPen(Qt::black, 0));
    pDC->setBrush(Qt::NoBrush);

    PrintPageHead(pDC, rect, page, static_cast<int>(pInfo->GetMaxPage()), false);
    PrintListHead(pDC, rect, false);

    pDC->setFont(m_fontContent);
    const int left = rect.left;
    const int right = left + m_columnPos.back();
    int top = rect.top;
    // Fixed pages take consecutive blocks: page 3 at 39 rows per page starts at row 78.
    int first = (page - 1) * m_nRowsPerPage;
    int end = std::min(first + m_nRowsPerPage, m_nRowCount);
    if (m_bWrapCells) {
        if (m_bLayOutAsPrinted && !LayOutPage(page))
            pInfo->SetMaxPage(pInfo->m_nCurPage);   // the last page: none after it
        const auto p = static_cast<std::size_t>(page);
        // A page beyond those known gets an empty range, leaving only the ruling.
        first = p - 1 < m_pageFirstRow.size() ? m_pageFirstRow[p - 1] : m_nRowCount;
        end = p < m_pageFirstRow.size() ? m_pageFirstRow[p] : m_nRowCount;
    }
    // The ruling runs on below the last row, in empty one-line rows, to the end of
    // the page's room.
    const int room = PageRoom();
    for (int row = first, used = 0;; ++row) {
        const bool filled = row < end;
        const int height = filled ? RowHeight(row) : m_nRowHeight;
        // Filled rows are drawn up to `end`; after them, empty rows are added only while a whole
        // row and its line still fit.
        if (!filled && used + height + 1 > room)
            break;
        for (int c = 0; c < m_nColumnCount; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const int cellLeft = left + m_columnPos[i];
            const int cellRight = left + m_columnPos[i + 1];
            if (filled) {
                const QRect cell(cellLeft, top, cellRight - cellLeft, height);
                // A row of one line holds only cells of one line (MeasureRow): they
                // are drawn as the unwrapped list draws them, without a layout.
                const auto r = static_cast<std::size_t>(row);
                // A page laid out as printed has read its rows already.
                const auto laidOut = static_cast<std::size_t>(row - first);
                // Texts come from the page's layout when it has one, and otherwise straight from
                // the list.
                const std::string text = laidOut < m_pageTexts.size() ? m_pageTexts[laidOut][i] : GetCellText(row, c);
                if (m_bWrapCells && r < m_rowWraps.size() && m_rowWraps[r] != 0)
                    DrawWrappedCell(pDC, cell, m_columnFormat[i], text);
                else
                    pDC->drawText(cell, static_cast<int>(ColumnAlignment(m_columnFormat[i]) | Qt::AlignVCenter) |
                                            Qt::TextSingleLine,
                                  QString::fromStdString(text));
            }
            pDC->drawLine(cellLeft, top, cellLeft, top + height);
            pDC->drawLine(cellLeft, top, cellRight, top);
        }
        // The right edge is one pixel longer than the row, so that it meets the next row's top
        // line.
        pDC->drawLine(right, top, right, top + height + 1);
        top += height + 1;
        used += height + 1;
    }
    // Closes the table under the last row drawn.
    pDC->drawLine(left, top, right, top);

    RECT foot = rect;
    // The footer is drawn within the room held back by OnBeginPrinting at the bottom of the
    // margins.
    foot.top = rect.bottom - m_nFooterHeight;
    PrintPageFoot(pDC, foot, false);
    RECT listFoot = rect;
    listFoot.top = top;
    PrintListFoot(pDC, listFoot, false);
}
