/*
 * Writes the remote configuration as JSON with keys in a fixed order, and supplies the built-in
 * one.
 */
#include "remote_model.h"

#include "base/settings.h"

nlohmann::ordered_json RemoteModel::Configuration::toJson() const
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["dev_site_url"] = devSiteUrl.toStdString();
    o["update_url"] = updateUrl.toStdString();
    o["valid"] = valid;
    o["telegram_url"] = telegramUrl.toStdString();
    return o;
}

nlohmann::ordered_json RemoteModel::toJson() const
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["status"] = status.toStdString();
    o["message"] = configuration.toJson();
    return o;
}

RemoteModel RemoteModel::defaults()
{
    // Filled by position, in the order the fields are declared: the site address serves as both
    // devSiteUrl and updateUrl, then valid, then the Telegram link.
    return {QStringLiteral("error"),
            {Settings::defaultSiteUrl(), Settings::defaultSiteUrl(), true, Settings::defaultTelegramUrl()}};
}
