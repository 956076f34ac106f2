#pragma once
#include "app/controller.h"

#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Created with the home page; one frame later it starts the notice lookups.
class HomeController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit HomeController(QObject *parent) : Controller(parent) {}
    static HomeController *create(QQmlEngine *, QJSEngine *);
    void onReady() override;
};
