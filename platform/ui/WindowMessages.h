// Window messages as Qt events. A message (number, WPARAM, LPARAM) travels to a
// QObject as a CWindowMessageEvent: PostMessage queues it for the receiver's thread
// and returns at once; SendMessage delivers it before returning, directly when the
// receiver lives on the calling thread, else by waiting until the receiver's thread
// has handled it. A receiver that is deleted before a posted message arrives never
// sees it (Qt drops the receiver's pending events); a SendMessage waiting on such a
// receiver returns 0. The receiver must be alive when PostMessage or SendMessage is
// called. A SendMessage across threads waits as long as the receiver's thread does
// not process events.
//
// A receiver handles messages by implementing IMessageTarget and passing the event
// on from its event(): CMessageTarget<Base> does that for any QObject class, and
// CMessageReceiver is a plain QObject that hands messages to a function. A QObject
// that does neither ignores messages (SendMessage returns 0).
//
// RegisterWindowMessage gives every name (compared without regard to ASCII case) a
// number in 0xC000..0xFFFF derived from the name alone, so cooperating processes get
// the same number without talking to each other; two names that meet on one number
// in a process are told apart by probing to the next free number.
#pragma once

#include "platform/base/Types.h"

#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

UINT RegisterWindowMessage(const char* name);
UINT RegisterWindowMessage(const std::string& name);
// The number `name` gets when no other name of this process holds it.
UINT WindowMessageHomeNumber(const char* name);

class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    virtual LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam);
    ~CWindowMessageEvent() override;
    CWindowMessageEvent(const CWindowMessageEvent&) = delete;
    CWindowMessageEvent& operator=(const CWindowMessageEvent&) = delete;

    static QEvent::Type EventType();

    UINT Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }
    LRESULT Result() const { return m_result; }
    // True for a message that came through the queue (PostMessage, or SendMessage
    // from another thread); false for one sent on the receiver's own thread.
    bool IsPosted() const { return m_bPosted; }
    // A new event with this message, to be posted again later: it takes over the
    // answer to a sender on another thread that waits for it, so this one answers
    // nobody when it goes.
    CWindowMessageEvent* TakeOver();

    // For a receiver's event(): when `event` is a window message, hands it to
    // `target`, keeps the result and returns true; else returns false.
    static bool Dispatch(QEvent* event, IMessageTarget& target);

private:
    friend bool PostMessage(QObject*, UINT, WPARAM, LPARAM);
    friend LRESULT SendMessage(QObject*, UINT, WPARAM, LPARAM);
    struct Reply;

    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_result = 0;
    bool m_bPosted = false;
    std::shared_ptr<Reply> m_reply;  // set while a sender on another thread waits
};

bool PostMessage(QObject* receiver, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(QObject* receiver, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Makes any QObject class (a window, a frame) a message receiver:
//     class CMainFrame : public CMessageTarget<QMainWindow> { ... OnWindowMessage ... };
template <class Base>
class CMessageTarget : public Base, public IMessageTarget {
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override {
        return CWindowMessageEvent::Dispatch(e, *this) || Base::event(e);
    }
};

// A QObject that hands every message to a function, for code that is not itself a
// QObject (a document, a worker's owner).
class CMessageReceiver : public QObject, public IMessageTarget {
    Q_OBJECT
public:
    using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit CMessageReceiver(Handler handler, QObject* parent = nullptr);
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool event(QEvent* e) override;

private:
    Handler m_handler;
};
