// CInputBlock: while a long operation of a dialog runs on the user-interface
// thread (pumping messages for its progress window), the dialog's own controls
// take no input; child windows, the progress window among them, keep theirs.
// What was enabled is enabled again when the block goes.
//
// CRunningFlag: holds a flag set for as long as it lives, whichever way the
// operation ends; the dialogs refuse to close while their flag is set.
#pragma once

#include <QWidget>

#include <vector>

class CInputBlock {
public:
    explicit CInputBlock(QWidget* dialog) {
        for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                m_disabled.push_back(child);
            }
    }
    ~CInputBlock() {
        for (QWidget* child : m_disabled)
            child->setEnabled(true);
    }
    CInputBlock(const CInputBlock&) = delete;
    CInputBlock& operator=(const CInputBlock&) = delete;

private:
    std::vector<QWidget*> m_disabled;
};

class CRunningFlag {
public:
    explicit CRunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CRunningFlag() { m_flag = false; }
    CRunningFlag(const CRunningFlag&) = delete;
    CRunningFlag& operator=(const CRunningFlag&) = delete;

private:
    bool& m_flag;
};
