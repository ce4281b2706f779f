// CNamedEvent: a manual-reset event that every process of the same user opens by
// name, the way the sound player's cancel and cancelled events are shared by all
// programs of a desktop session. Set stays set until Reset; Wait returns as soon
// as the event is set, or was set while the caller waited even if it has been
// reset since (a generation counter tells), or when the time is up.
//
// The state is one 32-bit word in a small file "tovric-<name>.event" of the
// user's runtime folder ($XDG_RUNTIME_DIR, else a folder /tmp/tovric-<uid> of
// mode 0700 that the user owns), mapped shared into every process that opens it;
// waiters sleep on a futex of that word, so no lock is ever held that a dying
// process could leave behind. The file is created with mode 0600; a file of that
// name that another user owns, or a link in its place, is refused, so no other
// user can see or set the event. A new file starts not set; an existing one is
// opened as it is.
//
// An event that is not open (Create failed or was never called) is never set:
// Set and Reset do nothing, IsSet is false and Wait returns false at once.
// All operations are thread-safe.
#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <string>

class CNamedEvent {
public:
    CNamedEvent() = default;
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Opens the user's event of that name, creating it not set when it does not
    // exist yet. Names are letters, digits, '_', '-' and '.' (E_INVALIDARG
    // otherwise); a failure of the file is its Win32 code as an HRESULT, a file
    // that is not the user's own E_ACCESSDENIED.
    HRESULT Create(const std::string& name);
    void Close();
    bool IsOpen() const { return m_word != nullptr; }
    const std::string& GetPath() const { return m_path; }

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event is set now or was set while waiting; false on time-out.
    bool Wait(std::uint32_t timeoutMs) const;
    // How many times the event has been Set (wrapping): a watcher that kept the
    // count can tell that the event was set since, even when it was reset again
    // before the watcher looked. 0 when the event is not open.
    std::uint32_t SetCount() const;

    // The folder the events of this user live in (created when needed), without
    // a trailing '/'; empty when there is none that is safe to use.
    static std::string EventFolder();

private:
    std::uint32_t* m_word = nullptr;  // bit 0: set; the bits above count the Sets
    void* m_mapping = nullptr;
    std::string m_path;
};
