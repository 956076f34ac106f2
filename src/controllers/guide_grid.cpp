/*
 * Works out the rows, time span, blocks and selection of the programme grid and starts what is
 * selected. Rows are those of the main controller's channel model; programmes come from the
 * guide's store, which is opened when first needed and released by close(). Times are milliseconds
 * since the epoch. m_focusMs keeps the column while the row changes, and m_selected the programme
 * there, with start 0 for an empty place. attach() must come first, as there are no rows without
 * it.
 */
#include "guide_grid.h"

#include "controllers/main_controller.h"
#include "base/debug_log.h"
#include "controllers/programme_guide.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJSEngine>
#include <QLocale>
#include <QVariantMap>
#include <algorithm>

namespace {
constexpr qint64 kHourMs = 3600 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr qint64 kLookAroundMs = 2 * kDayMs; // the furthest Left and Right look for a neighbour

qint64 currentMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Ended (what is on now plays live) and still in the channel's archive.
bool replayable(const CatchupSpec &archive, const StoredProgramme &p, qint64 nowMs)
{
    // Start 0 marks the empty selection, whose stop would otherwise pass for a programme long
    // ended.
    return p.start != 0 && p.stop <= nowMs && Catchup::inArchive(archive, p.start, nowMs);
}
} // namespace

GuideGrid::GuideGrid(QObject *parent) : QObject(parent)
{
    m_nowMs = currentMs();
    // Only open() starts the timer, so a closed grid does not tick.
    m_clock.setInterval(60 * 1000);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        m_nowMs = currentMs();
        emit nowChanged();
    });
}

GuideGrid::~GuideGrid() = default;

GuideGrid *GuideGrid::instance()
{
    static QPointer<GuideGrid> grid;
    if (!grid)
        grid = new GuideGrid(QCoreApplication::instance());
    return grid;
}

GuideGrid *GuideGrid::create(QQmlEngine *, QJSEngine *)
{
    GuideGrid *grid = instance();
    QJSEngine::setObjectOwnership(grid, QJSEngine::CppOwnership);
    return grid;
}

void GuideGrid::attach(MainController *main, ProgrammeGuide *guide)
{
    // The signals were connected from the channel model, so that is the sender to disconnect, not
    // the main controller.
    if (m_main)
        disconnect(m_main->channelsModel(), nullptr, this, nullptr);
    if (m_guide)
        disconnect(m_guide, nullptr, this, nullptr);
    m_main = main;
    m_guide = guide;
    const auto refresh = [this] {
        // Raised before the signal, so listeners read the new number. Span and selection wait
        // while the grid is closed, since open() works out both.
        ++m_revision;
        emit contentChanged();
        if (m_open) {
            updateSpan();
            // The list may have become shorter: row 9 of a list now 4 long becomes 3. The inner
            // max keeps the upper bound at 0 for an empty list, as clamp() needs bounds in order.
            selectAt(std::clamp(m_row, 0, std::max(0, rowCount() - 1)), m_focusMs);
        }
    };
    if (main)
        connect(main->channelsModel(), &QAbstractItemModel::modelReset, this, refresh);
    if (guide)
        connect(guide, &ProgrammeGuide::guideChanged, this, refresh);
}

GuideStore *GuideGrid::store()
{
    if (!m_guide)
        return nullptr;
    const QString path = m_guide->storePath();
    // While the file does not exist nothing is opened, and the next call looks again.
    if (!m_store && QFile::exists(path))
        m_store = std::make_unique<GuideStore>(path);
    return m_store.get();
}

int GuideGrid::rowCount() const { return m_main ? m_main->channelsModel()->count() : 0; }

void GuideGrid::open()
{
    if (m_open)
        return;
    m_open = true;
    m_nowMs = currentMs();
    m_clock.start();
    updateSpan();
    // The row of the last visit is kept, but the time returns to now. Without channels the row is
    // -1.
    selectAt(rowCount() > 0 ? std::max(0, m_row) : -1, m_nowMs);
    emit nowChanged();
    emit isOpenChanged();
}

