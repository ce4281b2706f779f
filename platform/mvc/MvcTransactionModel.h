// MvcTransactionModel: the undo and redo histories of a model. Both histories own
// their commands and hold at most GetHistorySize() commands each (10 unless set).
//
//   Log (cmd)  takes ownership and records cmd as the newest undoable command
//              without executing it. Every command in the redo history is deleted;
//              when the undo history is full its oldest command is deleted.
//   Do (cmd)   takes ownership, executes cmd and, when Execute succeeds, logs it;
//              when Execute fails cmd is deleted and nothing is recorded.
//   Undo ()    takes the newest command off the undo history, runs its Unexecute and
//              puts it on the redo history. Redo is the mirror image with Execute.
//              Both return the command moved (still owned here), or null when there
//              was nothing to move. The command moves whatever Unexecute or Execute
//              returns, so the two histories stay in step with the user's steps.
//   Clear ()   deletes the commands of both histories.
//   RemoveIf (goes)  deletes the commands of both histories that `goes` picks;
//              the others stay, in their order.
//
// A command whose flag word is 0 is passed over by Undo and Redo: it is moved to
// the other history together with the next command that is taken back, so the
// order of the histories is kept, but it is never executed or unexecuted by them.
// CanUndo/PeekUndo (and the redo pair) look for the command Undo (Redo) would run;
// a history of only flag-0 commands has nothing to undo (redo), and Undo (Redo)
// then changes nothing.
//
// A command being executed or unexecuted is held outside both histories, so a
// handler may Log, Clear or resize the histories from inside Execute/Unexecute
// without destroying the running command. A caller that logs a command and then
// executes it itself must not let that execution clear the history.
//
// Single-threaded: the user-interface thread only.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

class MvcCommand;

class MvcTransactionModel {
public:
    static constexpr UINT kDefaultHistorySize = 10;

    explicit MvcTransactionModel(UINT historySize = kDefaultHistorySize);
    virtual ~MvcTransactionModel();

    MvcTransactionModel(const MvcTransactionModel&) = delete;
    MvcTransactionModel& operator=(const MvcTransactionModel&) = delete;

    // Both take ownership of cmd; null is refused (false).
    virtual bool Do(MvcCommand* cmd);
    virtual bool Log(MvcCommand* cmd);

    virtual MvcCommand* Undo();
    virtual MvcCommand* Redo();

    bool CanUndo() const { return PeekUndo() != nullptr; }
    bool CanRedo() const { return PeekRedo() != nullptr; }
    // The command Undo (Redo) would run, or null.
    MvcCommand* PeekUndo() const;
    MvcCommand* PeekRedo() const;

    virtual void Clear();
    // The number of commands deleted.
    std::size_t RemoveIf(const std::function<bool(const MvcCommand&)>& goes);

    // At least 1; a smaller history deletes the oldest commands of both histories.
    void SetHistorySize(UINT size);
    UINT GetHistorySize() const { return m_historySize; }

    // Commands held, flag-0 commands included.
    std::size_t GetUndoCount() const { return m_undo.size(); }
    std::size_t GetRedoCount() const { return m_redo.size(); }

private:
    using History = std::deque<std::unique_ptr<MvcCommand>>;   // back = newest

    static MvcCommand* FindActive(const History& history);
    void Trim(History& history);
    MvcCommand* Move(History& from, History& to, bool undo);

    History m_undo;
    History m_redo;
    UINT m_historySize;
};
