/*
 * Keeps the user's own playlist sources (web addresses, local files and accounts) and has the main
 * controller show the chosen one. A form or an opened argument is checked, made into a
 * PlaylistSource, stored in m_list and passed by id to chooseSource, which hands over either an
 * address or a function that fetches the list. The id also links a source to its password, account
 * information and local links, while its origin key names its list in the main controller. Changes
 * to a source drop its loaded list before it is chosen again, and prepareToOpen uses the same
 * tables when a link is played.
 */
#include "source_controller.h"

#include "base/debug_log.h"
#include "catalogue/playlist_loader.h"
#include "catalogue/xtream_client.h"
#include "controllers/controller_registry.h"
#include "controllers/dialog_request.h"
#include "controllers/main_controller.h"
#include "platform/secret_store.h"
#include "playlist/xtream_address.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>
#include <QCoro/QCoroSignal>

namespace {
// A missing field reads as empty text. Passwords are not read through here, because trimming would
// change one that begins or ends with a space.
QString formText(const QVariantMap &form, const char *name)
{
    return form.value(QLatin1String(name)).toString().trimmed();
}

std::optional<PlaylistSource::Kind> kindFromText(const QString &text)
{
    if (text == QLatin1String("m3u"))
        return PlaylistSource::Kind::Address;
    if (text == QLatin1String("file"))
        return PlaylistSource::Kind::File;
    if (text == QLatin1String("xtream"))
        return PlaylistSource::Kind::Account;
    return std::nullopt;
}

// The reverse of kindFromText: both must use the same words, or the details of a source could not
// be sent back as a form.
QString kindText(PlaylistSource::Kind kind)
{
    switch (kind) {
    case PlaylistSource::Kind::Address: return QStringLiteral("m3u");
    case PlaylistSource::Kind::File: return QStringLiteral("file");
    case PlaylistSource::Kind::Account: return QStringLiteral("xtream");
    }
    return {};
}

// The host is required as well, so an address with the right scheme but nothing after the slashes
// is refused.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// A name for a source the user did not name: the file's or the address's last part, or its host.
QString nameFrom(const QString &location)
{
    const QUrl url(location);
    // A path "/tv/list.m3u" gives "list.m3u". An address whose path is empty or ends in a slash
    // has no file name, and the host is used instead.
    const QString file = QFileInfo(url.isLocalFile() || url.scheme().isEmpty() ? location : url.path()).fileName();
    if (!file.isEmpty())
        return file;
    return url.host().isEmpty() ? location : url.host();
}
} // namespace

SourceController::SourceController(MainController *main, PreferenceStore *store, SecretStore *secrets, QObject *parent)
    : Controller(parent),
      m_main(main),
      m_store(store),
      m_secrets(secrets),
      m_xtream(new XtreamClient(this))
{
    m_list.load(store);
    // The main controller and the secret store may both be null; the methods below check before
    // using them.
    if (m_main) {
        connect(m_main, &MainController::shownSourceChanged, this, &SourceController::menuChanged);
        connect(m_main, &MainController::listModeChanged, this, &SourceController::menuChanged);
    }
    if (m_secrets)
        connect(m_secrets, &SecretStore::sessionOnlyChanged, this, &SourceController::passwordsSessionOnlyChanged);
}

SourceController::~SourceController() = default;

SourceController *SourceController::create(QQmlEngine *, QJSEngine *)
{
    return ControllerRegistry::forQml<SourceController>();
}

QCoro::Task<> SourceController::onInit()
{
    // The accounts' passwords, read once, so a favourite of an account plays
    // before its list is shown this run.
    QPointer<SourceController> self(this);
    // A copy, because the user may add or remove sources while a password is awaited, which would
    // upset a loop over the list itself.
    const QList<PlaylistSource> sources = m_list.sources();
    for (const PlaylistSource &source : sources) {
        if (source.kind != PlaylistSource::Kind::Account)
            continue;
        const std::optional<QString> password = co_await passwordOf(source);
        // The controller may have been destroyed during the wait; no member may be touched then.
        if (!self)
            co_return;
        Q_UNUSED(password);
    }
}

