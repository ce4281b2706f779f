// The document-less print job: print dialog, status window, abort procedure and the
// page loop over a QPrinter.
#include "widgets/PrinterJob.h"

#include "platform/base/Strings.h"
#include "platform/ui/PrintOutput.h"
#include "platform/ui/Prompter.h"
#include "widgets/PrintStatus.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace {

// DoPreparePrinting stores this template in m_strPageDesc; nothing in this file fills it in.
constexpr const char* kPageDesc = "Page %u\nPages %u-%u\n";

// Only right and bottom are set, to the printable width and height in device pixels.
RECT FullPage(const QPrinter& printer) {
    RECT r;
    r.right = printer.width();
    r.bottom = printer.height();
    return r;
}

}  // namespace

// --- CPrintInfo ---

CPrintInfo::CPrintInfo()
    : m_dwFlags(PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

CPrintInfo::~CPrintInfo() = default;

// --- CPrinterJob ---

CPrinterJob::CPrinterJob() = default;
CPrinterJob::CPrinterJob(const CPrinterJob& other) = default;
CPrinterJob& CPrinterJob::operator=(const CPrinterJob& other) = default;
CPrinterJob::~CPrinterJob() = default;

// The base steps do nothing; a subclass overrides them to draw its pages.
void CPrinterJob::OnPrint(QPainter*, CPrintInfo*) {}
void CPrinterJob::OnEndPrinting(QPrinter*, CPrintInfo*) {}
void CPrinterJob::OnBeginPrinting(QPrinter*, CPrintInfo*) {}

bool CPrinterJob::OnPreparePrinting(CPrintInfo* pInfo, bool bPrintPreview) {
    // A preview opens no dialog and keeps the page limits as they are.
    if (bPrintPreview)
        return true;
    return DoPreparePrinting(pInfo);
}

bool CPrinterJob::DoPreparePrinting(CPrintInfo* pInfo) {
    // The maximum is raised to at least the minimum so the dialog is never offered an inverted
    // range: a minimum of 3 and a maximum of 1 give pages 3 to 3.
    pInfo->SetMaxPage(std::max(pInfo->GetMaxPage(), pInfo->GetMinPage()));
    pInfo->SetFromPage(pInfo->GetMinPage());
    pInfo->SetToPage(pInfo->GetMaxPage());

    PrintRequest request;
    request.printer = pInfo->GetPrinter();
    request.minPage = static_cast<int>(pInfo->GetMinPage());
    request.maxPage = static_cast<int>(pInfo->GetMaxPage());
    request.flags = pInfo->m_dwFlags;
    request.parent = m_pParent;
    const PrintResult result = GetPrompter().ShowPrintDialog(request);
    if (!result.ok || !pInfo->GetPrinter()->isValid())
        return false;
    // A from-page of 0 means no range was chosen, so min to max stays; a negative to-page becomes
    // 0, which OnFilePrint later clamps up to the minimum.
    if (result.fromPage > 0) {
        pInfo->SetFromPage(static_cast<UINT>(result.fromPage));
        pInfo->SetToPage(static_cast<UINT>(std::max(result.toPage, 0)));
    }
    pInfo->m_bPrintToFile = !result.outputFile.empty();
    pInfo->m_strOutputFile = result.outputFile;
    pInfo->m_strPrinterName = result.printerName;
    pInfo->m_nNumPreviewPages = 0;
    pInfo->m_strPageDesc = kPageDesc;
    return true;
}

void CPrinterJob::OnPrepareDC(QPainter*, CPrintInfo* pInfo) {
    // With maximum 0xFFFF, page 1 continues and page 2 stops; with maximum 5, page 6 stops.
    pInfo->m_bContinuePrinting = (pInfo->GetMaxPage() != kPrintUnknownMaxPage || pInfo->m_nCurPage == 1) &&
                                 pInfo->m_nCurPage <= pInfo->GetMaxPage();
}

bool CPrinterJob::AbortProc() {
    // Events are pumped first, so a Cancel clicked while the page was drawn is seen before the
    // flag is read.
    if (!CPrintStatus::UserAbort())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (QCoreApplication::closingDown())
        return false;
    return !CPrintStatus::UserAbort();
}

void CPrinterJob::OnFilePrint() {
    CPrintInfo printInfo;
    if (!OnPreparePrinting(&printInfo))
        return;

    QPrinter* printer = printInfo.GetPrinter();
    printer->setDocName(QString::fromStdString(m_strTitle));
    // Set before OnBeginPrinting, so that step can already measure the page.
    printInfo.m_rectDraw = FullPage(*printer);
    OnBeginPrinting(printer, &printInfo);
    // A file is checked and written under a temporary name until the job is whole.
    CPrintOutput output;
    if (!printInfo.m_bContinuePrinting || !output.Begin(*printer)) {
        // OnEndPrinting still runs, pairing with the OnBeginPrinting above.
        OnEndPrinting(printer, &printInfo);
        return;
    }

    // Application-modal: the program's other windows take no input meanwhile.
    CPrintStatus status(m_pParent);
    status.setWindowTitle(QString::fromStdString(StrFormat("Printing %s", m_strTitle.c_str())));
    std::string device;
    std::string port;
    if (printInfo.m_bPrintToFile) {
        device = printInfo.m_strPrinterName.empty() ? "PDF" : printInfo.m_strPrinterName;
        port = "to file";
    } else {
        device = printer->printerName().toStdString();
        const std::string location = QPrinterInfo(*printer).location().toStdString();
        // Without a location the port stays empty, and the status text then ends in a space.
        if (!location.empty())
            port = "on " + location;
    }
    status.SetJobText(m_strTitle, device, port);
    status.show();
    // Painted at once, because the page loop gives events a turn only in AbortProc.
    status.repaint();

    QPainter dc;
    if (!dc.begin(printer)) {
        OnEndPrinting(printer, &printInfo);
        status.DestroyWindow();
        output.End(false);
        return;
    }

    const UINT minPage = printInfo.GetMinPage();
    // The maximum is kept at or above the minimum because std::clamp needs low <= high; then from
    // 4 to 2 gives step -1 and end 1, printing 4, 3, 2.
    const UINT maxPage = std::max(printInfo.GetMaxPage(), minPage);
    const UINT fromPage = std::clamp(printInfo.GetFromPage(), minPage, maxPage);
    const UINT toPage = std::clamp(printInfo.GetToPage(), minPage, maxPage);
    const int step = toPage >= fromPage ? 1 : -1;
    const UINT endPage = toPage + static_cast<UINT>(step);

    bool aborted = false;
    bool failed = false;
    bool firstPage = true;
    for (printInfo.m_nCurPage = fromPage; printInfo.m_nCurPage != endPage;
         printInfo.m_nCurPage += static_cast<UINT>(step)) {
        // Checked before newPage, so a stop never starts an empty page.
        OnPrepareDC(&dc, &printInfo);
        if (!printInfo.m_bContinuePrinting)
            break;
        printInfo.m_rectDraw = FullPage(*printer);
        // The painter opened the first page; every later one is started here.
        if (!firstPage && !printer->newPage()) {
            failed = true;
            break;
        }
        firstPage = false;
        // Saving and restoring keeps one page's painter state from reaching the next page.
        dc.save();
        OnPrint(&dc, &printInfo);
        dc.restore();
        if (!AbortProc()) {
            aborted = true;
            break;
        }
    }
    if (aborted)
        printer->abort();  // a PDF engine cannot abort: it keeps what was sent
    // The painter's result decides, with failed, whether the output is kept.
    const bool ended = dc.end();

    OnEndPrinting(printer, &printInfo);
    status.DestroyWindow();
    // A cancelled job is no failure: a PDF keeps the pages sent before the cancel.
    output.End(ended && !failed, aborted);
}
