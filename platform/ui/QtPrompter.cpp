/*
 * Implements IPrompter with Qt's standard dialogs. Each method first checks for a QApplication:
 * without one, a message box is printed to stderr and a dialog returns an empty result. Called off
 * the GUI thread, a method reruns itself there through OnGui and blocks until it has an answer. On
 * the GUI thread it builds a modal dialog owned by OwnerOf(parent), runs exec, and turns the
 * outcome into the request's Windows-style result. Helpers in the anonymous namespace map MB_*
 * bits to buttons and icons.
 */
#include "platform/ui/QtPrompter.h"

#include "platform/ui/FileFilter.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <utility>

namespace {

// Fails both without any application and under a plain QCoreApplication. It must be checked before
// OnGuiThread, which dereferences the instance.
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs fn on the GUI thread and waits for its result.
template <class Fn>
auto OnGui(Fn fn) -> decltype(fn()) {
    // BlockingQueuedConnection holds the asking thread until the lambda has run, so capturing
    // result and fn by reference is valid. The result type must be default-constructible and
    // assignable.
    decltype(fn()) result{};
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { result = fn(); },
                              Qt::BlockingQueuedConnection);
    return result;
}

// With no parent, the box is placed over an open modal dialog if there is one, else over the
// active window. Both may be null, which gives a top-level dialog.
QWidget* OwnerOf(QWidget* parent) {
    if (parent != nullptr)
        return parent;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The buttons of each MB_* button style, left to right.
struct ButtonDef {
    int id;
    QMessageBox::StandardButton standard;  // NoButton: a button with `text`
    const char* text;
    QMessageBox::ButtonRole role;
};

// An unknown style, MB_OK included, yields only OK. Try Again and Continue have no QMessageBox
// standard button, so they become text buttons with the accept role.
std::vector<ButtonDef> ButtonsOf(UINT type) {
    const ButtonDef ok{IDOK, QMessageBox::Ok, nullptr, QMessageBox::AcceptRole};
    const ButtonDef cancel{IDCANCEL, QMessageBox::Cancel, nullptr, QMessageBox::RejectRole};
    const ButtonDef abort{IDABORT, QMessageBox::Abort, nullptr, QMessageBox::RejectRole};
    const ButtonDef retry{IDRETRY, QMessageBox::Retry, nullptr, QMessageBox::AcceptRole};
    const ButtonDef ignore{IDIGNORE, QMessageBox::Ignore, nullptr, QMessageBox::AcceptRole};
    const ButtonDef yes{IDYES, QMessageBox::Yes, nullptr, QMessageBox::YesRole};
    const ButtonDef no{IDNO, QMessageBox::No, nullptr, QMessageBox::NoRole};
    const ButtonDef tryAgain{IDTRYAGAIN, QMessageBox::NoButton, "&Try Again",
                              QMessageBox::AcceptRole};
    const ButtonDef cont{IDCONTINUE, QMessageBox::NoButton, "&Continue", QMessageBox::AcceptRole};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    case MB_CANCELTRYCONTINUE: return {cancel, tryAgain, cont};
    default: return {ok};
    }
}

QMessageBox::Icon IconOf(UINT type) {
    // Only the four icon values are mapped; any other value in the icon bits shows no icon.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

std::string WithoutDot(const std::string& ext) {
    // For example, ".txt" becomes "txt", the form QFileDialog's default suffix takes; "txt" and ""
    // pass through unchanged.
    return (!ext.empty() && ext.front() == '.') ? ext.substr(1) : ext;
}

}  // namespace

