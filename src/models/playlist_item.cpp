/*
 * Builds channel records and converts them to and from their stored JSON text. Reading runs from
 * text to parsed value to checked members to makePlaylistItem(), and a failure at any stage is an
 * exception. Only readStoredRecords() catches it, so one bad text does not cost the rest of the
 * list.
 */
#include "playlist_item.h"

#include "base/exact_utf8.h"

PlaylistItemPtr makePlaylistItem(QString duration, QString name, QString logo, QString groupTitle, QString link)
{
    return PlaylistItemPtr(
        new PlaylistItem(EntryTextsPtr(new EntryTexts(std::move(duration), std::move(groupTitle))),
                         ChannelTextsPtr(new ChannelTexts(std::move(name), std::move(logo), std::move(link)))));
}

nlohmann::ordered_json PlaylistItem::toJson() const
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["duration"] = duration().toStdString();
    o["name"] = name().toStdString();
    o["logo"] = logo().toStdString();
    o["groupTitle"] = groupTitle().toStdString();
    o["link"] = link().toStdString();
    return o;
}

QString PlaylistItem::toJsonText() const
{
    // Indent -1 keeps the text on one line; the replace handler puts U+FFFD for invalid UTF-8,
    // where the default one would throw.
    return QString::fromStdString(toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

static QString stringMember(const nlohmann::json &object, const char *key)
{
    // at() throws out_of_range for a missing member, get_ref a type_error for
    // anything but a string; both end the read.
    const auto &v = object.at(key);
    if (!v.is_string())
        throw nlohmann::json::type_error::create(302, std::string("member ") + key + " is not a string", &v);
    return exactFromUtf8(v.get_ref<const std::string &>());
}

PlaylistItemPtr PlaylistItem::fromJson(const nlohmann::json &object)
{
    if (!object.is_object())
        throw nlohmann::json::type_error::create(302, "record is not an object", &object);
    // The five reads may run in any order, so with two bad members either may be the one reported.
    return makePlaylistItem(stringMember(object, "duration"), stringMember(object, "name"),
                            stringMember(object, "logo"), stringMember(object, "groupTitle"),
                            stringMember(object, "link"));
}

PlaylistItemPtr PlaylistItem::fromJsonText(const QString &text)
{
    return fromJson(nlohmann::json::parse(text.toStdString()));
}

StoredRecords readStoredRecords(const QStringList &texts)
{
    StoredRecords out;
    for (const QString &text : texts) {
        try {
            // The read throws before anything is appended, so each text lands in exactly one list:
            // good, bad, good gives two items and one unreadable.
            out.items << PlaylistItem::fromJsonText(text);
        } catch (const std::exception &) {
            out.unreadable << text;
        }
    }
    return out;
}
