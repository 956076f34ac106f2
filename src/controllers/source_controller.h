#pragma once
#include "catalogue/playlist_download.h"
#include "controllers/controller.h"
#include "controllers/source_list.h"
#include "playlist/xtream_documents.h"
#include "player/file_options.h"

#include <QHash>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class MainController;
class PreferenceStore;
class SecretStore;
class XtreamClient;
class QQmlEngine;
class QJSEngine;

// The user's own list sources: M3U playlists by address or file, and
// provider accounts. It keeps them (SourceList, passwords in the secret
// store), builds the mode menu's entries below the five modes, hands a chosen
// source's list to the main controller as a list origin, and turns a link
// of one of its sources into what the player opens (an account's address
// with its password, built at play time; a file's local media allowed).
class SourceController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The mode menu: the five modes {mode, text}, then each source
    // {source: id, text: name}, then {add: true, text: "Add playlist…"}.
    Q_PROPERTY(QVariantList menu READ menu NOTIFY menuChanged FINAL)
    // The entry of what the list shows.
    Q_PROPERTY(int menuIndex READ menuIndex NOTIFY menuChanged FINAL)
    // The id of the source shown; "" while a mode is.
    Q_PROPERTY(QString shownSourceId READ shownSourceId NOTIFY menuChanged FINAL)
    // Passwords last for this session only (no secret store): the dialogs say so.
    Q_PROPERTY(bool passwordsSessionOnly READ passwordsSessionOnly NOTIFY passwordsSessionOnlyChanged FINAL)

public:
    // The main controller shows the lists; the store keeps the sources (open
    // already); the secret store keeps the passwords. All must outlive it.
    SourceController(MainController *main, PreferenceStore *store, SecretStore *secrets, QObject *parent);
    ~SourceController() override;
    static SourceController *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<> onInit() override;

    const QList<PlaylistSource> &sources() const { return m_list.sources(); }
    QVariantList menu() const;
    int menuIndex() const;
    QString shownSourceId() const;
    bool passwordsSessionOnly() const;

    // A menu entry chosen: a mode or a source is shown; "Add playlist…"
    // asks the window for its dialog (addRequested).
    Q_INVOKABLE void activate(int index);

    // The dialog's form: kind ("m3u", "file", "xtream"), name, location
    // (address, path or server), userAgent, user, password. Adds the source
    // and shows it; answers its id, or "" when the form is refused (a
    // message dialog says why).
    Q_INVOKABLE QString addSource(const QVariantMap &form);
    // Changes a source (a password left empty keeps the one kept) and shows it again.
    Q_INVOKABLE bool editSource(const QString &id, const QVariantMap &form);
    Q_INVOKABLE void renameSource(const QString &id, const QString &name);
    // Downloads its list again and shows it.
    Q_INVOKABLE void refreshSource(const QString &id);
    // Forgets the source and its password; favourites and history stay.
    Q_INVOKABLE void removeSource(const QString &id);
    // A source's form for the edit dialog, and for an account its state
    // ("status", "expiry") as the server last said.
    Q_INVOKABLE QVariantMap sourceDetails(const QString &id) const;
    QCoro::Task<> chooseSource(QString id);

    // The program's argument, or a later start's: a playlist address or file,
    // or an account's address (get.php?username=…&password=…). The source is
    // added, or found when the same is there, and shown.
    QCoro::Task<> openArgument(QString argument);

    // A link about to be played: an account's becomes its address with the
    // password; a file source's may name local media. Other links stay.
    void prepareToOpen(const QString &link, FileToOpen *file) const;

signals:
    void menuChanged();
    void passwordsSessionOnlyChanged();
    void addRequested();
    void dialogRequested(const QVariantMap &dialog);
    // A source was added, or found, for an argument.
    void sourceOpened(const QString &id);

private:
    // source_controller_loading.cpp: fetching a source's list.
    QCoro::Task<PlaylistResult> fetchList(QString id);
    QCoro::Task<PlaylistResult> fetchAccount(PlaylistSource source);
    QCoro::Task<std::optional<QString>> passwordOf(const PlaylistSource &source);
    void keepPassword(const PlaylistSource &source, const QString &password);
    std::optional<PlaylistSource> sourceFromForm(const QVariantMap &form, const QString &id, QString *why) const;
    std::optional<PlaylistSource> sourceFromArgument(const QString &argument, QString *password) const;
    void refuse(const QString &why);
    void forgetLoaded(const QString &id);
    void forgetCopyOf(const PlaylistSource &source);

    MainController *m_main;
    PreferenceStore *m_store;
    SecretStore *m_secrets;
    XtreamClient *m_xtream;
    SourceList m_list;
    QHash<QString, QString> m_passwords;          // by source id, for this run, in memory only
    QHash<QString, XtreamAccountInfo> m_accounts; // by source id: the account as its server last said
    QHash<QString, QString> m_localLinks;         // links of file sources, to their source's id
};
