/*
 * Builds the path of a new recording: the channel's name is reduced to a plain stem, joined to the
 * date and an extension picked by stream format, then numbered until no file has that path.
 */
#include "recording_name.h"

#include <QFileInfo>

namespace RecordingName {

QString safeStem(const QString &channelName)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString out;
    // QChar is one UTF-16 unit, so "A/B" becomes "A_B", while an emoji, held as a surrogate pair,
    // becomes two underscores.
    for (const QChar c : channelName)
        out += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                c.category() == QChar::Other_Surrogate || refused.contains(c))
                   ? QChar(u'_')
                   : c;
    out = out.simplified();
    while (out.startsWith(u'.') || out.startsWith(u' '))
        out.remove(0, 1);
    // File names are bounded in bytes (255 on most file systems): leave room
    // for the date and the extension.
    while (out.toUtf8().size() > 150)
        out.chop(1);
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    // The cut to 150 bytes may leave a space at the end.
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("Channel") : out;
}

QString extensionFor(const QString &fileFormat)
{
    return fileFormat == QLatin1String("hls") || fileFormat == QLatin1String("mpegts") ? QStringLiteral(".ts")
                                                                                       : QStringLiteral(".mkv");
}

QString newPath(const QString &folder, const QString &channelName, const QDateTime &when, const QString &fileFormat)
{
    const QString base =
        folder + u'/' + safeStem(channelName) + u' ' + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QString ext = extensionFor(fileFormat);
    QString path = base + ext;
    // Numbering starts at 2: if "X.ts" exists, "X (2).ts" is tried next.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral(" (%1)").arg(n) + ext;
    return path;
}

} // namespace RecordingName
