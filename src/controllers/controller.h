#pragma once
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

// Base of the program's controllers. The registry calls onInit right after
// creation, onReady after the next frame has been drawn and onClose when the
// controller is removed. A tagged update rebuilds the views registered under
// that tag.
class Controller : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<> onInit() { co_return; }
    virtual void onReady() {}
    virtual void onClose() {}

    void update(const QString &tag) { emit updated(tag); }

signals:
    void updated(const QString &tag);
};
