// The backend client's cookies: "set-cookie" values taken apart and stored,
// and the jar's file read at start. Whatever a file holds, what the jar
// saves reads back as the same cookies.
#include "fuzz_support.h"

#include "backend/cookie_jar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QTemporaryDir>
#include <algorithm>

namespace {

const QUrl kUrl(QStringLiteral("http://127.0.0.1:8080/v1/databases"));

QString folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/telvanto-fuzz-cookies-XXXXXX"));
    return dir.path() + QStringLiteral("/cookies");
}

// The cookies as the jar compares them; session cookies and those far from
// expiring, so the clock moving on during a run changes nothing.
QList<QByteArray> lasting(const QList<QNetworkCookie> &cookies)
{
    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(3600);
    QList<QByteArray> out;
    for (const QNetworkCookie &c : cookies)
        if (c.isSessionCookie() || c.expirationDate() > soon)
            out << c.toRawForm(QNetworkCookie::Full);
    std::sort(out.begin(), out.end());
    return out;
}

class Jar : public PersistentCookieJar
{
public:
    using PersistentCookieJar::allCookies;
};

void checkSplit(const QByteArray &value)
{
    const QList<QByteArray> parts = PersistentCookieJar::splitSetCookie(value);
    qsizetype separators = 1;
    for (qsizetype i = 0; i < value.size(); ++i)
        separators += value[i] == '\n' || (value[i] == ',' && (i + 1 == value.size() || value[i + 1] != ' '));
    fuzz::check(parts.size() <= separators, "no more parts than separators allow");
    for (const QByteArray &p : parts) {
        fuzz::check(!p.isEmpty() && p == p.trimmed(), "parts are trimmed and not empty",
                    QString::fromLatin1(p.toHex()));
        fuzz::check(!p.contains('\n'), "a part holds no line break");
        // Trimming may take the space after a last comma.
        for (qsizetype i = p.indexOf(','); i >= 0 && i + 1 < p.size(); i = p.indexOf(',', i + 1))
            fuzz::check(p[i + 1] == ' ', "a part keeps only commas followed by a space");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    return 0;
}

// First byte even: the rest is one "set-cookie" value, stored from an answer
// and saved. Odd: the rest is the jar's file as found at start. Either way
// the jar is then saved and opened again by a new jar.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString dir = folder();
    const QString file = dir + QStringLiteral("/cookies.txt");
    QFile::remove(file);

    QList<QByteArray> first;
    {
        Jar jar;
        if (data[0] % 2 == 0) {
            checkSplit(rest);
            fuzz::check(jar.open(dir), "the cookie folder opens");
            jar.storeFromHeaders({rest}, kUrl);
        } else {
            QFile f(file);
            fuzz::check(QDir().mkpath(dir) && f.open(QIODevice::WriteOnly) && f.write(rest) == rest.size(),
                        "the cookie file is written");
            f.close();
            fuzz::check(jar.open(dir), "the cookie folder opens");
            // A stored cookie makes the jar save what it read.
            jar.storeFromHeaders({QByteArray("fuzz_marker=1; Path=/")}, kUrl);
        }
        (void)jar.cookieHeaderFor(kUrl);
        QCoreApplication::processEvents(); // the jar saves on a later turn of the loop
        first = lasting(jar.allCookies());
    }
    if (!QFile::exists(file))
        return 0; // nothing was stored
    Jar again;
    fuzz::check(again.open(dir), "the cookie folder opens again");
    const QList<QByteArray> second = lasting(again.allCookies());
    if (second != first) {
        QString detail = QStringLiteral("before:\n");
        for (const QByteArray &c : first)
            detail += QString::fromLatin1(c.toHex()) + u'\n';
        detail += QStringLiteral("after:\n");
        for (const QByteArray &c : second)
            detail += QString::fromLatin1(c.toHex()) + u'\n';
        fuzz::fail("saved cookies read back as they were", detail);
    }
    return 0;
}
