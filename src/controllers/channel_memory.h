#pragma once
#include "playlist/stream_options.h"
#include "player/file_options.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class VideoPlayerController;
class QQmlEngine;
class QJSEngine;

// What the run remembers about channels beyond the records, all keyed by the
// stream's address and gone at the end of the run:
//  - how to open a channel: the HTTP headers the loaded playlists ask for
//    (the one registry of them), and the audio and subtitle tracks chosen
//    for it (libmpv per-file options);
//  - the channels that ended unavailable, and when, for a quiet mark in the
//    lists; the mark goes once the channel plays.
class ChannelMemory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Changes with every mark set or lifted; rows read marks through it.
    Q_PROPERTY(int failedCount READ failedCount NOTIFY failuresChanged FINAL)
public:
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit ChannelMemory(QObject *parent);
    // The application's one instance (created on first use).
    static ChannelMemory *instance();
    static ChannelMemory *create(QQmlEngine *, QJSEngine *);

    // Follows the playback controller: a channel that ends unavailable is
    // marked, one that plays is unmarked, and track choices apply to its player.
    void attach(VideoPlayerController *controller);

    // A loaded playlist's headers, by stream address; a later playlist's
    // word for an address replaces an earlier one's.
    void addStreamHeaders(const StreamHeadersList &headers);
    // How to open a link: the address without headers written onto it, and
    // the per-file options: its HTTP headers (none when any of them cannot be
    // sent as it is; logged) and its kept track choices.
    FileToOpen fileToOpen(const QString &link) const;

    // --- tracks of the channel playing ---
    // Menu entries, each {kind: "audio"|"subtitle"|"header", id, label, checked}:
    // audio tracks when there are several, subtitle tracks and "Off" when
    // there is any; empty when there is nothing to choose.
    Q_INVOKABLE QVariantList trackMenu() const;
    // kind "audio" or "subtitle"; id < 0 turns subtitles off. Applies at once
    // and is kept for the channel for the rest of the run.
    Q_INVOKABLE void chooseTrack(const QString &kind, int id);

    // --- failed channels ---
    int failedCount() const { return int(m_failedAt.size()); }
    // "Unavailable since 14:05" for a marked channel; "" otherwise.
    Q_INVOKABLE QString failedNote(const QString &link) const;
    void markFailed(const QString &link, const QDateTime &when = QDateTime::currentDateTime());
    void clearFailed(const QString &link);
    void clearAll();

    // The shown row of the channel playing, or -1: the channel list keeps it in view.
    Q_INVOKABLE int playingRow() const;

signals:
    void failuresChanged();
    void playingChanged(); // a channel was chosen

private:
    void onBufferingChanged();
    QString currentLink() const;

    struct TrackChoice
    {
        std::optional<qint64> audio, subtitle; // subtitle -1: off
    };
    QPointer<VideoPlayerController> m_controller;
    StreamHeadersRegistry m_streamHeaders;
    QHash<QString, QDateTime> m_failedAt;
    QHash<QString, TrackChoice> m_tracks;
    bool m_starting = false; // the file opened last has begun loading and not yet played
};
