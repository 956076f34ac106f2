#pragma once
#include "catalogue/guide_schedule.h"
#include "playlist/catchup.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <atomic>
#include <memory>

class GuideCache;
class VideoPlayerController;
class QQmlEngine;
class QJSEngine;

// Now and next from the playlists' programme guides. The guides are
// fetched and read in the background once a list is shown, never while the
// program starts or a channel opens; until then, and for channels the
// guides do not cover, everything here is empty and the views show nothing.
// The programme shown changes at its end (one timer at that moment), and
// its progress moves on a slow tick while one is shown.
class ProgrammeGuide : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasNow READ hasNow NOTIFY nowChanged FINAL)
    Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY nowChanged FINAL)
    Q_PROPERTY(QString nowTimes READ nowTimes NOTIFY nowChanged FINAL) // "18:30 – 19:15", local time
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY nowChanged FINAL)
    Q_PROPERTY(double nowProgress READ nowProgress NOTIFY progressChanged FINAL) // 0..1
    // Changes whenever the guide's programmes do; row tooltips read through it.
    Q_PROPERTY(int revision READ revision NOTIFY guideChanged FINAL)
public:
    static constexpr int kLoadDelayMs = 1500; // after a list is shown
    static constexpr int kProgressTickMs = 30 * 1000;
    // Now and next come from the store through a window of the programmes
    // ahead kept in memory, read again well before its end.
    static constexpr qint64 kWindowAheadMs = 4 * 3600 * 1000;
    static constexpr int kWindowRefreshMs = 15 * 60 * 1000;

    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit ProgrammeGuide(QObject *parent);
    ~ProgrammeGuide() override;
    static ProgrammeGuide *instance();
    static ProgrammeGuide *create(QQmlEngine *, QJSEngine *);

    // Follows the channel playing.
    void attach(VideoPlayerController *controller);
    // A playlist was shown: its guide addresses and channel ids. A load
    // starts a moment later if either brought anything new.
    void addPlaylist(const GuideRefs &refs);
    // Where downloaded guides are kept (default: the cache folder's "guides"),
    // and the store beside them.
    void setCacheFolder(const QString &folder);
    QString storePath() const;
    // The guide addresses in their order (a channel takes the first guide's programmes).
    QStringList addresses() const { return m_urls; }
    // The guide channel of a stream address; "" when no playlist names one.
    QString channelIdOf(const QString &link) const { return m_schedule.channelIdOf(link); }
    // The archive a playlist gives a stream address (mode None when none).
    CatchupSpec catchupOf(const QString &link) const { return m_catchup.specFor(link); }

    bool hasNow() const { return m_shown.now.has_value(); }
    QString nowTitle() const { return m_shown.now ? m_shown.now->title : QString(); }
    QString nowTimes() const;
    QString nextTitle() const { return m_shown.next ? m_shown.next->title : QString(); }
    double nowProgress() const;
    int revision() const { return m_revision; }
    bool isLoading() const { return m_loading; }

    // "Title  18:30 – 19:15" for the programme on now on a channel; "" when unknown.
    Q_INVOKABLE QString tooltipFor(const QString &link) const;
    static QString timeRange(qint64 startMs, qint64 stopMs);

signals:
    void nowChanged();
    void progressChanged();
    void guideChanged();
    void loadFinished(); // each load, with or without programmes

private:
    QCoro::Task<> load();
    QCoro::Task<> readWindow(); // the programmes ahead, from the store
    void showWindow(GuideChannels window);
    void updateShown();
    QString currentLink() const;

    QPointer<VideoPlayerController> m_controller;
    QStringList m_urls;
    GuideSchedule m_schedule;
    CatchupRegistry m_catchup; // the playlists' archives, by stream address
    GuideCache *m_cache = nullptr;
    QString m_cacheFolder;
    NowNext m_shown;
    QTimer m_loadTimer;
    QTimer m_boundary; // the shown programme's end, or the progress tick
    QTimer m_refresh;  // guides older than their age limit are asked for again
    QTimer m_window;   // the programmes ahead read again from the store
    int m_revision = 0;
    bool m_readStore = false; // the store was read at this run's first playlist
    bool m_loading = false;
    bool m_loadAgain = false;
    bool m_saidNone = false;
    bool m_pruned = false;
    // Shared with the guide reads on the pool; set when this object goes or
    // the event loop ends.
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};
