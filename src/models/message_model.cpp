/*
 * Turns a backend notice into a MessageModel, and the model into JSON or the map for the dialog.
 * Reading goes through the optional readers, which supply defaults; writing nests the inner
 * message's JSON under "message" beside the status.
 */
#include "message_model.h"

#include "models/json_members.h"

nlohmann::ordered_json MessageModel::Message::toJson() const
{
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the text.
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["btn_text"] = btnText.toStdString();
    o["btn_url"] = btnUrl.toStdString();
    o["count"] = count;
    o["img_url"] = imgUrl.toStdString();
    o["msg"] = msg.toStdString();
    o["title"] = title.toStdString();
    return o;
}

nlohmann::ordered_json MessageModel::toJson() const
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["status"] = status.toStdString();
    o["message"] = message.toJson();
    return o;
}

QVariantMap MessageModel::toVariantMap() const
{
    return {{QStringLiteral("title"), message.title},
            {QStringLiteral("imgUrl"), message.imgUrl},
            {QStringLiteral("msg"), message.msg},
            {QStringLiteral("btnText"), message.btnText},
            {QStringLiteral("btnUrl"), message.btnUrl}};
}

MessageModel MessageModel::empty() { return {QStringLiteral("error"), {}}; }

// A value that is not an object has no members to find, so it gives the defaults, still with
// status "ok". A throw from a reader leaves no half-filled notice behind.
MessageModel MessageModel::fromDocument(const nlohmann::json &data)
{
    MessageModel m{QStringLiteral("ok"), {}};
    m.message.count = optionalInteger(data, "count", 0);
    m.message.btnText = optionalString(data, "btn_text", QString());
    m.message.btnUrl = optionalString(data, "btn_url", QString());
    m.message.imgUrl = optionalString(data, "img_url", QString());
    m.message.title = optionalString(data, "title", QString());
    m.message.msg = optionalString(data, "msg", QString());
    return m;
}
