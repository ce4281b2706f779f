/*
 * Builds three kinds of bars from arrays of command IDs: a tool bar of actions, a status bar of
 * label panes and a rebar that lines up child bars. Each bar keeps its own list of items (ID,
 * style bits and widget or action), and its style setters push those bits onto the widget at once.
 * OnUpdateCmdUI walks that list with one reused CCmdUI subclass that turns Enable, SetCheck and
 * SetText into style or text changes. DoUpdate asks the target window for the state. Tool-bar
 * clicks go to the parent window's command handlers through OnCmdMsg.
 */
#include "widgets/ControlBars.h"

#include "platform/ui/ControlId.h"
#include "platform/ui/StringTable.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Null for a window that does not also derive from CCmdTarget; callers pass that null on as "no
// target".
CCmdTarget* AsTarget(QWidget* window) { return dynamic_cast<CCmdTarget*>(window); }

// The short text of a command's string resource: the part after the line break
// ("prompt\ntip"), or the whole string.
QString ButtonTextFor(UINT id) {
    // For "Open a file\nOpen" the button says "Open"; a string without a line break is used whole.
    const std::string text = LoadString(id);
    const size_t br = text.find('\n');
    return QString::fromStdString(br == std::string::npos ? text : text.substr(br + 1));
}

}  // namespace

// --- tool bar ---

class CToolCmdUI : public CCmdUI {
public:
    explicit CToolCmdUI(CToolBar* bar) : m_bar(bar) {}

protected:
    // Clearing TBBS_DISABLED first lets one path serve both cases; disabling also drops
    // TBBS_PRESSED, so a disabled button never stays shown pressed.
    void OnEnable(bool on) override {
        UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_DISABLED;
        if (!on)
            style = (style | TBBS_DISABLED) & ~TBBS_PRESSED;
        m_bar->SetButtonStyle(static_cast<int>(m_nIndex), style);
    }
    // Both check bits are cleared, then 1 sets TBBS_CHECKED, 2 sets TBBS_INDETERMINATE and 0 sets
    // neither. TBBS_CHECKBOX is always added, so the action turns checkable the first time an
    // update handler calls SetCheck.
    void OnSetCheck(int check) override {
        UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (check == 1)
            style |= TBBS_CHECKED;
        else if (check == 2)
            style |= TBBS_INDETERMINATE;
        m_bar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
    }
    void OnSetText(const std::string&) override {}  // tool-bar buttons keep their text

private:
    CToolBar* m_bar;
};

CToolBar::CToolBar(QWidget* parent) : CMessageTarget<QToolBar>(parent) {}

CToolBar::~CToolBar() = default;

// Rejects a negative count, or a null array with a positive count, before anything is cleared. On
// success the old actions and entries are replaced as a whole, and m_buttons keeps one entry per
// ID in order, separators included.
bool CToolBar::SetButtons(const UINT* ids, int count) {
    if (count < 0 || (count > 0 && ids == nullptr))
        return false;
    clear();
    m_buttons.clear();
    for (int i = 0; i < count; ++i) {
        Button button;
        button.id = ids[i];
        if (button.id == ID_SEPARATOR) {
            button.style = TBBS_SEPARATOR;
            button.action = addSeparator();
        } else {
            button.action = addAction(ButtonTextFor(button.id));
            const UINT id = button.id;
            // The ID is captured by value and the parent is looked up when the action fires, so a
            // bar moved to another window sends its commands to the new parent. A parent without
            // CCmdTarget drops the click.
            connect(button.action, &QAction::triggered, this, [this, id]() {
                if (CCmdTarget* target = AsTarget(parentWidget()))
                    target->OnCmdMsg(id, CN_COMMAND, nullptr);
            });
        }
        m_buttons.push_back(button);
    }
    return true;
}

// Out of range answers 0, the same value as a separator's ID.
UINT CToolBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].id : 0;
}

// The first button with that ID wins; -1 when none has it.
int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

UINT CToolBar::GetButtonStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount())
        return;
    Button& button = m_buttons[static_cast<size_t>(index)];
    button.style = style;
    ApplyButtonStyle(button);
}

// Separators have no state to show; otherwise each style bit maps to one QAction property, and
// this runs after every SetButtonStyle.
void CToolBar::ApplyButtonStyle(Button& button) {
    if (button.action == nullptr || (button.style & TBBS_SEPARATOR) != 0)
        return;
    button.action->setEnabled((button.style & TBBS_DISABLED) == 0);
    button.action->setVisible((button.style & TBBS_HIDDEN) == 0);
    button.action->setCheckable((button.style & TBBS_CHECKBOX) != 0);
    button.action->setChecked((button.style & TBBS_CHECKED) != 0);
}

