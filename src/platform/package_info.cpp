/*
 * Tells the rest of the program its own name, identifier and version, the machine's model and the
 * platform.
 */
#include "package_info.h"

#include <QFile>

#ifndef TELVANTO_VERSION
#define TELVANTO_VERSION "0.0.0"
#endif

PackageInfo PackageInfo::current()
{
    return {QStringLiteral("Telvanto"), QStringLiteral("com.kesmor.telvanto"),
            QStringLiteral(TELVANTO_VERSION)};
}

QString deviceModel()
{
#if defined(Q_OS_LINUX)
    QFile f(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    // The kernel ends this text with a newline, hence trimmed(); a file that cannot be opened
    // gives an empty string.
    if (f.open(QIODevice::ReadOnly))
        return QString::fromUtf8(f.readAll()).trimmed();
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
