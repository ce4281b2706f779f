// Scripted answers for every message box and common dialog a test provokes. While a
// ScriptedPrompter lives it is the installed prompter; it puts the previous one back
// when it goes. Answers are given in the order the prompts will appear:
//
//     tovtest::ScriptedPrompter prompts;
//     prompts.ExpectMessageBox(IDYES, "Delete").ExpectSaveFile(AppFile("out.pro"));
//     ... run the code ...
//     EXPECT_EQ(prompts.Shown()[0].caption, "Tovric");
//
// Every prompt is recorded, expected or not. A prompt with no answer left, or of
// another kind than the next answer, or a message box whose text lacks the expected
// part, fails the test at once (non-fatally, naming the prompt) and is answered as
// cancelled (the message box's dismiss answer: IDOK, IDNO, IDABORT or IDCANCEL) - it
// never waits. The unmatched answer stays queued. Answers still queued when the
// prompter goes fail the test too. A save dialog's answer gets the request's default
// extension as the real dialog would add it.
#pragma once

#include "platform/ui/Prompter.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tovtest {

enum class PromptKind { MessageBox, OpenFile, SaveFile, Folder, Color, Print };
const char* PromptKindName(PromptKind kind);

struct CancelAnswer {};
inline constexpr CancelAnswer kCancel{};

struct ShownPrompt {
    PromptKind kind = PromptKind::MessageBox;
    std::string text;       // message box text; the title of a dialog
    std::string caption;    // message box caption
    std::string details;    // message box details (MessageBoxRequest::details)
    UINT type = 0;          // MB_* style of a message box; OFN_*/CC_*/PD_* flags of a dialog
    UINT helpId = 0;
    std::string filter;     // file dialogs: the framework filter string
    int filterIndex = 0;
    std::string defaultExt;
    std::string fileName;
    std::string initialFolder;  // file and folder dialogs
    COLORREF color = 0;         // colour dialog: the initial colour
    bool hasParent = false;

    UINT Buttons() const { return type & MB_TYPEMASK; }
    UINT Icon() const { return type & MB_ICONMASK; }
    UINT DefaultButton() const { return type & MB_DEFMASK; }
};

class ScriptedPrompter : public IPrompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    // `textContains`: when not empty, the box's text must contain it.
    ScriptedPrompter& ExpectMessageBox(int answer, const std::string& textContains = {});
    ScriptedPrompter& ExpectOpenFile(const std::string& path, int filterIndex = 1);
    ScriptedPrompter& ExpectOpenFiles(const std::vector<std::string>& paths, int filterIndex = 1);
    ScriptedPrompter& ExpectOpenFile(CancelAnswer);
    ScriptedPrompter& ExpectSaveFile(const std::string& path, int filterIndex = 1);
    ScriptedPrompter& ExpectSaveFile(CancelAnswer);
    ScriptedPrompter& ExpectFolder(const std::string& folder);
    ScriptedPrompter& ExpectFolder(CancelAnswer);
    ScriptedPrompter& ExpectColor(COLORREF color);
    ScriptedPrompter& ExpectColor(CancelAnswer);
    // A printer by name, or a file (PDF) when `outputFile` is given. A QPrinter in
    // the request is set up accordingly, so the code under test can really print.
    ScriptedPrompter& ExpectPrint(const std::string& printerName,
                                  const std::string& outputFile = {});
    ScriptedPrompter& ExpectPrint(CancelAnswer);

    std::vector<ShownPrompt> Shown() const;
    std::size_t Pending() const;

    int ShowMessageBox(const MessageBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderRequest& request) override;
    std::optional<COLORREF> ShowColorDialog(const ColorRequest& request) override;
    PrintResult ShowPrintDialog(const PrintRequest& request) override;

private:
    struct Answer {
        explicit Answer(PromptKind k) : kind(k) {}
        PromptKind kind;
        bool cancel = false;
        int button = 0;
        std::string textContains;
        std::vector<std::string> paths;
        int filterIndex = 1;
        COLORREF color = 0;
        std::string printerName;
        std::string outputFile;
    };

    ScriptedPrompter& Queue(Answer answer);
    // Records the prompt and takes the next answer when it fits; else fails the test
    // and returns false.
    bool Take(const ShownPrompt& prompt, Answer& answer);

    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<ShownPrompt> m_shown;
    IPrompter* m_previous;
};

}  // namespace tovtest
