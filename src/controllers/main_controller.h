#pragma once
#include "controllers/channel_list_model.h"
#include "controllers/list_status.h"
#include "playlist/guide_refs.h"
#include "playlist/stream_options.h"
#include "controllers/controller.h"
#include "controllers/text_field_controller.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <functional>
#include <QSet>
#include <memory>
#include <optional>

class PlaylistLoader;
struct PlaylistResult;
struct ListRefresh;
class FavoritesHistory;
class PreferenceStore;
class RemoteController;
class QQmlEngine;
class QJSEngine;

// The program's central controller: the list modes and their caches, the
// group filter, the search, and the favourites list. It owns the preference
// store and the favourites and history. Its start waits for the remote
// configuration, which the RemoteController it is handed reads.
class MainController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(bool isListLoading READ isListLoading NOTIFY isListLoadingChanged FINAL)
    Q_PROPERTY(ListMode listMode READ listMode WRITE setListMode NOTIFY listModeChanged FINAL)
    // The mode's text, and the texts of all modes in the menu's order.
    Q_PROPERTY(QString selectedMode READ selectedMode WRITE setSelectedMode NOTIFY listModeChanged FINAL)
    Q_PROPERTY(bool showChannels READ showChannels NOTIFY showChannelsChanged FINAL)
    Q_PROPERTY(bool isBrowseMode READ isBrowseMode NOTIFY isBrowseModeChanged FINAL)
    // Views also read it again through the isListLoading pulse.
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged FINAL)
    Q_PROPERTY(ChannelListModel *channels READ channelsModel CONSTANT FINAL)
    Q_PROPERTY(TextFieldController *searchController READ searchController CONSTANT FINAL)
    Q_PROPERTY(QStringList modes READ modes CONSTANT FINAL)
    // The mode menu's entries, in its order: {mode: ListMode, text}.
    Q_PROPERTY(QVariantList modeMenu READ modeMenu CONSTANT FINAL)
    // The key of the user's source whose list is shown; "" while a mode's is.
    Q_PROPERTY(QString shownSource READ shownSource NOTIFY shownSourceChanged FINAL)
    // The offline mark and the download bar of the list shown.
    Q_PROPERTY(ListStatus *listStatus READ listStatus CONSTANT FINAL)

public:
    // The remote side must outlive it. Takes a parent so that QML uses
    // create() instead of constructing its own.
    MainController(RemoteController *remote, QObject *parent);
    ~MainController() override;
    static MainController *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<> onInit() override;

    // The list modes, in the sidebar's order; modeText gives what it shows.
    enum class ListMode { AllChannels, Categories, Languages, Countries, Regions };
    Q_ENUM(ListMode)
    static constexpr int kListModes = 5;
    static QString modeText(ListMode mode);
    static std::optional<ListMode> modeFromText(const QString &text);

    // What fills a list: the key its records are kept under for the run, the
    // playlist's address, and whether it shows its group titles first. The
    // collection's modes are one kind of origin; the choosing, the caches and
    // the "last choice decides" rule work on origins, so a playlist of the
    // user's own can be one beside them under a key of its own.
    struct ListOrigin
    {
        QString key;
        QString url;
        bool grouped = false;
        // A source of the user's: how its list is fetched (instead of a
        // plain download of `url`); its channels are shown at once, with
        // their group titles gathered for the group filter.
        std::function<QCoro::Task<PlaylistResult>()> fetch;
        // A source of the user's downloaded like a mode's playlist (its copy
        // kept, shown offline), with its own user agent if it has one.
        bool ownSource = false;
        QString userAgent;
        bool isSource() const { return ownSource || bool(fetch); }
    };
    static ListOrigin originOf(ListMode mode);

    // --- state (see the field list of the controller) ---
    bool isLoading() const { return m_isLoading; }
    // The start-up steps have run (the first list shown, or its error).
    bool hasStarted() const { return m_started; }
    bool isListLoading() const { return m_isListLoading; }
    // The remote configuration's version gate: no channel is chosen while it is closed.
    bool isVersionValid() const;
    ListMode listMode() const { return m_selectedMode; }
    void setListMode(ListMode mode);
    // The mode by its text (the sidebar's); a text that names no mode changes nothing.
    QString selectedMode() const { return modeText(m_selectedMode); }
    void setSelectedMode(const QString &text);
    bool showChannels() const { return m_showChannels; }
    bool isBrowseMode() const { return m_isBrowseMode; }
    QStringList categories() const { return m_categories; }
    const QStringList &allCategories() const { return m_allCategories; }
    ChannelListModel *channelsModel() { return &m_channels; }
    const PlaylistItems &channels() const { return m_channels.items(); }
    const PlaylistItems &currentChannels() const { return m_currentChannels; }
    // The favourites and the history, shared with the playback controller.
    FavoritesHistory *lists() const { return m_lists; }
    TextFieldController *searchController() { return &m_searchController; }
    PlaylistItems cacheFor(ListMode mode) const { return m_caches.value(originOf(mode).key); }
    PlaylistItems cacheFor(const QString &modeText) const; // All Channels' for an unknown text
    PreferenceStore *prefs() const { return m_prefs; }
    PlaylistLoader *playlistLoader() const { return m_playlistLoader; }
    QStringList modes() const;
    QVariantList modeMenu() const;

    static QString playlistUrl(ListMode mode);

    // --- playlist loader and error dialog ---
    QCoro::Task<> fetchPlaylist(QString url);
    // Shows a downloaded playlist, or the error dialog and an empty list.
    void showPlaylist(PlaylistResult result);
    // A downloaded playlist becomes its origin's cache; its stream headers
    // and guides are kept whether or not the origin is still shown.
    void keepPlaylist(const QString &key, PlaylistResult &result);
    // The same for a list of `origin`, its streams given the origin's user agent.
    void keepPlaylist(const ListOrigin &origin, PlaylistResult &result);
    QVariantMap errorDialog(const QString &message) const;
    void openDialog(const QVariantMap &dialog);

    // --- list modes, group filter, search ---
    Q_INVOKABLE void loadList(); // started without waiting by the sidebar
    QCoro::Task<> loadListAsync();
    // Shows the list an origin fills, from its cache or downloaded; a later
    // choice of what the list shows takes over.
    QCoro::Task<> chooseList(ListOrigin origin);
    // False when the download was cancelled: nothing changed.
    QCoro::Task<bool> downloadChannels(ListOrigin origin);
    QCoro::Task<PlaylistResult> regionsFromCountries();
    void collectGroupTitles();
    Q_INVOKABLE void filterChannelsByGroupTitle(const QString &title);
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void toggleSearchMode(bool browse);
    Q_INVOKABLE void onChannelTapAt(int row);
    void onChannelTap(const PlaylistItemPtr &item);

    // --- the user's sources (main_controller_sources.cpp) ---
    QString shownSource() const { return m_shownSource ? m_shownSource->key : QString(); }
    // Shows a source's list (as chooseList); the reload button shows it again.
    QCoro::Task<> chooseSourceList(ListOrigin origin);
    // The group filter of a source's list: one group title's channels, or all.
    Q_INVOKABLE void showSourceGroup(const QString &title);
    Q_INVOKABLE void showWholeSource();
    // A source's list is no longer kept (refreshed, edited or removed).
    void forgetList(const QString &key);
    // --- kept copies of lists (main_controller_copies.cpp) ---
    // An origin's list, kept as its cache: its copy on disk at once when one
    // reads (then refreshed in the background, the shown list replaced in
    // place when a newer one comes), else downloaded. Fails only without a copy.
    QCoro::Task<PlaylistResult> openList(ListOrigin origin);
    ListStatus *listStatus() { return &m_listStatus; }

    // --- favourites (the favourites list's row menu) ---
    Q_INVOKABLE void removeFromFavoritesAt(int row);
    void removeFromFavorites(const PlaylistItemPtr &item);

