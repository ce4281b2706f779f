// CDataLoadDialog: the small modeless "Database Operation" window that a long
// database operation shows while it runs on the user-interface thread - a busy
// animation, two lines of text and, when the operation can be interrupted, a Stop
// button (labelled "Cancel").
//
// Use: the operation constructs the dialog (it is visible at once, centred on its
// owner or the screen), sets its lines with WM_DATALOAD_SETTEXT through SendMessage
// (wParam 0: line 0, 1: line 1; lParam: a zero-terminated UTF-8 text that only has
// to live for the call) or with SetText, calls PumpMessages now and then so that the
// window repaints and the button can be pressed, polls m_bStopLoad, and finally
// calls DestroyWindow and deletes the object. The dialog has no message loop of its
// own and never deletes itself; Enter, Escape and the close box leave it open, since
// its life belongs to the operation.
//
// Contract:
//  - m_bStopLoad starts clear and is set by the Stop button; it is never cleared.
//  - Line 0 wraps inside room for two lines; line 1 shows one line. Texts are shown
//    as plain text. Line 1 is empty when the dialog opens.
//  - OnUserMsg ignores any line number other than 0 and 1 and always returns 0.
//  - DestroyWindow stops the animation and hides the window; it answers false when
//    the window was destroyed already. The destructor destroys a window still there.
//    An owner deletes its child windows, so a dialog with an owner is deleted before
//    its owner goes.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"

#include <chrono>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

constexpr UINT WM_DATALOAD_SETTEXT = WM_APP + 0x32;

class CDataLoadDialog : public CMessageTarget<CDialog> {
    Q_OBJECT
public:
    enum {
        IDD = 1403,
        IDC_ANIMATE = 4019,
        IDC_LINE0 = 4037,
        IDC_LINE1 = 4028,
        IDC_STOPLOAD = 4044,
    };

    explicit CDataLoadDialog(int showStop = 1, QWidget* parent = nullptr);
    ~CDataLoadDialog() override;

    bool m_bStopLoad = false;

    bool OnInitDialog() override;
    LRESULT OnUserMsg(WPARAM which, LPARAM text);
    // WM_DATALOAD_SETTEXT without the message: which 0 or 1 picks the line.
    void SetText(int which, const std::string& text);
    void OnStopload();
    bool DestroyWindow();

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void OnDestroy();

private:
    void CenterWindow();

    QProgressBar* m_animate;
    QLabel* m_line0;
    QLabel* m_line1;
    QPushButton* m_stop;
    int m_bShowStop;
    bool m_destroyed = false;
};

// Handles the thread's pending events (repaints, clicks) and returns; for long
// operations on the user-interface thread.
void PumpMessages();

// PumpMessages on a clock, for a loop that reaches a point where it may pump far
// more often than a window needs repainting: each repaint of the progress window
// costs more than a hundred rows of a load. PumpWhenDue pumps at its first call
// (the window is painted as soon as the operation is under way) and then only once
// the interval has passed since it last pumped, and says whether it did.
class CPumpClock {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{100};

    explicit CPumpClock(std::chrono::milliseconds interval = kDefaultInterval);
    bool PumpWhenDue();

private:
    std::chrono::steady_clock::duration m_interval;
    std::chrono::steady_clock::time_point m_last;
    bool m_pumped = false;
};
