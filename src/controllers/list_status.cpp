/*
 * Keeps the running downloads and the offline times by list key, and derives from them what is
 * displayed for the one key set by show(). Changes to either go through update(), which signals
 * only when the visible result differs; progress is signalled on its own.
 */
#include "list_status.h"

#include <QLocale>

ListStatus::ListStatus(QObject *parent) : QObject(parent)
{
    // A repeating timer would still be active during its own timeout, and update() would go on
    // hiding the download.
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(kRevealMs);
    connect(&m_reveal, &QTimer::timeout, this, &ListStatus::update);
}

QString ListStatus::offlineNote() const { return m_note; }

double ListStatus::progress() const
{
    // Gives -1 while the total is unknown; 300 of 1200 bytes give 0.25.
    const auto it = m_downloads.constFind(m_shownKey);
    if (it == m_downloads.cend() || it->total <= 0)
        return -1;
    return std::min(1.0, double(it->received) / double(it->total));
}

void ListStatus::show(const QString &key)
{
    if (key == m_shownKey)
        return;
    m_shownKey = key;
    // A download of the list now shown is seen once it has run a while from here.
    m_reveal.stop();
    if (m_downloads.contains(key))
        m_reveal.start();
    update();
}

void ListStatus::setOffline(const QString &key, const QDateTime &since)
{
    m_offlineSince.insert(key, since);
    update();
}

void ListStatus::setConfirmed(const QString &key)
{
    m_offlineSince.remove(key);
    update();
}

void ListStatus::downloadStarted(const QString &key, const QString &url)
{
    m_downloads.insert(key, Download{url});
    if (key == m_shownKey)
        m_reveal.start();
    // Has to follow the timer's start: with the timer idle, update() would show the new download
    // at once.
    update();
}

void ListStatus::downloadEnded(const QString &key)
{
    m_downloads.remove(key);
    update();
}

void ListStatus::onProgress(const QString &url, qint64 received, qint64 total)
{
    // Lists that share an address all take the same progress.
    for (Download &d : m_downloads) {
        if (d.url == url) {
            d.received = received;
            d.total = total;
        }
    }
    if (m_downloadShown && m_downloads.value(m_shownKey).url == url)
        emit downloadChanged();
}

void ListStatus::cancel()
{
    // Only asks for the stop; the entry stays until downloadEnded().
    const auto it = m_downloads.constFind(m_shownKey);
    if (it != m_downloads.cend())
        emit cancelRequested(m_shownKey, it->url);
}

void ListStatus::update()
{
    const bool shown = m_downloads.contains(m_shownKey) && !m_reveal.isActive();
    if (shown != m_downloadShown) {
        m_downloadShown = shown;
        emit downloadChanged();
    }
    const QDateTime since = m_offlineSince.value(m_shownKey);
    const QString note =
        since.isValid() ? tr("offline, list from %1").arg(QLocale().toString(since.toLocalTime(), QLocale::ShortFormat))
                        : QString();
    if (note != m_note) {
        m_note = note;
        emit offlineNoteChanged();
    }
}