bool SourceController::passwordsSessionOnly() const { return m_secrets && m_secrets->sessionOnly(); }

// menuIndex and activate rely on this order: the list modes, then the sources as m_list holds
// them, then the entry that adds one. With two sources, that last entry has index kListModes + 2.
// modeMenu must therefore give exactly kListModes entries.
QVariantList SourceController::menu() const
{
    QVariantList entries = m_main ? m_main->modeMenu() : QVariantList();
    for (const PlaylistSource &s : m_list.sources())
        entries << QVariantMap{{QStringLiteral("source"), s.id}, {QStringLiteral("text"), s.name}};
    entries << QVariantMap{{QStringLiteral("add"), true}, {QStringLiteral("text"), tr("Add playlist…")}};
    return entries;
}

// Empty when the list on show belongs to none of the user's sources, which menuIndex takes to mean
// that a list mode is selected.
QString SourceController::shownSourceId() const
{
    const QString key = m_main ? m_main->shownSource() : QString();
    for (const PlaylistSource &s : m_list.sources())
        if (s.originKey() == key)
            return s.id;
    return {};
}

int SourceController::menuIndex() const
{
    if (!m_main)
        return -1;
    const QString shown = shownSourceId();
    if (shown.isEmpty())
        return int(m_main->listMode());
    for (int i = 0; i < m_list.sources().size(); ++i)
        if (m_list.sources()[i].id == shown)
            return MainController::kListModes + i;
    return -1;
}

void SourceController::activate(int index)
{
    if (!m_main || index < 0)
        return;
    // The reverse of menuIndex: an index below kListModes is a mode, the next ones are positions
    // in m_list, and whatever lies beyond is the add entry.
    if (index < MainController::kListModes) {
        m_main->setListMode(MainController::ListMode(index));
        m_main->loadList();
    } else if (index < MainController::kListModes + m_list.sources().size()) {
        chooseSource(m_list.sources()[index - MainController::kListModes].id);
    } else {
        emit addRequested();
        emit menuChanged(); // the menu shows what the list shows, not "Add playlist…"
    }
}

// The id is taken by value because the coroutine can outlive the caller's string. The pointer from
// find is used only before the first wait, since changes to m_list may invalidate it.
QCoro::Task<> SourceController::chooseSource(QString id)
{
    const PlaylistSource *source = m_list.find(id);
    if (!source || !m_main)
        co_return;
    MainController::ListOrigin origin;
    origin.key = source->originKey();
    origin.url = source->location;
    if (source->kind == PlaylistSource::Kind::Address) {
        // Its last good copy is kept and shown first, as the collection's lists are.
        origin.ownSource = true;
        origin.userAgent = source->userAgent;
        co_await m_main->chooseSourceList(std::move(origin));
        co_return;
    }
    QPointer<SourceController> self(this);
    // The fetch may run after this controller is gone, so it holds a guarded pointer and the id,
    // not a pointer to the source. A vanished controller gives a result with an error.
    origin.fetch = [self, id]() -> QCoro::Task<PlaylistResult> {
        if (!self) {
            PlaylistResult gone;
            gone.error = QStringLiteral("the program is closing");
            co_return gone;
        }
        co_return co_await self->fetchList(id);
    };
    co_await m_main->chooseSourceList(std::move(origin));
}

void SourceController::refuse(const QString &why) { emit dialogRequested(DialogRequest::error(why)); }

