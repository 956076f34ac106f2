#pragma once
#include "controllers/favorites_history.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The names of the history's channels, for the tiles of the history strip,
// which show only logos but are read out by their channel's name.
class HistoryNames : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit HistoryNames(QObject *parent);
    static HistoryNames *create(QQmlEngine *, QJSEngine *);

    // The history read from; the wiring hands over the main controller's.
    void setLists(FavoritesHistory *lists) { m_lists = lists; }

    // "" past the end of the history.
    Q_INVOKABLE QString at(int index) const;

private:
    QPointer<FavoritesHistory> m_lists;
};
