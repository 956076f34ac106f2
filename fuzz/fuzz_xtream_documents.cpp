// A provider panel's answers: the first byte picks the reader (the account
// with one of a few HTTP statuses, categories, a live, film or series list,
// one series' episodes), the rest is the answer. Every record read has a
// link of the account's form that names its own entry in the side table,
// with the list's kind and the link's id; an account is usable exactly when
// it is active, and says why when it is not.
#include "fuzz_support.h"

#include "playlist/string_pool.h"
#include "playlist/xtream_address.h"
#include "playlist/xtream_documents.h"

namespace {

constexpr int kStatuses[] = {200, 200, 401, 403, 500};

void checkList(const std::optional<XtreamDocuments::List> &list, XtreamKind kind)
{
    if (!list)
        return;
    fuzz::check(list->streams.size() <= list->items.size(), "no more side entries than records");
    for (const PlaylistItemPtr &item : list->items) {
        const auto link = XtreamAddress::parseLink(item->link());
        fuzz::check(link.has_value(), "a record's link is of the account's form", fuzz::show(item->link()));
        fuzz::check(link->accountId == QLatin1String("acc"), "the link names the account", fuzz::show(item->link()));
        fuzz::check(link->kind == kind, "the link names the list's kind", fuzz::show(item->link()));
        const auto info = list->streams.constFind(item->link());
        fuzz::check(info != list->streams.cend(), "every record has its side entry", fuzz::show(item->link()));
        fuzz::check(info->kind == kind && info->id == link->id, "the side entry is the record's",
                    fuzz::show(item->link()));
        fuzz::check(!StreamAddressPolicy::check(item->link()).allowed(), "a link never plays as it is");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    XtreamDocuments::Categories categories;
    categories.insert("1", "News");
    categories.insert("2", "T\xc3\xa9l\xc3\xa9");
    StringPool pool;
    switch (data[0] % 8) {
    case 0: {
        const int status = kStatuses[(size > 1 ? data[1] : 0) % std::size(kStatuses)];
        const XtreamAccountInfo info = XtreamDocuments::readAccount(status, body);
        fuzz::check(info.usable() == (info.state == XtreamAccountInfo::State::Active), "usable when active");
        fuzz::check(info.whyUnusable().isEmpty() == info.usable(), "an unusable account says why");
        for (const QString &format : info.allowedFormats)
            fuzz::check(format == format.toLower(), "formats in lower case", fuzz::show(format));
        break;
    }
    case 1: (void)XtreamDocuments::readCategories(body); break;
    case 2:
        checkList(XtreamDocuments::readList(body, XtreamKind::Live, u"acc", categories, &pool), XtreamKind::Live);
        break;
    case 3:
        checkList(XtreamDocuments::readList(body, XtreamKind::Movie, u"acc", categories, nullptr), XtreamKind::Movie);
        break;
    case 4:
        checkList(XtreamDocuments::readList(body, XtreamKind::Series, u"acc", categories, &pool), XtreamKind::Series);
        break;
    default: checkList(XtreamDocuments::readSeriesInfo(body, u"acc"), XtreamKind::Episode); break;
    }
    return 0;
}