// Returns a source and leaves why untouched, or returns nothing and fills why with the text for
// the user. Nothing is stored here, so a refused form changes nothing.
std::optional<PlaylistSource> SourceController::sourceFromForm(const QVariantMap &form, const QString &id,
                                                               QString *why) const
{
    const std::optional<PlaylistSource::Kind> kind = kindFromText(formText(form, "kind"));
    if (!kind) {
        *why = tr("Choose an address, a file or an account.");
        return std::nullopt;
    }
    PlaylistSource source;
    source.id = id;
    source.kind = *kind;
    source.userAgent = formText(form, "userAgent");
    const QString location = formText(form, "location");
    switch (*kind) {
    case PlaylistSource::Kind::Address: {
        const QUrl url(location);
        if (!isWebAddress(url)) {
            *why = tr("A playlist address starts with http:// or https://.");
            return std::nullopt;
        }
        source.location = url.toString();
        break;
    }
    case PlaylistSource::Kind::File: {
        const QUrl url(location);
        // Accepts a file URL, as a file dialog or a drop gives it, as well as a plain path.
        const QString path = url.isLocalFile() ? url.toLocalFile() : location;
        const QFileInfo file(path);
        if (path.isEmpty() || !file.isFile()) {
            *why = tr("No playlist file is at “%1”.").arg(path);
            return std::nullopt;
        }
        // Stored as an absolute path, so the source does not depend on the folder the program is
        // started from.
        source.location = file.absoluteFilePath();
        break;
    }
    case PlaylistSource::Kind::Account: {
        const std::optional<QUrl> server = XtreamAddress::serverAddress(location);
        source.user = formText(form, "user");
        if (!server || source.user.isEmpty()) {
            *why = tr("An account needs its server's address (http:// or https://) and a user name.");
            return std::nullopt;
        }
        source.location = server->toString();
        break;
    }
    }
    // The name comes after the location because a missing one is derived from it: user "u1" on
    // host "tv", with no path in the address, becomes "u1@tv".
    source.name = formText(form, "name");
    if (source.name.isEmpty())
        source.name = source.kind == PlaylistSource::Kind::Account
                          ? source.user + QLatin1Char('@') + nameFrom(source.location)
                          : nameFrom(source.location);
    // Checked for every kind of source, not only for accounts.
    if (!XtreamAddress::isAccountId(source.id)) {
        *why = tr("This source cannot be kept.");
        return std::nullopt;
    }
    return source;
}

// Returns the id of the new or already known source, or empty text after a refusal. The missing
// password is checked here and not in sourceFromForm, because an edit may leave it blank.
QString SourceController::addSource(const QVariantMap &form)
{
    QString why;
    std::optional<PlaylistSource> source = sourceFromForm(form, PlaylistSource::newId(), &why);
    const QString password = form.value(QStringLiteral("password")).toString();
    if (source && source->kind == PlaylistSource::Kind::Account && password.isEmpty())
        why = tr("An account needs its password.");
    // An empty why also means that source holds a value, which the lines below rely on.
    if (!why.isEmpty()) {
        refuse(why);
        return {};
    }
    if (const PlaylistSource *same = m_list.findSame(*source)) {
        // The same playlist or account again: shown, not added twice.
        const QString id = same->id;
        // The password just typed replaces the kept one, so adding an account again is a way to
        // renew it. The form's other fields are dropped.
        if (source->kind == PlaylistSource::Kind::Account)
            keepPassword(*same, password);
        chooseSource(id);
        return id;
    }
    // Stored before chooseSource, which looks the source up by its id.
    m_list.add(*source);
    if (source->kind == PlaylistSource::Kind::Account)
        keepPassword(*source, password);
    emit menuChanged();
    // Not awaited: the id is returned while the list may still be loading.
    chooseSource(source->id);
    return source->id;
}

// The id stays the same through an edit. A blank password field means that the kept password is
// not changed.
bool SourceController::editSource(const QString &id, const QVariantMap &form)
{
    const PlaylistSource *old = m_list.find(id);
    if (!old)
        return false;
    QString why;
    std::optional<PlaylistSource> source = sourceFromForm(form, id, &why);
    if (!source) {
        refuse(why);
        return false;
    }
    // Has to come before replace: old points into m_list and would no longer show the former
    // location.
    if (old->location != source->location)
        forgetCopyOf(*old);
    m_list.replace(*source);
    const QString password = form.value(QStringLiteral("password")).toString();
    if (source->kind == PlaylistSource::Kind::Account && !password.isEmpty())
        keepPassword(*source, password);
    forgetLoaded(id);
    emit menuChanged();
    chooseSource(id);
    return true;
}

