/*
 * Sends GET requests to a backend and turns each reply into parsed JSON, plain text or a failure
 * carrying the backend's own message. A request first waits for the one-time preparation, which
 * opens the cookie jar and completes the headers shared by later requests. It then builds the
 * address, adds headers and cookies, and suspends until the reply ends or a limit stops it.
 * Cookies and warnings are taken from the reply before its status, content type and body are
 * interpreted. Failures are returned as values, so callers examine the result.
 */
#include "backend_client.h"

#include "base/debug_log.h"
#include "base/package_info.h"
#include "base/reply_limits.h"
#include "base/reply_ptr.h"
#include "models/bounded_json.h"
#include "base/exact_utf8.h"

#include "base/content_type.h"

#include <QNetworkReply>
#include <QPointer>
#include <limits>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

// A sixth redirect ends the reply with an error, which get() reports as a failed request.
static constexpr int kMaxRedirects = 5;

static BackendFailure answerTooLarge()
{
    // The shift turns bytes into whole megabytes: a limit of 8 << 20 bytes would read as 8 MB.
    return BackendFailure::request(
        QStringLiteral("The answer is larger than %1 MB").arg(BackendClient::kLargestAnswer >> 20));
}

BackendClient::BackendClient(QString endpoint, QString cookieFolder, QObject *parent)
    : QObject(parent),
      m_endpoint(std::move(endpoint)),
      m_cookieFolder(std::move(cookieFolder))
{
    // Each reply belongs to the ReplyPtr in get(), which still reads status, headers and body
    // after it has finished.
    m_network.setAutoDeleteReplies(false);
    m_headers = {{"content-type", "application/json"}, {"x-sdk-name", "Telvanto Appwrite Client"},
                 {"x-sdk-platform", "client"},         {"x-sdk-language", "cpp"},
                 {"x-sdk-version", "13.0.0"},          {"X-Appwrite-Response-Format", "1.6.0"}};
    // This reader finishes without suspending, so with it prepare() runs through in one go;
    // another reader may suspend it halfway.
    m_modelReader = []() -> QCoro::Task<QString> { co_return deviceModel(); };
}

