#pragma once
#include "backend/backend_result.h"
#include "backend/cookie_jar.h"
#include "base/reply_limits.h"
#include "models/bounded_json.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <functional>
#include <nlohmann/json.hpp>

// An answer of the backend: JSON when the answer said so, text otherwise.
struct BackendAnswer
{
    bool isJson = false;
    nlohmann::json json;
    QString text;
};

// The Appwrite REST client: default headers prepared once in the
// background, persistent cookies, anonymous GET requests.
class BackendClient : public QObject
{
    Q_OBJECT
public:
    using Header = QPair<QByteArray, QByteArray>;
    using ModelReader = std::function<QCoro::Task<QString>()>;

    // cookieFolder: the "cookies" folder under the application's data folder.
    BackendClient(QString endpoint, QString cookieFolder, QObject *parent = nullptr);

    void setProject(const QString &projectId);
    // How the machine's model is read; the default reads the platform's.
    void setModelReader(ModelReader reader) { m_modelReader = std::move(reader); }
    void startPreparation(); // started by creation's caller, not waited for

    const QList<Header> &defaultHeaders() const { return m_headers; }
    bool isPrepared() const { return m_prepared; }
    QString endpoint() const { return m_endpoint; }

    // Parameters: absent (invalid QVariant) values are dropped; lists are sent
    // under name + "[]" once per element.
    QCoro::Task<BackendResult<BackendAnswer>> get(QString path, QList<QPair<QString, QVariant>> params);
    // Ends every request in flight as failed, at once. An owner that goes
    // away calls it first, so that no read waiting for an answer is left
    // suspended (and its memory held) after the program closes.
    void abortPending();

    // Answers larger than this are refused; real ones are a few kilobytes.
    static constexpr qint64 kLargestAnswer = 8 * 1024 * 1024;
    // 10 s to connect, for the head and between bytes, 20 s in all: start-up
    // waits for the remote configuration, and a backend that stalls (or a
    // captive portal that never ends its page) must not keep the splash up.
    static constexpr ReadLimits kLimits{10'000, 10'000, 10'000, 20'000, kLargestAnswer};
    // JSON nested deeper than this is no document of ours.
    static constexpr int kDeepestJson = BoundedJson::kDeepest;

    // What an answer with this status, content type and body means: the
    // the answer, or a failure of kind Request.
    static BackendResult<BackendAnswer> answerFrom(int status, const QByteArray &contentType, const QByteArray &body);
    // Discarded when the text is not JSON or is nested too deep.
    static nlohmann::json parseJson(const QString &text);

    static QByteArray formEncode(const QByteArray &utf8);
    static QByteArray encodeQuery(const QList<QPair<QString, QVariant>> &params);

private:
    QCoro::Task<> prepare();
    QCoro::Task<> waitForPreparation();
    void setHeader(const QByteArray &name, const QByteArray &value);

    QString m_endpoint;
    QString m_cookieFolder;
    QList<Header> m_headers;
    bool m_preparing = false;
    bool m_prepared = false;
    bool m_jarOpen = false;
    PersistentCookieJar m_jar;
    QNetworkAccessManager m_network;
    ModelReader m_modelReader;
};
