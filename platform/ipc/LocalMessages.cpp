/*
 * Serves and sends one-line text messages over a Unix stream socket. Listen binds a non-blocking
 * socket at MessageSocketPath and watches it with a QSocketNotifier, and each readable event
 * accepts one connection. That connection must belong to the same user; it is then wrapped in a
 * QLocalSocket with an idle timer and its own line buffer, and every complete line goes to the
 * handler. m_connections keeps the accepted sockets oldest first and Drop is the only way one
 * leaves it. Close drops them all and removes the socket file only while it still has the device
 * and inode recorded at bind. SendMessageLines is the sending side.
 */
#include "platform/ipc/LocalMessages.h"

#include "platform/ipc/InstanceLock.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIpc, "tovric.ipc", QtWarningMsg)

namespace {

// Connections waiting to be accepted; more wait in their connect.
constexpr int kListenBacklog = 64;
// How long accepting pauses when no descriptor is to be had.
constexpr int kAcceptPauseMs = 200;

// The peer's user by the credentials the kernel recorded when it connected; -1 when
// they cannot be read.
long PeerUid(int fd) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    // A short length or a negative descriptor gives -1, which is what the refusal warning then
    // logs as the user.
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return -1;
    return static_cast<long>(cred.uid);
}

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::string MessageSocketPath(const std::string& name) {
    const std::string folder = GetRuntimeFolder();
    return folder.empty() ? std::string() : folder + name + ".socket";
}

CMessageServer::CMessageServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_resume(new QTimer(this)) {
    m_resume->setSingleShot(true);
    // Ends a pause from PauseAccepting. The check is needed because Close may have deleted the
    // notifier before the timer fires.
    connect(m_resume, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

CMessageServer::~CMessageServer() { Close(); }

void CMessageServer::SetConnectionLimits(std::size_t maxConnections, int idleMs) {
    // Clamping to at least 1 means that when the limit is reached, m_connections holds a socket
    // for Accept to drop; with 0 it would call front on an empty deque.
    m_maxConnections = std::max<std::size_t>(maxConnections, 1);
    m_idleMs = idleMs;
}

bool CMessageServer::Listen(const std::string& name) {
    // Listening again first closes the previous listener and its connections.
    Close();
    m_error.clear();
    const std::string path = MessageSocketPath(name);
    if (path.empty()) {
        m_error = "there is no runtime folder";
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Using >= leaves room for the terminating zero, which the zero-initialised address already
    // supplies, because copy writes none.
    if (path.size() >= sizeof address.sun_path) {
        m_error = path + ": the path is too long for a socket";
        return false;
    }
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = path + ": " + ErrnoText(errno);
        return false;
    }
    // The file the socket is bound to takes this mode: nobody but the user connects.
    ::fchmod(fd, 0600);
    ::unlink(path.c_str());
    struct stat bound {};
    // The stat after bind records the device and inode of the new file, which Close checks before
    // it removes anything.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, kListenBacklog) != 0 || ::stat(path.c_str(), &bound) != 0) {
        m_error = path + ": " + ErrnoText(errno);
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_path = path;
    m_device = bound.st_dev;
    m_inode = bound.st_ino;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CMessageServer::OnListenerReadable);
    qCDebug(lcIpc) << "listening on" << path.c_str();
    return true;
}

void CMessageServer::Close() {
    // Drop erases the front entry each time, so the loop ends with the deque empty.
    while (!m_connections.empty())
        Drop(m_connections.front());
    m_resume->stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener < 0)
        return;
    ::close(m_listener);
    m_listener = -1;
    // A later program may have bound a socket of its own to the name by now.
    struct stat file {};
    if (::lstat(m_path.c_str(), &file) == 0 && file.st_dev == m_device && file.st_ino == m_inode)
        ::unlink(m_path.c_str());
    m_path.clear();
}

void CMessageServer::OnListenerReadable() {
    // One connection at a time: the event loop reads what the last one brought
    // before the next can push it out as the oldest.
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        Accept(fd);
        return;
    }
    const int error = errno;
    switch (error) {
    case EAGAIN:
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
        return;   // nothing to take, or a peer that went again; the notifier calls again
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        // The connection waits in the queue: give it the descriptor of the oldest.
        if (!m_connections.empty()) {
            qCDebug(lcIpc) << "dropped the oldest connection to accept another:" << ErrnoText(error).c_str();
            // Dropping frees a descriptor. The waiting connection stays in the queue, so the
            // notifier fires again to accept it.
            Drop(m_connections.front());
            return;
        }
        // With no connection to give back, the failure falls through to the warning and a pause.
        break;
    default:
        break;
    }
    qCWarning(lcIpc) << "cannot accept a connection:" << ErrnoText(error).c_str();
    PauseAccepting();
}

