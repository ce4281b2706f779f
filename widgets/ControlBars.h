// The framework's control bars on Qt widgets: CToolBar (buttons by command ID),
// CStatusBar (panes by indicator ID) and CReBar (bands holding child windows).
// Each bar brings its items up to date from a command target with OnUpdateCmdUI
// (see CmdUI.h); a frame window drives that at idle time, a dialog does not.
//
// Tool-bar buttons: ID_SEPARATOR makes a separator; a click sends the button's
// command to the bar's parent window when that is a command target. Update states:
// Enable enables the button, SetCheck 1 checks it and 2 marks it indeterminate
// (TBBS_INDETERMINATE, shown unchecked), SetText changes nothing.
// Status-bar panes: the text of a pane starts as the string resource of its ID; a
// first pane with ID_SEPARATOR stretches. Update states: Enable(false) sets
// SBPS_DISABLED (the pane shows no text), SetCheck sets SBPS_POPOUT, SetText sets
// the pane text.
// Rebar bands: each added bar's control ID is a command; push buttons among them are
// the only controls disabled for want of a handler.
//
// Bars receive window messages (platform/ui/WindowMessages.h); the base bars handle
// none.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/WindowMessages.h"
#include "widgets/CmdUI.h"

#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;

// Tool-bar button styles and states.
constexpr UINT TBBS_BUTTON = 0x0000;
constexpr UINT TBBS_SEPARATOR = 0x0001;
constexpr UINT TBBS_CHECKBOX = 0x0002;
constexpr UINT TBBS_GROUP = 0x0004;
constexpr UINT TBBS_CHECKGROUP = TBBS_GROUP | TBBS_CHECKBOX;
constexpr UINT TBBS_CHECKED = 0x00010000;
constexpr UINT TBBS_PRESSED = 0x00020000;
constexpr UINT TBBS_DISABLED = 0x00040000;
constexpr UINT TBBS_HIDDEN = 0x00080000;
constexpr UINT TBBS_INDETERMINATE = 0x00100000;

// Status-bar pane styles.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_OWNERDRAW = 0x1000;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

class CToolBar : public CMessageTarget<QToolBar> {
public:
    explicit CToolBar(QWidget* parent = nullptr);
    ~CToolBar() override;

    bool SetButtons(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    bool SetButtonText(int index, const char* text);
    std::string GetButtonText(int index) const;
    QAction* GetButtonAction(int index) const;

    // Updates every button but separators from `target` (normally the parent).
    virtual void OnUpdateCmdUI(QWidget* target, bool disableIfNoHandler);

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Button {
        UINT id = 0;
        UINT style = TBBS_BUTTON;
        QAction* action = nullptr;
    };
    friend class CToolCmdUI;
    void ApplyButtonStyle(Button& button);

    std::vector<Button> m_buttons;
};

class CStatusBar : public CMessageTarget<QStatusBar> {
public:
    explicit CStatusBar(QWidget* parent = nullptr);
    ~CStatusBar() override;

    bool SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    bool SetPaneText(int index, const char* text, bool update = true);
    std::string GetPaneText(int index) const;
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);

    virtual void OnUpdateCmdUI(QWidget* target, bool disableIfNoHandler);

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        std::string text;
        QLabel* label = nullptr;
    };
    void ShowPane(Pane& pane);

    std::vector<Pane> m_panes;
};

class CReBar : public CMessageTarget<QWidget> {
public:
    explicit CReBar(QWidget* parent = nullptr);
    ~CReBar() override;

    // Adds a band holding `bar` (which the rebar takes as its child), with an
    // optional caption.
    bool AddBar(QWidget* bar, const char* text = nullptr);
    int GetBandCount() const { return static_cast<int>(m_bars.size()); }
    QWidget* GetBandChild(int index) const;

    virtual void OnUpdateCmdUI(QWidget* target, bool disableIfNoHandler);

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    QHBoxLayout* m_layout = nullptr;
    std::vector<QWidget*> m_bars;
};

// The controls of `controls` that carry a control ID, updated from `target`; push
// buttons only are disabled for want of a handler.
void UpdateDialogControls(const std::vector<QWidget*>& controls, QWidget* target, bool disableIfNoHandler);