// Only the label changes, so the loaded list is kept. A blank or unchanged name is ignored.
void SourceController::renameSource(const QString &id, const QString &name)
{
    const PlaylistSource *old = m_list.find(id);
    const QString trimmed = name.trimmed();
    if (!old || trimmed.isEmpty() || trimmed == old->name)
        return;
    PlaylistSource renamed = *old;
    renamed.name = trimmed;
    m_list.replace(renamed);
    emit menuChanged();
}

// The loaded list is dropped first so that choosing the source reads it again. The copy on disk
// stays, and can be shown meanwhile.
void SourceController::refreshSource(const QString &id)
{
    if (!m_list.find(id))
        return;
    forgetLoaded(id);
    chooseSource(id);
}

// A playlist address the user no longer has leaves no list behind on disk.
void SourceController::forgetCopyOf(const PlaylistSource &source)
{
    if (source.kind == PlaylistSource::Kind::Address && m_main)
        m_main->playlistLoader()->forgetCopy(source.location);
}

void SourceController::removeSource(const QString &id)
{
    const PlaylistSource *old = m_list.find(id);
    if (!old)
        return;
    // Copied because old points into m_list, and the kind and password key are still needed after
    // the entry is removed.
    const PlaylistSource removed = *old;
    // Asked before the removal, since shownSourceId searches m_list; forgetLoaded needs the entry
    // there for the same reason.
    const bool shown = shownSourceId() == id;
    forgetLoaded(id);
    forgetCopyOf(removed);
    m_passwords.remove(id);
    m_accounts.remove(id);
    m_list.remove(id);
    if (removed.kind == PlaylistSource::Kind::Account && m_secrets)
        m_secrets->remove(removed.passwordKey());
    if (shown && m_main) { // its list goes: "All Channels" takes its place
        m_main->setListMode(MainController::ListMode::AllChannels);
        m_main->loadList();
    }
    emit menuChanged();
}

void SourceController::forgetLoaded(const QString &id)
{
    if (const PlaylistSource *source = m_list.find(id); source && m_main)
        m_main->forgetList(source->originKey());
    // The table maps each link to the id of its source, so all links of this source go at once and
    // prepareToOpen no longer treats them as local media.
    m_localLinks.removeIf([&id](const QHash<QString, QString>::iterator it) { return it.value() == id; });
}

// Uses the same field names as the form that sourceFromForm reads, and leaves the password out.
// Status and expiry are added only when account information is held for this id.
QVariantMap SourceController::sourceDetails(const QString &id) const
{
    const PlaylistSource *source = m_list.find(id);
    if (!source)
        return {};
    QVariantMap details{{QStringLiteral("id"), source->id},
                        {QStringLiteral("kind"), kindText(source->kind)},
                        {QStringLiteral("name"), source->name},
                        {QStringLiteral("location"), source->location},
                        {QStringLiteral("userAgent"), source->userAgent},
                        {QStringLiteral("user"), source->user}};
    const auto account = m_accounts.constFind(id);
    if (account != m_accounts.cend()) {
        details.insert(QStringLiteral("status"), account->usable() ? tr("Active") : account->whyUnusable());
        // An account without a valid expiry gives empty text; otherwise the date is the one in the
        // user's time zone.
        details.insert(QStringLiteral("expiry"), account->expiry.isValid()
                                                     ? account->expiry.toLocalTime().date().toString(Qt::ISODate)
                                                     : QString());
    }
    return details;
}

