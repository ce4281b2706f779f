/*
 * Routes command IDs to handlers and updates UI elements from them. CCmdTarget keeps two maps
 * keyed by ID, one for command handlers and one for UI-update handlers, and OnCmdMsg picks one by
 * notification code; in probe mode it only reports whether a handler exists. CCmdUI::DoUpdate
 * first asks a target to update an element, then may enable or disable it depending on whether a
 * command handler exists. The On* methods apply state to the widget held in m_pOther by its type;
 * CMenuCmdUI applies it to a QAction instead.
 */
#include "widgets/CmdUI.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

bool CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    if (code == CN_UPDATE_COMMAND_UI) {
        const auto it = m_updates.find(id);
        // An update call without a cmdUI counts as unhandled even when a handler is mapped.
        if (it == m_updates.end() || cmdUI == nullptr)
            return false;
        if (!probeOnly)
            it->second(cmdUI);
        return true;
    }
    if (code == CN_COMMAND) {
        const auto it = m_commands.find(id);
        if (it == m_commands.end())
            return false;
        if (!probeOnly)
            it->second();
        return true;
    }
    return false;
}

// Mapping an ID a second time replaces the earlier handler; the same holds for update handlers.
void CCmdTarget::MapCommand(UINT id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CCmdTarget::MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler) {
    m_updates[id] = std::move(handler);
}

void CCmdUI::Enable(bool on) {
    // The flag tells DoUpdate that an update handler already set the enabled state itself.
    m_bEnableChanged = true;
    OnEnable(on);
}

void CCmdUI::SetCheck(int check) { OnSetCheck(check); }

void CCmdUI::SetRadio(bool on) { OnSetCheck(on ? 1 : 0); }

void CCmdUI::SetText(const std::string& text) { OnSetText(text); }

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler) {
    // ID 0 and IDs whose low 16 bits are all set are skipped and reported as handled.
    if (m_nID == 0 || (m_nID & 0xFFFFu) == 0xFFFFu)
        return true;
    m_bEnableChanged = false;
    const bool handled = target != nullptr && target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    // Only when no update handler called Enable is the element enabled or disabled by whether a
    // command handler exists, found by probe so that no command runs.
    if (disableIfNoHandler && !m_bEnableChanged) {
        const bool hasHandler = target != nullptr && target->OnCmdMsg(m_nID, CN_COMMAND, this, true);
        Enable(hasHandler);
    }
    return handled;
}

void CCmdUI::OnEnable(bool on) {
    if (auto* widget = qobject_cast<QWidget*>(m_pOther))
        widget->setEnabled(on);
}

void CCmdUI::OnSetCheck(int check) {
    if (auto* box = qobject_cast<QCheckBox*>(m_pOther)) {
        // A box stays tristate once it has been made so; any value other than 0 or 1, 2 included,
        // shows as partially checked.
        box->setTristate(check == 2 || box->isTristate());
        box->setCheckState(check == 0 ? Qt::Unchecked : check == 1 ? Qt::Checked : Qt::PartiallyChecked);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_pOther)) {
        // Other buttons are made checkable first, so that setChecked takes effect; any nonzero
        // value checks them.
        button->setCheckable(true);
        button->setChecked(check != 0);
    }
}

void CCmdUI::OnSetText(const std::string& text) {
    const QString t = QString::fromStdString(text);
    // Labels, buttons and line edits take the text; any other widget ignores it.
    if (auto* label = qobject_cast<QLabel*>(m_pOther))
        label->setText(t);
    else if (auto* button = qobject_cast<QAbstractButton*>(m_pOther))
        button->setText(t);
    else if (auto* edit = qobject_cast<QLineEdit*>(m_pOther))
        edit->setText(t);
}

void CMenuCmdUI::OnEnable(bool on) { m_action->setEnabled(on); }

void CMenuCmdUI::OnSetCheck(int check) {
    m_action->setCheckable(true);
    m_action->setChecked(check != 0);
}

void CMenuCmdUI::OnSetText(const std::string& text) { m_action->setText(QString::fromStdString(text)); }
