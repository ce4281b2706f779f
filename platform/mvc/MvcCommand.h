// MvcCommand: the base of every command object. A command carries a message number
// (its type identifier) that observers switch on, and a flag word. Notification
// commands live on the stack for one NotifyObservers call; recorded commands live
// in a transaction model, which calls Execute to do or redo them and Unexecute to
// undo them. Commands are not reference counted: a command lives exactly as long as
// its owner (a stack frame or the transaction model) keeps it.
//
// The flag word is 1 after construction. The transaction model passes over a
// command whose flag word is 0 when it undoes and redoes (see MvcTransactionModel).
#pragma once

#include "platform/base/Types.h"

#include <string>

class MvcCommand {
public:
    MvcCommand() = default;
    virtual ~MvcCommand();

    MvcCommand(const MvcCommand&) = default;
    MvcCommand& operator=(const MvcCommand&) = default;

    // The message number, constant per class. 0 for the base.
    virtual UINT GetMessageId() const;

    // A one-line description for tracing. The default leaves text unchanged.
    virtual void GetDebugText(std::string& text) const;

    UINT GetFlags() const { return m_flags; }
    void SetFlags(UINT flags) { m_flags = flags; }

    // Do (or redo) the change; true on success. The default changes nothing.
    virtual bool Execute();
    // Take the change back; true on success. The default changes nothing.
    virtual bool Unexecute();

private:
    UINT m_flags = 1;
};
