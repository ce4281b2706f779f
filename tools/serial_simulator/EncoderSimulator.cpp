#include "tools/serial_simulator/EncoderSimulator.h"

#include "tools/serial_simulator/SerialLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace encsim {

namespace {

constexpr auto kStep = std::chrono::milliseconds(2);
constexpr std::size_t kReceivedLimit = 1 << 16;

}  // namespace

int BaudOfSpeed(unsigned speed) {
    static const struct { speed_t speed; int baud; } kSpeeds[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& entry : kSpeeds)
        if (entry.speed == speed)
            return entry.baud;
    return 0;
}

CEncoderSimulator::CEncoderSimulator(const EncoderSettings& settings) : m_settings(settings) {}

CEncoderSimulator::~CEncoderSimulator() { Stop(); }

bool CEncoderSimulator::Start() {
    if (m_thread.joinable())
        return true;
    auto pty = std::make_unique<CPseudoTerminal>();
    if (!pty->IsOpen())
        return false;
    // A serial port does not echo what it receives; a fresh terminal would,
    // until the program that opens it makes it raw.
    termios t{};
    if (::tcgetattr(pty->MasterFd(), &t) == 0) {
        speed_t speed = ::cfgetispeed(&t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(pty->MasterFd(), TCSANOW, &t);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pty = std::move(pty);
    }
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CEncoderSimulator::Stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pty.reset();
}

std::string CEncoderSimulator::SlavePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pty ? m_pty->SlavePath() : std::string();
}

void CEncoderSimulator::SetSettings(const EncoderSettings& settings) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
}

EncoderSettings CEncoderSimulator::Settings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

Bytes CEncoderSimulator::TakeReceived() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Bytes out;
    out.swap(m_received);
    return out;
}

// The master side reports the slave's line settings: they are one terminal.
int CEncoderSimulator::SlaveBaud() const {
    termios t{};
    if (::tcgetattr(m_pty->MasterFd(), &t) != 0)
        return 0;
    return BaudOfSpeed(::cfgetispeed(&t));
}

void CEncoderSimulator::Run() {
    using Clock = std::chrono::steady_clock;
    const auto origin = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - origin).count(); };
    const int fd = m_pty->MasterFd();

    CSerialLine line;
    int heardAt = SlaveBaud();
    CUartReceiver receiver(heardAt > 0 ? heardAt : 1, 0);
    double nextDue = 0;
    double lastNow = 0;
    std::uint64_t sequence = 0;
    Bytes heard;
    std::uint8_t scratch[512];
    std::deque<double> endsOnLine;   // when the packets not yet delivered end on the line

    while (!m_stop) {
        const double now = seconds();
        const EncoderSettings settings = Settings();

        // Packets that are due go on the line, never into time the receiver has
        // already listened through.
        const double period = 1.0 / (settings.packetsPerSecond > 0 ? settings.packetsPerSecond : 1);
        while (nextDue <= now && line.FreeAt() <= now + period) {
            Bytes packet = EncoderPacket(settings, sequence++);
            // An encoder leaves the line idle between packets, at least a character's
            // time, so a port that began listening inside a packet (or at another
            // speed) finds its frame at the next one; a loop that woke late must not
            // send what was due back to back, or the port could stay out of frame.
            const double idle = 10.0 / std::max(settings.baudRate, 1);
            const double at = std::max({nextDue, lastNow, line.FreeAt() + idle});
            endsOnLine.push_back(line.Send(packet.data(), packet.size(), settings.baudRate, at));
            m_packets.fetch_add(1);
            nextDue += period;
            if (nextDue < now - 1)
                nextDue = now;   // the line fell far behind: do not catch up in a burst
        }

        const int baud = SlaveBaud();
        if (baud != heardAt) {
            heardAt = baud;
            receiver = CUartReceiver(baud > 0 ? baud : 1, now);
        }
        heard.clear();
        if (heardAt > 0)
            receiver.Receive(line, now, &heard);
        else
            receiver = CUartReceiver(1, now);   // a port at speed 0 hears nothing
        line.Forget(receiver.SearchFrom());
        lastNow = now;

        // Bytes nobody listens to, or that the slave has no room for, are lost.
        pollfd pfd{fd, POLLOUT, 0};
        const bool listening = ::poll(&pfd, 1, 0) >= 0 && !(pfd.revents & POLLHUP);
        std::size_t done = listening ? 0 : heard.size();
        while (done < heard.size()) {
            ssize_t n = ::write(fd, heard.data() + done, heard.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        // The receiver has heard every byte that ended by now, and it has gone out.
        while (!endsOnLine.empty() && endsOnLine.front() <= now) {
            endsOnLine.pop_front();
            m_delivered.fetch_add(1);
        }

        // What the program sent; EIO only says no program holds the slave now.
        for (;;) {
            ssize_t n = ::read(fd, scratch, sizeof(scratch));
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_received.size() + static_cast<std::size_t>(n) <= kReceivedLimit)
                m_received.insert(m_received.end(), scratch, scratch + n);
        }
        m_looks.fetch_add(1);

        std::this_thread::sleep_for(kStep);
    }
}

}  // namespace encsim
