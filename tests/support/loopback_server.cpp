/*
 * Plays back scripted HTTP answers over loopback sockets. incomingConnection() sets up each socket
 * and hands it to serve(), once encrypted in TLS mode, or leaves it silent in the stalling mode.
 * serve() cuts requests out of a per-socket buffer, records them, asks the handler, then calls
 * respond() at once, after a delay, or through answerHeld(). respond() writes the head and picks
 * one way to send the body. TestCertificates makes the key material that setCertificate() needs
 * before TLS clients connect.
 */
#include "loopback_server.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

// The first match wins. A missing header and an empty one both give an empty array; hasHeader()
// tells them apart.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<QPair<QString, QString>> HttpRequest::queryItems() const
{
    QList<QPair<QString, QString>> items;
    // Splitting an empty array yields one empty piece, which would become a bogus pair.
    if (query.isEmpty())
        return items;
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // '+' must become a space before percent-decoding, or an encoded plus would be lost:
        // "a+b%2Bc" gives "a b+c".
        auto decode = [](QByteArray s) { return QUrl::fromPercentEncoding(s.replace('+', ' ')); };
        // Only the first '=' separates, so "k=a=b" has the value "a=b"; a bare "k" gets an empty
        // value.
        items.append({decode(eq < 0 ? pair : pair.left(eq)), decode(eq < 0 ? QByteArray() : pair.mid(eq + 1))});
    }
    return items;
}

HttpResponse HttpResponse::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", contentType}};
    return r;
}

HttpResponse HttpResponse::redirect(const QByteArray &location, int status)
{
    HttpResponse r;
    r.status = status;
    r.headers = {{"Location", location}};
    return r;
}

HttpResponse HttpResponse::notFound() { return text("not found", "text/plain", 404); }

// Installs a handler at once because serve() calls m_handler unchecked, and calling an empty
// std::function throws.
LoopbackServer::LoopbackServer(QObject *parent) : QTcpServer(parent)
{
    m_handler = [](const HttpRequest &) { return HttpResponse::notFound(); };
}

// Port 0 lets the system pick a free port, which baseUrl() then reports. Returns false if
// listening fails.
bool LoopbackServer::start(Mode mode, quint16 port)
{
    m_mode = mode;
    return listen(QHostAddress::LocalHost, port);
}

void LoopbackServer::setCertificate(const QSslCertificate &cert, const QSslKey &key)
{
    m_cert = cert;
    m_key = key;
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_mode == Mode::Plain ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(serverPort());
}

// Compares without the query, so a request for "/a?x=1" counts towards "/a".
int LoopbackServer::requestCount(const QByteArray &path) const
{
    return int(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const HttpRequest &r) { return r.path == path; }));
}

