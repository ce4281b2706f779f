// The network transports over loopback: TCP writes in pieces, slow reading of a
// fast peer, a full send ring, connects that fail at once or time out, UDP
// datagrams and their peer, a peer that goes away, and the simulator's encoder
// decoded by its protocol through the TCP transport.
#include "encoder_server/core/ZRTCircularBuffer.h"
#include "encoder_server/transport/ZRTNetwork.h"
#include "encoder_server/protocol/ZRTProtocol3.h"
#include "encoder_server/core/ZRTSettings.h"
#include "encoder_server/transport/ZRTSocketCalls.h"
#include "encoder_server/tests/ProtocolStreams.h"
#include "platform/profile/Registry.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "tools/zrt_simulator/ZrtServe.h"
#include "tools/zrt_simulator/ZrtStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes RandomBytes(std::size_t size, unsigned seed = 36) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A descriptor closed with its owner.
class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return m_fd; }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

int NewSocket(int type) { return ::socket(AF_INET, type | SOCK_CLOEXEC, 0); }

int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0) << errno;
    return ntohs(address.sin_port);
}

// Binds to a free loopback port; the port.
int BindLoopback(int fd) {
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errno;
    return PortOf(fd);
}

// The far end of a TCP connection: listens on a loopback port and, once the
// transport has connected, talks through ordinary blocking calls.
class TcpPeer {
public:
    // A receive buffer set before listening is the accepted connection's too.
    explicit TcpPeer(int receiveBuffer = 0) : m_listener(NewSocket(SOCK_STREAM)) {
        if (receiveBuffer > 0)
            ::setsockopt(m_listener.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        m_port = BindLoopback(m_listener.Fd());
        EXPECT_EQ(::listen(m_listener.Fd(), 4), 0) << errno;
    }

    int Port() const { return m_port; }
    std::string Name(const char* host = "127.0.0.1") const {
        return "TCP:" + std::string(host) + ":" + std::to_string(m_port);
    }

    // The transport's connect completes against the backlog; this takes it.
    void Accept() {
        m_connection = std::make_unique<Socket>(::accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(m_connection->Fd(), 0) << errno;
    }

    void SendAll(const Bytes& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_connection->Fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << errno;
            sent += static_cast<std::size_t>(n);
        }
    }

    // Receives until `size` bytes came, the connection ended or a bound only a hang
    // reaches passed.
    Bytes Receive(std::size_t size) {
        Bytes bytes(size);
        std::size_t got = 0;
        tovtest::PollUntil([&] {
            pollfd ready{m_connection->Fd(), POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)   // returns as soon as bytes come
                return false;
            const ssize_t n = ::recv(m_connection->Fd(), bytes.data() + got, size - got, 0);
            if (n > 0)
                got += static_cast<std::size_t>(n);
            return n <= 0 || got >= size;
        });
        bytes.resize(got);
        return bytes;
    }

    // Closes the connection: in order (FIN), or at once with a reset (RST).
    void Close(bool reset) {
        if (reset) {
            const linger abort{1, 0};
            ::setsockopt(m_connection->Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        m_connection->Close();
    }

private:
    Socket m_listener;
    int m_port = 0;
    std::unique_ptr<Socket> m_connection;
};

// Reads as the encoder's worker does, one step at a time: what BytesAvailable
// reports, at most `maxStep` bytes. False when the transport failed.
bool ReadStep(CCommDev& device, Bytes& into, DWORD maxStep = 0xFFFFFFFF) {
    DWORD available = 0;
    if (!device.BytesAvailable(&available))
        return false;
    EXPECT_LE(available, CZRTTCP::kRingSize);
    DWORD count = std::min(available, maxStep);
    Bytes part(count);
    if (!device.Read(part.data(), &count))
        return false;
    into.insert(into.end(), part.begin(), part.begin() + count);
    return true;
}

// Installs a seam for the lifetime of the object.
class ScopedSocketCalls {
public:
    explicit ScopedSocketCalls(CZRTSocketCalls& calls) : m_previous(SetZRTSocketCalls(&calls)) {}
    ~ScopedSocketCalls() { SetZRTSocketCalls(m_previous); }
    ScopedSocketCalls(const ScopedSocketCalls&) = delete;
    ScopedSocketCalls& operator=(const ScopedSocketCalls&) = delete;

private:
    CZRTSocketCalls* m_previous;
};

// ---- The byte ring ---------------------------------------------------------------

TEST(ServerNetworkRing, AFullRingOverwritesTheOldestAndAPopClearsTheLoss) {
    CCircularBuffer<std::uint8_t> ring;
    ASSERT_TRUE(ring.Resize(4));
    const std::uint8_t values[] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(ring.PushMany(values, 6));
    EXPECT_EQ(ring.GetCount(), 4u);
    EXPECT_EQ(ring.GetLost(), 2u);
    EXPECT_TRUE(ring.IsOverflowed());

    std::uint8_t out[8] = {};
    std::size_t n = 8;
    EXPECT_FALSE(ring.PopMany(out, &n));   // more asked than held
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 4, 5, 6}));
    EXPECT_EQ(ring.GetLost(), 0u);
    EXPECT_FALSE(ring.IsOverflowed());

