/*
 * Keeps the backend's cookies in memory and mirrors them to one text file, one raw cookie per
 * line. open() must run first: it sets the file path, without which cookies still collect but no
 * save is scheduled, and loads what an earlier run left. Cookies from answers are split, parsed,
 * checked against the address and cut down to the caps before a save is queued. The same caps
 * apply on loading, so neither path can grow the jar past them.
 */
#include "cookie_jar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkCookie>
#include <QSaveFile>
#include <QTimer>

namespace {
// A cookie's name and value within kMaxCookieBytes, with its attributes.
constexpr int kMaxLineBytes = 2 * PersistentCookieJar::kMaxCookieBytes;
} // namespace

bool PersistentCookieJar::open(const QString &folder)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    // The execute bit lets the owner enter the folder; without it the file inside could not be
    // opened.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_file = dir.filePath(QStringLiteral("cookies.txt"));
    QFile f(m_file);
    if (f.open(QIODevice::ReadOnly)) {
        QList<QNetworkCookie> cookies;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A file of ours holds at most kMaxCookies lines of kMaxLineBytes;
        // anything past that is not read.
        for (const QByteArray &line : f.read(kMaxCookies * (kMaxLineBytes + 1)).split('\n')) {
            if (line.size() > kMaxLineBytes)
                continue;
            for (const QNetworkCookie &c : QNetworkCookie::parseCookies(line)) {
                // A session cookie has no expiry date, so it must be tested first: its invalid
                // date would not compare as later than now.
                if (c.isSessionCookie() || c.expirationDate() > now)
                    cookies << c;
            }
        }
        setAllCookies(withinCaps(cookies));
    }
    // A file that cannot be opened still counts as success, as on a first run, when there is none
    // yet.
    return true;
}

QList<QNetworkCookie> PersistentCookieJar::withinCaps(const QList<QNetworkCookie> &cookies)
{
    // The newest are at the end (a jar appends, and replaces by removing and
    // appending); from there back, each domain keeps its first kMaxCookiesPerDomain.
    QList<QNetworkCookie> kept;
    QHash<QString, int> perDomain;
    for (auto it = cookies.crbegin(); it != cookies.crend() && kept.size() < kMaxCookies; ++it) {
        if (it->name().size() + it->value().size() > kMaxCookieBytes)
            continue;
        int &count = perDomain[it->domain()];
        if (count >= kMaxCookiesPerDomain)
            continue;
        // Counted only once kept, so an oversized cookie uses up none of its domain's places. With
        // 60 small cookies of one domain, the 10 oldest are dropped.
        ++count;
        kept.prepend(*it);
    }
    return kept;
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
        // Qt joins repeated headers with a newline, so that separates too. A comma at the very end
        // also splits; the empty part it leaves is removed below.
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
            if (part.size() <= kMaxLineBytes)
                cookies += QNetworkCookie::parseCookies(part);
    if (cookies.isEmpty())
        return;
    setCookiesFromUrl(cookies, url); // malformed or foreign cookies are refused here
    const QList<QNetworkCookie> all = allCookies();
    // withinCaps only drops cookies, so an equal count means nothing changed and the jar need not
    // be replaced.
    if (const QList<QNetworkCookie> kept = withinCaps(all); kept.size() != all.size())
        setAllCookies(kept);
    scheduleSave();
}

void PersistentCookieJar::scheduleSave()
{
    if (m_saveScheduled || m_file.isEmpty())
        return;
    m_saveScheduled = true;
    // Cookies stored again before the timer fires share this one write.
    QTimer::singleShot(0, this, &PersistentCookieJar::save);
}

void PersistentCookieJar::save()
{
    // Cleared before the file is opened, so that a failed save does not block later ones.
    m_saveScheduled = false;
    // Writes go to a temporary file that replaces the old one on commit, so an interrupted save
    // leaves the earlier cookies intact.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QNetworkCookie &c : allCookies())
        f.write(c.toRawForm(QNetworkCookie::Full) + '\n');
    f.commit();
}
