// CStatusLinesDialog: the small modeless window that long operations of the main
// program keep up to date while they run (the database backup on exit, the item
// transmit). It shows two text lines and, when asked for, a Cancel button; the
// operation sends it private message 0x8032: wParam 0 puts the text at lParam (a
// const char*, UTF-8) into the upper line, wParam 1 into the lower line; any other
// wParam is ignored. The message's result is 0.
//
// Cancel only sets a flag (IsCancelled) that the operation reads between its steps;
// the window stays until the operation closes it.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"

#include <string>

class QLabel;
class QPushButton;

inline constexpr UINT WM_STATUS_LINES = 0x8032;

class CStatusLinesDialog : public CMessageTarget<CDialog> {
    Q_OBJECT
public:
    // `upperId` and `lowerId` are the control ids of the two lines, `cancelId` that
    // of the Cancel button, shown only when `showCancel`.
    CStatusLinesDialog(UINT templateId, const std::string& caption, int upperId, int lowerId, int cancelId,
                       bool showCancel, QWidget* parent = nullptr);

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnInitDialog() override;
    void OnCancel() override;

    // Sends 0x8032 with `line` (0 upper, 1 lower) and `text`, as the operations do.
    void SetLine(int line, const std::string& text);
    std::string GetLine(int line) const;
    bool IsCancelled() const { return m_bCancel != 0; }

protected:
    QLabel* m_pUpper = nullptr;
    QLabel* m_pLower = nullptr;
    QPushButton* m_pCancel = nullptr;
    int m_bCancel = 0;
    int m_bShowCancel = 0;
};
