// CTovcatalogApp: the item editor's application object. Start-up opens the item
// database named by the command line (or the ini file's, asking for a file when
// it is missing) in the item model and shows the main frame; the program still
// runs without a valid database. Escape goes to the main frame as TovricEscMsg,
// which cancels the grids' pending edits, and reaches no window of the program but
// the dialogs that close on it: the standard boxes, those with nothing to cancel
// (the About box, a data sheet, the item import and export) and the item and
// attribute lists while their grid holds nothing typed.
// SIGTERM and SIGINT close the main frame as the user would.
//
// Shutdown (ExitInstance, on every exit): the database is closed and compacted in
// place, unless another program has the file open (the main program keeps it open
// while it runs); then the compaction is skipped without a message. The model goes
// last.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class CItemModel;
class CMainFrame;
class QSocketNotifier;

// Tovcatalog's own version (not the main program's), shown by its about box and
// carried in its file.
#define TOVCATALOG_VERSION "4.04.23"
inline constexpr const char* kTovcatalogVersion = TOVCATALOG_VERSION;

class CTovcatalogApp : public QObject {
    Q_OBJECT
public:
    CTovcatalogApp();
    ~CTovcatalogApp() override;
    CTovcatalogApp(const CTovcatalogApp&) = delete;
    CTovcatalogApp& operator=(const CTovcatalogApp&) = delete;

    // InitInstance on the path argument (empty: the ini file's), the event loop
    // until the frame closes, ExitInstance; the exit status.
    int Run(const std::string& path);
    bool InitInstance(const std::string& path);
    int ExitInstance();
    // True when the event was Escape and has gone to the main frame instead.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    CItemModel* GetItemModel() const { return m_pItemModel.get(); }
    CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }
    // Whether the last ExitInstance compacted the database.
    bool Compacted() const { return m_bCompacted; }

    std::string m_strHelpFilePath;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchTerminationSignals();

    std::unique_ptr<CItemModel> m_pItemModel;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<QSocketNotifier> m_pSignalNotifier;
    bool m_bFilterInstalled = false;
    bool m_bCompacted = false;
    bool m_bCloseRequested = false;   // a termination signal came
};
