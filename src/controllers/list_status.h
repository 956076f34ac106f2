#pragma once
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// What the sidebar says about the list shown besides its rows: that it is a
// kept copy the server could not confirm ("offline, list from ..."), and
// the progress of a download of it that takes long enough to be seen, with
// its Cancel. Lists are named by their origin's key; the main controller
// says which one is shown and how their downloads go.
class ListStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the main controller")
    Q_PROPERTY(QString offlineNote READ offlineNote NOTIFY offlineNoteChanged FINAL)
    Q_PROPERTY(bool downloadShown READ downloadShown NOTIFY downloadChanged FINAL)
    // 0 to 1, or -1 while the size is unknown.
    Q_PROPERTY(double progress READ progress NOTIFY downloadChanged FINAL)
public:
    // A download shorter than this shows no bar: it would only flicker.
    static constexpr int kRevealMs = 500;

    explicit ListStatus(QObject *parent = nullptr);

    QString offlineNote() const;
    bool downloadShown() const { return m_downloadShown; }
    double progress() const;

    // The list shown now; empty when none is (the favourites).
    void show(const QString &key);
    const QString &shownKey() const { return m_shownKey; }
    // The list of `key` is a copy kept since `since` that the server did not confirm.
    void setOffline(const QString &key, const QDateTime &since);
    // The server sent or confirmed the list of `key`.
    void setConfirmed(const QString &key);

    bool isOffline(const QString &key) const { return m_offlineSince.contains(key); }
    bool isDownloading(const QString &key) const { return m_downloads.contains(key); }

    void downloadStarted(const QString &key, const QString &url);
    void downloadEnded(const QString &key);
    // The loader's report for `url`: bytes received and the total, -1 if unknown.
    void onProgress(const QString &url, qint64 received, qint64 total);

    // Ends the download of the list shown; see cancelRequested.
    Q_INVOKABLE void cancel();

signals:
    void offlineNoteChanged();
    void downloadChanged();
    void cancelRequested(const QString &key, const QString &url);

private:
    struct Download
    {
        QString url;
        qint64 received = 0;
        qint64 total = -1;
    };
    void update();

    QString m_shownKey;
    QHash<QString, QDateTime> m_offlineSince; // by key
    QHash<QString, Download> m_downloads;     // running, by key
    QTimer m_reveal;                          // a shown list's download becomes visible when it fires
    bool m_downloadShown = false;
    QString m_note;
};
