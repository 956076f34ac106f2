#include "cookie_jar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QSaveFile>
#include <QTimer>

bool PersistentCookieJar::open(const QString &folder)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_file = dir.filePath(QStringLiteral("cookies.txt"));
    QFile f(m_file);
    if (f.open(QIODevice::ReadOnly)) {
        QList<QNetworkCookie> cookies;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QByteArray &line : f.readAll().split('\n')) {
            for (const QNetworkCookie &c : QNetworkCookie::parseCookies(line)) {
                if (c.isSessionCookie() || c.expirationDate() > now)
                    cookies << c;
            }
        }
        setAllCookies(cookies);
    }
    return true;
}

QByteArray PersistentCookieJar::cookieHeaderFor(const QUrl &url) const
{
    QByteArray header;
    for (const QNetworkCookie &c : cookiesForUrl(url)) {
        if (!header.isEmpty())
            header += "; ";
        header += c.name() + '=' + c.value();
    }
    return header;
}

QList<QByteArray> PersistentCookieJar::splitSetCookie(const QByteArray &value)
{
    QList<QByteArray> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\n' || (value[i] == ',' && (i + 1 >= value.size() || value[i + 1] != ' '))) {
            parts << value.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    parts << value.mid(start).trimmed();
    parts.removeAll(QByteArray());
    return parts;
}

void PersistentCookieJar::storeFromHeaders(const QList<QByteArray> &values, const QUrl &url)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &value : values)
        for (const QByteArray &part : splitSetCookie(value))
            cookies += QNetworkCookie::parseCookies(part);
    if (cookies.isEmpty())
        return;
    setCookiesFromUrl(cookies, url); // malformed or foreign cookies are refused here
    scheduleSave();
}

void PersistentCookieJar::scheduleSave()
{
    if (m_saveScheduled || m_file.isEmpty())
        return;
    m_saveScheduled = true;
    QTimer::singleShot(0, this, &PersistentCookieJar::save);
}

void PersistentCookieJar::save()
{
    m_saveScheduled = false;
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QNetworkCookie &c : allCookies())
        f.write(c.toRawForm(QNetworkCookie::Full) + '\n');
    f.commit();
}
