#pragma once
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <nlohmann/json.hpp>

class PlaylistItem;
// Records are shared by reference between lists and never copied; two
// records are the same channel only if they are the same object.
using PlaylistItemPtr = QExplicitlySharedDataPointer<PlaylistItem>;

class PlaylistItem : public QSharedData
{
public:
    PlaylistItem(QString duration, QString name, QString logo, QString groupTitle, QString link);
    PlaylistItem(const PlaylistItem &) = delete;
    PlaylistItem &operator=(const PlaylistItem &) = delete;

    const QString duration;
    const QString name;
    const QString logo;
    const QString groupTitle;
    QString link; // filled in by the loader when it meets the address line

    nlohmann::ordered_json toJson() const;
    // Compact JSON text, the stored form of favourites and history.
    QString toJsonText() const;

    // Throws nlohmann::json::type_error when a member is missing or not a string.
    static PlaylistItemPtr fromJson(const nlohmann::json &object);
    // Parses the text first; throws on anything that is not a readable record.
    static PlaylistItemPtr fromJsonText(const QString &text);
};

PlaylistItemPtr makePlaylistItem(QString duration, QString name, QString logo, QString groupTitle,
                                 QString link);
