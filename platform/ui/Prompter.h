// The prompter: every message box and common dialog of the system is asked of one
// replaceable object. Programs use the Qt one (QtPrompter); tests install their own
// and answer the prompts from a script. The framework-style entry points below
// (AfxMessageBox, MessageBox) are what product code calls; they build a request and
// hand it to GetPrompter().
//
// Contract: a prompter never throws; a dialog the user cancels, or one that cannot be
// shown at all (no QApplication), comes back as a cancel answer. SetPrompter is meant
// to be called while no prompt is open; the caller keeps the installed object alive
// until it is replaced.
#pragma once

#include "platform/ui/UiTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;
class QPrinter;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    UINT type = MB_OK;          // MB_* buttons | icon | default button | modality
    QWidget* parent = nullptr;  // null: the active window of the program
    UINT helpId = 0;
    // A text the box shows open below its own in a read-only area that scrolls and
    // wraps at the box's width, breaking a word longer than that (another program's
    // stored text, say): empty for none.
    std::string details;
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;          // empty: "Open" / "Save As"
    std::string filter;         // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"
    int filterIndex = 1;        // initially selected filter, 1-based
    std::string defaultExt;     // "txt" or ".txt"; added to a name typed without extension
    std::string fileName;       // initial name; may carry a folder
    std::string initialFolder;  // used when fileName names no folder
    DWORD flags = 0;            // OFN_*
    QWidget* parent = nullptr;
    // Called with the Qt dialog (not the desktop's own) before it is shown: an
    // extension of the dialog, such as a preview beside the file list.
    std::function<void(QFileDialog&)> customize;
};

struct FileDialogResult {
    bool ok = false;                 // false: cancelled
    std::vector<std::string> paths;  // full paths; more than one only with OFN_ALLOWMULTISELECT
    int filterIndex = 0;             // the filter chosen at the end, 1-based; 0 without filters

    std::string Path() const { return paths.empty() ? std::string() : paths.front(); }
};

struct FolderRequest {
    std::string title;
    std::string initialFolder;
    QWidget* parent = nullptr;
};

struct ColorRequest {
    COLORREF initial = 0;
    DWORD flags = 0;  // CC_*
    QWidget* parent = nullptr;
};

struct PrintRequest {
    QPrinter* printer = nullptr;  // when given, the dialog configures it; else a private one
    int minPage = 1;
    int maxPage = 0xFFFF;
    int fromPage = 0;             // 0: all pages
    int toPage = 0;
    DWORD flags = 0;              // PD_*; with PD_PRINTSETUP the print-setup dialog instead
    QWidget* parent = nullptr;
};

struct PrintResult {
    bool ok = false;          // false: cancelled
    std::string printerName;  // empty when printing to a file
    std::string outputFile;   // non-empty when printing to a file
    int fromPage = 0;         // 0: all pages
    int toPage = 0;
};

class IPrompter {
public:
    virtual ~IPrompter() = default;

    // Returns IDOK, IDCANCEL, IDYES, ... as the button the user chose.
    virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
    virtual FileDialogResult ShowFileDialog(const FileDialogRequest& request) = 0;
    // The chosen folder, or nothing when cancelled.
    virtual std::optional<std::string> ShowFolderDialog(const FolderRequest& request) = 0;
    // The chosen colour, or nothing when cancelled.
    virtual std::optional<COLORREF> ShowColorDialog(const ColorRequest& request) = 0;
    virtual PrintResult ShowPrintDialog(const PrintRequest& request) = 0;
};

// A prompter with nobody at the screen: every message box is closed without a
// choice (DismissAnswer) and every dialog cancelled. Programs that run without a
// user (benchmarks, fuzz targets) install it, or derive from it to note what they
// are shown.
class CDismissingPrompter : public IPrompter {
public:
    int ShowMessageBox(const MessageBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> ShowFolderDialog(const FolderRequest&) override { return std::nullopt; }
    std::optional<COLORREF> ShowColorDialog(const ColorRequest&) override { return std::nullopt; }
    PrintResult ShowPrintDialog(const PrintRequest&) override { return {}; }
};

// While it lives, every error box also says `note` after its own text; every
// other prompt passes unchanged to the prompter installed before. A step that may
// refuse what the user chose wraps itself in one, so that the one box refusing it
// says what is wrong and what stayed as it was.
class CErrorNote : public IPrompter {
public:
    explicit CErrorNote(std::string note);
    ~CErrorNote() override;
    CErrorNote(const CErrorNote&) = delete;
    CErrorNote& operator=(const CErrorNote&) = delete;

    int ShowMessageBox(const MessageBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderRequest& request) override;
    std::optional<COLORREF> ShowColorDialog(const ColorRequest& request) override;
    PrintResult ShowPrintDialog(const PrintRequest& request) override;

private:
    std::string m_note;
    IPrompter& m_shown;       // the prompter that shows the boxes
    IPrompter* m_previous;    // what SetPrompter gives back (null: the Qt one)
};

// The installed prompter; the Qt one when none is installed.
IPrompter& GetPrompter();
// Installs a prompter (null restores the Qt one) and returns the one installed before
// (null when that was the Qt one).
IPrompter* SetPrompter(IPrompter* prompter);

// The answer of a message box of this style that is closed without choosing a
// button: IDOK for MB_OK, IDNO for MB_YESNO, IDABORT for MB_ABORTRETRYIGNORE,
// IDCANCEL otherwise.
int DismissAnswer(UINT type);

// The program's name, the caption of AfxMessageBox. Set once at start-up; until then
// it is the string AFX_IDS_APP_TITLE of the string table, else the Qt application name.
// An empty name returns to that default.
void SetAppName(const std::string& name);
const std::string& AfxGetAppName();

// A message box captioned with the program's name. Without an icon in `type`, OK and
// OK/Cancel boxes get the exclamation icon and Yes/No(/Cancel) boxes the question icon.
// `details`: see MessageBoxRequest.
int AfxMessageBox(const std::string& text, UINT type = MB_OK, UINT helpId = 0, const std::string& details = {});
// The same with the text taken from the string table (empty when the ID is missing).
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
// A message box with a caption of the caller's (the program's name when empty) and
// exactly the given style.
int MessageBox(QWidget* parent, const std::string& text, const std::string& caption,
               UINT type = MB_OK);
