// Fetching a source's list: a download with its user agent, a file read off
// the GUI thread, or an account's live channels through its panel's API.
#include "source_controller.h"

#include "base/debug_log.h"
#include "catalogue/playlist_file.h"
#include "catalogue/playlist_loader.h"
#include "catalogue/xtream_client.h"
#include "controllers/main_controller.h"
#include "platform/secret_store.h"

#include <QPointer>
#include <QSet>

namespace {
// The error is the technical reason that fetchList logs; userMessage is the translated text for
// the user and stays empty for failures such as an unknown id.
PlaylistResult failed(QString error, QString userMessage = QString())
{
    PlaylistResult result;
    result.error = std::move(error);
    result.userMessage = std::move(userMessage);
    return result;
}
} // namespace

// Takes the id by value, because a coroutine's reference parameter could dangle once it suspends.
// Each kind ends in the same PlaylistResult, so callers need not know where the entries came from.
QCoro::Task<PlaylistResult> SourceController::fetchList(QString id)
{
    const PlaylistSource *found = m_list.find(id);
    if (!found || !m_main)
        co_return failed(QStringLiteral("no such source"));
    // A copy, since the pointer goes into the list's own storage and an edit or removal during a
    // wait would leave it dangling.
    const PlaylistSource source = *found;
    QPointer<SourceController> self(this);
    PlaylistResult result;
    switch (source.kind) {
    case PlaylistSource::Kind::Address:
        result = co_await m_main->playlistLoader()->fetchPlaylist(source.location, source.userAgent);
        result.giveStreamsUserAgent(source.userAgent);
        break;
    case PlaylistSource::Kind::File:
        result = co_await PlaylistFile::read(source.location);
        // Each entry's link is noted under this source's id, so that a link can later be
        // recognised as coming from a file. A link found in two file sources belongs to the one
        // read last.
        if (!result.ok())
            result.userMessage =
                tr("The playlist file “%1” could not be read (%2).").arg(source.location, result.error);
        else if (self)
            for (const PlaylistItemPtr &item : *result.items)
                self->m_localLinks.insert(item->link(), id);
        break;
    case PlaylistSource::Kind::Account: result = co_await fetchAccount(source); break;
    }
    // Uses only locals and static calls, so it works even when the controller was destroyed during
    // the wait.
    DebugLog::write(logControllers(),
                    QStringLiteral("Source %1: %2")
                        .arg(id, result.ok() ? QStringLiteral("%1 entries").arg(result.items->size()) : result.error));
    co_return result;
}

// Runs in a fixed order: password, account check, then the live list, which is requested only for
// a usable account. Every wait is followed by a test of self before members are touched.
QCoro::Task<PlaylistResult> SourceController::fetchAccount(PlaylistSource source)
{
    QPointer<SourceController> self(this);
    const std::optional<QString> password = co_await passwordOf(source);
    if (!self)
        co_return failed(QStringLiteral("the program is closing"));
    if (!password)
        co_return failed(
            QStringLiteral("no password"),
            tr("The password of the account “%1” is not known: edit the source to enter it again.").arg(source.name));
    const XtreamClient::Source client{{QUrl(source.location), source.user, *password}, source.id, source.userAgent};
    const XtreamAccountInfo account = co_await m_xtream->checkAccount(client);
    if (!self)
        co_return failed(QStringLiteral("the program is closing"));
    // Stored before the usable() test, so the server's answer is kept for a refused account too.
    m_accounts.insert(source.id, account);
    if (!account.usable())
        co_return failed(account.whyUnusable(),
                         tr("The account “%1” cannot be used. %2").arg(source.name, account.whyUnusable()));
    XtreamListResult live = co_await m_xtream->fetchList(client, XtreamKind::Live);
    if (!self || !live.ok())
        co_return failed(live.error);
    PlaylistResult result;
    result.httpStatus = live.httpStatus;
    result.items = std::move(live.list->items);
    co_return result;
}

// Looks in memory first, then in the secret store. Nothing found is not remembered, so the next
// call asks the store again.
QCoro::Task<std::optional<QString>> SourceController::passwordOf(const PlaylistSource &source)
{
    if (const auto kept = m_passwords.constFind(source.id); kept != m_passwords.cend())
        co_return *kept;
    if (!m_secrets)
        co_return std::nullopt;
    // The id is copied before the wait, as source is only a reference to the caller's object.
    const QString id = source.id;
    QPointer<SourceController> self(this);
    const std::optional<QString> read = co_await m_secrets->read(source.passwordKey());
    if (!self || !read)
        co_return read;
    // Registered with the log before the password is handed on to build any request.
    DebugLog::addSecret(*read);
    m_passwords.insert(id, *read);
    co_return read;
}

// An empty password changes nothing, so one kept earlier survives. The copy in memory is set even
// without a secret store, and passwordOf finds it there for the rest of the run.
void SourceController::keepPassword(const PlaylistSource &source, const QString &password)
{
    if (password.isEmpty())
        return;
    DebugLog::addSecret(password);
    m_passwords.insert(source.id, password);
    if (m_secrets)
        m_secrets->write(source.passwordKey(), password); // its answer: sessionOnly() tells the user
}
