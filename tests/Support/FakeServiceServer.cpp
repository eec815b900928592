#include "Support/FakeServiceServer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace orlentis::test {

std::optional<QByteArray> CapturedRequest::header(QByteArrayView name) const
{
    for (const auto& [field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QList<QByteArray> CapturedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& [field, value] : headers)
        names.append(field);
    return names;
}

FakeServiceServer::FakeServiceServer(std::optional<QSslConfiguration> tls) : m_tls(tls.has_value())
{
    if (tls) {
        auto* server = new QSslServer(this);
        // A client that does not trust the certificate ends the handshake; nothing reaches accept().
        server->setSslConfiguration(*tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // Listens on a port it holds for as long as it lives: stopped, it refuses connections, and no
    // other test of a parallel run can take the port before start() listens on it again.
    m_port = m_held.port();
    m_server->listen(QHostAddress::LocalHost, m_port);
    QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
}

FakeServiceServer::~FakeServiceServer() = default;

void FakeServiceServer::setTlsConfiguration(const QSslConfiguration& configuration)
{
    if (auto* server = qobject_cast<QSslServer*>(m_server))
        server->setSslConfiguration(configuration);
}

quint16 FakeServiceServer::port() const { return m_port; }

void FakeServiceServer::stop(bool cutOpenConnections)
{
    m_server->close();
    if (!cutOpenConnections)
        return;
    // Each socket goes once it reports the disconnect.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        socket->abort();
}

bool FakeServiceServer::start()
{
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, m_port);
}

bool FakeServiceServer::isListening() const { return m_server->isListening(); }

QUrl FakeServiceServer::baseURL() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()));
}

void FakeServiceServer::accept(QTcpSocket* socket)
{
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, done] {
        if (m_upgradeHandler && buffer->isEmpty() && !*done) {
            const QByteArray head = socket->peek(socket->bytesAvailable());
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end >= 0 && head.left(end).toLower().contains("upgrade: websocket")) {
                CapturedRequest request;
                const QList<QByteArray> lines = head.left(end).split('\n');
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                request.method = requestLine.value(0);
                request.target = requestLine.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0)
                        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
                }
                *done = true;
                socket->disconnect(this);
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                m_requests.append(request);
                m_upgradeHandler(socket, request);
                return;
            }
        }
        *buffer += socket->readAll();
        if (*done)
            return;
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        CapturedRequest request;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            QByteArray value = line.mid(colon + 1);
            if (value.startsWith(' '))
                value.remove(0, 1);
            request.headers.append({line.left(colon), value});
            if (line.left(colon).compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.trimmed().toLongLong();
        }
        if (buffer->size() < headEnd + 4 + length)
            return;
        request.body = buffer->mid(headEnd + 4, length);
        *done = true;
        m_requests.append(request);
        answer(socket, request);
    });
}

void FakeServiceServer::answer(QTcpSocket* socket, const CapturedRequest& request)
{
    FakeAnswer answer;
    if (m_handler) {
        answer = m_handler(request);
    } else if (!m_answers.empty()) {
        answer = std::move(m_answers.front());
        m_answers.pop_front();
    } else {
        answer = m_fallback;
    }
    if (answer.stall)
        return;
    QByteArray head;
    if (answer.raw) {
        socket->write(*answer.raw);
        socket->disconnectFromHost();
        return;
    }
    head += "HTTP/1.1 " + QByteArray::number(answer.status) + " Fake\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    if (!answer.keepOpen)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (answer.keepOpen) {
        socket->write(answer.body);
        return;
    }
    if (answer.dripIntervalMs <= 0) {
        socket->write(answer.body);
        socket->disconnectFromHost();
        return;
    }
    auto* timer = new QTimer(socket);
    auto offset = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, offset, body = answer.body] {
        if (*offset >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid((*offset)++, 1));
    });
    timer->start(answer.dripIntervalMs);
}

std::optional<TestCertificate> TestCertificate::make(const QString& folder, const QString& name)
{
    const QString key = folder + QStringLiteral("/key.pem");
    const QString certificate = folder + QStringLiteral("/cert.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name.section(u':', 1),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + name});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile keyFile(key);
    QFile certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    TestCertificate made;
    made.certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
    made.serverConfiguration = QSslConfiguration::defaultConfiguration();
    made.serverConfiguration.setLocalCertificate(made.certificate);
    made.serverConfiguration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    made.serverConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return made;
}

} // namespace orlentis::test