// Names are compared without regard to case and a match is replaced in place, so the list holds no
// name twice. Setting "Content-Type" changes the value of "content-type" and keeps the spelling
// already there.
void BackendClient::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (Header &h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

void BackendClient::setProject(const QString &projectId) { setHeader("X-Appwrite-Project", projectId.toUtf8()); }

// The task starts running when called and goes on after its handle is dropped. Both flags are
// tested so that repeated calls don't prepare twice.
void BackendClient::startPreparation()
{
    if (!m_preparing && !m_prepared)
        prepare();
}

QCoro::Task<> BackendClient::prepare()
{
    // Set before the first suspension, so that a request arriving meanwhile waits instead of
    // starting a second preparation.
    m_preparing = true;
    // Without a cookie folder the client still works, only without cookies;
    // the preparation goes on so that no request waits for it forever.
    m_jarOpen = m_jar.open(m_cookieFolder);
    if (!m_jarOpen)
        DebugLog::write(logBackend(), QString::fromUtf8("Error opening cookie store: ") + m_cookieFolder);

    const PackageInfo info = PackageInfo::current();
    setHeader("Origin", ("appwrite-" + platformName() + "://" + info.packageName).toUtf8());
    const QString model = co_await m_modelReader();
    if (model.isEmpty()) {
        DebugLog::write(logBackend(), QString::fromUtf8("Error getting device info: the machine's model is unknown"));
        setHeader("user-agent", platformName().toUtf8());
    } else {
        const QString platformPart =
            platformName() == QLatin1String("macos") ? QString::fromUtf8("Macintosh") : QString::fromUtf8("Linux");
        setHeader("user-agent",
                  (info.packageName + '/' + info.version + " (" + platformPart + "; " + model + ')').toUtf8());
    }
    m_prepared = true;
    m_preparing = false;
}

// Polls every 10 ms while another caller's preparation runs. If none was started, the first
// request to get here does the work itself.
QCoro::Task<> BackendClient::waitForPreparation()
{
    while (!m_prepared && m_preparing)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (!m_prepared)
        co_await prepare();
}

void BackendClient::abortPending()
{
    // Each abort resumes its reader at once; the reply itself is freed later.
    const QList<QNetworkReply *> replies = m_network.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    // A finished reply may still be a child of the manager, hence the check for running.
    for (const QPointer<QNetworkReply> reply : replies)
        if (reply && reply->isRunning())
            reply->abort();
}

QByteArray BackendClient::formEncode(const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Without the unsigned type, a byte from 0x80 up could be negative, and the shift below
        // would index before the start of the table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // The high half comes first: "é" is the bytes C3 A9 in UTF-8 and becomes %C3%A9.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray BackendClient::encodeQuery(const QList<QPair<QString, QVariant>> &params)
{
    QList<QByteArray> pairs;
    auto add = [&](const QString &name, const QVariant &value) {
        pairs << formEncode(name.toUtf8()) + '=' + formEncode(value.toString().toUtf8());
    };
    for (const auto &[name, value] : params) {
        if (!value.isValid() || value.isNull())
            continue;
        // A list repeats its name with brackets, one pair per element: ids = [a, b] gives
        // ids%5B%5D=a&ids%5B%5D=b. An empty list adds nothing.
        if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
            for (const QVariant &element : value.toList())
                add(name + QStringLiteral("[]"), element);
        } else {
            add(name, value);
        }
    }
    return pairs.join('&');
}

// Path and parameters are taken by value because the coroutine suspends before it uses them;
// references could outlive what they refer to.
QCoro::Task<BackendResult<BackendAnswer>> BackendClient::get(QString path, QList<QPair<QString, QVariant>> params)
{
    co_await waitForPreparation();

    QUrl url(m_endpoint + path);
    const QByteArray query = encodeQuery(params);
    // The query is already percent-encoded, and strict mode takes it as it stands.
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    QNetworkRequest request(url);
    for (const Header &h : m_headers)
        request.setRawHeader(h.first, h.second);
    request.setRawHeader("content-type", "application/json");
    if (m_jarOpen) {
        const QByteArray cookies = m_jar.cookieHeaderFor(url);
        if (!cookies.isEmpty())
            request.setRawHeader("cookie", cookies);
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Qt's own cookie handling is switched off in both directions, as m_jar supplies and stores
    // the cookies.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);

    ReplyPtr reply(m_network.get(request));
    ReplyLimits limits(reply.get(), kLimits);
    co_await reply.get();

    // Limits are examined before the status, since a reply stopped midway may already carry a 200.
    if (limits.breach() == ReplyLimits::Breach::Size)
        co_return answerTooLarge();
    if (limits.expired())
        co_return BackendFailure::request(QString::fromUtf8("The backend read was given up: ") + limits.describe());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came, such as a refused connection. A 200 broken off midway
    // fails here too, but a 404 goes on although Qt counts it as an error, because its body may
    // hold the backend's message.
    if (status == 0 || (status < 400 && reply->error() != QNetworkReply::NoError))
        co_return BackendFailure::request(reply->errorString());

    if (m_jarOpen) {
        QList<QByteArray> setCookies;
        for (const auto &[name, value] : reply->rawHeaderPairs())
            if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
                setCookies << value;
        // Cookies are kept from error answers too, and filed under the address that answered,
        // which after a redirect is not the one asked for.
        if (!setCookies.isEmpty())
            m_jar.storeFromHeaders(setCookies, reply->url());
    }

    const QByteArray warning = reply->rawHeader("x-appwrite-warning");
    if (!warning.isEmpty())
        for (const QByteArray &part : warning.split(';'))
            DebugLog::write(logBackend(), QString::fromUtf8("Warning: ") + QString::fromUtf8(part));

    co_return answerFrom(status, reply->rawHeader("content-type"), reply->readAll());
}

// Callers must test the result with is_discarded() before using it.
nlohmann::json BackendClient::parseJson(const QString &text)
{
    return BoundedJson::parse(text.toStdString(), kDeepestJson);
}

BackendResult<BackendAnswer> BackendClient::answerFrom(int status, const QByteArray &contentType,
                                                       const QByteArray &body)
{
    const std::optional<QString> decoded = decodeBody(body, contentType, QStringConverter::Latin1);
    if (!decoded)
        return BackendFailure::request(QStringLiteral("The answer is not valid ") +
                                       QString::fromLatin1(charsetParameter(contentType)));
    const QString &text = *decoded;

    // A substring test, so "Application/JSON; charset=utf-8" counts as JSON too.
    const bool isJson = contentType.toLower().contains("application/json");
    if (status >= 400) {
        if (!isJson)
            return BackendFailure::request(text);
        const auto body = parseJson(text);
        if (body.is_discarded())
            return BackendFailure::request(QStringLiteral("FormatException: the error answer is not JSON"));
        // Each field is taken only when present with the expected type. An error answer that is
        // valid JSON but not an object still gives a failure, with all three left empty.
        std::optional<QString> message, type;
        std::optional<int> code;
        if (body.is_object()) {
            if (auto it = body.find("message"); it != body.end() && it->is_string())
                message = exactFromUtf8(it->get_ref<const std::string &>());
            if (auto it = body.find("type"); it != body.end() && it->is_string())
                type = exactFromUtf8(it->get_ref<const std::string &>());
            if (auto it = body.find("code"); it != body.end() && it->is_number_integer()) {
                const qint64 value = it->get<qint64>(); // a code out of range is none, not a wrapped one
                // Cast without this test, 4294967700 would typically come out as 404.
                if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                    code = int(value);
            }
        }
        return BackendFailure::request(message, type, code);
    }

    // Either json or text is filled, and isJson tells which.
    BackendAnswer answer;
    if (isJson) {
        answer.json = parseJson(text);
        if (answer.json.is_discarded())
            return BackendFailure::request(QStringLiteral("FormatException: the answer is not JSON"));
        answer.isJson = true;
    } else {
        answer.text = text;
    }
    return answer;
}
