// Messages between processes: lines handed over in order, long lines and peers of
// another user dropped, a socket left by a dead program replaced, strict numbers.
#include "platform/ipc/LocalMessages.h"

#include "platform/ipc/tests/LinesSent.h"
#include "testing/EventWaits.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LocalMessagesTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        server = std::make_unique<CMessageServer>([this](const std::string& line) { lines.push_back(line); });
        ASSERT_TRUE(server->Listen("TovricMainFrame")) << server->ErrorText();
    }
    void TearDown() override {
        server.reset();
        tovtest::TovricTest::TearDown();
    }
    // Runs the event loop until `count` lines arrived (or a bound only a hang reaches).
    void WaitForLines(std::size_t count) {
        tovtest::WaitUntil([&] { return lines.size() >= count; });
    }
    // Every line handed over so far, once a line sent now has come behind them.
    std::vector<std::string> LinesSent() { return tovtest::TakeLinesSent("TovricMainFrame", lines); }

    std::unique_ptr<CMessageServer> server;
    std::vector<std::string> lines;
};

TEST_F(LocalMessagesTest, LinesArriveInOrderWholeAndOneAtATime) {
    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"activate", "select-protocol 12"}));
    // One line written in pieces, then two in one piece.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(MessageSocketPath("TovricMainFrame")));
    ASSERT_TRUE(socket.waitForConnected(tovtest::kHangMs));
    for (const char* piece : {"test-", "sample 5", "\ntest-switch\nactivate\n"}) {
        socket.write(piece);
        socket.waitForBytesWritten(tovtest::kHangMs);
        // A moment for the listener to take the piece apart from the next; the
        // lines are whole however the pieces come.
        tovtest::PassTime(std::chrono::milliseconds(50));
    }
    WaitForLines(5);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"activate", "select-protocol 12", "test-sample 5", "test-switch", "activate"}));
}

TEST_F(LocalMessagesTest, ALineLongerThanTheLimitDropsItsConnection) {
    struct Case {
        std::size_t length;
        bool delivered;
    };
    for (const Case& c : {Case{kMaxMessageLength, true}, Case{kMaxMessageLength + 1, false}, Case{300 * 1024, false}}) {
        lines.clear();
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(MessageSocketPath("TovricMainFrame")));
        ASSERT_TRUE(socket.waitForConnected(tovtest::kHangMs));
        // What follows the long line on the same connection goes with it.
        socket.write(QByteArray(static_cast<qsizetype>(c.length), 'a') + "\nactivate\n");
        tovtest::WaitUntil([&] {
            socket.waitForBytesWritten(10);
            return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState;
        });
        if (c.delivered) {
            WaitForLines(2);
            ASSERT_EQ(lines.size(), 2u) << c.length;
            EXPECT_EQ(lines[0].size(), c.length);
        } else {
            // Dropped as the long line is read: the peer sees its connection end, with
            // nothing answered before the end and no line taken.
            EXPECT_TRUE(tovtest::WaitUntil([&] { return socket.state() != QLocalSocket::ConnectedState; }))
                << c.length;
            EXPECT_EQ(socket.bytesAvailable(), 0) << "nothing is answered";
            EXPECT_TRUE(lines.empty()) << c.length;
        }
    }
    lines.clear();
    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"activate"})) << "later peers are served";
    WaitForLines(1);
    EXPECT_EQ(lines, std::vector<std::string>{"activate"});
}

TEST_F(LocalMessagesTest, TheSenderRefusesWhatCannotBeOneMessage) {
    EXPECT_FALSE(SendMessageLines("TovricMainFrame", {"activate\nactivate"}));
    EXPECT_FALSE(SendMessageLines("TovricMainFrame", {std::string(kMaxMessageLength + 1, 'a')}));
    EXPECT_FALSE(SendMessageLines("NobodyListens", {"activate"}, 200));
    EXPECT_TRUE(LinesSent().empty());
}

TEST_F(LocalMessagesTest, ASocketLeftByADeadProgramIsReplaced) {
    server.reset();
    // A socket file bound by a program that died before it could remove it.
    const std::string path = MessageSocketPath("TovricMainFrame");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errno;
    ::close(fd);
    ASSERT_FALSE(SendMessageLines("TovricMainFrame", {"activate"}, 200));

    CMessageServer next([this](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(next.Listen("TovricMainFrame")) << next.ErrorText();
    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"activate"}));
    WaitForLines(1);
    EXPECT_EQ(lines, std::vector<std::string>{"activate"});
    next.Close();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "closing removes the socket";
}

