#pragma once
#include <QString>

// The running application's package information.
struct PackageInfo
{
    QString appName;
    QString packageName; // the package identifier
    QString version;
    static PackageInfo current();
};

// The machine's model identifier: on Linux the hardware product name the
// firmware reports, on macOS hw.model. Empty when it cannot be read.
QString deviceModel();
// "linux" or "macos": the platform part of the backend client's headers.
QString platformName();
