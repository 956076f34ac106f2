// The lists of the user's own sources: chosen like a mode, filtered by group.
#include "main_controller.h"

QCoro::Task<> MainController::chooseSourceList(ListOrigin origin)
{
    setShownSource(origin);
    co_await chooseList(std::move(origin));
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
