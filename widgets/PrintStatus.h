// CPrintStatus: the small "Printing" window a print job shows while its pages run,
// with a busy bar, the line "Printing <title> on <device> <port>", an empty second
// line and a Cancel button.
//
// Contract:
//   - The cancel flag is module-wide: constructing a status window clears it, its
//     Cancel button (or Escape, or the close box) sets it and hides the window. The
//     job polls it through its abort procedure; nothing else clears it.
//   - The window is application-modal while shown: the other windows of the program
//     take no input, yet the program's events keep being delivered whenever the job
//     pumps them, so Cancel can be pressed between pages.
//   - On opening it centres itself over its parent's window (or the screen) and starts
//     the busy bar. It never deletes itself; the job destroys it when the run ends.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"

#include <string>

class QLabel;
class QProgressBar;

class CPrintStatus : public CDialog {
    Q_OBJECT
public:
    enum {
        IDD = 150,
        IDC_ANIMATE = 1035,
        IDC_PRINT_TEXT = 1038,
        IDC_PRINT_TEXT2 = 1039,
    };
    explicit CPrintStatus(QWidget* parent = nullptr);
    ~CPrintStatus() override;

    // The module-wide cancel flag.
    static bool UserAbort() { return s_bUserAbort; }

    // Fills text 1038 from its template "Printing %s on %s %s".
    void SetJobText(const std::string& title, const std::string& device, const std::string& port);

    bool OnInitDialog() override;
    void OnCancel() override;  // sets the cancel flag and closes the window
    // Hides the window and stops the busy bar; false when it is hidden already.
    bool DestroyWindow();

private:
    static bool s_bUserAbort;

    QProgressBar* m_animate;
    QLabel* m_text;
    QLabel* m_text2;
};
