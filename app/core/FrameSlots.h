// CFrameSlots: the main window as the panes of its views see it. The main frame
// routes commands to the panes that registered here (image form, hold-tray bar,
// active trace view, trace history form, in that order); a pane fills its slot at
// its initial update when its window is the main frame and empties it when it goes.
// The frame never owns or deletes what the slots hold.
#pragma once

#include <functional>

class CCmdTarget;
class QObject;
class QWidget;

class CFrameSlots {
public:
    virtual ~CFrameSlots() = default;

    // Enables "&Items" and "&HoldTrays" while item testing is on and "&Points" while
    // point testing is on (the session model's test mode); the active trace view
    // calls it when it switches them.
    virtual void EnableTestMenus() = 0;

    // Command routing slots.
    CCmdTarget* m_pImageForm = nullptr;
    CCmdTarget* m_pHoldTrayBar = nullptr;
    CCmdTarget* m_pActiveTraceView = nullptr;
    CCmdTarget* m_pTraceHistoryForm = nullptr;
    QObject* m_pSessionTabForm = nullptr;   // registered, never routed to
    // The active trace view's SetPaneProportions, set by the view; called at the
    // first activation.
    std::function<void()> m_setPaneProportions;
};

// The slots of `window` when it is the main window; null otherwise, and while the
// main window is being destroyed (its slots are gone then).
CFrameSlots* FrameSlotsOf(QWidget* window);