signals:
    void isLoadingChanged();
    void startUpEnded();
    void isListLoadingChanged();
    void listModeChanged();
    void showChannelsChanged();
    void isBrowseModeChanged();
    void categoriesChanged();
    void shownSourceChanged();
    void dialogRequested(const QVariantMap &dialog);
    // For the playback side, which the wiring connects (AppBindings): this
    // controller does not depend on the player.
    void channelChosen(const PlaylistItemPtr &item);
    // A playlist was loaded: the HTTP headers its streams ask for and its
    // programme guide's addresses and channel ids, for whoever keeps them.
    void playlistKept(const StreamHeadersList &headers, const GuideRefs &guide);

private:
    void setIsLoading(bool v);
    void setIsListLoading(bool v);
    void setShowChannels(bool v);
    void setIsBrowseMode(bool v);
    void pulse();
    void onSearchFieldChanged();
    void setCategories(QStringList titles);
    void setShownSource(std::optional<ListOrigin> origin);
    static QStringList groupTitlesOf(const PlaylistItems &items);
    static PlaylistItems filterByName(const PlaylistItems &items, const QString &query);
    static QStringList filterTitles(const QStringList &titles, const QString &query);

    QCoro::Task<> refreshCopyInBackground(ListOrigin origin, QCoro::Task<ListRefresh> refresh);
    void takeRefresh(const ListOrigin &origin, ListRefresh &refresh);
    void retryOfflineList(const ListOrigin &origin);
    void replaceShownList(const ListOrigin &origin);
    void cancelDownload(const QString &key, const QString &url);
    void showAgain(const QString &key); // after a cancelled choice

    // Fields, in the controller's documented order (docs/ARCHITECTURE.md, "Controllers' fields").
    RemoteController *m_remote;
    PreferenceStore *m_prefs = nullptr; // shared with the favourites and history and the notice counters
    PlaylistLoader *m_playlistLoader = nullptr;
    bool m_isLoading = true;
    bool m_started = false;
    bool m_isListLoading = false;
    ListMode m_selectedMode = ListMode::AllChannels;
    bool m_showChannels = true;
    PlaylistItems m_currentChannels;
    QStringList m_allCategories;
    TextFieldController m_searchController;
    ChannelListModel m_channels;
    FavoritesHistory *m_lists; // favorites and history
    QStringList m_categories;
    QHash<QString, PlaylistItems> m_caches; // by origin's key; none or empty until loaded
    bool m_isBrowseMode = true;
    quint64 m_listChoice = 0;                // counts the choices of what the list shows; the last one's download shows
    std::optional<ListOrigin> m_shownSource; // the user's source chosen last, while no mode has been since
    std::optional<QString> m_groupShown;     // the group the channels are narrowed to
    ListStatus m_listStatus;                 // the shown list's offline mark and download
    QSet<QString> m_cancelled;               // origins whose download the user ended
};
