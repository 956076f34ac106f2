#pragma once
#include "catalogue/guide_store.h"
#include "models/playlist_item.h"
#include "playlist/catchup.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class MainController;
class ProgrammeGuide;
class QQmlEngine;
class QJSEngine;

// The guide grid: the channels of the list shown (its rows, in its order)
// against time, from a week back to the end of the guides' data. The view
// asks for the programmes of each visible row in the time it shows; the
// selection, the keys and what a choice plays are decided here. Reads come
// from the guide store through a connection of the GUI thread: one indexed
// range per visible row, a few kilobytes.
class GuideGrid : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged FINAL)
    Q_PROPERTY(double fromMs READ fromMs NOTIFY spanChanged FINAL)
    Q_PROPERTY(double toMs READ toMs NOTIFY spanChanged FINAL)
    Q_PROPERTY(double nowMs READ nowMs NOTIFY nowChanged FINAL)
    Q_PROPERTY(double pixelsPerHour READ pixelsPerHour CONSTANT FINAL)
    Q_PROPERTY(int revision READ revision NOTIFY contentChanged FINAL) // the rows' programmes changed
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged FINAL)
    Q_PROPERTY(double selectedStart READ selectedStart NOTIFY selectionChanged FINAL) // 0: none
    Q_PROPERTY(double selectedStop READ selectedStop NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedTimes READ selectedTimes NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedDescription READ selectedDescription NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedEpisode READ selectedEpisode NOTIFY selectionChanged FINAL)
    // Its times, category and episode on one line.
    Q_PROPERTY(QString selectedFacts READ selectedFacts NOTIFY selectionChanged FINAL)
    // The selected programme has ended and its channel's archive still holds it.
    Q_PROPERTY(bool selectedReplayable READ selectedReplayable NOTIFY selectionChanged FINAL)
public:
    static constexpr double kPixelsPerHour = 240;
    static constexpr qint64 kShownAheadMs = 24ll * 3600 * 1000; // at least, when the data ends sooner

    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit GuideGrid(QObject *parent);
    ~GuideGrid() override;
    static GuideGrid *instance();
    static GuideGrid *create(QQmlEngine *, QJSEngine *);
    // Where the rows come from and where a choice goes; the guide whose store is read.
    void attach(MainController *main, ProgrammeGuide *guide);

    bool isOpen() const { return m_open; }
    double fromMs() const { return double(m_fromMs); }
    double toMs() const { return double(m_toMs); }
    double nowMs() const { return double(m_nowMs); }
    double pixelsPerHour() const { return kPixelsPerHour; }
    int revision() const { return m_revision; }
    int selectedRow() const { return m_row; }
    double selectedStart() const { return double(m_selected.start); }
    double selectedStop() const { return double(m_selected.stop); }
    QString selectedTitle() const { return m_selected.title; }
    QString selectedTimes() const;
    QString selectedDescription() const { return m_selected.description; }
    QString selectedCategory() const { return m_selected.category; }
    QString selectedEpisode() const { return m_selected.episode; }
    QString selectedFacts() const;
    bool selectedReplayable() const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggle() { m_open ? close() : open(); }
    // The programmes of a row overlapping [fromMs, toMs): each {start, stop,
    // title, archive}; archive: it has ended and can be replayed.
    Q_INVOKABLE QVariantList blocks(int row, double fromMs, double toMs);
    // A key pressed in the grid; `pageRows` rows make a screen. True when it was the grid's.
    Q_INVOKABLE bool key(int key, int modifiers, int pageRows);
    // A click on a programme: selects it, and plays the channel when it is on
    // now, or the programme from the channel's archive when it has ended.
    Q_INVOKABLE void activate(int row, double startMs);
    // A time as the user's locale writes it (12 or 24 hours).
    Q_INVOKABLE QString timeText(double ms) const;
    Q_INVOKABLE QString dayText(double ms) const;

signals:
    void isOpenChanged();
    void spanChanged();
    void nowChanged();
    void contentChanged();
    void selectionChanged();
    // A programme that has ended, to be played from the channel's archive:
    // the address that replays it, and its title.
    void replayRequested(const PlaylistItemPtr &channel, const QString &link, const QString &title);

private:
    QList<StoredProgramme> programmesOf(int row, qint64 fromMs, qint64 toMs);
    int rowCount() const;
    void selectAt(int row, qint64 ms);
    void setSelection(int row, const StoredProgramme &programme);
    void playSelected();
    CatchupSpec archiveOf(int row) const;
    void updateSpan();
    GuideStore *store();

    QPointer<MainController> m_main;
    QPointer<ProgrammeGuide> m_guide;
    std::unique_ptr<GuideStore> m_store;
    QTimer m_clock; // the "now" line moves each minute
    bool m_open = false;
    qint64 m_fromMs = 0, m_toMs = 0, m_nowMs = 0;
    int m_revision = 0;
    int m_row = -1;
    qint64 m_focusMs = 0; // the time Up and Down keep to
    StoredProgramme m_selected;
};
