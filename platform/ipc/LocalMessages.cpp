#include "platform/ipc/LocalMessages.h"

#include "platform/ipc/InstanceLock.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <climits>
#include <cstdint>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIpc, "tovric.ipc", QtWarningMsg)

namespace {

// The peer's user by the credentials the kernel recorded when it connected; -1 when
// they cannot be read.
long PeerUid(QLocalSocket* socket) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return -1;
    return static_cast<long>(cred.uid);
}

}  // namespace

std::string MessageSocketPath(const std::string& name) {
    const std::string folder = GetRuntimeFolder();
    return folder.empty() ? std::string() : folder + name + ".socket";
}

CMessageServer::CMessageServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CMessageServer::OnNewConnection);
}

CMessageServer::~CMessageServer() { Close(); }

bool CMessageServer::Listen(const std::string& name) {
    m_error.clear();
    const std::string path = MessageSocketPath(name);
    if (path.empty()) {
        m_error = "there is no runtime folder";
        return false;
    }
    QLocalServer::removeServer(QString::fromStdString(path));
    if (!m_server->listen(QString::fromStdString(path))) {
        m_error = path + ": " + m_server->errorString().toStdString();
        return false;
    }
    qCDebug(lcIpc) << "listening on" << path.c_str();
    return true;
}

void CMessageServer::Close() { m_server->close(); }

bool CMessageServer::IsListening() const { return m_server->isListening(); }

void CMessageServer::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection())
        Accept(socket);
}

void CMessageServer::Accept(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const long uid = PeerUid(socket);
    if (uid != static_cast<long>(::geteuid())) {
        qCWarning(lcIpc) << "refused a connection from user" << uid;
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    auto readLines = [this, socket, buffer] {
        buffer->append(socket->readAll());
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0 && static_cast<std::size_t>(end) <= kMaxMessageLength) {
            const std::string line = buffer->left(end).toStdString();
            buffer->remove(0, end + 1);
            qCDebug(lcIpc) << "received" << line.c_str();
            m_handler(line);
            if (socket->state() != QLocalSocket::ConnectedState)
                return;
        }
        if (static_cast<std::size_t>(buffer->size()) > kMaxMessageLength) {
            qCDebug(lcIpc) << "dropped a connection whose line is longer than" << kMaxMessageLength << "bytes";
            buffer->clear();
            socket->abort();
            socket->deleteLater();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, readLines);
    // Lines that arrived with the connection.
    if (socket->bytesAvailable() > 0)
        readLines();
}

bool SendMessageLines(const std::string& name, const std::vector<std::string>& lines, int timeoutMs) {
    QByteArray data;
    for (const std::string& line : lines) {
        if (line.size() > kMaxMessageLength || line.find('\n') != std::string::npos)
            return false;
        data += QByteArray::fromStdString(line) + '\n';
    }
    const std::string path = MessageSocketPath(name);
    if (path.empty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    socket.write(data);
    while (socket.bytesToWrite() > 0)
        if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    socket.disconnectFromServer();
    return true;
}

std::optional<long> ParseMessageNumber(std::string_view text, NumberSign sign) {
    const bool negative = sign == NumberSign::Signed && !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative ? -value < INT_MIN : value > INT_MAX)
        return std::nullopt;
    return static_cast<long>(negative ? -value : value);
}