int QtPrompter::ShowMessageBox(const MessageBoxRequest& request) {
    if (!HaveWidgets()) {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        if (!request.details.empty())
            std::fprintf(stderr, "%s\n", request.details.c_str());
        // Without widgets, the caller gets the same answer as a dismissed box.
        return DismissAnswer(request.type);
    }
    if (!OnGuiThread())
        return OnGui([&] { return ShowMessageBox(request); });

    QMessageBox box(OwnerOf(request.parent));
    box.setWindowTitle(Q(request.caption));
    box.setText(Q(request.text));
    // Plain text, so a message containing markup is shown literally.
    box.setTextFormat(Qt::PlainText);
    // The text can be selected and copied, as Ctrl+C copies a box's text on
    // Windows: a message may hold what the user typed and could not store.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setIcon(IconOf(request.type));
    // Both the topmost and the system-modal styles keep the box above other windows.
    if (request.type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);

    if (!request.details.empty()) {
        // Qt's details area scrolls, is read-only and breaks a word longer than its
        // width; its button, the box's only one yet, shows it from the start.
        box.setDetailedText(Q(request.details));
        for (QAbstractButton* details : box.buttons())
            details->click();
    }

    // Each button is paired with its ID so that the clicked button can be turned back into the
    // answer.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const ButtonDef& def : ButtonsOf(request.type)) {
        QAbstractButton* b = def.standard != QMessageBox::NoButton
                                 ? box.addButton(def.standard)
                                 : box.addButton(QString::fromUtf8(def.text), def.role);
        buttons.emplace_back(b, def.id);
    }
    // The default-button bits select a position: MB_DEFBUTTON2 (0x100) gives 1, the second button.
    // A position past the last button, such as the third on OK/Cancel, leaves Qt's own default.
    const std::size_t defaultIndex = (request.type & MB_DEFMASK) >> 8;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[defaultIndex].first));
    // Escape and the close box give the answer the Windows box gives; boxes without
    // such a button (Yes/No, Abort/Retry/Ignore) keep Qt's own choice.
    const int dismiss = DismissAnswer(request.type);
    for (const auto& [button, id] : buttons)
        if (id == dismiss && (id == IDOK || id == IDCANCEL))
            box.setEscapeButton(button);

    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, id] : buttons)
        if (button == clicked)
            return id;
    // If the clicked button is none of these, for example after closing a box that has no escape
    // button, the dismiss answer is returned.
    return dismiss;
}

FileDialogResult QtPrompter::ShowFileDialog(const FileDialogRequest& request) {
    if (!HaveWidgets())
        return {};
    if (!OnGuiThread())
        return OnGui([&] { return ShowFileDialog(request); });

    const bool save = request.kind == FileDialogKind::Save;
    QFileDialog dlg(OwnerOf(request.parent));
    dlg.setWindowTitle(request.title.empty() ? (save ? QStringLiteral("Save As")
                                                     : QStringLiteral("Open"))
                                             : Q(request.title));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save accepts any name. For an open, multi-select wins over must-exist, and an open with
    // neither flag accepts names of files that do not exist.
    if (save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else if (request.flags & OFN_ALLOWMULTISELECT)
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else if (request.flags & OFN_FILEMUSTEXIST)
        dlg.setFileMode(QFileDialog::ExistingFile);
    else
        dlg.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default; that question is turned off unless
    // OFN_OVERWRITEPROMPT is set.
    if (save && !(request.flags & OFN_OVERWRITEPROMPT))
        dlg.setOption(QFileDialog::DontConfirmOverwrite);

    QStringList filters;
    for (const auto& f : ToQtNameFilters(ParseFileFilter(request.filter)))
        filters << Q(f);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // filterIndex counts from 1: 2 with three filters selects filters[1], while 0 or an index
        // out of range selects the first.
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                              ? request.filterIndex - 1
                              : 0;
        dlg.selectNameFilter(filters[index]);
    }
    const std::string ext = WithoutDot(request.defaultExt);
    if (!ext.empty())
        dlg.setDefaultSuffix(Q(ext));

    const QFileInfo initial(Q(request.fileName));
    // Only a name containing '/' sets the folder from itself; a bare name starts in initialFolder.
    // In both cases only the file-name part is preselected.
    if (!request.fileName.empty() && request.fileName.find('/') != std::string::npos)
        dlg.setDirectory(initial.absolutePath());
    else if (!request.initialFolder.empty())
        dlg.setDirectory(Q(request.initialFolder));
    if (!request.fileName.empty())
        dlg.selectFile(initial.fileName());
    if (request.customize) {
        // The non-Qt native dialog exposes no Qt widgets to change, so customize gets the Qt-drawn
        // dialog instead.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        request.customize(dlg);
    }

    if (dlg.exec() != QDialog::Accepted)
        return {};
    FileDialogResult result;
    for (const QString& file : dlg.selectedFiles()) {
        std::string path = S(file);
        if (save)
            path = ApplyDefaultExtension(path, ext);
        else if (!QFileInfo::exists(file)) {
            // An open dialog tries the default extension on a name that names no file.
            const std::string withExt = ApplyDefaultExtension(path, ext);
            if (QFileInfo::exists(Q(withExt)))
                path = withExt;
        }
        result.paths.push_back(std::move(path));
    }
    // An accepted dialog with no selection is reported as cancelled.
    if (result.paths.empty())
        return {};
    result.ok = true;
    // The answer counts from 1 again; a selected filter not in the list gives indexOf -1, hence 0.
    result.filterIndex = filters.isEmpty() ? 0 : static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return result;
}