void LoopbackServer::incomingConnection(qintptr descriptor)
{
    if (m_mode == Mode::StallHandshake) {
        auto *socket = new QTcpSocket(this); // accepted, never answered
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    if (m_mode == Mode::Tls) {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        // Requests are read only after the handshake. The certificate, key and connections are all
        // in place before startServerEncryption() begins it.
        connect(socket, &QSslSocket::encrypted, this, [this, socket] { serve(socket); });
        connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
        return;
    }
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    serve(socket);
}

int LoopbackServer::openConnections() const
{
    int n = 0;
    // A closed socket remains a child until its deleteLater() runs, so the state is checked too.
    for (const QTcpSocket *socket : findChildren<QTcpSocket *>())
        if (socket->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void LoopbackServer::dropConnections()
{
    // Direct children are the sockets incomingConnection() made; sockets nested inside them are
    // left to their owners.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        socket->abort();
}

void LoopbackServer::answerHeld()
{
    // Empties m_held before answering, so a request held meanwhile lands in the fresh list.
    // Entries whose socket has been deleted are skipped.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &h : held)
        if (h.socket)
            respond(h.socket, h.request, h.response);
}

void LoopbackServer::serve(QTcpSocket *socket)
{
    // Buffers are keyed by address, so a leftover entry could pass stale bytes to a later socket
    // allocated at the same place.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    auto readMore = [this, socket] {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (true) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            // An incomplete head stays buffered until the next readyRead.
            if (end < 0)
                return;
            HttpRequest request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            // "GET /a?x=1 HTTP/1.1" gives method "GET", target "/a?x=1", path "/a" and query
            // "x=1". value() yields empty parts for a malformed line instead of asserting.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            const qsizetype q = request.target.indexOf('?');
            request.path = q < 0 ? request.target : request.target.left(q);
            request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
            for (int i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            const qsizetype length = request.header("content-length").toLongLong();
            // With the head ending at 40 and a length of 10, 54 bytes are needed: 4 are the
            // blank-line separator. Until then nothing is consumed or recorded, and the head is
            // parsed again when more arrives.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            // Removes just this request, so one sent right behind it is handled by the next turn
            // of the loop.
            buffer.remove(0, end + 4 + length);
            // Recorded before the handler runs, so a handler calling requestCount() already counts
            // the current request.
            m_requests.append(request);
            const HttpResponse response = m_handler(request);
            if (response.neverAnswer)
                return;
            if (response.held) {
                m_held.append({QPointer<QTcpSocket>(socket), request, response});
                return;
            }
            if (response.headDelayMs > 0) {
                QPointer<QTcpSocket> guard(socket);
                // The lambda copies the request and response because the locals are gone when it
                // fires; the guard turns null if the socket is deleted first.
                QTimer::singleShot(response.headDelayMs, this, [this, guard, request, response] {
                    if (guard)
                        respond(guard, request, response);
                });
            } else {
                respond(socket, request, response);
            }
        }
    };
    connect(socket, &QTcpSocket::readyRead, this, readMore);
    // Bytes may have arrived before readyRead was connected, and no further signal need come for
    // them.
    readMore();
}

static QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

// Dropping outranks everything. After the head, the order is: no body, drip, stream, truncated,
// whole. The last leaves the connection open for another request.
void LoopbackServer::respond(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &r)
{
    if (r.dropConnection) {
        socket->abort();
        return;
    }
    int status = r.status;
    QByteArray body = r.body;
    QList<QPair<QByteArray, QByteArray>> headers = r.headers;
    if (!r.filePath.isEmpty()) {
        QFile file(r.filePath);
        // A file that can't be opened gives a 404 with the response's own body.
        if (!file.open(QIODevice::ReadOnly)) {
            status = 404;
        } else {
            body = file.readAll();
            headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
            const QByteArray range = request.header("range");
            if (range.startsWith("bytes=")) {
                const QList<QByteArray> parts = range.mid(6).split('-');
                const qint64 from = parts.value(0).toLongLong();
                // An open end means the last byte: "bytes=100-" on a 1000-byte file gives 100 to
                // 999, so 900 bytes are sent with "bytes 100-999/1000".
                const qint64 to = parts.value(1).isEmpty() ? body.size() - 1 : parts.value(1).toLongLong();
                if (from < body.size()) {
                    headers.append(qMakePair(QByteArray("Content-Range"),
                                             QByteArray("bytes ") + QByteArray::number(from) + '-' +
                                                 QByteArray::number(to) + '/' + QByteArray::number(body.size())));
                    body = body.mid(from, to - from + 1);
                    status = 206;
                }
            }
        }
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + (r.reason.isEmpty() ? reasonFor(status) : r.reason) + "\r\n";
    for (const auto &[n, v] : headers)
        head += n + ": " + v + "\r\n";
    // A drip has no end, so 2^40 bytes are announced to keep the client waiting for more. The
    // length is added here, so a handler must not set its own Content-Length.
    const qint64 length = r.streamedBodySize > 0 ? r.streamedBodySize
                          : r.dripIntervalMs > 0 ? (qint64(1) << 40)
                                                 : body.size();
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (request.method == "HEAD" || r.stallAfterHead)
        return;
    if (r.dripIntervalMs > 0) {
        // dripBody() takes a remainder by the body size, so the body must not be empty.
        dripBody(socket, body.isEmpty() ? QByteArray(" ") : body, r.dripIntervalMs);
        return;
    }
    if (r.streamedBodySize > 0) {
        streamBody(socket, body.isEmpty() ? QByteArray("#EXTM3U filler line\n").repeated(4096) : body,
                   r.streamedBodySize);
        return;
    }
    // With a 100-byte body and a limit of 30, the client is promised 100, gets 30 and sees the
    // close. disconnectFromHost() sends queued bytes first.
    if (r.truncateBodyAt >= 0) {
        socket->write(body.left(r.truncateBodyAt));
        socket->disconnectFromHost();
        return;
    }
    socket->write(body);
}

void LoopbackServer::streamBody(QTcpSocket *socket, const QByteArray &chunk, qint64 size)
{
    // Keep a few chunks queued and top up as they leave; stops when the
    // client goes away.
    auto left = std::make_shared<qint64>(size);
    auto topUp = [socket, chunk, left] {
        while (*left > 0 && socket->bytesToWrite() < 4 * chunk.size()) {
            // The last piece may be short: 200000 bytes in chunks of 81920 go out as 81920, 81920
            // and 36160.
            const qint64 n = std::min<qint64>(*left, chunk.size());
            socket->write(chunk.constData(), n);
            *left -= n;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        connect(tls, &QSslSocket::encryptedBytesWritten, socket, topUp);
    topUp();
}

void LoopbackServer::dripBody(QTcpSocket *socket, const QByteArray &body, int intervalMs)
{
    auto *timer = new QTimer(socket); // ends with the connection
    auto at = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, body, at] {
        // Wraps round the body: "abc" is sent as a, b, c, a and so on.
        socket->write(body.constData() + *at % body.size(), 1);
        ++*at;
    });
    timer->start(intervalMs);
}

std::optional<TestCertificates> TestCertificates::generate(const QString &folder)
{
    // "set -e" makes any failed command fail the script. The nobody certificate names the same
    // address as the server's but is self-signed, so only its trust differs.
    const QStringList script = {
        "set -e",
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Telvanto Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null",
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1' 2>/dev/null",
        "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext.cnf",
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf 2>/dev/null",
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout nobody.key -out nobody.pem -days 2 -subj '/CN=127.0.0.1' "
        "-addext subjectAltName=IP:127.0.0.1 2>/dev/null",
    };
    QProcess sh;
    sh.setWorkingDirectory(folder);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script.join('\n')});
    // Also false when the shell can't start or runs past 60 seconds.
    if (!sh.waitForFinished(60000) || sh.exitCode() != 0)
        return std::nullopt;
    auto read = [&](const char *name) {
        QFile f(folder + '/' + QString::fromLatin1(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    TestCertificates c;
    c.authority = QSslCertificate(read("ca.pem"));
    c.server = QSslCertificate(read("server.pem"));
    c.serverKey = QSslKey(read("server.key"), QSsl::Rsa);
    c.untrusted = QSslCertificate(read("nobody.pem"));
    c.untrustedKey = QSslKey(read("nobody.key"), QSsl::Rsa);
    // A file that couldn't be read or parsed shows up here as a null object.
    if (c.authority.isNull() || c.server.isNull() || c.serverKey.isNull())
        return std::nullopt;
    return c;
}

// defaultConfiguration() returns a copy, so it must be set back. Existing connections keep their
// old settings; call this before opening any.
void TestCertificates::trustAuthority() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(authority);
    QSslConfiguration::setDefaultConfiguration(config);
}