void CMessageServer::PauseAccepting() {
    if (!m_notifier)
        return;
    m_notifier->setEnabled(false);
    m_resume->start(kAcceptPauseMs);
}

void CMessageServer::Accept(int fd) {
    const long uid = PeerUid(fd);
    // The user is checked before the descriptor is wrapped, so nothing from a refused peer is
    // read.
    if (uid != static_cast<long>(::geteuid())) {
        qCWarning(lcIpc) << "refused a connection from user" << uid;
        ::close(fd);
        return;
    }
    // At the limit the oldest connection makes room; m_maxConnections of at least 1 guarantees
    // there is one.
    if (m_connections.size() >= m_maxConnections) {
        qCDebug(lcIpc) << "dropped the oldest connection: more than" << m_maxConnections << "are open";
        Drop(m_connections.front());
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    m_connections.push_back(socket);
    // The idle timer is a child of the socket and goes with it. A timeout after Drop finds the
    // socket no longer listed and does nothing.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, [this, socket] {
        qCDebug(lcIpc) << "dropped a connection idle for" << m_idleMs << "ms";
        Drop(socket);
    });
    idle->start(m_idleMs);
    // A disconnect after Drop is harmless for the same reason: Drop finds nothing to remove.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Drop(socket); });

    // Each connection has its own buffer, shared by the copies of the lambda, so a partial line
    // waits for the next read.
    auto buffer = std::make_shared<QByteArray>();
    auto readLines = [this, socket, idle, buffer] {
        const QPointer<QLocalSocket> alive(socket);
        // Any data at all restarts the idle timer, so only a silent connection is dropped for
        // idling.
        idle->start(m_idleMs);
        buffer->append(socket->readAll());
        qsizetype end;
        // Only lines within the limit are taken. A line of exactly 256 bytes passes, with its '\n'
        // at index 256.
        while ((end = buffer->indexOf('\n')) >= 0 && static_cast<std::size_t>(end) <= kMaxMessageLength) {
            const std::string line = buffer->left(end).toStdString();
            buffer->remove(0, end + 1);
            qCDebug(lcIpc) << "received" << line.c_str();
            m_handler(line);
            // The handler may have closed the server or the connection.
            if (!alive || socket->state() != QLocalSocket::ConnectedState)
                return;
        }
        // What is left holds no line break within the limit. Above 256 bytes, as with 257 bytes
        // and no '\n', the connection is dropped; a shorter remainder waits for more data.
        if (static_cast<std::size_t>(buffer->size()) > kMaxMessageLength) {
            qCDebug(lcIpc) << "dropped a connection whose line is longer than" << kMaxMessageLength << "bytes";
            buffer->clear();
            Drop(socket);
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, readLines);
}

void CMessageServer::Drop(QLocalSocket* socket) {
    const auto it = std::find(m_connections.begin(), m_connections.end(), socket);
    if (it == m_connections.end())
        return;
    m_connections.erase(it);
    // Cutting the socket's signals to this server first keeps abort from calling back into its
    // lambdas.
    socket->disconnect(this);
    socket->abort();
    // Deletion is deferred because Drop can run inside one of this socket's own slots.
    socket->deleteLater();
}

bool SendMessageLines(const std::string& name, const std::vector<std::string>& lines, int timeoutMs) {
    QByteArray data;
    for (const std::string& line : lines) {
        // Every line is checked before connecting, so an invalid line means nothing at all is
        // sent.
        if (line.size() > kMaxMessageLength || line.find('\n') != std::string::npos)
            return false;
        data += QByteArray::fromStdString(line) + '\n';
    }
    const std::string path = MessageSocketPath(name);
    if (path.empty())
        return false;
    // One deadline covers both the connect and all the writes, so timeoutMs bounds the whole send.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    // Only the user's own program hears the lines: a socket that another user
    // managed to put in the folder gets nothing.
    if (PeerUid(static_cast<int>(socket.socketDescriptor())) != static_cast<long>(::geteuid())) {
        qCWarning(lcIpc) << "did not send to" << path.c_str() << ": it is not this user's";
        socket.abort();
        return false;
    }
    socket.write(data);
    while (socket.bytesToWrite() > 0)
        if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    socket.disconnectFromServer();
    return true;
}

std::optional<long> ParseMessageNumber(std::string_view text, NumberSign sign) {
    // A '-' is stripped only for Signed. For Unsigned it stays in the text and fails the digit
    // check.
    const bool negative = sign == NumberSign::Signed && !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // At most 10 digits keeps the value within int64 (9999999999 at most), and INT_MAX has 10
    // digits itself.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // The negative case is compared with INT_MIN, so "-2147483648" is accepted while "2147483648"
    // is refused. A lone "-" was already refused above, as an empty text.
    if (negative ? -value < INT_MIN : value > INT_MAX)
        return std::nullopt;
    return static_cast<long>(negative ? -value : value);
}