void GuideGrid::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_clock.stop();
    m_store.reset(); // the store's file stays free for pruning while the grid is closed
    emit isOpenChanged();
}

void GuideGrid::updateSpan()
{
    // From a week back (what the store keeps) to the end of the data, a day ahead at least.
    const qint64 hourStart = m_nowMs - m_nowMs % kHourMs;
    // hourStart is rounded down, 14:25 UTC to 14:00, so calls within the same hour start from the
    // same edges. Without a store this minimum is the end.
    qint64 to = hourStart + kShownAheadMs;
    if (GuideStore *s = store(); s && m_guide)
        to = std::max(to, s->span(m_guide->addresses()).second);
    const qint64 from = hourStart - GuideStore::kKeepBackMs;
    if (from != m_fromMs || to != m_toMs) {
        m_fromMs = from;
        m_toMs = to;
        emit spanChanged();
    }
}

QList<StoredProgramme> GuideGrid::programmesOf(int row, qint64 fromMs, qint64 toMs)
{
    if (!m_main || !m_guide || row < 0 || row >= rowCount())
        return {};
    const PlaylistItemPtr item = m_main->channelsModel()->at(row);
    const QString id = item ? m_guide->channelIdOf(item->link()) : QString();
    // A channel without a guide id does not cause the store to be opened.
    GuideStore *s = id.isEmpty() ? nullptr : store();
    return s ? s->programmes(m_guide->addresses(), id, fromMs, toMs) : QList<StoredProgramme>{};
}

CatchupSpec GuideGrid::archiveOf(int row) const
{
    if (!m_main || !m_guide || row < 0 || row >= rowCount())
        return {};
    const PlaylistItemPtr item = m_main->channelsModel()->at(row);
    return item ? m_guide->catchupOf(item->link()) : CatchupSpec{};
}

QVariantList GuideGrid::blocks(int row, double fromMs, double toMs)
{
    QVariantList out;
    const CatchupSpec archive = archiveOf(row);
    // Read once, so all blocks of the row are judged by the same moment. Times go to QML as
    // doubles, which hold epoch milliseconds exactly where a 32-bit int would overflow.
    const qint64 now = currentMs();
    for (const StoredProgramme &p : programmesOf(row, qint64(fromMs), qint64(toMs)))
        out.append(QVariantMap{{QStringLiteral("start"), double(p.start)},
                               {QStringLiteral("stop"), double(p.stop)},
                               {QStringLiteral("title"), p.title},
                               {QStringLiteral("archive"), replayable(archive, p, now)}});
    return out;
}

bool GuideGrid::selectedReplayable() const { return replayable(archiveOf(m_row), m_selected, currentMs()); }

void GuideGrid::setSelection(int row, const StoredProgramme &programme)
{
    m_row = row;
    m_selected = programme;
    emit selectionChanged();
}

void GuideGrid::selectAt(int row, qint64 ms)
{
    // The time asked for is kept, not the start of the programme found, so moving over long
    // programmes or gaps stays in the same column.
    m_focusMs = ms;
    // A window of one millisecond asks for what runs at that time; in a gap the selection becomes
    // the empty programme.
    const QList<StoredProgramme> found = programmesOf(row, ms, ms + 1);
    setSelection(row, found.isEmpty() ? StoredProgramme{} : found.first());
}