bool CToolBar::SetButtonText(int index, const char* text) {
    QAction* action = GetButtonAction(index);
    if (action == nullptr)
        return false;
    // A null text clears the button's text.
    action->setText(QString::fromUtf8(text != nullptr ? text : ""));
    return true;
}

std::string CToolBar::GetButtonText(int index) const {
    const QAction* action = GetButtonAction(index);
    return action != nullptr ? action->text().toStdString() : std::string();
}

// Null for a separator as well as for a bad index, so text calls on a separator fail.
QAction* CToolBar::GetButtonAction(int index) const {
    if (index < 0 || index >= GetCount() || (m_buttons[static_cast<size_t>(index)].style & TBBS_SEPARATOR) != 0)
        return nullptr;
    return m_buttons[static_cast<size_t>(index)].action;
}

// m_nIndex is the loop counter and also the index OnEnable and OnSetCheck use to reach the button.
// m_nIndexMax is fixed at the start, so the walk assumes the button list does not change while
// handlers run.
void CToolBar::OnUpdateCmdUI(QWidget* target, bool disableIfNoHandler) {
    CToolCmdUI state(this);
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        const Button& button = m_buttons[state.m_nIndex];
        if ((button.style & TBBS_SEPARATOR) != 0)
            continue;
        state.m_nID = button.id;
        state.DoUpdate(AsTarget(target), disableIfNoHandler);
    }
}

LRESULT CToolBar::OnWindowMessage(UINT, WPARAM, LPARAM) { return 0; }

// --- status bar ---

namespace {

class CStatusCmdUI : public CCmdUI {
public:
    explicit CStatusCmdUI(CStatusBar* bar) : m_bar(bar) {}

protected:
    // The same clear-then-set pattern as the tool bar, on SBPS_DISABLED; ShowPane then blanks the
    // label's text.
    void OnEnable(bool on) override {
        const int index = static_cast<int>(m_nIndex);
        const UINT style = m_bar->GetPaneStyle(index) & ~SBPS_DISABLED;
        m_bar->SetPaneStyle(index, on ? style : style | SBPS_DISABLED);
    }
    // A pane has no check mark: any non-zero check, indeterminate included, shows as a raised
    // (SBPS_POPOUT) frame.
    void OnSetCheck(int check) override {
        const int index = static_cast<int>(m_nIndex);
        const UINT style = m_bar->GetPaneStyle(index) & ~SBPS_POPOUT;
        m_bar->SetPaneStyle(index, check != 0 ? style | SBPS_POPOUT : style);
    }
    // Goes through SetPaneText, so the text is stored and then shown (or kept hidden) by the
    // pane's style.
    void OnSetText(const std::string& text) override {
        m_bar->SetPaneText(static_cast<int>(m_nIndex), text.c_str());
    }

private:
    CStatusBar* m_bar;
};

}  // namespace

CStatusBar::CStatusBar(QWidget* parent) : CMessageTarget<QStatusBar>(parent) {
    // Turns off the size grip.
    setSizeGripEnabled(false);
    // A status tip shows in the message pane; its own text comes back after.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
        // Only a first pane with SBPS_STRETCH (the message pane) shows tips. An empty message
        // means the tip was cleared, and ShowPane restores the pane's stored text, which the tip
        // never overwrote.
        if (m_panes.empty() || (m_panes.front().style & SBPS_STRETCH) == 0)
            return;
        Pane& pane = m_panes.front();
        if (message.isEmpty())
            ShowPane(pane);
        else
            pane.label->setText(message);
    });
}

CStatusBar::~CStatusBar() = default;

// The old labels are removed and deleted first. A separator as the first ID becomes the
// borderless, stretching message pane. A separator elsewhere gets no string-resource text, so it
// stays an empty pane.
bool CStatusBar::SetIndicators(const UINT* ids, int count) {
    if (count < 0 || (count > 0 && ids == nullptr))
        return false;
    for (Pane& pane : m_panes) {
        removeWidget(pane.label);
        delete pane.label;
    }
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        if (pane.id != ID_SEPARATOR)
            pane.text = LoadString(pane.id);
        if (i == 0 && pane.id == ID_SEPARATOR)
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
        pane.label = new QLabel(this);
        // Every pane stays in the bar, the message pane too: a status tip is shown in
        // the message pane (see the constructor), which keeps its room, as on
        // Windows, instead of leaving it to the indicator panes. That room is its
        // stretch and its least width, never its text: a long tip is cut, and the
        // other panes do not move.
        if ((pane.style & SBPS_STRETCH) != 0)
            pane.label->setSizePolicy(QSizePolicy::Ignored, pane.label->sizePolicy().verticalPolicy());
        addPermanentWidget(pane.label, (pane.style & SBPS_STRETCH) != 0 ? 1 : 0);
        ShowPane(pane);
        m_panes.push_back(pane);
    }
    return true;
}

