/*
 * Sets the environment variables that steer the program towards the temporary folder and loopback
 * addresses, and hands corpus files to tests. The variables hold for the whole process and are not
 * put back. rewrittenCorpus reads through corpusBytes, which finds its file through corpus, so a
 * file that cannot be read comes out of both as an empty array.
 */
#include "test_environment.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

TestEnvironment::TestEnvironment()
{
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").toUtf8());
    // Port 9 on loopback: refused at once. Tests that need a server set their own.
    qputenv("TELVANTO_PLAYLIST_BASE_URL", "http://127.0.0.1:9");
    qputenv("TELVANTO_APPWRITE_ENDPOINT", "http://127.0.0.1:9/v1");
    qputenv("TELVANTO_FEEDBACK_ENDPOINT", "http://127.0.0.1:9/feedback");
    qputenv("TELVANTO_DEFAULT_SITE_URL", "https://example.invalid/site");
    qputenv("TELVANTO_DEFAULT_TELEGRAM_URL", "https://example.invalid/telegram");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
}

QString TestEnvironment::corpus(const QString &name) { return QStringLiteral(TELVANTO_CORPUS_DIR "/") + name; }

QByteArray TestEnvironment::corpusBytes(const QString &name)
{
    QFile f(corpus(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TestEnvironment::rewrittenCorpus(const QString &name, const QString &base)
{
    const QByteArray bytes = corpusBytes(name);
    if (bytes.isEmpty())
        return {};
    QString text = QString::fromUtf8(bytes);
    static const QRegularExpression address(QStringLiteral("(https?|rtmp|rtsp|udp|mms)://[^\\s\"]+"));
    QHash<QString, int> ids; // the same address always becomes the same loopback one
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // A new address takes the next number and a known one keeps its own: addresses A, B, A
        // become /r/1, /r/2, /r/1.
        const int id = ids.value(m.captured(), int(ids.size()) + 1);
        ids.insert(m.captured(), id);
        out += base + QStringLiteral("/r/") + QString::number(id);
        last = m.capturedEnd();
    }
    // The text after the last address, or the whole text when nothing matched.
    out += QStringView(text).mid(last);
    return out.toUtf8();
}
