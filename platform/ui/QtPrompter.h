// The prompter programs run with: QMessageBox, QFileDialog, QColorDialog and
// QPrintDialog, shown modally. A prompt asked from a thread other than the GUI
// thread is shown on the GUI thread while the asking thread waits, as a message box
// of Windows could be shown from any thread. Without a QApplication
// (a console tool) a message box is written to stderr and answered as if dismissed,
// and every dialog is cancelled. A message box's text can be selected and copied.
#pragma once

#include "platform/ui/Prompter.h"

class QtPrompter : public IPrompter {
public:
    int ShowMessageBox(const MessageBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderRequest& request) override;
    std::optional<COLORREF> ShowColorDialog(const ColorRequest& request) override;
    PrintResult ShowPrintDialog(const PrintRequest& request) override;
};
