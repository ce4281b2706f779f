/*
 * Stands in for the installed prompter during a test. The Expect methods queue answers in order.
 * Each Show method records its request as a ShownPrompt and passes it to Take, which checks it
 * against the front answer. A fitting answer is removed and turned into the dialog's result; a
 * misfit fails the test, leaves the queue as it was and yields the cancelled or dismiss result.
 * One mutex guards both the queue and the record.
 */
#include "testing/ScriptedPrompter.h"

#include "platform/ui/FileFilter.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QString>

#include <sstream>

namespace tovtest {

// A value outside the enumerators falls through to the generic word.
const char* PromptKindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::MessageBox: return "message box";
    case PromptKind::OpenFile: return "open-file dialog";
    case PromptKind::SaveFile: return "save-file dialog";
    case PromptKind::Folder: return "folder dialog";
    case PromptKind::Color: return "colour dialog";
    case PromptKind::Print: return "print dialog";
    }
    return "prompt";
}

// SetPrompter runs in the member initialiser, so the object is installed from construction on. It
// returns the prompter it replaced, which the destructor puts back.
ScriptedPrompter::ScriptedPrompter() : m_previous(SetPrompter(this)) {}

// The previous prompter is restored before the leftovers are reported, so later prompts no longer
// reach this object.
ScriptedPrompter::~ScriptedPrompter() {
    SetPrompter(m_previous);
    std::lock_guard lock(m_mutex);
    // Each unused answer is a separate non-fatal failure. The expected text is named only when the
    // answer carries one.
    for (const Answer& a : m_answers)
        ADD_FAILURE() << "a scripted answer for a " << PromptKindName(a.kind)
                      << (a.textContains.empty() ? "" : " containing \"" + a.textContains + "\"")
                      << " was never used";
}

// Returns the prompter itself so Expect calls chain.
ScriptedPrompter& ScriptedPrompter::Queue(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectMessageBox(int answer, const std::string& textContains) {
    Answer a(PromptKind::MessageBox);
    a.button = answer;
    a.textContains = textContains;
    return Queue(std::move(a));
}

// A single path is an open-files answer with one element.
ScriptedPrompter& ScriptedPrompter::ExpectOpenFile(const std::string& path, int filterIndex) {
    return ExpectOpenFiles({path}, filterIndex);
}

ScriptedPrompter& ScriptedPrompter::ExpectOpenFiles(const std::vector<std::string>& paths,
                                                    int filterIndex) {
    Answer a(PromptKind::OpenFile);
    a.paths = paths;
    a.filterIndex = filterIndex;
    return Queue(std::move(a));
}

// Only the cancel flag is set; every Show method returns before reading the other fields of a
// cancelled answer.
ScriptedPrompter& ScriptedPrompter::ExpectOpenFile(CancelAnswer) {
    Answer a(PromptKind::OpenFile);
    a.cancel = true;
    return Queue(std::move(a));
}

// The path is stored as given; the default extension is added when the dialog is shown, because
// only the request knows it.
ScriptedPrompter& ScriptedPrompter::ExpectSaveFile(const std::string& path, int filterIndex) {
    Answer a(PromptKind::SaveFile);
    a.paths = {path};
    a.filterIndex = filterIndex;
    return Queue(std::move(a));
}

ScriptedPrompter& ScriptedPrompter::ExpectSaveFile(CancelAnswer) {
    Answer a(PromptKind::SaveFile);
    a.cancel = true;
    return Queue(std::move(a));
}

ScriptedPrompter& ScriptedPrompter::ExpectFolder(const std::string& folder) {
    Answer a(PromptKind::Folder);
    a.paths = {folder};
    return Queue(std::move(a));
}

ScriptedPrompter& ScriptedPrompter::ExpectFolder(CancelAnswer) {
    Answer a(PromptKind::Folder);
    a.cancel = true;
    return Queue(std::move(a));
}

ScriptedPrompter& ScriptedPrompter::ExpectColor(COLORREF color) {
    Answer a(PromptKind::Color);
    a.color = color;
    return Queue(std::move(a));
}

ScriptedPrompter& ScriptedPrompter::ExpectColor(CancelAnswer) {
    Answer a(PromptKind::Color);
    a.cancel = true;
    return Queue(std::move(a));
}

ScriptedPrompter& ScriptedPrompter::ExpectPrint(const std::string& printerName,
                                                const std::string& outputFile) {
    Answer a(PromptKind::Print);
    a.printerName = printerName;
    a.outputFile = outputFile;
    return Queue(std::move(a));
}

ScriptedPrompter& ScriptedPrompter::ExpectPrint(CancelAnswer) {
    Answer a(PromptKind::Print);
    a.cancel = true;
    return Queue(std::move(a));
}

// Returns a copy taken under the lock, so the caller can inspect it while other threads keep
// prompting.
std::vector<ShownPrompt> ScriptedPrompter::Shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

std::size_t ScriptedPrompter::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_answers.size();
}

