/*
 * Two socket transports behind CCommDev. CZRTTCP makes a bounded non-blocking connect and then
 * never blocks. ServiceSocket runs from each read, write and availability query: it moves arrived
 * bytes into a receive ring, drains a send ring into the socket, and latches the first fatal error
 * so later calls repeat it. CZRTUDP binds a local port, takes one datagram per read, and sends to
 * the sender last read. System errors reach Fail as Winsock codes.
 */
#include "encoder_server/transport/ZRTNetwork.h"

#include "encoder_server/core/ZRTErrors.h"
#include "encoder_server/core/ZRTSettings.h"
#include "encoder_server/transport/ZRTSocketCalls.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int kNoPort = -1;

// The decimal port that makes up all of `text`, or kNoPort.
int ParsePort(std::string_view text) {
    // Up to five digits, leading zeros allowed: "08080" gives 8080. "65536" and "80a" give
    // kNoPort, and "0" gives 0.
    if (text.empty() || text.size() > 5)
        return kNoPort;
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return kNoPort;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : kNoPort;
}

// The IPv4 address of a dotted address or a host name (its first address).
bool ResolveHost(const std::string& host, in_addr* address) {
    // A dotted address is taken as it stands; only a name goes to the resolver, which is asked for
    // IPv4 stream addresses, and the first one is kept.
    if (::inet_aton(host.c_str(), address) != 0)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

int Descriptor(ZRTHandle handle) { return static_cast<int>(handle); }

void CloseSocket(ZRTHandle handle) {
    if (handle != kNoHandle)
        ::close(Descriptor(handle));
}

}  // namespace

// ---- TCP ---------------------------------------------------------------------------

CZRTTCP::CZRTTCP() : CCommDev("CZRTTCP", ZRT_DEVICE_TCP), m_Calls(GetZRTSocketCalls()) {}

CZRTTCP::~CZRTTCP() { Close(); }

bool CZRTTCP::Open(const char* name) {
    CCommDev::Open(name != nullptr ? ZRTTruncate(name, 8191).c_str() : nullptr);
    const std::string& text = GetDeviceName();
    const std::size_t prefix = text.find("TCP:");
    if (prefix == std::string::npos)
        return Fail(WSAEINVAL);
    const std::size_t hostStart = prefix + 4;
    const std::size_t colon = text.find(':', hostStart);
    if (colon == std::string::npos || colon == hostStart)
        return Fail(WSAEINVAL);
    const int port = ParsePort(std::string_view(text).substr(colon + 1));
    // Port 0 is refused, as is kNoPort.
    if (port <= 0)
        return Fail(WSAEINVAL);
    return Connect(text.substr(hostStart, colon - hostStart).c_str(), port);
}

bool CZRTTCP::Connect(const char* host, int port) {
    // An open socket answers success whatever host and port are asked for; Close must come first
    // to reach another.
    if (m_bSocketOpened)
        return true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (host == nullptr || !ResolveHost(host, &address.sin_addr))
        return Fail(WSAEINVAL);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(WinsockErrorFromErrno(errno));
    // A connect that failed leaves no socket behind, so a later Open tries afresh.
    const auto fail = [&](DWORD error) {
        ::close(fd);
        return Fail(error);
    };
    // Only connect, poll and send go through m_Calls; recv and getsockopt call the system
    // directly.
    if (m_Calls.Connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return fail(WinsockErrorFromErrno(errno));
        // Bounded, because the scan opens its TCP candidates in turn on the caller's
        // thread and a host that never answers would hold it for minutes.
        const std::int64_t limitMs = std::max<LONG>(GetZRTSettings()->DetectTimeTCP, 0);
        const std::int64_t startMs = GetClock().MonotonicMs();
        for (;;) {
            // Recomputed from the start on each pass, so a poll interrupted by a signal resumes
            // with the remainder: a 2000 ms limit interrupted at 700 ms waits 1300 more.
            const std::int64_t leftMs = std::max<std::int64_t>(limitMs - (GetClock().MonotonicMs() - startMs), 0);
            pollfd waiting{fd, POLLOUT, 0};
            const int ready = m_Calls.Poll(&waiting, 1, static_cast<int>(leftMs));
            if (ready > 0)
                break;
            if (ready == 0)
                return fail(WSAETIMEDOUT);
            if (errno != EINTR)
                return fail(WinsockErrorFromErrno(errno));
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writability alone does not mean the connect succeeded; SO_ERROR holds its outcome.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0)
            return fail(WinsockErrorFromErrno(error));
    }
    // The rings are sized only once the connection stands, and a failure here still closes the
    // socket.
    if (!m_ReceiveRing.Resize(kRingSize) || !m_SendRing.Resize(kRingSize))
        return fail(WSAENOBUFS);
    m_hDeviceHandle = fd;
    m_bSocketOpened = true;
    // A new connection starts with no latched error and no half-sent piece.
    m_dwBrokenError = 0;
    m_SendPieceLength = m_SendPieceOffset = 0;
    return true;
}

