#include "item_editor/TovcatalogApp.h"

#include "item_editor/EditorMessages.h"
#include "item_editor/GridListDialog.h"
#include "item_editor/MainFrame.h"
#include "platform/base/FileInUse.h"
#include "platform/base/Result.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/core/DataLoadDialog.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/ItemStoreDialogs.h"
#include "store/itemdlg/ItemTransferDialog.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "widgets/AboutDlg.h"
#include "widgets/Wait.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kRegistryKey = "Quillmar\\Tovric 4.0";
constexpr const char* kAppTitle = "Tovric Item Database Editor";

// The write end of the pipe a termination signal is told through; the event loop
// reads the other end.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

// The standard boxes take Escape as their Cancel, as they do on Windows, and so
// do the dialogs with no edit for Escape to cancel: the item export and import
// dialogs, the About box and an item's data sheet. The item and attribute lists
// take it while their grid holds nothing typed: then it closes them, else it
// takes the typing back first.
bool InsideStandardDialog(const QObject* receiver) {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    const QWidget* window = widget ? widget->window() : nullptr;
    return qobject_cast<const QMessageBox*>(window) != nullptr || qobject_cast<const QFileDialog*>(window) != nullptr ||
           qobject_cast<const CItemTransferDialog*>(window) != nullptr ||
           qobject_cast<const CAboutDlg*>(window) != nullptr || qobject_cast<const CRemedyViewDlg*>(window) != nullptr;
}

// The item or attribute list the key was pressed in, when its grid holds nothing
// typed: Escape closes it then. The grid itself takes Escape (it cancels typing
// there), so the list is closed here rather than by the key reaching it.
CGridListDialog* ListWithNothingTyped(QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    auto* list = qobject_cast<CGridListDialog*>(widget ? widget->window() : nullptr);
    const CRecordGrid* grid = list != nullptr ? list->Grid() : nullptr;
    if (grid == nullptr || grid->IsDataChanged() || (grid->CellEditor() != nullptr && grid->CellEditor()->isVisible()))
        return nullptr;
    return list;
}

}  // namespace

CTovcatalogApp::CTovcatalogApp() = default;

CTovcatalogApp::~CTovcatalogApp() { ExitInstance(); }

int CTovcatalogApp::Run(const std::string& path) {
    int status = 0;
    RepaintWhileDatabaseWaits();
    if (InitInstance(path)) {
        connect(m_pMainFrame.get(), &CMainFrame::Closed, qApp, [] { QCoreApplication::exit(0); });
        // A signal that came while the database opened ends the program now.
        if (!m_bCloseRequested || !m_pMainFrame->close())
            status = QApplication::exec();
    } else {
        status = 1;
    }
    ExitInstance();
    return status;
}

bool CTovcatalogApp::InitInstance(const std::string& path) {
    AfxGetProfile().SetRegistryKey(kRegistryKey);
    AfxGetProfile().SetProfileName(kAppTitle);
    SetAppName(kAppTitle);
    InstallItemStoreDialogs();
    WatchTerminationSignals();

    // Whether a valid database opened is the model's to say; commands ask it.
    m_pItemModel = std::make_unique<CItemModel>();
    m_pItemModel->InitModel(path);

    m_pMainFrame = std::make_unique<CMainFrame>(*m_pItemModel);
    qApp->installEventFilter(this);
    m_bFilterInstalled = true;
    m_pMainFrame->ActivateFrame();
    m_strHelpFilePath = ProgramHelpFile();
    m_pMainFrame->SetHelpFilePath(m_strHelpFilePath);
    return true;
}

void CTovcatalogApp::WatchTerminationSignals() {
    if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_pSignalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_pSignalNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (read(g_signalPipe[0], &byte, 1) > 0) {
        }
        m_bCloseRequested = true;
        // A database read that runs stops as its Cancel would stop it, so that the
        // program ends now rather than when the read is done.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<CDataLoadDialog*>(window))
                progress->OnStopload();
        if (m_pMainFrame)
            m_pMainFrame->close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int CTovcatalogApp::ExitInstance() {
    if (m_bFilterInstalled) {
        qApp->removeEventFilter(this);
        m_bFilterInstalled = false;
    }
    if (m_pSignalNotifier) {
        m_pSignalNotifier.reset();
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
    }
    m_pMainFrame.reset();
    if (m_pItemModel) {
        const std::string path = m_pItemModel->m_strPath;
        const bool wasOpen = m_pItemModel->IsOpen();
        m_pItemModel->CloseDatabase(false);
        // Rebuilt in place only when no other process has the file open: the main
        // program keeps the item database open for as long as it runs, and
        // compacting under it would make it wait on the file or fail its next
        // write. Then nothing is compacted and nothing is said.
        m_bCompacted = wasOpen && !IsFileOpenElsewhere(path) && SUCCEEDED(m_pItemModel->CompactDatabase(path));
        m_pItemModel.reset();
    }
    return 0;
}

bool CTovcatalogApp::eventFilter(QObject* watched, QEvent* event) {
    return PreTranslateMessage(watched, event);
}

bool CTovcatalogApp::PreTranslateMessage(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !receiver || !receiver->isWidgetType() ||
        InsideStandardDialog(receiver))
        return false;
    if (CGridListDialog* list = ListWithNothingTyped(receiver)) {
        if (type == QEvent::KeyPress)
            list->reject();
        return true;
    }
    if (type == QEvent::KeyPress && m_pMainFrame)
        SendMessage(m_pMainFrame.get(), TovricEscMsg, 0, 0);
    return true;
}
