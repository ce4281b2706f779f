// Network transports: CZRTTCP for "TCP:host:port" and CZRTUDP for "UDP:port", over
// non-blocking sockets, so that after the connection is made nothing the encoder
// calls ever waits.
//
// Contract, beyond CCommDev's:
//  - Errors are Winsock numbers (ZRTSocketCalls.h), kept for GetLastWin32Error.
//    The socket is the device handle; both keep their own opened flag and leave
//    the base's m_bOpened false.
//  - TCP: Open connects at once or fails. The name needs a host and a port; a
//    refused connect fails at once with WSAECONNREFUSED, one that gets no answer
//    gives up after the DetectTimeTCP setting with WSAETIMEDOUT (the connection
//    scan opens its TCP candidates in turn on the caller's thread). The socket
//    sits behind two 64 KiB rings. Every Read, Write and BytesAvailable first
//    services the socket: it takes what has arrived while the receive ring has
//    room (a full ring leaves the rest in the socket, so the peer is slowed and
//    nothing is lost) and sends what the send ring holds, in pieces of at most
//    2,048 bytes, as far as the socket takes it. A Write that does not fit in the
//    send ring fails with WSAENOBUFS and queues nothing. A peer that closes the
//    connection (WSAEDISCON) or resets it (WSAECONNRESET) makes every later call
//    fail with that error once the bytes that came before it have been read.
//    ReadByte never delivers a byte; the encoder reads TCP with Read.
//  - UDP: Open binds the port on every local address. BytesAvailable answers the
//    size of the next datagram; Read takes one datagram, delivers at most the
//    count asked for and drops the rest of it, adds the datagram's whole size to
//    m_liBytesReceived and remembers its sender. Write sends one datagram to the
//    last sender heard from: before any it fails with WSAEDESTADDRREQ (the bound
//    address is our own, so a datagram there would come back to us), and more than
//    4,096 bytes fail with WSAEMSGSIZE.
//  - Purge, StartDevice and StopDevice answer false; Configure answers true.
// No locks: one caller at a time (the encoder's worker or the scan's thread).
#pragma once

#include "encoder_server/ZRTCircularBuffer.h"
#include "encoder_server/ZRTCommDev.h"

#include <cstdint>
#include <netinet/in.h>
#include <vector>

class CZRTSocketCalls;

class CZRTTCP : public CCommDev {
public:
    static constexpr std::size_t kRingSize = 65536;
    static constexpr std::size_t kPieceSize = 2048;

    CZRTTCP();
    ~CZRTTCP() override;

    bool Open(const char* name) override;
    bool Close() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* byte) override;
    bool Write(const void* buffer, DWORD count) override;
    bool WriteByte(std::uint8_t byte) override;
    bool Purge() override { return false; }
    bool StartDevice() override { return false; }
    bool StopDevice() override { return false; }
    bool Configure() override { return true; }
    bool BytesAvailable(DWORD* count) override;
    // The socket is serviced only when asked, so bytes can wait in it when a
    // detection step's time runs out.
    bool ReadsOnceMoreAtDeadline() const override { return true; }
    bool TakesSwitchCommands() const override { return true; }

    // Connects to the host (a dotted address or a name) and port; true at once when
    // connected already.
    bool Connect(const char* host, int port);

private:
    // Moves bytes between the socket and the rings; false when the connection has
    // failed or is gone.
    bool ServiceSocket();
    bool ReceiveArrived();
    bool SendQueued();
    // The connection is gone: every later call fails with `error`.
    bool Broken(DWORD error);

    CZRTSocketCalls& m_Calls;
    bool m_bSocketOpened = false;
    DWORD m_dwBrokenError = 0;   // why the connection is gone; 0 while it works
    CCircularBuffer<std::uint8_t> m_ReceiveRing;
    CCircularBuffer<std::uint8_t> m_SendRing;
    std::uint8_t m_ReceivePiece[kPieceSize] = {};
    std::uint8_t m_SendPiece[kPieceSize] = {};
    std::size_t m_SendPieceLength = 0;   // bytes of the piece being sent
    std::size_t m_SendPieceOffset = 0;   // of which the socket took this many
};

class CZRTUDP : public CCommDev {
public:
    static constexpr std::size_t kReceiveBufferSize = 65536;
    static constexpr DWORD kSendBufferSize = 4096;

    CZRTUDP();
    ~CZRTUDP() override;

    bool Open(const char* name) override;
    bool Close() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* /*byte*/) override { return false; }
    bool Write(const void* buffer, DWORD count) override;
    bool WriteByte(std::uint8_t /*byte*/) override { return false; }
    bool Purge() override { return false; }
    bool StartDevice() override { return false; }
    bool StopDevice() override { return false; }
    bool Configure() override { return true; }
    bool BytesAvailable(DWORD* count) override;

    // Binds the port on every local address; true at once when bound already.
    bool BindPort(int port);

private:
    bool m_bSocketOpened = false;
    std::vector<std::uint8_t> m_ReceiveBuffer;
    sockaddr_in m_PeerAddress{};
    bool m_bPeerKnown = false;
};