bool ScriptedPrompter::Take(const ShownPrompt& prompt, Answer& answer) {
    std::lock_guard lock(m_mutex);
    // Recording comes first, so a prompt that fails any of the checks below still appears in
    // Shown.
    m_shown.push_back(prompt);
    std::ostringstream what;
    what << PromptKindName(prompt.kind) << " \"" << prompt.text << "\"";
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected " << what.str() << ": no scripted answer left";
        return false;
    }
    // Only the front answer is considered; the queue is never searched out of order.
    const Answer& next = m_answers.front();
    if (next.kind != prompt.kind) {
        ADD_FAILURE() << "unexpected " << what.str() << ": the next scripted answer is for a "
                      << PromptKindName(next.kind);
        return false;
    }
    // An empty textContains matches any text; otherwise this is a plain substring test, so
    // "Delete" matches "Delete 3 rows?".
    if (!next.textContains.empty() && prompt.text.find(next.textContains) == std::string::npos) {
        ADD_FAILURE() << "unexpected " << what.str() << ": the next scripted answer is for one containing \""
                      << next.textContains << "\"";
        return false;
    }
    // The copy must come before pop_front, which destroys the element that next refers to.
    answer = next;
    m_answers.pop_front();
    return true;
}

int ScriptedPrompter::ShowMessageBox(const MessageBoxRequest& request) {
    ShownPrompt p;
    p.kind = PromptKind::MessageBox;
    p.text = request.text;
    p.caption = request.caption;
    p.details = request.details;
    p.type = request.type;
    p.helpId = request.helpId;
    p.hasParent = request.parent != nullptr;
    Answer a(PromptKind::MessageBox);
    // On a misfit the button comes from DismissAnswer for the request's style, not from the queue.
    return Take(p, a) ? a.button : DismissAnswer(request.type);
}

FileDialogResult ScriptedPrompter::ShowFileDialog(const FileDialogRequest& request) {
    const bool save = request.kind == FileDialogKind::Save;
    ShownPrompt p;
    // A save request becomes a SaveFile prompt; every other kind becomes an OpenFile prompt. The
    // flags are kept in the type field.
    p.kind = save ? PromptKind::SaveFile : PromptKind::OpenFile;
    p.text = request.title;
    p.type = request.flags;
    p.filter = request.filter;
    p.filterIndex = request.filterIndex;
    p.defaultExt = request.defaultExt;
    p.fileName = request.fileName;
    p.initialFolder = request.initialFolder;
    p.hasParent = request.parent != nullptr;
    Answer a(p.kind);
    if (!Take(p, a) || a.cancel)
        return {};
    FileDialogResult result;
    result.ok = true;
    for (const auto& path : a.paths)
        result.paths.push_back(save ? ApplyDefaultExtension(path, request.defaultExt) : path);
    // When the request's filter parses to no entries the index is 0, whatever the script says.
    // Otherwise the scripted index, 1 by default, is passed on.
    result.filterIndex = ParseFileFilter(request.filter).empty() ? 0 : a.filterIndex;
    return result;
}

std::optional<std::string> ScriptedPrompter::ShowFolderDialog(const FolderRequest& request) {
    ShownPrompt p;
    p.kind = PromptKind::Folder;
    p.text = request.title;
    p.initialFolder = request.initialFolder;
    p.hasParent = request.parent != nullptr;
    Answer a(PromptKind::Folder);
    // An answer with no path reads as cancelled rather than indexing an empty vector.
    if (!Take(p, a) || a.cancel || a.paths.empty())
        return std::nullopt;
    return a.paths.front();
}

std::optional<COLORREF> ScriptedPrompter::ShowColorDialog(const ColorRequest& request) {
    ShownPrompt p;
    p.kind = PromptKind::Color;
    p.type = request.flags;
    p.color = request.initial;
    p.hasParent = request.parent != nullptr;
    Answer a(PromptKind::Color);
    if (!Take(p, a) || a.cancel)
        return std::nullopt;
    return a.color;
}

PrintResult ScriptedPrompter::ShowPrintDialog(const PrintRequest& request) {
    ShownPrompt p;
    p.kind = PromptKind::Print;
    p.type = request.flags;
    p.hasParent = request.parent != nullptr;
    Answer a(PromptKind::Print);
    if (!Take(p, a) || a.cancel)
        return {};
    PrintResult result;
    result.ok = true;
    result.outputFile = a.outputFile;
    // A file wins over a printer. With ExpectPrint("P", "out.pdf"), the result has outputFile
    // "out.pdf" and an empty printerName, and the QPrinter is switched to PDF output into that
    // file.
    result.printerName = a.outputFile.empty() ? a.printerName : std::string();
    // The page range is not scripted; the request's own range is echoed back.
    result.fromPage = request.fromPage;
    result.toPage = request.toPage;
    if (request.printer != nullptr) {
        if (!a.outputFile.empty()) {
            request.printer->setOutputFormat(QPrinter::PdfFormat);
            request.printer->setOutputFileName(QString::fromStdString(a.outputFile));
        } else {
            request.printer->setPrinterName(QString::fromStdString(a.printerName));
        }
    }
    return result;
}

}  // namespace tovtest
