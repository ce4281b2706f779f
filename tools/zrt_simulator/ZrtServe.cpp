/*
 * Plays a stream of timed packets to a program as a simulated encoder, over a pseudo-terminal, a
 * loopback TCP connection or loopback UDP datagrams. Start creates the output and one worker
 * thread running RunPty or RunSocket. Stop raises m_stop, joins the thread and only then closes
 * the terminal or socket. Both loops wake every kStep, take packets from a CStream whose times are
 * seconds since their origin, and count each sent packet in m_packets. WriteRawRecording instead
 * writes the generated packets to a file in one go.
 */
#include "tools/zrt_simulator/ZrtServe.h"

#include "tools/serial_simulator/EncoderSimulator.h"
#include "tools/serial_simulator/SerialLine.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace zrtsim {

namespace {

// The tick of both worker loops; a due packet waits about one tick at most.
constexpr auto kStep = std::chrono::milliseconds(2);

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point origin) {
    return std::chrono::duration<double>(SteadyClock::now() - origin).count();
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Address and port are in network byte order; the socket binds and sends on loopback only.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Writes all bytes to a blocking socket; false when the peer went away.
bool SendAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // A partial send advances, EINTR retries, and a zero return or any other error means the
        // peer is gone.
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

// The line speed the program has set on the slave side; the master reports it.
int SlaveBaud(int master) {
    termios t{};
    // Returns 0 when the attributes cannot be read; RunPty treats that as a port that hears
    // nothing.
    if (::tcgetattr(master, &t) != 0)
        return 0;
    return encsim::BaudOfSpeed(::cfgetispeed(&t));
}

}  // namespace

CZrtSimulator::CZrtSimulator(StreamSettings settings, ServeOptions options)
    : m_settings(std::move(settings)), m_options(options) {}

CZrtSimulator::~CZrtSimulator() { Stop(); }

bool CZrtSimulator::Start() {
    // When the thread is already running, a second Start does nothing.
    if (m_thread.joinable())
        return true;
    m_stop = false;
    if (m_options.output == Output::Pty) {
        auto pty = std::make_unique<CPseudoTerminal>();
        if (!pty->IsOpen())
            return false;
        // A serial port does not echo; a fresh terminal would until the program
        // that opens it makes it raw.
        termios t{};
        if (::tcgetattr(pty->MasterFd(), &t) == 0) {
            // The speed is read before cfmakeraw and set again after it, so the slave keeps its
            // line speed.
            const speed_t speed = ::cfgetispeed(&t);
            ::cfmakeraw(&t);
            ::cfsetispeed(&t, speed);
            ::cfsetospeed(&t, speed);
            ::tcsetattr(pty->MasterFd(), TCSANOW, &t);
        }
        m_pty = std::move(pty);
        // m_pty is in place before the thread starts, since RunPty reads it at once.
        m_thread = std::thread([this] { RunPty(); });
        return true;
    }
    const bool tcp = m_options.output == Output::Tcp;
    m_socket = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    if (tcp) {
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = Loopback(m_options.port);
        socklen_t size = sizeof address;
        // With port 0 the system chooses one, and getsockname reads it back into address for
        // m_port. The backlog of 1 matches the single client served at a time.
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_socket, 1) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(m_socket);
            m_socket = -1;
            return false;
        }
        m_port = ntohs(address.sin_port);
    } else {
        // UDP has no listening side: the port is the destination, so it must be a real port
        // number, and EINVAL tells the caller why Start failed.
        if (m_options.port <= 0 || m_options.port > 65535) {
            ::close(m_socket);
            m_socket = -1;
            errno = EINVAL;
            return false;
        }
        m_port = m_options.port;
    }
    m_thread = std::thread([this] { RunSocket(); });
    return true;
}

