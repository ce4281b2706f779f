// MvcModel: a model with attached observers and an optional transaction model.
//
// Notification. NotifyObservers (sender, cmd) calls OnModelNotify (this, cmd) on each
// attached observer except the sender, in attachment order; cmd may be null. It is
// safe against anything a handler does to the model or its observers:
//   - an observer detached during a round (itself, one already called, one still to
//     come) is not called afterwards in that round;
//   - an observer attached during a round is not called in that round (a nested
//     NotifyObservers from a handler starts a new round and does call it);
//   - an observer destroyed during a round is detached by its destructor, so the
//     same rules apply;
//   - the model itself destroyed by a handler ends every round in progress at once.
// A detach during a round leaves a hole in the list, removed when the outermost
// round ends, so the order of the remaining observers never changes.
//
// Lifetime. Destroying the model detaches every observer and tells each one through
// OnModelDestroyed; destroying an observer detaches it from every model. Either may
// go first.
//
// Undo and redo. The model does not own its transaction model (a presentation model
// embeds one and points at it). Do (cmd) takes ownership of cmd in every case: with
// a transaction model it is that model's Do (execute, then record on success);
// without one, the command is executed and deleted. Undo and Redo forward to the
// transaction model and are false when there is none or nothing to take back.
// None of the three notifies observers by itself: a command that changes the model
// announces the change from its own Execute and Unexecute.
//
// Single-threaded: the user-interface thread only.
#pragma once

#include "platform/mvc/MvcDefObserver.h"

#include <cstddef>
#include <vector>

class MvcCommand;
class MvcTransactionModel;

class MvcModel {
public:
    MvcModel();
    virtual ~MvcModel();

    MvcModel(const MvcModel&) = delete;
    MvcModel& operator=(const MvcModel&) = delete;

    // Appends the observer; attaching one that is already attached, or null, does nothing.
    virtual void AttachObserver(MvcDefObserver* observer);
    // Removes the observer; one that is not attached, or null, is ignored.
    virtual void DetachObserver(MvcDefObserver* observer);
    virtual void NotifyObservers(MvcDefObserver* sender, MvcCommand* cmd);

    bool IsAttached(const MvcDefObserver* observer) const;
    std::size_t GetObserverCount() const;

    // True when the model holds changes that are not saved. The default is false.
    virtual bool IsModified() const;

    virtual MvcTransactionModel* GetTransactionModel() const;
    virtual void SetTransactionModel(MvcTransactionModel* transactionModel);

    virtual bool Do(MvcCommand* cmd);
    virtual bool Undo();
    virtual bool Redo();

private:
    friend class MvcDefObserver;
    struct NotifyRound;

    void RemoveObserverLink(MvcDefObserver* observer);
    void Compact();

    std::vector<MvcDefObserver*> m_observers;   // null = detached during a round
    NotifyRound* m_rounds = nullptr;            // rounds in progress, innermost first
    bool m_hasHoles = false;
    MvcTransactionModel* m_transactionModel = nullptr;
};