TEST_F(LocalMessagesTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a peer as another user";
    // Let the other user reach the socket through the file system, so that only the
    // credential check stands between it and the program.
    const std::string path = MessageSocketPath("TovricMainFrame");
    const std::string runtime = path.substr(0, path.rfind('/'));
    ::chmod(Root().c_str(), 0711);
    ::chmod(runtime.c_str(), 0711);
    ::chmod(path.c_str(), 0777);

    const pid_t peer = tovtest::ForkChild([&] {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            return 3;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 4;
        // The program may have refused the connection before the line goes out: then
        // the send fails (and must not end the peer with SIGPIPE).
        const ssize_t sent = ::send(fd, "activate\n", 9, MSG_NOSIGNAL);
        if (sent < 0)
            return errno == EPIPE || errno == ECONNRESET ? 0 : 5;
        if (sent != 9)
            return 5;
        // The program closes the connection; nothing is ever answered.
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 6;
    });
    int status = 0;
    pid_t ended = 0;
    tovtest::WaitUntil([&] { return (ended = ::waitpid(peer, &status, WNOHANG)) != 0; });
    ::chmod(runtime.c_str(), 0700);
    ASSERT_EQ(ended, peer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(LinesSent().empty());

    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"activate"}));
    WaitForLines(1);
    EXPECT_EQ(lines, std::vector<std::string>{"activate"}) << "the user's own peers are served";
}

TEST_F(LocalMessagesTest, NothingIsSentToAListenerOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    // The listener binds as this user and listens as another: the credentials the
    // sender sees are those of the listen.
    const std::string path = MessageSocketPath("OtherUsers");
    int ready[2];
    int sent[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(sent), 0);
    const pid_t listener = tovtest::ForkChild([&] {
        ::close(ready[0]);
        ::close(sent[1]);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 3;
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 || ::listen(fd, 4) != 0)
            return 4;
        if (::write(ready[1], "r", 1) != 1)
            return 5;
        // Once the sender is done, whatever it sent is here before the end of its
        // connection (or it never connected).
        char done = 0;
        if (::read(sent[0], &done, 1) != 1)
            return 6;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 1)
            return 0;   // nobody came
        const int peer = ::accept(fd, nullptr, nullptr);
        char c = 0;
        return ::read(peer, &c, 1) == 1 ? 1 : 0;   // 1: something was sent
    });
    ::close(ready[1]);
    ::close(sent[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // Given all the time there is, the sender still does not wait on the stranger.
    const QDeadlineTimer sending(tovtest::kHangMs / 2);
    EXPECT_FALSE(SendMessageLines("OtherUsers", {"select-protocol 7"}, tovtest::kHangMs));
    EXPECT_FALSE(sending.hasExpired()) << "the sender does not wait on the stranger";
    EXPECT_EQ(::write(sent[1], "s", 1), 1);
    ::close(sent[1]);
    EXPECT_EQ(tovtest::WaitChild(listener), 0) << "the listener of another user received nothing";
}

TEST_F(LocalMessagesTest, APlantedFileThatIsNoSocketTakesNothingAndHoldsNoOne) {
    const std::string path = MessageSocketPath("Planted");
    tovtest::WriteFile(path, "planted\n");
    const QDeadlineTimer sending(tovtest::kHangMs / 2);
    EXPECT_FALSE(SendMessageLines("Planted", {"select-protocol 7"}, tovtest::kHangMs));
    EXPECT_FALSE(sending.hasExpired());
    EXPECT_EQ(tovtest::ReadFile(path), "planted\n");
}

// Lowers this process's soft limit of open descriptors for its lifetime.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(soft, m_saved.rlim_cur);
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool Ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

rlim_t OpenDescriptors() {
    rlim_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

// Runs the event loop until the child ends; its exit code, or -1 when it did not
// end (it is killed then: only a hang gets there) or died.
int WaitChildServing(pid_t child) {
    int status = 0;
    pid_t ended = 0;
    tovtest::WaitUntil([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; });
    if (ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LocalMessagesTest, IdleConnectionsByTheThousandLeaveTheProgramReachable) {
    constexpr std::size_t kConnections = 1100;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kConnections + 64)
        GTEST_SKIP() << "a process may not open " << kConnections << " descriptors here";
    const std::string path = MessageSocketPath("TovricMainFrame");
    const sockaddr_un address = SocketAddress(path);

    // Spare descriptors for the program: more than it keeps connections open, and
    // fewer, so that accepting runs out of them.
    for (const rlim_t spare : {rlim_t{48}, rlim_t{6}}) {
        SCOPED_TRACE(spare);
        lines.clear();
        int ready[2];
        int release[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
        std::vector<int> peers(kConnections, -1);   // made here: the child only calls the kernel
        // A peer that connects again and again and never says a word.
        const pid_t flood = tovtest::ForkChild([&] {
            ::close(ready[0]);
            ::close(release[1]);
            rlimit own{};
            ::getrlimit(RLIMIT_NOFILE, &own);
            own.rlim_cur = own.rlim_max == RLIM_INFINITY ? kConnections + 64 : std::min<rlim_t>(own.rlim_max, kConnections + 64);
            ::setrlimit(RLIMIT_NOFILE, &own);
            int connected = 0;
            for (int& fd : peers) {
                fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0)
                    return 3;
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    ++connected;
            }
            if (::write(ready[1], &connected, sizeof connected) != sizeof connected)
                return 4;
            char c;
            while (::read(release[0], &c, 1) > 0) {
            }
            return 0;
        });
        ::close(ready[1]);
        ::close(release[0]);
        int connected = -1;
        {
            DescriptorLimit lowered(OpenDescriptors() + spare);
            EXPECT_TRUE(lowered.Ok());
            // The flood, then a peer with something to say.
            pollfd done{ready[0], POLLIN, 0};
            tovtest::WaitUntil([&] { return ::poll(&done, 1, 0) != 0; });
            if (done.revents == 0 || ::read(ready[0], &connected, sizeof connected) != sizeof connected) {
                ADD_FAILURE() << "the program stopped taking connections";
                ::kill(flood, SIGKILL);
                WaitChildServing(flood);
                ::close(release[1]);
                ::close(ready[0]);
                continue;
            }
            const pid_t sender = tovtest::ForkChild([&] {
                ::setrlimit(RLIMIT_NOFILE, &limit);   // the program's limit is not the peer's
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                    return 3;
                return ::write(fd, "still here\n", 11) == 11 ? 0 : 4;
            });
            EXPECT_EQ(WaitChildServing(sender), 0) << "the new peer connected and wrote";
            WaitForLines(1);
            EXPECT_EQ(lines, std::vector<std::string>{"still here"});
            EXPECT_LE(server->ConnectionCount(), kMaxMessageConnections);
            EXPECT_TRUE(server->IsListening());
            EXPECT_TRUE(QFile::exists(QString::fromStdString(path))) << "the socket file stays";
        }
        ::close(release[1]);
        EXPECT_EQ(WaitChildServing(flood), 0);
        ::close(ready[0]);
        EXPECT_EQ(connected, static_cast<int>(kConnections)) << "every connection of the flood was taken";
    }
}

TEST_F(LocalMessagesTest, ConnectionsAreBoundedInNumberAndIdleTime) {
    // No connection goes idle while the test counts them, however slow it runs.
    server->SetConnectionLimits(3, tovtest::kHangMs * 2);
    const auto connectPeer = [] {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(QString::fromStdString(MessageSocketPath("TovricMainFrame")));
        EXPECT_TRUE(peer->waitForConnected(tovtest::kHangMs));
        return peer;
    };
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (std::size_t i = 0; i < 5; ++i) {
        peers.push_back(connectPeer());
        // Taken: counted, or, beyond three, the oldest dropped for it.
        if (i < 3)
            ASSERT_TRUE(tovtest::WaitUntil([&] { return server->ConnectionCount() == i + 1; }));
        else
            ASSERT_TRUE(tovtest::WaitUntil([&] { return peers[i - 3]->state() != QLocalSocket::ConnectedState; }))
                << "the oldest went: " << i - 3;
    }
    EXPECT_EQ(server->ConnectionCount(), 3u);
    for (std::size_t i = 0; i < peers.size(); ++i)
        EXPECT_EQ(peers[i]->state() == QLocalSocket::ConnectedState, i >= 2) << "the two oldest went: " << i;
    // A connection silent for the idle time is dropped.
    peers.clear();
    ASSERT_TRUE(tovtest::WaitUntil([&] { return server->ConnectionCount() == 0; }));
    server->SetConnectionLimits(3, 300);
    const std::unique_ptr<QLocalSocket> silent = connectPeer();
    EXPECT_TRUE(tovtest::WaitUntil([&] { return silent->state() != QLocalSocket::ConnectedState; }))
        << "silent for the idle time";
    EXPECT_EQ(server->ConnectionCount(), 0u);
    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"activate"}));
    WaitForLines(1);
    EXPECT_EQ(lines, std::vector<std::string>{"activate"});
}

