#pragma once
#include <QString>
#include <nlohmann/json.hpp>

// The remote configuration: valid versions and the maker's links.
struct RemoteModel
{
    struct Configuration
    {
        QString devSiteUrl;
        QString updateUrl;
        bool valid = true;
        QString telegramUrl;
        nlohmann::ordered_json toJson() const;
    };

    QString status;              // "ok" from the backend, "error" for the built-in defaults
    Configuration configuration; // stored under "message"

    nlohmann::ordered_json toJson() const;
    static RemoteModel defaults(); // status "error", the built-in links, valid
};
