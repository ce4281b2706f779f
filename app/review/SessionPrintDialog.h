// The "Session Print Options" dialog of a viewer model: a header with the client and
// the session date, a tab "Options" with the viewer model's print options
// (CPrintOptionsPage1) and a tab "Preview" (CSessionPreviewDialog) that shows the
// report page. Every option change writes the options back into the viewer model and
// rewrites the page; the preview follows the page's announcement.
//
// Contract:
//  - The options stay in the viewer model whatever way the dialog ends.
//  - "&Print" asks the prompter's print dialog and prints the page as the preview
//    shows it (a file when the user chose one), then ends the dialog with OK (also
//    when the print dialog was cancelled). "Print Pre&view..." opens a print
//    preview of the page; the dialog stays open.
//  - Only the page just written is shown and printed. The dialog opens only once
//    its first page is written (else the writer's box said why). A rewrite that
//    fails leaves the preview empty, and Print and Print Preview disabled, until a
//    page is written again.
//  - The preview reloads the page and its pictures on every announcement, so a
//    rewritten picture of the same name is shown anew.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/Dialog.h"

#include <QWidget>

#include <functional>
#include <string>

class CSessionViewerModel;
class QComboBox;
class QPrinter;
class QTabWidget;
class QTextBrowser;

// The program's printer settings, as the application's printer defaults on Windows:
// "P&rint Setup..." changes them (printer, paper, orientation, margins) and every
// print and print preview of a session starts from them. A cancelled setup changes
// nothing.
void OnFilePrintSetup(QWidget* parent);
// Puts the settings chosen last into a printer that is about to be used.
void ApplyPrinterDefaults(QPrinter& printer);

class CPrintOptionsPage1 : public QWidget {
public:
    enum {
        IDD = 1036,
        IDC_PRINT_CLINIC = 3149,
        IDC_PRINT_NOTES = 3147,
        IDC_PRINT_HOLD_TRAYS = 3143,
        IDC_PRINT_LR_GROUPING = 3165,
        IDC_PRINT_ARCHIVE = 3168,
        IDC_FORMAT_BAR = 3152,
        IDC_FORMAT_XY = 3154,
        IDC_NO_SORTING = 3233,
        IDC_SORT_PARAMETER = 3157,
        IDC_ASCENDING = 3160,
        IDC_DESCENDING = 3163,
    };

    CPrintOptionsPage1(CSessionViewerModel& viewer, QWidget* parent = nullptr);

    // Copies the viewer model's options into the controls.
    void OnInitDialog();
    // Reads the controls, writes every option back and rewrites the page.
    void OnOptionChanged();

private:
    void EnableSorting(bool noSorting);

    CSessionViewerModel& m_viewer;
    QComboBox* m_pSortList;
    bool m_bLoading = false;
};

class CSessionPreviewDialog : public QWidget, public MvcDefObserver {
public:
    enum { IDD = 1013, IDC_BROWSER = 3231 };

    CSessionPreviewDialog(CSessionViewerModel& viewer, QWidget* parent = nullptr);
    ~CSessionPreviewDialog() override;

    // Writes the first report, whose announcement brings the page, unless the page
    // just written is shown.
    void OnInitDialog();
    // Writes the page afresh: true when it was written and is shown; else nothing
    // is shown (the writer said why).
    bool WritePage();
    // Whether the page just written is shown.
    bool ShowsPage() const { return m_bShown; }
    // Called whenever that changes.
    void OnShownChanged(std::function<void(bool shown)> changed);
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    // Shows the page, read afresh with its pictures; nothing when it cannot be read.
    void Navigate(const std::string& path);
    // The page on the printer (the document as shown), fitted to the page width:
    // true when every page was painted.
    bool PrintTo(QPrinter& printer) const;
    // Asks the print dialog, then prints: true when something was printed. A file
    // the program may not write, or a print that fails, is reported. Without a page
    // shown nothing is asked or printed.
    bool Print();
    void PrintPreview();

    QTextBrowser* Browser() const { return m_pBrowser; }

private:
    void ShowNoPage();
    void SetShown(bool shown);

    CSessionViewerModel& m_viewer;
    QTextBrowser* m_pBrowser;
    bool m_bShown = false;
    std::function<void(bool)> m_shownChanged;
};

class CSessionPrintOptionsDialog : public CDialog {
public:
    enum {
        IDD = 1035,
        IDC_TAB = 3017,
        IDC_PRINT_PREVIEW = 3028,
        IDC_NAME = 3205,
        IDC_SESSION = 3209,
        IDC_NAME_LABEL = 3104,
        IDC_SESSION_LABEL = 3225,
    };

    CSessionPrintOptionsDialog(CSessionViewerModel& viewer, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    // "&Print": prints, then ends with OK.
    void OnOK() override;
    void OnPrintPreview();

    CPrintOptionsPage1* GetPage() const { return m_pPage; }
    CSessionPreviewDialog* GetPreview() const { return m_pPreview; }

private:
    CSessionViewerModel& m_viewer;
    QTabWidget* m_pTab;
    CPrintOptionsPage1* m_pPage;
    CSessionPreviewDialog* m_pPreview;
};

// The "Session Print Options" dialog, run modally on the viewer model. The session
// model's OnFilePrint and the viewer model's PrintSession, which run it, are defined
// with it (SessionPrintDialog.cpp).
void RunSessionPrintOptionsDialog(CSessionViewerModel& viewer, QWidget* parent);
