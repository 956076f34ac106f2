#pragma once
#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>

// One notice (a "message" or a "promotion") read from the backend.
struct MessageModel
{
    struct Message
    {
        QString btnText;
        QString btnUrl;
        qint64 count = 0;
        QString imgUrl;
        QString msg;
        QString title;
        nlohmann::ordered_json toJson() const;
    };

    QString status; // "ok" when read, "error" for the empty notice
    Message message;

    nlohmann::ordered_json toJson() const;
    QVariantMap toVariantMap() const; // what the notice dialog shows
    static MessageModel empty();
    // Members missing or null keep their defaults; a member of the wrong type
    // (a "count" that is not an integer, a text that is not a string) throws.
    static MessageModel fromDocument(const nlohmann::json &data);
};
