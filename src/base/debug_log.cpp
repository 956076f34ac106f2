/*
 * Hands diagnostic lines to one replaceable sink, stderr by default, after masking the registered
 * secrets in them. write() asks the category first and then passes the text through
 * withoutSecrets(), which shares a mutex-guarded list with addSecret(). Masking happens at write
 * time, so a secret has to be added before the first line that may carry it.
 */
#include "debug_log.h"

#include <QMutex>
#include <algorithm>
#include <QStringList>
#include <QUrl>

#include <cstdio>

namespace DebugLog {

static void toStderr(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

static Sink &sink()
{
    static Sink current = toStderr;
    return current;
}

namespace {
// Lines are written from the GUI thread and the workers.
struct Secrets
{
    QMutex mutex;
    QStringList forms; // each secret as is, percent-encoded and form-encoded
};
Secrets &secrets()
{
    static Secrets kept;
    return kept;
}

QString withoutSecrets(QString line)
{
    Secrets &s = secrets();
    QMutexLocker lock(&s.mutex);
    for (const QString &form : std::as_const(s.forms))
        line.replace(form, QStringLiteral("***"));
    return line;
}
} // namespace

void write(const QLoggingCategory &category, const QString &line)
{
    // An empty std::function tests false, so a null sink drops the line instead of throwing
    // std::bad_function_call.
    if (category.isInfoEnabled() && sink())
        sink()(withoutSecrets(line));
}

void addSecret(const QString &secret)
{
    // Replacing an empty text would insert "***" between all the characters of a line.
    if (secret.isEmpty())
        return;
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    QString formEncoded = encoded;
    // The secret "a b" is thus kept as "a b", "a%20b" and "a+b".
    formEncoded.replace(QStringLiteral("%20"), QStringLiteral("+"));
    Secrets &s = secrets();
    QMutexLocker lock(&s.mutex);
    for (const QString &form : {secret, encoded, formEncoded})
        if (!s.forms.contains(form))
            s.forms << form;
    // Longest first: a secret that holds another is replaced whole.
    std::sort(s.forms.begin(), s.forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

void setSink(Sink s) { sink() = std::move(s); }

void muteUnlessRequested()
{
    if (qgetenv("TELVANTO_DEBUG") == "1")
        setSink(toStderr);
    else
        setSink([](const QString &) {});
}

} // namespace DebugLog