    // Wrapping round keeps the order; a resize empties.
    EXPECT_TRUE(ring.PushMany(values, 3));
    n = 2;
    EXPECT_TRUE(ring.PopMany(out, &n));
    EXPECT_TRUE(ring.PushMany(values + 3, 3));
    n = 4;
    EXPECT_TRUE(ring.PopMany(out, &n));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 4, 5, 6}));
    ring.PushMany(values, 2);
    ASSERT_TRUE(ring.Resize(4));
    EXPECT_EQ(ring.GetCount(), 0u);
}

// ---- TCP ---------------------------------------------------------------------------

class ServerNetwork : public tovtest::TovricTest {
protected:
    static void SetDetectTimeTCP(DWORD ms) {
        CRegKey settings;
        ASSERT_EQ(settings.Create(HKEY_CLASSES_ROOT, ZRTSettingsKey().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(settings.SetValue("DetectTimeTCP", REG_DWORD, &ms, sizeof ms), ERROR_SUCCESS);
        LoadZRTSettings();
    }
};

// Sends through the real call and keeps the size of every send.
class RecordingSends : public CZRTSocketCalls {
public:
    ssize_t Send(int fd, const void* buffer, std::size_t length, int flags) override {
        m_sizes.push_back(length);
        return CZRTSocketCalls::Send(fd, buffer, length, flags);
    }
    std::vector<std::size_t> m_sizes;
};

TEST_F(ServerNetwork, AWriteReachesThePeerIntactInPiecesOfAtMost2048Bytes) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        RecordingSends sends;
        ScopedSocketCalls seam(sends);
        TcpPeer peer;
        CZRTTCP tcp;
        ASSERT_TRUE(tcp.Open(peer.Name(host).c_str())) << tcp.GetLastWin32Error();
        peer.Accept();

        const Bytes bytes = RandomBytes(5000);
        ASSERT_TRUE(tcp.Write(bytes.data(), static_cast<DWORD>(bytes.size()))) << tcp.GetLastWin32Error();
        EXPECT_EQ(peer.Receive(bytes.size()), bytes);
        EXPECT_EQ(sends.m_sizes, (std::vector<std::size_t>{2048, 2048, 904}));
        EXPECT_EQ(tcp.GetDeviceName(), peer.Name(host));
    }
}

