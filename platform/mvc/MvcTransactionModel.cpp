// Undo and redo histories as two bounded deques of owned commands, newest at the back.
#include "platform/mvc/MvcTransactionModel.h"

#include "platform/mvc/MvcCommand.h"

#include <algorithm>
#include <utility>

MvcTransactionModel::MvcTransactionModel(UINT historySize)
    : m_historySize(std::max<UINT>(historySize, 1)) {}

MvcTransactionModel::~MvcTransactionModel() = default;

bool MvcTransactionModel::Do(MvcCommand* cmd) {
    if (cmd == nullptr) {
        return false;
    }
    std::unique_ptr<MvcCommand> owned(cmd);
    if (!owned->Execute()) {
        return false;
    }
    return Log(owned.release());
}

bool MvcTransactionModel::Log(MvcCommand* cmd) {
    if (cmd == nullptr) {
        return false;
    }
    std::unique_ptr<MvcCommand> owned(cmd);
    // Detach the old redo history before destroying it: a command's destructor may
    // reach back into this model.
    History oldRedo;
    oldRedo.swap(m_redo);
    m_undo.push_back(std::move(owned));
    Trim(m_undo);
    oldRedo.clear();
    return true;
}

MvcCommand* MvcTransactionModel::FindActive(const History& history) {
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if ((*it)->GetFlags() != 0) {
            return it->get();
        }
    }
    return nullptr;
}

MvcCommand* MvcTransactionModel::PeekUndo() const { return FindActive(m_undo); }

MvcCommand* MvcTransactionModel::PeekRedo() const { return FindActive(m_redo); }

MvcCommand* MvcTransactionModel::Move(History& from, History& to, bool undo) {
    if (FindActive(from) == nullptr) {
        return nullptr;
    }
    // Passed-over commands travel along unrun, keeping the order of the histories.
    while (from.back()->GetFlags() == 0) {
        to.push_back(std::move(from.back()));
        from.pop_back();
    }
    std::unique_ptr<MvcCommand> cmd = std::move(from.back());
    from.pop_back();
    if (undo) {
        cmd->Unexecute();
    } else {
        cmd->Execute();
    }
    MvcCommand* moved = cmd.get();
    to.push_back(std::move(cmd));
    Trim(to);
    return moved;
}

MvcCommand* MvcTransactionModel::Undo() { return Move(m_undo, m_redo, true); }

MvcCommand* MvcTransactionModel::Redo() { return Move(m_redo, m_undo, false); }

void MvcTransactionModel::Clear() {
    History undo;
    History redo;
    undo.swap(m_undo);
    redo.swap(m_redo);
}

std::size_t MvcTransactionModel::RemoveIf(const std::function<bool(const MvcCommand&)>& goes) {
    // Taken out of the histories before any is destroyed: a destructor may reach
    // back into this model.
    History gone;
    for (History* history : {&m_undo, &m_redo}) {
        History kept;
        for (std::unique_ptr<MvcCommand>& cmd : *history)
            (goes(*cmd) ? gone : kept).push_back(std::move(cmd));
        history->swap(kept);
    }
    return gone.size();
}

void MvcTransactionModel::Trim(History& history) {
    // Pop into a local first so that a destructor reaching back in sees a
    // consistent history.
    while (history.size() > m_historySize) {
        std::unique_ptr<MvcCommand> oldest = std::move(history.front());
        history.pop_front();
    }
}

void MvcTransactionModel::SetHistorySize(UINT size) {
    m_historySize = std::max<UINT>(size, 1);
    Trim(m_undo);
    Trim(m_redo);
}
