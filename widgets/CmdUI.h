// Command updating: how the items of a bar (tool-bar buttons, status-bar panes,
// controls in a rebar) learn from a command target whether they are enabled,
// checked and what they say.
//
// A command target maps command IDs to handlers, as a message map did: a command
// handler runs the command, an update handler sets the state of the item that shows
// the command through the CCmdUI it is given. CCmdUI::DoUpdate asks the target's
// update handler; when none set the enabled state and the caller asked to disable
// items without a handler, the item is enabled exactly when the target has a command
// handler for it. IDs 0 (separators) and those whose low word is 0xFFFF are skipped.
//
// A window takes part by deriving from CCmdTarget next to its Qt class; a window that
// does not is a target without handlers.
#pragma once

#include "platform/base/Types.h"

#include <functional>
#include <map>
#include <string>

class QAction;
class QObject;

constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
constexpr UINT ID_SEPARATOR = 0;

class CCmdUI;

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // CN_COMMAND: runs the command handler of `id` (with probeOnly only tells whether
    // there is one); CN_UPDATE_COMMAND_UI: runs the update handler with `cmdUI`.
    // True when a handler took the message.
    virtual bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false);

protected:
    // The message-map entries: ON_COMMAND and ON_UPDATE_COMMAND_UI.
    void MapCommand(UINT id, std::function<void()> handler);
    void MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler);

private:
    std::map<UINT, std::function<void()>> m_commands;
    std::map<UINT, std::function<void(CCmdUI*)>> m_updates;
};

// The state of one item being updated. The base class acts on a widget (m_pOther):
// enabled state, check state of a button, text of a label, button or edit field.
class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;
    CCmdUI(const CCmdUI&) = delete;
    CCmdUI& operator=(const CCmdUI&) = delete;

    void Enable(bool on = true);
    // 0 unchecked, 1 checked, 2 indeterminate.
    void SetCheck(int check = 1);
    void SetRadio(bool on = true);
    void SetText(const std::string& text);

    bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    QObject* m_pOther = nullptr;

protected:
    virtual void OnEnable(bool on);
    virtual void OnSetCheck(int check);
    virtual void OnSetText(const std::string& text);

private:
    bool m_bEnableChanged = false;
};

// The state of one menu entry: enabled, checked and its text.
class CMenuCmdUI : public CCmdUI {
public:
    explicit CMenuCmdUI(QAction* action) : m_action(action) {}

protected:
    void OnEnable(bool on) override;
    void OnSetCheck(int check) override;
    void OnSetText(const std::string& text) override;

private:
    QAction* m_action;
};
