#pragma once
#include "base/assign_if_changed.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The content of a text field, owned by a controller and bound to the view.
class TextFieldController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a controller")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
public:
    using QObject::QObject;
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (assignIfChanged(m_text, text))
            emit textChanged();
    }
    Q_INVOKABLE void clear() { setText(QString()); }

signals:
    void textChanged();

private:
    QString m_text;
};
