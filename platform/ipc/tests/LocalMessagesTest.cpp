// Messages between processes: lines handed over in order, long lines and peers of
// another user dropped, a socket left by a dead program replaced, strict numbers.
#include "platform/ipc/LocalMessages.h"

#include "testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>

#include <cerrno>
#include <cstdlib>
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
    // Runs the event loop until `count` lines arrived or a second passed.
    void WaitForLines(std::size_t count, int ms = 1000) {
        const QDeadlineTimer deadline(ms);
        while (lines.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Runs the event loop for a while: what was not handed over by then is not.
    void Settle(int ms = 200) { WaitForLines(static_cast<std::size_t>(-1), ms); }

    std::unique_ptr<CMessageServer> server;
    std::vector<std::string> lines;
};

TEST_F(LocalMessagesTest, LinesArriveInOrderWholeAndOneAtATime) {
    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"activate", "select-protocol 12"}));
    // One line written in pieces, then two in one piece.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(MessageSocketPath("TovricMainFrame")));
    ASSERT_TRUE(socket.waitForConnected(1000));
    for (const char* piece : {"test-", "sample 5", "\ntest-switch\nactivate\n"}) {
        socket.write(piece);
        socket.waitForBytesWritten(1000);
        Settle(50);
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
        ASSERT_TRUE(socket.waitForConnected(1000));
        // What follows the long line on the same connection goes with it.
        socket.write(QByteArray(static_cast<qsizetype>(c.length), 'a') + "\nactivate\n");
        const QDeadlineTimer deadline(2000);
        while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForBytesWritten(10);
            QCoreApplication::processEvents();
        }
        Settle();
        if (c.delivered) {
            ASSERT_EQ(lines.size(), 2u) << c.length;
            EXPECT_EQ(lines[0].size(), c.length);
        } else {
            EXPECT_TRUE(lines.empty()) << c.length;
            EXPECT_FALSE(socket.waitForReadyRead(100)) << "nothing is answered";
            EXPECT_NE(socket.state(), QLocalSocket::ConnectedState) << c.length;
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
    Settle();
    EXPECT_TRUE(lines.empty());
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
        if (::write(fd, "activate\n", 9) != 9)
            return 5;
        // The program closes the connection; nothing is ever answered.
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 6;
    });
    int status = 0;
    const QDeadlineTimer deadline(5000);
    pid_t ended = 0;
    while ((ended = ::waitpid(peer, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::chmod(runtime.c_str(), 0700);
    ASSERT_EQ(ended, peer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Settle();
    EXPECT_TRUE(lines.empty());

    ASSERT_TRUE(SendMessageLines("TovricMainFrame", {"activate"}));
    WaitForLines(1);
    EXPECT_EQ(lines, std::vector<std::string>{"activate"}) << "the user's own peers are served";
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
