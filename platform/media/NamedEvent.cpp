/*
 * Each named event is one 32-bit word at the start of a small per-user file, mapped shared into
 * every process that opens it. Bit 0 is the set flag and the bits above count the Sets. Set and
 * Reset change the word atomically, and Set wakes every process sleeping on the word's futex. Wait
 * sleeps on that futex until the flag is on or the count has moved since the wait began. Create
 * must succeed before the other calls do anything; Close unmaps the word, and a later Create
 * closes the old word first.
 */
#include "platform/media/NamedEvent.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The file holds only the state word; the rest is room to grow.
constexpr off_t kFileSize = 64;

HRESULT FromErrno(int err) { return HRESULT_FROM_WIN32(Win32ErrorFromErrno(err)); }

// Only letters, digits, '_', '-' and '.' are taken, so a name can never bring a '/' into the path
// built from it.
bool IsValidName(const std::string& name) {
    if (name.empty() || name.size() > 100)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return name != "." && name != "..";
}

// The raw system call is used; callers ignore its result, because every caller reloads the word
// afterwards and decides from that.
long Futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

}  // namespace

std::string CNamedEvent::EventFolder() { return GetPrivateRuntimeFolder(); }

CNamedEvent::~CNamedEvent() { Close(); }

HRESULT CNamedEvent::Create(const std::string& name) {
    Close();
    if (!IsValidName(name))
        return E_INVALIDARG;
    const std::string folder = EventFolder();
    if (folder.empty())
        return E_ACCESSDENIED;
    const std::string path = folder + "/tovric-" + name + ".event";

    // With O_NOFOLLOW, a symbolic link in the file's place fails with ELOOP, which is answered as
    // E_ACCESSDENIED; O_CLOEXEC keeps the descriptor out of child programs.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == ELOOP ? E_ACCESSDENIED : FromErrno(errno);
    HRESULT hr = S_OK;
    struct stat st {};
    // A file that is not a regular file, or that another user owns, is refused; a file of our own
    // with group or other bits set is narrowed to 0600.
    if (fstat(fd, &st) != 0)
        hr = FromErrno(errno);
    else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        hr = E_ACCESSDENIED;
    else if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)
        hr = FromErrno(errno);
    // Growing never changes bytes already there, so two processes creating the
    // file at once both end with the same, not-set word.
    else if (st.st_size < kFileSize && ftruncate(fd, kFileSize) != 0)
        hr = FromErrno(errno);
    void* mapping = MAP_FAILED;
    if (SUCCEEDED(hr)) {
        // MAP_SHARED makes every process's atomic operations and futex calls act on the same page
        // of the file.
        mapping = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapping == MAP_FAILED)
            hr = FromErrno(errno);
    }
    // The descriptor is closed on every path; a successful mapping stays valid without it.
    close(fd);
    if (FAILED(hr))
        return hr;
    m_mapping = mapping;
    m_word = static_cast<std::uint32_t*>(mapping);
    m_path = path;
    return S_OK;
}

void CNamedEvent::Close() {
    if (m_mapping)
        munmap(m_mapping, kFileSize);
    m_mapping = nullptr;
    m_word = nullptr;
    m_path.clear();
}

void CNamedEvent::Set() {
    if (!m_word)
        return;
    std::atomic_ref<std::uint32_t> word(*m_word);
    std::uint32_t old = word.load(std::memory_order_relaxed);
    // Adds one to the count and sets bit 0 in one step. Example: old 4 (count 2, not set) becomes
    // ((2+1)<<1)|1 = 7 (count 3, set). A failed exchange reloads `old`, and the loop tries again.
    while (!word.compare_exchange_weak(old, (((old >> 1) + 1) << 1) | 1u, std::memory_order_acq_rel))
        ;
    // Wakes every waiter, even when the event was already set, so each waiter rechecks.
    Futex(m_word, FUTEX_WAKE, INT_MAX, nullptr);
}

void CNamedEvent::Reset() {
    // Only bit 0 is cleared, and the count is kept, so a waiter can still see that a Set happened.
    if (m_word)
        std::atomic_ref<std::uint32_t>(*m_word).fetch_and(~1u, std::memory_order_acq_rel);
}

bool CNamedEvent::IsSet() const {
    return m_word && (std::atomic_ref<std::uint32_t>(*m_word).load(std::memory_order_acquire) & 1u) != 0;
}

std::uint32_t CNamedEvent::SetCount() const {
    return m_word ? std::atomic_ref<std::uint32_t>(*m_word).load(std::memory_order_acquire) >> 1 : 0;
}

bool CNamedEvent::Wait(std::uint32_t timeoutMs) const {
    if (!m_word)
        return false;
    std::atomic_ref<std::uint32_t> word(*m_word);
    // `start` is the generation the wait is measured against.
    const std::uint32_t start = word.load(std::memory_order_acquire);
    if (start & 1u)
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint32_t seen = start;
    for (;;) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // FUTEX_WAIT takes a relative timeout, so it is recomputed from the deadline on each pass.
        const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // Returns at once when the word is no longer `seen`; EINTR and spurious
        // wake-ups just go round again.
        Futex(m_word, FUTEX_WAIT, seen, &ts);
        const std::uint32_t now = word.load(std::memory_order_acquire);
        // Example: start 6 (count 3). A Set makes the word 9 and a Reset makes it 8. Then 8>>1 = 4
        // differs from 3, so the wait answers true although the flag is off.
        if ((now & 1u) || (now >> 1) != (start >> 1))
            return true;
        // The next sleep is on the current value; a stale `seen` would make the futex return at
        // once.
        seen = now;
    }
}