bool CZRTTCP::Close() {
    CloseSocket(m_hDeviceHandle);
    m_bSocketOpened = false;
    m_dwBrokenError = 0;
    m_ReceiveRing.Clear();
    m_SendRing.Clear();
    m_SendPieceLength = m_SendPieceOffset = 0;
    return CCommDev::Close();
}

bool CZRTTCP::Broken(DWORD error) {
    // Once latched, every later ServiceSocket fails with this error until Close or a new Connect
    // clears it.
    m_dwBrokenError = error;
    return Fail(error);
}

// Receives before sending; once receiving breaks, sending is not tried.
bool CZRTTCP::ServiceSocket() {
    if (!m_bSocketOpened)
        return Fail(WSAENOTCONN);
    if (m_dwBrokenError != 0)
        return Fail(m_dwBrokenError);
    // A loop, not a call of itself per piece: a fast peer must not be able to drive
    // the service into a deep stack.
    return ReceiveArrived() && SendQueued();
}

bool CZRTTCP::ReceiveArrived() {
    const int fd = Descriptor(m_hDeviceHandle);
    // Reading stops when the ring is full; later bytes wait in the kernel until a read frees room.
    while (m_ReceiveRing.GetFree() > 0) {
        const std::size_t room = std::min(kPieceSize, m_ReceiveRing.GetFree());
        const ssize_t n = ::recv(fd, m_ReceivePiece, room, MSG_DONTWAIT);
        if (n > 0) {
            m_Statistics.m_liBytesReceived += static_cast<LONG>(n);
            m_ReceiveRing.PushMany(m_ReceivePiece, static_cast<std::size_t>(n));
        } else if (n == 0) {
            // recv returning 0 means the peer closed the connection.
            return Broken(WSAEDISCON);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            return Broken(WinsockErrorFromErrno(errno));
        }
    }
    return true;
}

