/*
 * Turns the errno of a POSIX socket call into a Winsock error number and keeps the one
 * process-wide object through which the transports call connect, poll and send. A default object
 * that forwards straight to the POSIX calls lives for the whole program. An atomic pointer names
 * whichever object is installed. GetZRTSocketCalls reads that pointer, and SetZRTSocketCalls swaps
 * it, putting the default back when given nullptr.
 */
#include "encoder_server/transport/ZRTSocketCalls.h"

#include <atomic>
#include <cerrno>

namespace {

CZRTSocketCalls g_posixCalls;
// Atomic, so an install on one thread and a read on another do not race. It never holds nullptr,
// because SetZRTSocketCalls puts the default in its place.
std::atomic<CZRTSocketCalls*> g_calls{&g_posixCalls};

}  // namespace

// errno 0 maps to 0, so a call that left no error records none.
DWORD WinsockErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EWOULDBLOCK: return WSAEWOULDBLOCK;   // EAGAIN too, the same number on Linux
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // A send after the peer went answers EPIPE here; Windows calls that a reset.
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // Any errno not listed above, for example ENOENT, becomes WSASYSCALLFAILURE (10107).
    default: return WSASYSCALLFAILURE;
    }
}

int CZRTSocketCalls::Connect(int fd, const sockaddr* address, socklen_t length) {
    return ::connect(fd, address, length);
}

int CZRTSocketCalls::Poll(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

ssize_t CZRTSocketCalls::Send(int fd, const void* buffer, std::size_t length, int flags) {
    return ::send(fd, buffer, length, flags);
}

// The reference is good only while the installed object lives.
CZRTSocketCalls& GetZRTSocketCalls() { return *g_calls.load(); }

CZRTSocketCalls* SetZRTSocketCalls(CZRTSocketCalls* calls) {
    // Answers the object being replaced, or nullptr when that was the default. Handing the answer
    // back restores the earlier state: install A, then SetZRTSocketCalls(previous) with previous
    // nullptr brings the POSIX calls back.
    CZRTSocketCalls* previous = g_calls.exchange(calls != nullptr ? calls : &g_posixCalls);
    return previous == &g_posixCalls ? nullptr : previous;
}
