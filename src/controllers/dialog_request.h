#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What a controller's dialog request (its dialogRequested signal) holds: the
// dialog's kind under "kind", and what that dialog shows. DialogHost.qml
// listens to every controller that asks for dialogs and opens them in the
// order asked.
namespace DialogRequest {
Q_NAMESPACE
QML_ELEMENT

enum Kind { ErrorDialog, MessageDialog };
Q_ENUM_NS(Kind)

// The program's one error dialog: "Error", the message, "Close".
inline QVariantMap error(const QString &message)
{
    return {{QStringLiteral("kind"), int(ErrorDialog)},
            {QStringLiteral("title"), QCoreApplication::translate("MainController", "Error")},
            {QStringLiteral("message"), message}};
}
} // namespace DialogRequest
