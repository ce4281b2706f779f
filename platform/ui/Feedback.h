// Sound and cursor feedback. MessageBeep plays the desktop's bell (the type, an MB_ICON*
// value or 0xFFFFFFFF, is passed to the handler but the bell is the same for all);
// it may be called from any thread and never waits. A handler installed with
// SetBeepHandler receives every beep instead, on the calling thread, so tests can
// count them. CWaitCursor shows the busy cursor while it lives (nested ones stack);
// it does nothing without a QApplication or off the GUI thread.
#pragma once

#include "platform/base/Types.h"

#include <functional>

void MessageBeep(UINT type);
// An empty handler restores the bell.
void SetBeepHandler(std::function<void(UINT type)> handler);

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Shows the busy cursor again after something (a message box) replaced it.
    void Restore();

private:
    int m_pushed = 0;  // override cursors this object put on the stack
};