bool GuideGrid::key(int key, int modifiers, int pageRows)
{
    // These combinations are left to the caller; Shift alone does not stop a key.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int count = rowCount();
    const int row = std::max(0, m_row);
    // At least one row, so the page keys still move when pageRows is 0.
    const int page = std::max(1, pageRows);
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_G: close(); return true;
    case Qt::Key_Home: selectAt(row, m_nowMs = currentMs()); return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Leaves before clamp(), whose upper bound would be -1. The key still counts as handled.
        if (count == 0)
            return true;
        const int step = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : key == Qt::Key_PageUp ? -page : page;
        // With 20 rows and a page of 8, Page Down from row 15 aims at 23 and ends at 19. From -1,
        // Down gives 0.
        selectAt(std::clamp(m_row + step, 0, count - 1), m_focusMs);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The programme before or after the selected one; from an empty
        // place, the nearest on that side of the time kept.
        const bool back = key == Qt::Key_Left;
        // With 20:00 to 21:00 selected, Left searches back from 20:00 and Right onward from 21:00.
        const qint64 edge = m_selected.start != 0 ? (back ? m_selected.start : m_selected.stop) : m_focusMs;
        const QList<StoredProgramme> near =
            back ? programmesOf(row, edge - kLookAroundMs, edge) : programmesOf(row, edge, edge + kLookAroundMs);
        const StoredProgramme *found = nullptr;
        if (back) {
            // Relies on the list being in order of start: walked from its end, the first match is
            // the nearest earlier programme.
            for (auto it = near.crbegin(); it != near.crend() && !found; ++it)
                if (it->start < edge)
                    found = &*it;
        } else {
            // From a selected programme, only one starting at its stop or later counts. From an
            // empty place, one that began before the kept time but ends after it counts too.
            for (auto it = near.cbegin(); it != near.cend() && !found; ++it)
                if (it->start >= edge || (m_selected.start == 0 && it->stop > edge))
                    found = &*it;
        }
        // With no neighbour in reach the selection stays as it is.
        if (found) {
            // The column moves to the new programme's start, so Up and Down continue from there.
            m_focusMs = found->start;
            setSelection(row, *found);
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: playSelected(); return true;
    default: return false;
    }
}

void GuideGrid::activate(int row, double startMs)
{
    // Looks up what runs at startMs; where nothing does, the selection is empty and playSelected()
    // returns at once.
    selectAt(row, qint64(startMs));
    playSelected();
}

void GuideGrid::playSelected()
{
    const qint64 now = currentMs();
    if (!m_main || m_row < 0 || m_selected.start == 0)
        return;
    // The start counts as live and the stop does not: a programme ending at 21:00 is a matter for
    // the archive from 21:00 exactly.
    if (m_selected.start <= now && now < m_selected.stop) {
        m_main->onChannelTapAt(m_row);
        return;
    }
    const CatchupSpec archive = archiveOf(m_row);
    const PlaylistItemPtr item = m_main->channelsModel()->at(m_row);
    // Judged again at this moment, because a programme may have left the archive since its block
    // was drawn.
    if (!item || !replayable(archive, m_selected, now) || !m_main->isVersionValid())
        return;
    const CatchupLink replay = Catchup::address(item->link(), archive, {m_selected.start, m_selected.stop, now});
    // The address can still be refused; the reason is logged and no replay is requested.
    if (!replay.allowed()) {
        DebugLog::write(logControllers(),
                        QStringLiteral("Catch-up refused for %1: %2").arg(item->name(), replay.refusal));
        return;
    }
    emit replayRequested(item, replay.link, m_selected.title);
}

QString GuideGrid::selectedTimes() const
{
    if (m_selected.start == 0)
        return {};
    return dayText(double(m_selected.start)) + u' ' + timeText(double(m_selected.start)) + QStringLiteral(" \u2013 ") +
           timeText(double(m_selected.stop));
}

QString GuideGrid::selectedFacts() const
{
    QStringList facts{selectedTimes(), m_selected.category, m_selected.episode};
    // Drops missing facts so that no separator stands beside a blank. For an empty selection the
    // text is usually empty altogether.
    facts.removeAll(QString());
    return facts.join(QStringLiteral("  \u00b7  "));
}

QString GuideGrid::timeText(double ms) const
{
    // The locale's short form, without seconds where it has them (the C locale's does).
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // The colon goes with the seconds: HH:mm:ss becomes HH:mm, and a format without them is
    // unchanged.
    format.remove(QLatin1String(":ss"));
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime().time(), format);
}

QString GuideGrid::dayText(double ms) const
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime().date();
    return QLocale().toString(day, QStringLiteral("ddd d MMM"));
}
