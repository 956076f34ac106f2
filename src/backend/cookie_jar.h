#pragma once
#include <QNetworkCookieJar>
#include <QString>
#include <QUrl>

// Cookies of the backend client, kept across runs in one file under the
// given folder (readable by the user alone). Saving runs on a later loop
// turn; failures to save are ignored.
class PersistentCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    // A backend sets a session cookie or two; these keep a hostile one from
    // filling memory and the file. A larger cookie is refused; past the
    // counts, the oldest go.
    static constexpr int kMaxCookies = 300;
    static constexpr int kMaxCookiesPerDomain = 50;
    static constexpr int kMaxCookieBytes = 4096;

    // Creates the folder with all missing parents and loads what it holds.
    // Returns false when the folder cannot be created.
    bool open(const QString &folder);

    // The "cookie" header value for a request, or empty when none applies.
    QByteArray cookieHeaderFor(const QUrl &url) const;
    // Stores every cookie of the answer's "set-cookie" header values.
    void storeFromHeaders(const QList<QByteArray> &setCookieValues, const QUrl &url);

    // Splits at a comma followed by no space: "a=1,b=2" holds two cookies,
    // "a=1, b=2" and "expires=Wed, 21 Oct" one.
    static QList<QByteArray> splitSetCookie(const QByteArray &value);
    // The newest cookies within the caps, in their order.
    static QList<QNetworkCookie> withinCaps(const QList<QNetworkCookie> &cookies);

private:
    void scheduleSave();
    void save();

    QString m_file;
    bool m_saveScheduled = false;
};
