// Text messages between the programs of one user, in place of window messages
// posted to another program's window that is found by its class name. The program
// that receives listens on a local socket named after that window; a sender
// connects, writes its lines ("activate\n") and goes.
//
// Contract:
//  - The socket is "<name>.socket" in the user's runtime folder (GetRuntimeFolder),
//    reachable by its user only.
//  - A peer of another user (by the socket's credentials) is refused before anything
//    it sent is read; the refusal is logged as a warning.
//  - A message is one line of at most kMaxMessageLength bytes, ended by "\n"; a
//    longer line drops the connection with everything it still brings.
//  - No peer can wear the listener out: at most kMaxMessageConnections connections
//    are open at a time (one more drops the oldest), a connection that brings
//    nothing for kMessageIdleMs is dropped, and a failed accept (the process out of
//    descriptors, say) drops the oldest connection or pauses accepting for a moment;
//    the socket keeps listening and its file stays until Close.
//  - Lines reach the handler from the event loop, in the order they arrive, so code
//    that blocks the event loop (Wait) holds them until it returns.
//  - What the server does is logged in the category "tovric.ipc" (debug level), so
//    QT_LOGGING_RULES="tovric.ipc.debug=true" shows every line received or dropped.
#pragma once

#include <QLoggingCategory>
#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

Q_DECLARE_LOGGING_CATEGORY(lcIpc)

inline constexpr std::size_t kMaxMessageLength = 256;
inline constexpr std::size_t kMaxMessageConnections = 16;
inline constexpr int kMessageIdleMs = 5000;

// The socket's path for `name`; empty without a runtime folder.
std::string MessageSocketPath(const std::string& name);

class CMessageServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::string& line)>;

    explicit CMessageServer(Handler handler, QObject* parent = nullptr);
    ~CMessageServer() override;

    // Starts listening. A socket file left by a program that ended without removing
    // it is replaced, so only the holder of the name's instance lock may call this.
    // False with ErrorText when it cannot listen.
    bool Listen(const std::string& name);
    // Stops listening and removes the socket file (when it is still this server's);
    // open connections are dropped.
    void Close();
    bool IsListening() const { return m_listener >= 0; }
    const std::string& ErrorText() const { return m_error; }

    // The bounds on open connections; kMaxMessageConnections and kMessageIdleMs
    // unless a test sets others.
    void SetConnectionLimits(std::size_t maxConnections, int idleMs);
    std::size_t ConnectionCount() const { return m_connections.size(); }

private:
    void OnListenerReadable();
    void Accept(int fd);
    // Closes the connection; what it still brings is not read.
    void Drop(QLocalSocket* socket);
    // Stops accepting for a moment: the process has no descriptor to spare and no
    // connection to give one back.
    void PauseAccepting();

    Handler m_handler;
    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_resume;
    std::string m_path;
    unsigned long long m_device = 0;   // the socket file's, to remove only our own
    unsigned long long m_inode = 0;
    std::deque<QLocalSocket*> m_connections;   // oldest first
    std::size_t m_maxConnections = kMaxMessageConnections;
    int m_idleMs = kMessageIdleMs;
    std::string m_error;
};

// Sends the lines to the program listening on `name`. True when all were handed
// over within `timeoutMs`; false when nobody listens, the listener is another user's
// (nothing is written then), a line holds a line break or is longer than
// kMaxMessageLength, or time ran out.
bool SendMessageLines(const std::string& name, const std::vector<std::string>& lines, int timeoutMs = 1000);

enum class NumberSign { Unsigned, Signed };

// The number argument of a message: decimal digits only (no blank or other
// character), in the int range; nothing otherwise. Unsigned takes no sign at all;
// Signed takes a leading "-" (never "+").
std::optional<long> ParseMessageNumber(std::string_view text, NumberSign sign = NumberSign::Unsigned);
