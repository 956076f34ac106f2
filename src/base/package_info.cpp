/*
 * Supplies the application's identity and the machine's model and platform names, with the
 * platform's branch chosen at compile time.
 */
#include "package_info.h"

#include <QFile>

#if defined(Q_OS_MACOS)
#include <sys/sysctl.h>
#endif

#ifndef TELVANTO_VERSION
// Used when the build defines no version; a replacement must also be a string literal, as
// QStringLiteral accepts nothing else.
#define TELVANTO_VERSION "0.0.0"
#endif

PackageInfo PackageInfo::current()
{
    return {QStringLiteral("Telvanto"), QStringLiteral("com.kesmor.telvanto"), QStringLiteral(TELVANTO_VERSION)};
}

QString deviceModel()
{
#if defined(Q_OS_LINUX)
    QFile f(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (f.open(QIODevice::ReadOnly))
        return QString::fromUtf8(f.readAll()).trimmed();
#elif defined(Q_OS_MACOS)
    // The hardware model name the system reports, such as "MacBookPro18,3".
    char model[256] = {};
    // One byte less than the zeroed buffer, so the text stays terminated whatever sysctlbyname
    // writes.
    size_t size = sizeof model - 1;
    if (sysctlbyname("hw.model", model, &size, nullptr, 0) == 0)
        return QString::fromUtf8(model).trimmed();
#endif
    return QString();
}

QString platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}
