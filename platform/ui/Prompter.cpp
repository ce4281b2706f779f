// The prompter registry and the framework-style message-box entry points.
#include "platform/ui/Prompter.h"

#include "platform/ui/QtPrompter.h"
#include "platform/ui/StringTable.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Null means no prompter is installed, and GetPrompter answers with the Qt one.
std::atomic<IPrompter*> g_installed{nullptr};

IPrompter& QtOne() {
    static QtPrompter prompter;
    return prompter;
}

// The mutex guards both the name and whether it was set, since an empty name restores the default.
std::mutex g_nameMutex;
std::string g_appName;
bool g_appNameSet = false;

// MB_OK-style boxes without an icon get one, as the framework's message box does.
UINT WithDefaultIcon(UINT type) {
    // An icon the caller chose is kept. Only OK, OK/Cancel and the two Yes/No styles get a default
    // icon: MB_YESNO becomes MB_YESNO | MB_ICONQUESTION, and MB_RETRYCANCEL stays without one.
    if ((type & MB_ICONMASK) != 0)
        return type;
    switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL: return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL: return type | MB_ICONQUESTION;
    default: return type;
    }
}

}  // namespace

IPrompter& GetPrompter() {
    IPrompter* p = g_installed.load();
    return p != nullptr ? *p : QtOne();
}

IPrompter* SetPrompter(IPrompter* prompter) { return g_installed.exchange(prompter); }

int DismissAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

int CDismissingPrompter::ShowMessageBox(const MessageBoxRequest& request) {
    return DismissAnswer(request.type);
}

// The members are initialised in declaration order, so m_shown takes the prompter in place before
// SetPrompter(this) replaces it. Were it read after, every prompt would reach this object again.
CErrorNote::CErrorNote(std::string note)
    : m_note(std::move(note)), m_shown(GetPrompter()), m_previous(SetPrompter(this)) {}

// Restoring what the constructor replaced needs nested notes to be destroyed in the reverse order
// of their creation.
CErrorNote::~CErrorNote() { SetPrompter(m_previous); }

int CErrorNote::ShowMessageBox(const MessageBoxRequest& request) {
    if ((request.type & MB_ICONMASK) != MB_ICONERROR || m_note.empty())
        return m_shown.ShowMessageBox(request);
    MessageBoxRequest said = request;
    // Text already ending in a newline, or empty, is followed by one newline, otherwise by a blank
    // line: "Disk full" with note "Nothing changed." gives "Disk full\n\nNothing changed.".
    said.text += std::string(said.text.empty() || said.text.back() == '\n' ? "\n" : "\n\n") + m_note;
    return m_shown.ShowMessageBox(said);
}

FileDialogResult CErrorNote::ShowFileDialog(const FileDialogRequest& request) {
    return m_shown.ShowFileDialog(request);
}

std::optional<std::string> CErrorNote::ShowFolderDialog(const FolderRequest& request) {
    return m_shown.ShowFolderDialog(request);
}

std::optional<COLORREF> CErrorNote::ShowColorDialog(const ColorRequest& request) {
    return m_shown.ShowColorDialog(request);
}

PrintResult CErrorNote::ShowPrintDialog(const PrintRequest& request) { return m_shown.ShowPrintDialog(request); }

void SetAppName(const std::string& name) {
    std::lock_guard lock(g_nameMutex);
    g_appName = name;
    g_appNameSet = !name.empty();
}

const std::string& AfxGetAppName() {
    std::lock_guard lock(g_nameMutex);
    if (g_appNameSet)
        return g_appName;
    // Not set: computed per call, so a later string table or application name shows.
    thread_local std::string fallback;
    // LoadString writes into the thread's own fallback string, which is why a reference to it can
    // be handed out. When the string table has no title, the Qt application name is used.
    if (!LoadString(AFX_IDS_APP_TITLE, fallback))
        fallback = QCoreApplication::applicationName().toStdString();
    return fallback;
}

int AfxMessageBox(const std::string& text, UINT type, UINT helpId, const std::string& details) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = AfxGetAppName();
    request.type = WithDefaultIcon(type);
    request.helpId = helpId;
    request.details = details;
    return GetPrompter().ShowMessageBox(request);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
    // A help id of -1, the default, stands for the string's own id.
    return AfxMessageBox(LoadString(stringId), type,
                         helpId == static_cast<UINT>(-1) ? stringId : helpId);
}

int MessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT type) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption.empty() ? AfxGetAppName() : caption;
    // The style goes unchanged, so a box without an icon shows none, unlike AfxMessageBox.
    request.type = type;
    request.parent = parent;
    return GetPrompter().ShowMessageBox(request);
}