std::optional<std::string> QtPrompter::ShowFolderDialog(const FolderRequest& request) {
    if (!HaveWidgets())
        return std::nullopt;
    if (!OnGuiThread())
        return OnGui([&] { return ShowFolderDialog(request); });

    QFileDialog dlg(OwnerOf(request.parent), Q(request.title));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    if (!request.initialFolder.empty())
        dlg.setDirectory(Q(request.initialFolder));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    // Only the first selected folder is returned.
    return S(dlg.selectedFiles().front());
}

std::optional<COLORREF> QtPrompter::ShowColorDialog(const ColorRequest& request) {
    if (!HaveWidgets())
        return std::nullopt;
    if (!OnGuiThread())
        return OnGui([&] { return ShowColorDialog(request); });

    const COLORREF c = request.initial;
    // The initial COLORREF is split into red, green and blue, and alpha is left at opaque.
    QColorDialog dlg(QColor(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)),
                            static_cast<int>(GetBValue(c))),
                     OwnerOf(request.parent));
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    const QColor chosen = dlg.selectedColor();
    return RGB(static_cast<unsigned>(chosen.red()), static_cast<unsigned>(chosen.green()),
               static_cast<unsigned>(chosen.blue()));
}

PrintResult QtPrompter::ShowPrintDialog(const PrintRequest& request) {
    if (!HaveWidgets())
        return {};
    if (!OnGuiThread())
        return OnGui([&] { return ShowPrintDialog(request); });

    // When the caller passes no printer, a local one is used; everything returned is copied out as
    // strings before it goes.
    QPrinter own;
    QPrinter* printer = request.printer != nullptr ? request.printer : &own;
    if (request.flags & PD_PRINTSETUP) {
        // Print setup only configures the printer; nothing is printed.
        QPageSetupDialog setup(printer, OwnerOf(request.parent));
        if (setup.exec() != QDialog::Accepted)
            return {};
        PrintResult result;
        result.ok = true;
        result.outputFile = S(printer->outputFileName());
        // A non-empty output file means printing to a file, and the printer name is reported only
        // otherwise.
        if (result.outputFile.empty())
            result.printerName = S(printer->printerName());
        return result;
    }
    QPrintDialog dlg(printer, OwnerOf(request.parent));
    dlg.setMinMax(request.minPage, request.maxPage);
    // A positive fromPage preselects the page range in the dialog.
    if (request.fromPage > 0) {
        printer->setFromTo(request.fromPage, request.toPage);
        dlg.setPrintRange(QAbstractPrintDialog::PageRange);
    }
    QAbstractPrintDialog::PrintDialogOptions options = dlg.options();
    options.setFlag(QAbstractPrintDialog::PrintSelection, !(request.flags & PD_NOSELECTION));
    options.setFlag(QAbstractPrintDialog::PrintPageRange, !(request.flags & PD_NOPAGENUMS));
    // Hiding and disabling print-to-file both remove the option.
    options.setFlag(QAbstractPrintDialog::PrintToFile,
                    !(request.flags & (PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE)));
    dlg.setOptions(options);
    if (dlg.exec() != QDialog::Accepted)
        return {};

    PrintResult result;
    result.ok = true;
    result.outputFile = S(printer->outputFileName());
    if (result.outputFile.empty())
        result.printerName = S(printer->printerName());
    // From and to pages are filled in only when the user chose a page range; otherwise they keep
    // the defaults of PrintResult.
    if (printer->printRange() == QPrinter::PageRange) {
        result.fromPage = printer->fromPage();
        result.toPage = printer->toPage();
    }
    return result;
}
