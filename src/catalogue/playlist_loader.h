#pragma once
#include "catalogue/playlist_download.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QCoro/QCoroTask>
#include <coroutine>
#include <map>
#include <optional>

// The playlist client. Downloads and parsing run on a thread of their own
// (PlaylistDownloader), so a playlist arrives, is read and is parsed while
// the GUI thread is busy, at start-up loading the window and drawing its
// first frames; the result is handed back on the GUI thread.
class PlaylistLoader : public QObject
{
    Q_OBJECT
public:
    explicit PlaylistLoader(QObject *parent = nullptr);
    // Stops the worker: a download still running is cut off and its caller
    // is never resumed, as a reply freed with its network manager would not.
    ~PlaylistLoader() override;

    // Downloads and reads a playlist; keeps no copy. A user agent, when
    // given, goes with the request (a source of the user's may need one).
    QCoro::Task<PlaylistResult> fetchPlaylist(QString url, QString userAgent = QString());

    // The last good copy of a list, kept under `key` (its address, or a
    // source's id), read and parsed on the worker; nothing when none reads.
    QCoro::Task<std::optional<PlaylistCopy>> readPlaylistCopy(QString key);
    // Downloads `url` if it changed since the copy kept under `key` (the
    // address when empty): the copy's validators go with the request, a 304
    // renews its time, a list that reads replaces it, and anything else
    // leaves it as it is. A 304 brings no list: read the copy for one.
    // `userAgent`, when given, goes with the request instead of Qt's.
    QCoro::Task<ListRefresh> refreshPlaylist(QString url, QString key = QString(), QString userAgent = QString());
    // Removes the copy kept under `key` (a list the user no longer has):
    // at once, and again on the worker after any write of it under way.
    void forgetCopy(const QString &key);
    // Where copies are kept; ListCopies::defaultFolder() unless set.
    void setCopyFolder(const QString &folder);
    // Ends the downloads of `url` still running: their callers get a failed
    // download (Offline or Failed from a refresh), as for a cut connection.
    void cancel(const QString &url);

signals:
    // A download's body arriving, on the GUI thread: see PlaylistDownloader::Progress.
    void progress(const QString &url, qint64 received, qint64 total);

private:
    struct Pending
    {
        std::coroutine_handle<> waiter;
        std::optional<ListRefresh> result;
    };
    struct Arrival; // the awaiter of one download's result

    // Runs `job` with a new download number on the worker, and waits for its result.
    template<typename Job> QCoro::Task<ListRefresh> onWorker(Job job);
    void deliver(quint64 id, ListRefresh result);

    QThread m_thread;
    PlaylistDownloader *m_downloader; // lives in m_thread, freed there
    std::map<quint64, Pending> m_pending;
    quint64 m_lastId = 0;
    QString m_copyFolder; // as the worker's, for removals that must not wait for it
};
