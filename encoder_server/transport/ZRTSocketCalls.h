// The socket calls of the network transports, and the Winsock error numbers they
// keep.
//
// Contract:
//  - The transports keep Winsock's numbers (WSAECONNREFUSED 10061, ...) as their
//    last error, so a client sees the same codes on every platform;
//    WinsockErrorFromErrno turns a socket call's errno into one.
//  - CZRTSocketCalls is the seam for what a loopback connection cannot show (a host
//    that never answers a connect, the size of each send). Its members forward to
//    the POSIX calls of the same names; a test derives from it, overrides what it
//    needs and installs it with SetZRTSocketCalls, which answers the calls it
//    replaces (nullptr puts the POSIX calls back). A transport takes the calls that
//    are installed when it is constructed and keeps them for its lifetime, so the
//    installed object must outlive the transports made while it was installed.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

inline constexpr DWORD WSAEINTR = 10004;
inline constexpr DWORD WSAEBADF = 10009;
inline constexpr DWORD WSAEACCES = 10013;
inline constexpr DWORD WSAEFAULT = 10014;
inline constexpr DWORD WSAEINVAL = 10022;
inline constexpr DWORD WSAEMFILE = 10024;
inline constexpr DWORD WSAEWOULDBLOCK = 10035;
inline constexpr DWORD WSAEINPROGRESS = 10036;
inline constexpr DWORD WSAEALREADY = 10037;
inline constexpr DWORD WSAENOTSOCK = 10038;
inline constexpr DWORD WSAEDESTADDRREQ = 10039;
inline constexpr DWORD WSAEMSGSIZE = 10040;
inline constexpr DWORD WSAEPROTONOSUPPORT = 10043;
inline constexpr DWORD WSAEOPNOTSUPP = 10045;
inline constexpr DWORD WSAEAFNOSUPPORT = 10047;
inline constexpr DWORD WSAEADDRINUSE = 10048;
inline constexpr DWORD WSAEADDRNOTAVAIL = 10049;
inline constexpr DWORD WSAENETDOWN = 10050;
inline constexpr DWORD WSAENETUNREACH = 10051;
inline constexpr DWORD WSAENETRESET = 10052;
inline constexpr DWORD WSAECONNABORTED = 10053;
inline constexpr DWORD WSAECONNRESET = 10054;
inline constexpr DWORD WSAENOBUFS = 10055;
inline constexpr DWORD WSAEISCONN = 10056;
inline constexpr DWORD WSAENOTCONN = 10057;
inline constexpr DWORD WSAESHUTDOWN = 10058;
inline constexpr DWORD WSAETIMEDOUT = 10060;
inline constexpr DWORD WSAECONNREFUSED = 10061;
inline constexpr DWORD WSAEHOSTDOWN = 10064;
inline constexpr DWORD WSAEHOSTUNREACH = 10065;
inline constexpr DWORD WSAEDISCON = 10101;          // the peer closed the connection
inline constexpr DWORD WSASYSCALLFAILURE = 10107;   // an error Winsock has no number for

DWORD WinsockErrorFromErrno(int err);

class CZRTSocketCalls {
public:
    virtual ~CZRTSocketCalls() = default;

    virtual int Connect(int fd, const sockaddr* address, socklen_t length);
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
    virtual ssize_t Send(int fd, const void* buffer, std::size_t length, int flags);
};

CZRTSocketCalls& GetZRTSocketCalls();
CZRTSocketCalls* SetZRTSocketCalls(CZRTSocketCalls* calls);