void CZrtSimulator::Stop() {
    m_stop = true;
    // The thread is joined before the terminal and socket are released, so it never uses a closed
    // descriptor.
    if (m_thread.joinable())
        m_thread.join();
    m_pty.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

std::string CZrtSimulator::SlavePath() const { return m_pty ? m_pty->SlavePath() : std::string(); }

void CZrtSimulator::RunPty() {
    const int fd = m_pty->MasterFd();
    // An explicit baud overrides the protocol's own line speed.
    const int baud = m_options.baud > 0 ? m_options.baud : LineBaud(m_settings.protocol);
    const auto origin = SteadyClock::now();
    CStream stream(m_settings);
    Packet pending = stream.Next();
    encsim::CSerialLine line;
    int heardAt = SlaveBaud(fd);
    // The receiver listens at the speed the program set on the slave; speed 0 is replaced by 1 so
    // the receiver is never built with zero.
    encsim::CUartReceiver receiver(heardAt > 0 ? heardAt : 1, 0);
    double lastNow = 0;
    Bytes heard;
    std::uint8_t scratch[512];

    while (!m_stop) {
        const double now = SecondsSince(origin);
        // Packets that are due go on the line, never into time the receiver has
        // already listened through.
        while (pending.time <= now && line.FreeAt() <= now + 0.05) {
            line.Send(pending.bytes.data(), pending.bytes.size(), baud, std::max(pending.time, lastNow));
            m_packets.fetch_add(1);
            pending = stream.Next();
        }
        const int slaveBaud = SlaveBaud(fd);
        // When the program changes the line speed, a new receiver starts at now at that speed.
        if (slaveBaud != heardAt) {
            heardAt = slaveBaud;
            receiver = encsim::CUartReceiver(slaveBaud > 0 ? slaveBaud : 1, now);
        }
        heard.clear();
        if (heardAt > 0)
            receiver.Receive(line, now, &heard);
        else
            receiver = encsim::CUartReceiver(1, now);   // a port at speed 0 hears nothing
        // Drops line data from before the point where the receiver will search next.
        line.Forget(receiver.SearchFrom());
        lastNow = now;

        // Bytes nobody listens to, or that the slave has no room for, are lost.
        pollfd pfd{fd, POLLOUT, 0};
        // POLLHUP means no process holds the slave open; a failing poll also counts as nobody
        // listening.
        const bool listening = ::poll(&pfd, 1, 0) >= 0 && !(pfd.revents & POLLHUP);
        // When nobody listens, done starts at the end and nothing is written.
        std::size_t done = listening ? 0 : heard.size();
        while (done < heard.size()) {
            // A short write advances and EINTR retries; anything else drops the rest of this
            // tick's bytes.
            const ssize_t n = ::write(fd, heard.data() + done, heard.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        // What the program sends is read and dropped; EIO only says nobody holds the slave.
        while (::read(fd, scratch, sizeof scratch) > 0) {
        }
        std::this_thread::sleep_for(kStep);
    }
}

void CZrtSimulator::RunSocket() {
    const bool tcp = m_options.output == Output::Tcp;
    int client = -1;
    // origin and stream are replaced for each new TCP client; UDP keeps the first ones.
    auto origin = SteadyClock::now();
    auto stream = std::make_unique<CStream>(m_settings);
    Packet pending = stream->Next();
    // UDP datagrams go to the loopback port fixed in Start.
    const sockaddr_in destination = Loopback(m_port);

    while (!m_stop) {
        if (tcp && client < 0) {
            pollfd pfd{m_socket, POLLIN, 0};
            if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
                // If accept4 fails, client stays -1 and the next tick polls again; the fresh
                // stream below is made either way.
                client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                // A new client hears an encoder switched on now.
                origin = SteadyClock::now();
                stream = std::make_unique<CStream>(m_settings);
                pending = stream->Next();
            }
        }
        const double now = SecondsSince(origin);
        // Over TCP nothing is sent or consumed while no client is connected; UDP sends whether or
        // not anyone listens.
        while ((!tcp || client >= 0) && pending.time <= now) {
            if (tcp) {
                // A failed send drops the client and ends this tick's sending. The unsent packet
                // goes with the old stream when the next client is accepted.
                if (!SendAll(client, pending.bytes)) {
                    ::close(client);
                    client = -1;
                    break;
                }
            } else {
                ::sendto(m_socket, pending.bytes.data(), pending.bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
            }
            m_packets.fetch_add(1);
            pending = stream->Next();
        }
        std::this_thread::sleep_for(kStep);
    }
    if (client >= 0)
        ::close(client);
}

bool WriteRawRecording(const StreamSettings& settings, double seconds, const std::string& path) {
    // The whole recording is generated in memory before the file is opened.
    const Bytes bytes = Join(Generate(settings, seconds));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write; the result is true only when every byte was written
    // and the close succeeded.
    return std::fclose(file) == 0 && written;
}

}  // namespace zrtsim