TEST_F(ServerNetwork, AMebibyteFromAFastPeerArrivesIntactWhileTheReaderDrainsSlowly) {
    TcpPeer peer;
    CZRTTCP tcp;
    ASSERT_TRUE(tcp.Open(peer.Name().c_str())) << tcp.GetLastWin32Error();
    peer.Accept();

    const Bytes sent = RandomBytes(1 << 20);
    std::thread sender([&] { peer.SendAll(sent); });
    Bytes read;
    const auto start = Clock::now();
    while (read.size() < sent.size() && MsSince(start) < tovtest::kHangMs) {
        // At most 3,000 bytes a step, so the ring fills and the peer must wait.
        ASSERT_TRUE(ReadStep(tcp, read, 3000)) << tcp.GetLastWin32Error();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sender.join();
    EXPECT_TRUE(read == sent) << read.size() << " of " << sent.size() << " bytes";
    EXPECT_EQ(tcp.GetStatistics().m_liBytesReceived, 1 << 20);
}

TEST_F(ServerNetwork, AWriteIntoAFullSendRingFailsAndWhatWasQueuedArrivesWhole) {
    TcpPeer peer(4096);   // a small window, and the peer does not read yet
    CZRTTCP tcp;
    ASSERT_TRUE(tcp.Open(peer.Name().c_str())) << tcp.GetLastWin32Error();
    peer.Accept();
    const int small = 4096;
    ::setsockopt(static_cast<int>(tcp.GetDeviceHandle()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

    // More than the ring holds never goes in, not even partly.
    const Bytes tooLarge(CZRTTCP::kRingSize + 1, 0xEE);
    EXPECT_FALSE(tcp.Write(tooLarge.data(), static_cast<DWORD>(tooLarge.size())));
    EXPECT_EQ(tcp.GetLastWin32Error(), WSAENOBUFS);

    Bytes queued;
    for (unsigned chunk = 1;; ++chunk) {
        const Bytes bytes = RandomBytes(1000, chunk);
        if (!tcp.Write(bytes.data(), static_cast<DWORD>(bytes.size())))
            break;
        queued.insert(queued.end(), bytes.begin(), bytes.end());
        ASSERT_LT(queued.size(), 16u << 20) << "the send ring never filled";
    }
    EXPECT_EQ(tcp.GetLastWin32Error(), WSAENOBUFS);
    EXPECT_GE(queued.size(), CZRTTCP::kRingSize - 1000);

    // Once the peer reads, the service moves the rest out, in order.
    Bytes received;
    std::thread reader([&] { received = peer.Receive(queued.size()); });
    const auto start = Clock::now();
    Bytes ignored;
    while (MsSince(start) < tovtest::kHangMs && ReadStep(tcp, ignored)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (received.size() == queued.size())
            break;
    }
    reader.join();
    EXPECT_TRUE(received == queued) << received.size() << " of " << queued.size() << " bytes";

    // And the ring takes writes again.
    const Bytes after = RandomBytes(100, 99);
    EXPECT_TRUE(tcp.Write(after.data(), static_cast<DWORD>(after.size()))) << tcp.GetLastWin32Error();
    EXPECT_EQ(peer.Receive(after.size()), after);
}

TEST_F(ServerNetwork, BadNamesAndARefusedConnectFailAtOnce) {
    // A bound port that does not listen refuses.
    Socket closedPort(NewSocket(SOCK_STREAM));
    const int refusing = BindLoopback(closedPort.Fd());
    const std::string refused = "TCP:127.0.0.1:" + std::to_string(refusing);
    const struct { std::string name; DWORD error; } cases[] = {
        {"TCP:127.0.0.1", WSAEINVAL},      {"TCP:127.0.0.1:", WSAEINVAL},  {"TCP::4000", WSAEINVAL},
        {"TCP:127.0.0.1:0", WSAEINVAL},    {"TCP:127.0.0.1:70000", WSAEINVAL},
        {"TCP:127.0.0.1:40x", WSAEINVAL},  {"127.0.0.1:4000", WSAEINVAL},  {"", WSAEINVAL},
        {refused, WSAECONNREFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZRTTCP tcp;
        const auto start = Clock::now();
        EXPECT_FALSE(tcp.Open(c.name.c_str()));
        EXPECT_LT(MsSince(start), 500);
        EXPECT_EQ(tcp.GetLastWin32Error(), c.error);
        // Nothing is left half open.
        DWORD count = 1;
        EXPECT_FALSE(tcp.BytesAvailable(&count));
        EXPECT_EQ(tcp.GetLastWin32Error(), WSAENOTCONN);
        EXPECT_EQ(tcp.GetDeviceHandle(), kNoHandle);
    }
}

// A host that never answers: the connect stays in progress and nothing gets ready.
class SilentHost : public CZRTSocketCalls {
public:
    int Connect(int, const sockaddr*, socklen_t) override {
        errno = EINPROGRESS;
        return -1;
    }
    int Poll(pollfd*, nfds_t, int timeoutMs) override {
        m_timeouts.push_back(timeoutMs);
        return ::poll(nullptr, 0, timeoutMs);
    }
    std::vector<int> m_timeouts;
};

TEST_F(ServerNetwork, AConnectThatGetsNoAnswerGivesUpAfterTheTcpDetectionTime) {
    SetDetectTimeTCP(300);
    SilentHost silent;
    ScopedSocketCalls seam(silent);
    CZRTTCP tcp;
    const auto start = Clock::now();
    EXPECT_FALSE(tcp.Open("TCP:127.0.0.1:4000"));
    // It waits out the detection time (a slow machine only waits longer); a connect
    // that never gave up would hang here.
    EXPECT_GE(MsSince(start), 290);
    EXPECT_EQ(tcp.GetLastWin32Error(), WSAETIMEDOUT);
    EXPECT_EQ(silent.m_timeouts, std::vector<int>{300});   // one wait, the whole bound
    EXPECT_EQ(tcp.GetDeviceHandle(), kNoHandle);
    SetDetectTimeTCP(1500);
}

TEST_F(ServerNetwork, TheTcpTransportAnswersItsFixedOperations) {
    TcpPeer peer;
    CZRTTCP tcp;
    EXPECT_EQ(tcp.GetClassType(), ZRT_DEVICE_TCP);
    EXPECT_STREQ(tcp.GetConnectionPrefix(), "TCP:");
    Bytes none;
    EXPECT_FALSE(ReadStep(tcp, none));   // not connected
    EXPECT_EQ(tcp.GetLastWin32Error(), WSAENOTCONN);
    EXPECT_FALSE(tcp.WriteByte(1));

    ASSERT_TRUE(tcp.Open(peer.Name().c_str())) << tcp.GetLastWin32Error();
    peer.Accept();
    EXPECT_TRUE(tcp.Open(peer.Name().c_str()));   // connected already
    EXPECT_FALSE(tcp.IsOpened());                  // the base's flag stays clear
    EXPECT_FALSE(tcp.Purge());
    EXPECT_FALSE(tcp.StartDevice());
    EXPECT_FALSE(tcp.StopDevice());
    EXPECT_TRUE(tcp.Configure());

    peer.SendAll({7, 8});
    std::uint8_t byte = 0;
    const auto start = Clock::now();
    DWORD available = 0;
    while (available < 2 && MsSince(start) < tovtest::kHangMs)
        ASSERT_TRUE(tcp.BytesAvailable(&available));
    EXPECT_FALSE(tcp.ReadByte(&byte));   // never a byte: the encoder reads TCP with Read
    EXPECT_TRUE(tcp.WriteByte(9));
    EXPECT_EQ(peer.Receive(1), Bytes{9});

    std::string dump;
    EXPECT_NE(tcp.Dump(dump).find("Begin class Dump CZRTTCP @ "), std::string::npos);
    EXPECT_TRUE(tcp.Close());
    EXPECT_FALSE(tcp.WriteByte(1));
    EXPECT_EQ(tcp.GetLastWin32Error(), WSAENOTCONN);
}

// The encoder's road over TCP without a protocol: a peer sends a hand-built stream
// of packets in uneven parts, a reader records what each step delivers, and the
// peer then goes away.
TEST_F(ServerNetwork, AStreamArrivesWholeAndAPeerThatGoesAwayGivesAnErrorNotAHang) {
    Bytes stream;
    for (int i = 0; i < 2000; ++i) {
        const auto sample = static_cast<std::uint16_t>(i * 37);
        const Bytes packet = {0xA5, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(sample),
                              static_cast<std::uint8_t>(sample >> 8), 0x5A};
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const struct { const char* what; bool reset; DWORD error; } cases[] = {
        {"closed in order", false, WSAEDISCON},
        {"reset", true, WSAECONNRESET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TcpPeer peer;
        CZRTTCP tcp;
        ASSERT_TRUE(tcp.Open(peer.Name().c_str())) << tcp.GetLastWin32Error();
        peer.Accept();
        std::thread sender([&] {
            std::mt19937 random(5);
            for (std::size_t at = 0; at < stream.size();) {
                const std::size_t part = std::min<std::size_t>(1 + random() % 700, stream.size() - at);
                peer.SendAll(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                   stream.begin() + static_cast<std::ptrdiff_t>(at + part)));
                at += part;
                if (random() % 4 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // An orderly close comes after the data and must not cut it; a reset may
            // drop what is unread, so it waits until the reader has it all.
            if (!c.reset)
                peer.Close(false);
        });

        Bytes recorded;
        bool failed = false;
        const auto start = Clock::now();
        while (!failed && MsSince(start) < tovtest::kHangMs) {
            failed = !ReadStep(tcp, recorded);
            if (c.reset && recorded.size() == stream.size() && sender.joinable()) {
                sender.join();
                peer.Close(true);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (sender.joinable())
            sender.join();
        EXPECT_TRUE(failed) << "the transport kept polling a dead socket";
        EXPECT_TRUE(recorded == stream) << recorded.size() << " of " << stream.size() << " bytes";
        EXPECT_EQ(tcp.GetLastWin32Error(), c.error);
        // Writes fail with the same error, and so does every later read.
        EXPECT_FALSE(tcp.WriteByte(1));
        EXPECT_EQ(tcp.GetLastWin32Error(), c.error);
        EXPECT_FALSE(ReadStep(tcp, recorded));
        EXPECT_EQ(tcp.GetLastWin32Error(), c.error);
    }
}

// The whole road of a network encoder: the simulator serves a Marbrey encoder on
// loopback TCP, the transport reads it step by step as the worker does and the
// protocol decodes every step as it comes. When the simulator stops, its close
// ends the reads with an error, and everything it sent decodes to the samples it
// generated.
TEST_F(ServerNetwork, TheSimulatorsMarbreyStreamDecodesToTheGeneratedSamplesAndItsCloseIsAnError) {
    const zrtsim::StreamSettings settings = zrttest::Settings(zrtsim::kMarbrey);
    zrtsim::CZrtSimulator simulator(settings, {zrtsim::Output::Tcp, 0, 0});
    ASSERT_TRUE(simulator.Start()) << errno;
    CZRTTCP tcp;
    ASSERT_TRUE(tcp.Open(("TCP:127.0.0.1:" + std::to_string(simulator.Port())).c_str())) << tcp.GetLastWin32Error();
    const auto marbrey = zrttest::Make(zrtsim::kMarbrey);
    zrttest::Sink sink;
    marbrey->SetSink(&sink);

    // One worker step: what has come is read and parsed; when nothing has, waits
    // (bounded) until the socket has more or its peer closed. False once the
    // transport fails.
    Bytes received;
    const auto step = [&] {
        const std::size_t before = received.size();
        if (!ReadStep(tcp, received))
            return false;
        if (received.size() == before) {
            pollfd ready{static_cast<int>(tcp.GetDeviceHandle()), POLLIN, 0};
            ::poll(&ready, 1, 50);
            return true;
        }
        const LONG count = static_cast<LONG>(received.size() - before);
        EXPECT_EQ(marbrey->Parse(received.data() + before, count), count);
        return true;
    };

    // Four status blocks (24 frames each, about 0.4 s) while the simulator streams.
    auto start = Clock::now();
    while (sink.statusCompletes < 4 && MsSince(start) < tovtest::kHangMs)
        ASSERT_TRUE(step()) << tcp.GetLastWin32Error();
    ASSERT_GE(sink.statusCompletes, 4) << "the stream stalled after " << received.size() << " bytes";

    // The simulator closes in order after its last packet; the reads end with the
    // close's error, not by the bound.
    simulator.Stop();
    start = Clock::now();
    bool failed = false;
    while (!failed && MsSince(start) < tovtest::kHangMs)
        failed = !step();
    EXPECT_TRUE(failed) << "the transport kept polling a closed connection";
    EXPECT_EQ(tcp.GetLastWin32Error(), WSAEDISCON);
    EXPECT_FALSE(tcp.WriteByte(1));
    EXPECT_EQ(tcp.GetLastWin32Error(), WSAEDISCON);

    // The bytes are the packets the simulator sent, and they decode to its samples:
    // A and B from the first frame, C-H once the first status block placed the frames.
    zrtsim::CStream stream(settings);
    std::vector<zrtsim::Packet> sent;
    for (std::uint64_t i = 0; i < simulator.PacketsSent(); ++i)
        sent.push_back(stream.Next());
    EXPECT_TRUE(received == zrtsim::Join(sent)) << received.size() << " bytes for " << sent.size() << " packets";
    EXPECT_EQ(sink.errors, 0);
    EXPECT_TRUE(sink.gaps.empty());
    EXPECT_TRUE(marbrey->IsDetected());
    EXPECT_EQ(marbrey->GetSerialNumber(), settings.serialNumber);
    EXPECT_EQ(marbrey->GetBatteryLevel(), settings.battery);
    EXPECT_EQ(marbrey->GetSensorBitmap(), static_cast<LONG>(settings.sensors & 0xFF));
    const auto generated = zrttest::Generated(sent);
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const auto& delivered = sink.samples[k];
        const long at = zrttest::TailAt(generated[k], delivered);
        ASSERT_GE(at, 0) << delivered.size() << " of " << generated[k].size();
        EXPECT_LE(at, k < 2 ? 0 : 3);
    }
    for (std::size_t k = 8; k < 10; ++k)
        EXPECT_TRUE(sink.samples[k].empty());
}

// ---- UDP ---------------------------------------------------------------------------

class ServerNetworkUdp : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        ASSERT_TRUE(m_udp.Open("UDP:0")) << m_udp.GetLastWin32Error();
        m_port = PortOf(static_cast<int>(m_udp.GetDeviceHandle()));
        BindLoopback(m_peer.Fd());
    }

    void PeerSends(const Bytes& bytes) {
        const sockaddr_in to = Loopback(m_port);
        const auto* address = reinterpret_cast<const sockaddr*>(&to);
        ASSERT_EQ(::sendto(m_peer.Fd(), bytes.data(), bytes.size(), 0, address, sizeof to),
                  static_cast<ssize_t>(bytes.size()))
            << errno;
    }

    // Waits for the next datagram; its size as BytesAvailable reports it.
    DWORD NextDatagram() {
        DWORD available = 0;
        tovtest::PollUntil([&] {
            EXPECT_TRUE(m_udp.BytesAvailable(&available)) << m_udp.GetLastWin32Error();
            return available != 0;
        });
        return available;
    }

    Bytes PeerReceives() {
        Bytes bytes(65536);
        pollfd ready{m_peer.Fd(), POLLIN, 0};
        if (::poll(&ready, 1, tovtest::kHangMs) != 1)
            return {};
        const ssize_t n = ::recv(m_peer.Fd(), bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    CZRTUDP m_udp;
    int m_port = 0;
    Socket m_peer{NewSocket(SOCK_DGRAM)};
};

TEST_F(ServerNetworkUdp, ADatagramIsReadWholeOrCutAndOnlyItsSenderIsWrittenTo) {
    // Nobody heard from yet: there is nobody to write to.
    const Bytes reply = RandomBytes(10, 3);
    EXPECT_FALSE(m_udp.Write(reply.data(), static_cast<DWORD>(reply.size())));
    EXPECT_EQ(m_udp.GetLastWin32Error(), WSAEDESTADDRREQ);
    DWORD available = 1;
    EXPECT_TRUE(m_udp.BytesAvailable(&available));
    EXPECT_EQ(available, 0u);

    // A 100-byte datagram read with 64: 64 delivered, 100 counted, the rest gone.
    const Bytes datagram = RandomBytes(100);
    PeerSends(datagram);
    ASSERT_EQ(NextDatagram(), 100u);
    Bytes read(64);
    DWORD count = 64;
    ASSERT_TRUE(m_udp.Read(read.data(), &count)) << m_udp.GetLastWin32Error();
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(read, Bytes(datagram.begin(), datagram.begin() + 64));
    EXPECT_EQ(m_udp.GetStatistics().m_liBytesReceived, 100);
    EXPECT_TRUE(m_udp.BytesAvailable(&available));
    EXPECT_EQ(available, 0u);

    // Now the write reaches the sender; 4,096 bytes go, 5,000 are refused.
    ASSERT_TRUE(m_udp.Write(reply.data(), static_cast<DWORD>(reply.size()))) << m_udp.GetLastWin32Error();
    EXPECT_EQ(PeerReceives(), reply);
    const Bytes largest = RandomBytes(4096, 4);
    ASSERT_TRUE(m_udp.Write(largest.data(), static_cast<DWORD>(largest.size()))) << m_udp.GetLastWin32Error();
    EXPECT_EQ(PeerReceives(), largest);
    const Bytes tooLarge(5000, 1);
    EXPECT_FALSE(m_udp.Write(tooLarge.data(), static_cast<DWORD>(tooLarge.size())));
    EXPECT_EQ(m_udp.GetLastWin32Error(), WSAEMSGSIZE);
}

TEST_F(ServerNetworkUdp, BytesAvailableIsTheNextDatagramsSizeAndPassesOverEmptyOnes) {
    PeerSends({});
    PeerSends(Bytes(30, 1));
    PeerSends(Bytes(20, 2));
    for (const DWORD size : {30u, 20u}) {
        ASSERT_EQ(NextDatagram(), size);
        Bytes read(100);
        DWORD count = 100;
        ASSERT_TRUE(m_udp.Read(read.data(), &count));
        EXPECT_EQ(count, size);
        EXPECT_EQ(read[0], size == 30u ? 1 : 2);
    }
    // Nothing left: a read gets nothing and says so.
    Bytes read(10);
    DWORD count = 10;
    EXPECT_FALSE(m_udp.Read(read.data(), &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_udp.GetLastWin32Error(), WSAEWOULDBLOCK);
}

TEST_F(ServerNetworkUdp, TheNameMustGiveAPort) {
    EXPECT_EQ(m_udp.GetClassType(), ZRT_DEVICE_UDP);
    EXPECT_STREQ(m_udp.GetConnectionPrefix(), "UDP:");
    EXPECT_FALSE(m_udp.IsOpened());   // the base's flag stays clear
    for (const char* name : {"UDP:", "UDP:x", "UDP:70000", "TCP:1", ""}) {
        CZRTUDP udp;
        EXPECT_FALSE(udp.Open(name)) << name;
        EXPECT_EQ(udp.GetLastWin32Error(), WSAEINVAL) << name;
    }
    // A port in use by another socket cannot be bound.
    CZRTUDP second;
    EXPECT_FALSE(second.Open(("UDP:" + std::to_string(m_port)).c_str()));
    EXPECT_EQ(second.GetLastWin32Error(), WSAEADDRINUSE);
    EXPECT_TRUE(m_udp.Close());
    DWORD available = 0;
    EXPECT_FALSE(m_udp.BytesAvailable(&available));
    EXPECT_EQ(m_udp.GetLastWin32Error(), WSAENOTCONN);
}

}  // namespace
