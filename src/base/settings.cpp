/*
 * Resolves each setting when it is asked for: value() turns the name into an environment variable
 * and falls back to the built-in text. Nothing is cached, so a changed environment shows at the
 * next call. The numeric settings parse the same text and put their default in place of input that
 * does not parse or is out of range.
 */
#include "settings.h"

#include <QByteArray>

namespace Settings {

QString environmentName(const char *settingName)
{
    QString out = QStringLiteral("TELVANTO_");
    for (const char *p = settingName; *p; ++p) {
        const char c = *p;
        // A run of capitals is split letter by letter: "baseURL" would give "TELVANTO_BASE_U_R_L".
        if (c >= 'A' && c <= 'Z' && p != settingName)
            out += QLatin1Char('_');
        out += QLatin1Char(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    return out;
}

static QString value(const char *name, const char *fallback)
{
    const QByteArray env = qgetenv(environmentName(name).toLatin1().constData());
    // A variable set to nothing counts as unset, so no setting can be overridden with empty text.
    return env.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(env);
}

QString playlistBaseUrl() { return value("playlistBaseUrl", "https://iptv-org.github.io"); }
QString appwriteEndpoint() { return value("appwriteEndpoint", "https://cloud.appwrite.io/v1"); }
QString appwriteProjectId() { return value("appwriteProjectId", "66f2a1c8003b7e45d9a0"); }
QString appwriteDatabaseId() { return value("appwriteDatabaseId", "66f2a26e0021c4b8e7f3"); }
QString remoteConfigCollectionId() { return value("remoteConfigCollectionId", "66f2a2f40018d3a9c6b1"); }
QString remoteConfigDocumentId() { return value("remoteConfigDocumentId", "66f2a35a0007e1f4b2c8"); }
QString messageCollectionId() { return value("messageCollectionId", "66f2a3b9003ac5d7e9f0"); }
QString defaultSiteUrl() { return value("defaultSiteUrl", "https://kesmor.dev"); }
QString defaultTelegramUrl() { return value("defaultTelegramUrl", "https://t.me/kesmor_dev"); }
QString developerEmail() { return value("developerEmail", "dev@kesmor.dev"); }
QString feedbackEndpoint() { return value("feedbackEndpoint", "https://feedback.kesmor.dev/api/v1/feedback"); }
QString feedbackProjectId() { return value("feedbackProjectId", "telvanto-desktop"); }
QString feedbackSecret() { return value("feedbackSecret", "tv_9fK2mQ7xL4pR8sW1bN6cJ3hZ5dT0y"); }

double readLimitScale()
{
    bool ok = false;
    const double scale = value("readLimitScale", "1").toDouble(&ok);
    return ok && scale > 0 && scale <= 1000 ? scale : 1.0;
}

qint64 timeshiftDiskBudget()
{
    // Widened before the shift, as 2 << 30 does not fit a 32-bit int.
    constexpr qint64 kDefault = qint64(2) << 30;
    bool ok = false;
    // The fallback "0" lies below the 65536 floor, so an unset variable ends at kDefault, as does
    // text with a unit such as "4G".
    const qint64 budget = value("timeshiftDiskBudget", "0").toLongLong(&ok);
    return ok && budget >= 64 * 1024 ? budget : kDefault;
}

} // namespace Settings
