#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for tests and the demo. It answers
// with whatever the handler returns, can hold back the response head, and
// can speak TLS with a given certificate, or accept connections and never
// complete a TLS handshake.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Query parameters, form-decoded, in order.
    QList<QPair<QString, QString>> queryItems() const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int headDelayMs = 0; // wait before sending anything
    bool neverAnswer = false;
    bool dropConnection = false;
    qsizetype truncateBodyAt = -1; // announce the whole body, send this much, close
    QString filePath;              // serve this file's content (with Range support)
    // Send a body of this many bytes, made up as the client reads it (repeated
    // `body`, or filler lines), so a huge answer costs the test no memory.
    qint64 streamedBodySize = 0;
    bool stallAfterHead = false; // the head (announcing `body`'s length), then nothing
    int dripIntervalMs = 0;      // the head, then one byte of `body` (repeated) at each interval, for ever
    bool held = false;           // answered when the test calls LoopbackServer::answerHeld()

    static HttpResponse text(const QByteArray &body, const QByteArray &contentType = "text/plain", int status = 200);
    static HttpResponse redirect(const QByteArray &location, int status = 302);
    static HttpResponse notFound();
};

class LoopbackServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Mode { Plain, Tls, StallHandshake };
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit LoopbackServer(QObject *parent = nullptr);
    bool start(Mode mode = Mode::Plain, quint16 port = 0);
    void setCertificate(const QSslCertificate &cert, const QSslKey &key);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QString baseUrl() const; // scheme://127.0.0.1:port
    const QList<HttpRequest> &requests() const { return m_requests; }
    int requestCount(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }
    // Cuts every open connection, so no client is left waiting on this server.
    void dropConnections();
    // Connections accepted and not yet closed by either side.
    int openConnections() const;
    // Requests whose answers are held back, and sending those answers now.
    int heldCount() const { return int(m_held.size()); }
    void answerHeld();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response);
    static void streamBody(QTcpSocket *socket, const QByteArray &chunk, qint64 size);
    static void dripBody(QTcpSocket *socket, const QByteArray &body, int intervalMs);

    Mode m_mode = Mode::Plain;
    QSslCertificate m_cert;
    QSslKey m_key;
    Handler m_handler;
    QList<HttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        HttpRequest request;
        HttpResponse response;
    };
    QList<Held> m_held;
};

// A test certificate authority and certificates for 127.0.0.1, made with
// the openssl command in a folder.
struct TestCertificates
{
    QSslCertificate authority;
    QSslCertificate server; // signed by the authority
    QSslKey serverKey;
    QSslCertificate untrusted; // signed by nobody
    QSslKey untrustedKey;
    static std::optional<TestCertificates> generate(const QString &folder);
    void trustAuthority() const; // adds the authority to the process's default TLS configuration
};
