// Links handed to the system: the update page, the maker's site and
// messaging channel, the developer's e-mail.
#include "remote_controller.h"

#include "base/debug_log.h"
#include "base/settings.h"
#include "controllers/dialog_request.h"

#include <QUrl>
#include <QUrlQuery>

QCoro::Task<bool> RemoteController::openExternalLink(QString link, QString failureText)
{
    // Links come from the backend: only web addresses are handed to the system.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool opened = url.isValid() && !url.host().isEmpty() &&
                        (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && m_urlOpener(url);
    if (!opened)
        openDialog(DialogRequest::error(failureText));
    co_return opened;
}

void RemoteController::downloadUpdate()
{
    const QString link = m_remoteModel ? m_remoteModel->configuration.updateUrl : Settings::defaultSiteUrl();
    // A link that cannot be parsed shows nothing: the notice simply stays.
    // One that parses but is no web address still reports the refusal.
    if (!link.isEmpty() && !QUrl(link, QUrl::StrictMode).isValid())
        return;
    openExternalLink(link, tr("Could not launch browser"));
}

void RemoteController::showDevSite()
{
    const QString link = m_remoteModel ? m_remoteModel->configuration.devSiteUrl : Settings::defaultSiteUrl();
    openExternalLink(link, tr("Could not launch browser"));
}

void RemoteController::openTelegram()
{
    const QString link = m_remoteModel ? m_remoteModel->configuration.telegramUrl : Settings::defaultTelegramUrl();
    openExternalLink(link, tr("Could not launch browser"));
}

void RemoteController::sendEmail()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(Settings::developerEmail());
    url.setQuery(QStringLiteral("subject=Telvanto"));
    if (!m_urlOpener(url)) {
        DebugLog::write(logControllers(), QStringLiteral("Send Dev email failed"));
        openDialog(DialogRequest::error(tr("Could not send email")));
    }
}

void RemoteController::openLink(const QString &link) { openExternalLink(link, tr("Could not launch browser")); }