// Shows a pane's stored text and style bits on its label.
void CStatusBar::ShowPane(Pane& pane) {
    // A disabled pane draws no text; it keeps it for when it is enabled again.
    const bool disabled = (pane.style & SBPS_DISABLED) != 0;
    // Runs after every style or text change.
    pane.label->setText(disabled ? QString() : QString::fromStdString(pane.text));
    pane.label->setEnabled(!disabled);
    pane.label->setFrameShape((pane.style & SBPS_NOBORDERS) != 0 ? QFrame::NoFrame : QFrame::StyledPanel);
    pane.label->setFrameShadow((pane.style & SBPS_POPOUT) != 0 ? QFrame::Raised : QFrame::Sunken);
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

// The update flag is ignored; the label changes at once.
bool CStatusBar::SetPaneText(int index, const char* text, bool /*update*/) {
    if (index < 0 || index >= GetCount())
        return false;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.text = text != nullptr ? text : "";
    ShowPane(pane);
    return true;
}

std::string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : std::string();
}

UINT CStatusBar::GetPaneStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.style = style;
    ShowPane(pane);
}

// Separators are not skipped here as they are on the tool bar; DoUpdate itself passes over ID 0.
void CStatusBar::OnUpdateCmdUI(QWidget* target, bool disableIfNoHandler) {
    CStatusCmdUI state(this);
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].id;
        state.DoUpdate(AsTarget(target), disableIfNoHandler);
    }
}

LRESULT CStatusBar::OnWindowMessage(UINT, WPARAM, LPARAM) { return 0; }

// --- rebar ---

CReBar::CReBar(QWidget* parent) : CMessageTarget<QWidget>(parent) {
    // The layout is owned by the rebar, and its single stretch item stays last so the bands pack
    // to the left.
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->addStretch(1);
}

CReBar::~CReBar() = default;

bool CReBar::AddBar(QWidget* bar, const char* text) {
    if (bar == nullptr)
        return false;
    // Worked case: a fresh layout holds only the stretch (count 1), so `at` is 0. The label goes
    // to 0 and, with the count now 2, the bar goes to 1, giving label, bar, stretch.
    const int at = m_layout->count() - 1;  // before the closing stretch
    if (text != nullptr && *text != '\0')
        m_layout->insertWidget(at, new QLabel(QString::fromUtf8(text), this));
    m_layout->insertWidget(m_layout->count() - 1, bar);
    m_bars.push_back(bar);
    return true;
}

// A band's index counts bars only, never their labels.
QWidget* CReBar::GetBandChild(int index) const {
    return index >= 0 && index < GetBandCount() ? m_bars[static_cast<size_t>(index)] : nullptr;
}

void CReBar::OnUpdateCmdUI(QWidget* target, bool disableIfNoHandler) {
    // Each band's child is updated as a dialog control, by its control ID.
    UpdateDialogControls(m_bars, target, disableIfNoHandler);
}

LRESULT CReBar::OnWindowMessage(UINT, WPARAM, LPARAM) { return 0; }

// Uses the base CCmdUI, which acts directly on the widget in m_pOther; one state object is reused,
// with the ID and widget reset for each control.
void UpdateDialogControls(const std::vector<QWidget*>& controls, QWidget* target, bool disableIfNoHandler) {
    CCmdUI state;
    for (QWidget* control : controls) {
        state.m_nID = static_cast<UINT>(GetControlId(control));
        state.m_pOther = control;
        // Only push buttons go grey for want of a handler; check boxes, radio
        // buttons and every other control keep their state.
        const auto* button = qobject_cast<QAbstractButton*>(control);
        // qobject_cast needs a QAbstractButton that is neither a QCheckBox nor a QRadioButton, so
        // for example a tool button also counts as a push button here.
        const bool pushButton = button != nullptr && qobject_cast<QCheckBox*>(control) == nullptr &&
                                qobject_cast<QRadioButton*>(control) == nullptr;
        state.DoUpdate(AsTarget(target), disableIfNoHandler && pushButton);
    }
}
