/*
 * Gives QML the name of a history channel by its position, or an empty string while no lists are
 * set.
 */
#include "history_names.h"

#include "controllers/favorites_history.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

HistoryNames::HistoryNames(QObject *parent) : QObject(parent) {}

HistoryNames *HistoryNames::create(QQmlEngine *, QJSEngine *)
{
    static QPointer<HistoryNames> names;
    if (!names)
        names = new HistoryNames(QCoreApplication::instance());
    // Keeps the QML engine from deleting an object that belongs to the application.
    QJSEngine::setObjectOwnership(names, QJSEngine::CppOwnership);
    return names;
}

QString HistoryNames::at(int index) const
{
    if (!m_lists)
        return {};
    const PlaylistItems &history = m_lists->history();
    return index >= 0 && index < history.size() ? history.at(index)->name() : QString();
}