TEST_F(LocalMessagesTest, TheSocketFileIsTheUsersOnly) {
    struct stat file {};
    ASSERT_EQ(::stat(MessageSocketPath("TovricMainFrame").c_str(), &file), 0);
    EXPECT_TRUE(S_ISSOCK(file.st_mode));
    EXPECT_EQ(file.st_mode & 077, 0u);
}

TEST(ParseMessageNumberTest, OnlyPlainDecimalNumbersInTheIntRange) {
    struct Case {
        const char* text;
        std::optional<long> value;
    };
    const Case cases[] = {
        {"0", 0},           {"12", 12},           {"007", 7},         {"2147483647", 2147483647},
        {"2147483648", {}}, {"99999999999", {}},  {"12x", {}},        {"x12", {}},
        {"-1", {}},         {"+1", {}},           {" 12", {}},        {"12 ", {}},
        {"", {}},           {"1e3", {}},          {"0x10", {}},       {"12\r", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMessageNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseMessageNumberTest, ASignedNumberTakesALeadingMinus) {
    struct Case {
        const char* text;
        std::optional<long> value;
    };
    const Case cases[] = {
        {"-3500", -3500},   {"3500", 3500},       {"-0", 0},          {"-2147483648", -2147483648L},
        {"2147483647", 2147483647}, {"-2147483649", {}}, {"2147483648", {}}, {"-99999999999", {}},
        {"-", {}},          {"--1", {}},          {"+1", {}},         {"- 1", {}},
        {"1-", {}},         {"-5x", {}},          {"5x", {}},         {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMessageNumber(c.text, NumberSign::Signed), c.value) << '"' << c.text << '"';
}

}  // namespace
