// CPrinterJob: a print job that needs no document or view. OnFilePrint runs the
// whole job: OnPreparePrinting (which normally shows the print dialog through the
// prompter), OnBeginPrinting, a "Printing" status window with Cancel, the page loop
// calling OnPrint for each page on a QPainter that draws on the printer, and
// OnEndPrinting. A subclass overrides the virtual steps to draw its pages.
//
// CPrintInfo carries one run's state: the printer the print dialog configures (a
// QPrinter, the printer device context of this system; a PDF file when printing to
// a file), the page limits and range, the current page, the continue flag and the
// drawing rectangle in device pixels.
//
// Contract:
//   - Pages run from the from-page to the to-page, both clamped into min...max, in
//     descending order when to < from. With the maximum page unknown (0xFFFF) only
//     page 1 is printed unless the job keeps m_bContinuePrinting set. A job that
//     learns its last page while printing it lowers the maximum page then: no page
//     after it is started.
//   - OnBeginPrinting may clear m_bContinuePrinting to refuse the job (after saying
//     why): the document is then never started, no status window appears, and
//     OnEndPrinting still runs.
//   - Between pages the abort procedure pumps the program's events; a Cancel in the
//     status window (or the application closing down) aborts the document, and no
//     further page is started. A PDF printer cannot withdraw pages already sent: the
//     file keeps the pages printed before the cancel.
//   - A print to a file goes through the rule for files the programs write
//     (PrintOutput.h): a file in use, a FIFO or a device is refused, and the file is
//     replaced only when the job ended whole; a refusal or failure shows "Failed to
//     create file '<path>'. (<reason>)". A printer that cannot start the document
//     (it went away) shows "Could not start print job." Either ends the run.
//   - The print dialog writes its choice of printer, file and range into the
//     CPrintInfo's printer; with print-to-file the dialog itself names the file.
#pragma once

#include "platform/base/Types.h"
#include "platform/profile/WindowPlacement.h"  // RECT

#include <memory>
#include <string>

class QPainter;
class QPrinter;
class QWidget;

// The maximum page of a job that does not know its length.
constexpr UINT kPrintUnknownMaxPage = 0xFFFF;

class CPrintInfo {
public:
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    // The printer of this run (never null).
    QPrinter* GetPrinter() const { return m_printer.get(); }

    void SetMinPage(UINT page) { m_nMinPage = page; }
    void SetMaxPage(UINT page) { m_nMaxPage = page; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    UINT GetFromPage() const { return m_nFromPage; }
    UINT GetToPage() const { return m_nToPage; }
    void SetFromPage(UINT page) { m_nFromPage = page; }
    void SetToPage(UINT page) { m_nToPage = page; }

    DWORD m_dwFlags;             // PD_* of the print dialog
    bool m_bPreview = false;
    bool m_bContinuePrinting = true;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 0;
    std::string m_strPageDesc;
    RECT m_rectDraw;             // the page, in device pixels of the printable area
    bool m_bPrintToFile = false;
    std::string m_strOutputFile;
    std::string m_strPrinterName;

private:
    std::unique_ptr<QPrinter> m_printer;
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = kPrintUnknownMaxPage;
    UINT m_nFromPage = 0;
    UINT m_nToPage = 0;
};

class CPrinterJob {
public:
    CPrinterJob();
    CPrinterJob(const CPrinterJob& other);
    CPrinterJob& operator=(const CPrinterJob& other);

    virtual void OnFilePrint();
    virtual void OnPrint(QPainter* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(QPrinter* pDC, CPrintInfo* pInfo);
    virtual void OnBeginPrinting(QPrinter* pDC, CPrintInfo* pInfo);
    virtual bool OnPreparePrinting(CPrintInfo* pInfo, bool bPrintPreview = false);
    virtual ~CPrinterJob();

    // Runs the print dialog: false unless it ends with OK and a usable printer.
    bool DoPreparePrinting(CPrintInfo* pInfo);
    // Keeps the job going while the maximum page is known or this is page 1, up
    // to the maximum page.
    void OnPrepareDC(QPainter* pDC, CPrintInfo* pInfo);

    QWidget* m_pParent = nullptr;  // the parent of the status window and dialogs
    std::string m_strTitle;        // the print job's document name
    DWORD m_dwReserved = 0;

protected:
    // The abort procedure: pumps waiting events; false once the job is cancelled or
    // the application is closing down.
    static bool AbortProc();
};