bool CZRTTCP::SendQueued() {
    const int fd = Descriptor(m_hDeviceHandle);
    for (;;) {
        // m_SendPiece holds bytes taken from the ring until all of them are sent. If 60 of 100 are
        // accepted, the offset becomes 60 and the next pass sends the last 40.
        if (m_SendPieceOffset == m_SendPieceLength) {
            std::size_t n = kPieceSize;
            m_SendRing.PopMany(m_SendPiece, &n);
            m_SendPieceLength = n;
            m_SendPieceOffset = 0;
            if (n == 0)
                return true;
        }
        const ssize_t sent = m_Calls.Send(fd, m_SendPiece + m_SendPieceOffset, m_SendPieceLength - m_SendPieceOffset,
                                          MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0)
            m_SendPieceOffset += static_cast<std::size_t>(sent);
        else if (sent == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            return true;   // the socket is full; the rest goes on a later call
        else if (errno != EINTR)
            return Broken(WinsockErrorFromErrno(errno));
    }
}

bool CZRTTCP::BytesAvailable(DWORD* count) {
    if (count == nullptr)
        return Fail(WSAEFAULT);
    // Counted after servicing, so the answer includes bytes just received.
    const bool serviced = ServiceSocket();
    *count = static_cast<DWORD>(m_ReceiveRing.GetCount());
    // Bytes that came before the peer closed are still delivered.
    return serviced || *count > 0;
}

bool CZRTTCP::Read(void* buffer, DWORD* count) {
    if (count == nullptr || (buffer == nullptr && *count > 0))
        return Fail(WSAEFAULT);
    const bool serviced = ServiceSocket();
    // Asking for 10 with 4 buffered delivers 4. Only when the ring is empty after a break does the
    // read fail with the latched error.
    std::size_t n = std::min<std::size_t>(*count, m_ReceiveRing.GetCount());
    if (!serviced && n == 0) {
        *count = 0;
        return false;
    }
    m_ReceiveRing.PopMany(static_cast<std::uint8_t*>(buffer), &n);
    *count = static_cast<DWORD>(n);
    return true;
}

bool CZRTTCP::ReadByte(std::uint8_t* /*byte*/) {
    ServiceSocket();
    return false;
}

bool CZRTTCP::Write(const void* buffer, DWORD count) {
    if (buffer == nullptr && count > 0)
        return Fail(WSAEFAULT);
    // Sends what is queued first, to make what room the socket allows.
    if (!ServiceSocket())
        return false;
    // All or nothing: a write larger than the free room queues none of it.
    if (count > m_SendRing.GetFree())
        return Fail(WSAENOBUFS);
    m_SendRing.PushMany(static_cast<const std::uint8_t*>(buffer), count);
    // Services again so the new bytes head out now, not on the next call.
    return ServiceSocket();
}

bool CZRTTCP::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

// ---- UDP ---------------------------------------------------------------------------

CZRTUDP::CZRTUDP() : CCommDev("CZRTUDP", ZRT_DEVICE_UDP) {}

CZRTUDP::~CZRTUDP() { Close(); }

bool CZRTUDP::Open(const char* name) {
    CCommDev::Open(name);
    const std::string& text = GetDeviceName();
    const std::size_t prefix = text.find("UDP:");
    if (prefix == std::string::npos)
        return Fail(WSAEINVAL);
    // Unlike TCP, port 0 passes and goes to bind, where the system chooses the port.
    const int port = ParsePort(std::string_view(text).substr(prefix + 4));
    if (port == kNoPort)
        return Fail(WSAEINVAL);
    return BindPort(port);
}

bool CZRTUDP::BindPort(int port) {
    if (m_bSocketOpened)
        return true;
    if (port < 0 || port > 65535)
        return Fail(WSAEINVAL);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(WinsockErrorFromErrno(errno));
    const auto fail = [&](int err) {
        ::close(fd);
        return Fail(WinsockErrorFromErrno(err));
    };
    // A deeper receive queue, so a burst of datagrams between two reads is kept.
    int size = 0;
    socklen_t length = sizeof size;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return fail(errno);
    // The system's current receive size is multiplied by 16.
    size *= 16;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        return fail(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(errno);
    try {
        // An allocation failure closes the socket and reports ENOBUFS as a Winsock code.
        m_ReceiveBuffer.assign(kReceiveBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return fail(ENOBUFS);
    }
    m_hDeviceHandle = fd;
    m_bSocketOpened = true;
    // A fresh socket has no peer, so Write fails until a datagram has been read.
    m_bPeerKnown = false;
    return true;
}

bool CZRTUDP::Close() {
    CloseSocket(m_hDeviceHandle);
    m_bSocketOpened = false;
    m_bPeerKnown = false;
    return CCommDev::Close();
}

bool CZRTUDP::BytesAvailable(DWORD* count) {
    if (count == nullptr)
        return Fail(WSAEFAULT);
    *count = 0;
    if (!m_bSocketOpened)
        return Fail(WSAENOTCONN);
    const int fd = Descriptor(m_hDeviceHandle);
    for (;;) {
        std::uint8_t probe = 0;
        // With MSG_TRUNC the peek returns the full length of the next datagram while copying one
        // byte, so the count is that one datagram's size, not the total queued.
        const ssize_t n = ::recv(fd, &probe, sizeof probe, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (n > 0) {
            *count = static_cast<DWORD>(n);
            return true;
        }
        if (n == 0) {
            // An empty datagram would stand before the others for ever, as the
            // encoder reads only when bytes are there: it is dropped.
            ::recv(fd, &probe, sizeof probe, MSG_DONTWAIT);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // No datagram waiting is success with a count of 0.
            return true;
        } else if (errno != EINTR) {
            return Fail(WinsockErrorFromErrno(errno));
        }
    }
}

bool CZRTUDP::Read(void* buffer, DWORD* count) {
    if (count == nullptr || (buffer == nullptr && *count > 0))
        return Fail(WSAEFAULT);
    const DWORD wanted = *count;
    *count = 0;
    if (!m_bSocketOpened)
        return Fail(WSAENOTCONN);
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    ssize_t n;
    do {
        // One datagram per call; with MSG_TRUNC, n is its full length even when that exceeds the
        // buffer.
        n = ::recvfrom(Descriptor(m_hDeviceHandle), m_ReceiveBuffer.data(), m_ReceiveBuffer.size(),
                       MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return Fail(WinsockErrorFromErrno(errno));   // WSAEWOULDBLOCK: none has come
    // A 1500-byte datagram read with room for 1000 delivers 1000, the rest going with the
    // datagram, and the statistics count all 1500.
    const std::size_t size = static_cast<std::size_t>(n);
    *count = static_cast<DWORD>(std::min<std::size_t>({size, wanted, m_ReceiveBuffer.size()}));
    if (*count > 0)
        std::memcpy(buffer, m_ReceiveBuffer.data(), *count);
    m_Statistics.m_liBytesReceived += static_cast<LONG>(size);
    // Only a full IPv4 sender address is kept; later Writes go to it.
    if (senderLength == sizeof sender && sender.sin_family == AF_INET) {
        m_PeerAddress = sender;
        m_bPeerKnown = true;
    }
    return true;
}

bool CZRTUDP::Write(const void* buffer, DWORD count) {
    if (buffer == nullptr && count > 0)
        return Fail(WSAEFAULT);
    if (!m_bSocketOpened)
        return Fail(WSAENOTCONN);
    if (!m_bPeerKnown)
        return Fail(WSAEDESTADDRREQ);
    // A datagram over kSendBufferSize is refused before anything is sent.
    if (count > kSendBufferSize)
        return Fail(WSAEMSGSIZE);
    ssize_t n;
    do {
        n = ::sendto(Descriptor(m_hDeviceHandle), buffer, count, MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&m_PeerAddress), sizeof m_PeerAddress);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return Fail(WinsockErrorFromErrno(errno));
    return true;
}