std::optional<PlaylistSource> SourceController::sourceFromArgument(const QString &argument, QString *password) const
{
    PlaylistSource source;
    source.id = PlaylistSource::newId();
    const QUrl url(argument);
    if (isWebAddress(url)) {
        // Tried before the plain address, or an account's playlist link would be kept as an
        // ordinary address with its password inside.
        if (const std::optional<XtreamAccount> account = XtreamAddress::recogniseAccount(argument)) {
            source.kind = PlaylistSource::Kind::Account;
            source.location = account->server.toString();
            source.user = account->user;
            source.name = source.user + QLatin1Char('@') + url.host();
            *password = account->password;
            return source;
        }
        source.kind = PlaylistSource::Kind::Address;
        source.location = url.toString();
    } else {
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        // A scheme of one letter is let through because a Windows path such as "C:\list.m3u"
        // parses as a URL with the scheme "c".
        if (!url.isLocalFile() && !url.scheme().isEmpty() && url.scheme().size() > 1)
            return std::nullopt; // another scheme: nothing of ours
        const QFileInfo file(path);
        if (!file.isFile())
            return std::nullopt;
        source.kind = PlaylistSource::Kind::File;
        source.location = file.absoluteFilePath();
    }
    source.name = nameFrom(source.location);
    return source;
}

QCoro::Task<> SourceController::openArgument(QString argument)
{
    QString password;
    const std::optional<PlaylistSource> source = sourceFromArgument(argument, &password);
    if (!source) {
        refuse(tr("Telvanto cannot open “%1”: it is neither a playlist address nor a playlist file.")
                   .arg(XtreamAddress::redacted(argument, password)));
        co_return;
    }
    QString id;
    if (const PlaylistSource *same = m_list.findSame(*source)) {
        id = same->id;
    } else {
        m_list.add(*source);
        id = source->id;
        emit menuChanged();
    }
    // Looked up again by id: for a known account, source carries a fresh id that is not in m_list,
    // and the password must go to the kept entry.
    if (source->kind == PlaylistSource::Kind::Account)
        keepPassword(*m_list.find(id), password);
    emit sourceOpened(id);
    if (!m_main)
        co_return;
    // At start the collection's first list (or its error) comes first; the
    // source then takes its place, and the splash's if that list failed.
    QPointer<SourceController> self(this);
    // The state is asked again after each signal, so the source is chosen only once the main
    // controller reports that it has started.
    while (!m_main->hasStarted()) {
        co_await qCoro(m_main, &MainController::startUpEnded);
        if (!self)
            co_return;
    }
    if (!m_main->isBrowseMode())
        m_main->toggleSearchMode(true);
    co_await chooseSource(id);
}

// Fills in what is needed to play a link from one of the user's sources. A link from a local list
// gets the local media rule, an account link gets its real address, and any other link leaves the
// file as it was.
void SourceController::prepareToOpen(const QString &link, FileToOpen *file) const
{
    if (m_localLinks.contains(link)) {
        file->rules.localMedia = true;
        return;
    }
    const std::optional<XtreamAddress::Link> parsed = XtreamAddress::parseLink(link);
    if (!parsed)
        return;
    const PlaylistSource *source = m_list.find(parsed->accountId);
    const auto password = m_passwords.constFind(parsed->accountId);
    // An account unknown or without its password: the link stays as it is,
    // which the address rules refuse.
    if (!source || password == m_passwords.cend())
        return;
    const XtreamAccount account{QUrl(source->location), source->user, *password};
    // Without stored information this is a default value, so the address is then worked out from
    // the account alone.
    const XtreamAccountInfo info = m_accounts.value(source->id);
    const StreamAddressVerdict verdict =
        XtreamAddress::streamAddress(*parsed, account, info.allowedFormats, info.streamServer);
    if (!verdict.allowed()) {
        DebugLog::write(logControllers(), QStringLiteral("Account link refused: ") + verdict.refusal);
        return;
    }
    file->address = verdict.address;
    // An earlier user agent is removed even when the source has none of its own, so at most one
    // such option remains.
    file->options.removeIf([](const FileOption &o) { return o.name == "user-agent"; });
    if (!source->userAgent.isEmpty())
        file->options << FileOption{"user-agent", source->userAgent};
}
