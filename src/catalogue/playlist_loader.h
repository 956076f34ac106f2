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

    QCoro::Task<PlaylistResult> fetchPlaylist(QString url);

private:
    struct Pending
    {
        std::coroutine_handle<> waiter;
        std::optional<PlaylistResult> result;
    };
    struct Arrival; // the awaiter of one download's result

    void deliver(quint64 id, PlaylistResult result);

    QThread m_thread;
    PlaylistDownloader *m_downloader; // lives in m_thread, freed there
    std::map<quint64, Pending> m_pending;
    quint64 m_lastId = 0;
};
