// The stored form of a channel record (favourites and history keep one JSON
// text per record): reading it gives back exactly what was written, and a
// text read from storage reads the same again once rewritten.
#include "fuzz_support.h"

#include "models/playlist_item.h"

#include <QList>
#include <array>

namespace {

using Fields = std::array<QString, 5>;

Fields fieldsOf(const PlaylistItem &r) { return {r.duration(), r.name(), r.logo(), r.groupTitle(), r.link()}; }

QString describe(const Fields &f)
{
    QStringList parts;
    for (const QString &s : f)
        parts << fuzz::show(s);
    return parts.join(QStringLiteral(" | "));
}

bool anyStartsWithBom(const Fields &f)
{
    for (const QString &s : f)
        if (s.startsWith(QChar(0xFEFF)))
            return true;
    return false;
}

void checkRoundTrip(const Fields &written)
{
    const PlaylistItemPtr item = makePlaylistItem(written[0], written[1], written[2], written[3], written[4]);
    const QString text = item->toJsonText();

    // The stored form: one compact object, members in this order, each the
    // field's text.
    static constexpr const char *kKeys[] = {"duration", "name", "logo", "groupTitle", "link"};
    const auto stored = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    fuzz::check(stored.is_object() && stored.size() == 5, "the stored form is an object of five members", text);
    int i = 0;
    for (const auto &[key, value] : stored.items()) {
        fuzz::check(key == kKeys[i], "members are stored in their order", text);
        fuzz::check(value.is_string() && value.get_ref<const std::string &>() == written[i].toStdString(),
                    "each member holds its field's text", text);
        ++i;
    }
    fuzz::check(text.indexOf(u'\n') < 0 && text.indexOf(u'\r') < 0, "the stored form is one line", text);

    if (fuzz::skipKnown() && anyStartsWithBom(written))
        return;
    PlaylistItemPtr back;
    try {
        back = PlaylistItem::fromJsonText(text);
    } catch (const std::exception &e) {
        fuzz::fail("a written record reads back", text + u'\n' + QString::fromUtf8(e.what()));
    }
    fuzz::check(fieldsOf(*back) == written, "the record read back is the one written",
                QStringLiteral("wrote %1\nread  %2").arg(describe(written), describe(fieldsOf(*back))));
}

} // namespace

// First byte even: the rest holds five fields as UTF-8, split at 0xFF bytes
// (never part of UTF-8), written and read back. Odd: the rest is a stored
// text as found in the preferences.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        const QList<QByteArray> parts = rest.split('\xff');
        Fields written;
        for (int i = 0; i < 5; ++i)
            written[i] = i < parts.size() ? QString::fromUtf8(parts[i]) : QString();
        checkRoundTrip(written);
        return 0;
    }

    const QString text = QString::fromUtf8(rest);
    PlaylistItemPtr item;
    try {
        item = PlaylistItem::fromJsonText(text);
    } catch (const nlohmann::json::exception &) {
        return 0; // unreadable: the caller drops the list
    }
    const Fields read = fieldsOf(*item);
    // What was read is what the text holds.
    const auto parsed = nlohmann::json::parse(text.toStdString());
    static constexpr const char *kKeys[] = {"duration", "name", "logo", "groupTitle", "link"};
    bool bom = false;
    for (int i = 0; i < 5; ++i) {
        const std::string &member = parsed.at(kKeys[i]).get_ref<const std::string &>();
        bom = bom || member.rfind("\xEF\xBB\xBF", 0) == 0;
        if (!(fuzz::skipKnown() && bom))
            fuzz::check(read[i].toStdString() == member, "a field read is its member's text, exactly",
                        QStringLiteral("%1: %2").arg(QString::fromLatin1(kKeys[i]), fuzz::show(read[i])));
    }
    checkRoundTrip(read);
    return 0;
}
