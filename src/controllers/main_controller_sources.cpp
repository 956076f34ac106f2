// The lists of the user's own sources: chosen like a mode, filtered by group.
#include "main_controller.h"

#include <QPointer>

QCoro::Task<> MainController::chooseSourceList(ListOrigin origin)
{
    setShownSource(origin);
    QPointer<MainController> self(this);
    co_await chooseList(std::move(origin));
    // A playlist the user opened replaces the splash the collection's list
    // could not (no network at start): it is a list with channels too.
    if (self && m_started && m_isLoading && !channels().isEmpty()) {
        m_currentChannels = channels();
        setIsLoading(false);
    }
}

void MainController::setShownSource(std::optional<ListOrigin> origin)
{
    const QString before = shownSource();
    m_shownSource = std::move(origin);
    if (shownSource() != before)
        emit shownSourceChanged();
}

void MainController::showSourceGroup(const QString &title)
{
    if (!m_shownSource)
        return;
    m_searchController.clear();
    PlaylistItems narrowed;
    for (const PlaylistItemPtr &item : m_caches.value(m_shownSource->key))
        if (item->groupTitle() == title)
            narrowed << item;
    m_channels.setItems(narrowed);
    m_currentChannels = channels();
    pulse();
}

void MainController::showWholeSource()
{
    if (!m_shownSource)
        return;
    m_searchController.clear();
    m_channels.setItems(m_caches.value(m_shownSource->key));
    m_currentChannels = channels();
    pulse();
}

void MainController::forgetList(const QString &key) { m_caches.remove(key); }
