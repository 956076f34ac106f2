// Programme guides come from any server a playlist names. Whatever the bytes
// (plain or gzip, broken off, malformed, with odd times), the reader keeps
// only programmes of the channels asked for, inside the window asked for,
// sorted and not overlapping, stops at the size cap, and never crashes. The
// same bytes imported into a store (in memory) come back sorted, each
// programme ending after it starts.
#include "fuzz_support.h"

#include "../tests/support/gzip_body.h"
#include "catalogue/guide_store.h"
#include "catalogue/xmltv_reader.h"

#include <QBuffer>

namespace {

constexpr qint64 kFrom = 1'765'000'000'000; // mid-December 2025, in ms
constexpr qint64 kTo = kFrom + 26 * 3600 * 1000;
constexpr qint64 kCap = 1 << 20; // small, so the cap is reached too
constexpr qint64 kDay = 24 * 3600 * 1000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool compress = data[0] & 1;
    QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (compress)
        body = gzipped(body); // the fuzzer would hardly ever write a valid gzip member itself

    static const QSet<QString> ids{QStringLiteral("a"), QStringLiteral("b.us"), QStringLiteral("C@HD")};
    QBuffer source(&body);
    source.open(QIODevice::ReadOnly);
    const XmltvResult r = Xmltv::read(&source, ids, kFrom, kTo, kCap);

    qint64 kept = 0;
    for (auto it = r.channels.cbegin(); it != r.channels.cend(); ++it) {
        fuzz::check(ids.contains(it.key()), "a channel nobody asked for", fuzz::show(it.key()));
        const QList<Programme> &list = it.value();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Programme &p = list[i];
            fuzz::check(p.start < p.stop, "a programme that ends before it starts");
            fuzz::check(p.stop > kFrom && p.start < kTo, "a programme outside the window");
            fuzz::check(fuzz::isValidUtf16(p.title), "a title that is not text", fuzz::show(p.title));
            if (i > 0)
                fuzz::check(list[i - 1].stop <= p.start, "programmes out of order or overlapping");
        }
        kept += list.size();
    }
    fuzz::check(kept == r.programmes, "the count of kept programmes is wrong");
    fuzz::check(r.bytesRead <= kCap + (1 << 20), "read far past the cap");

    // The store: one connection for the run, the guide replaced by each input.
    static GuideStore store(QStringLiteral(":memory:"));
    const QString address = QStringLiteral("http://127.0.0.1/guide.xml");
    QBuffer again(&body);
    again.open(QIODevice::ReadOnly);
    Xmltv::Limits limits;
    limits.maxPlainBytes = kCap;
    const GuideStore::Import imported = store.import(address, 1, &again, kFrom + 7 * kDay, limits);
    fuzz::check(imported.storeError.isEmpty(), "the store refused a guide", fuzz::show(imported.storeError));
    for (const QString &id : ids) {
        const QList<StoredProgramme> list = store.programmes({address}, id, kFrom - 30 * kDay, kTo + 400 * kDay);
        for (qsizetype i = 0; i < list.size(); ++i) {
            fuzz::check(list[i].start < list[i].stop, "a stored programme that ends before it starts");
            fuzz::check(fuzz::isValidUtf16(list[i].title), "a stored title that is not text",
                        fuzz::show(list[i].title));
            if (i > 0)
                fuzz::check(list[i - 1].stop <= list[i].start, "stored programmes out of order or overlapping");
        }
    }

    // Times on their own: any text, never a crash; an answer is a real moment.
    const QString time = QString::fromUtf8(body.left(40));
    if (const auto ms = Xmltv::parseTime(time))
        fuzz::check(*ms > -62'135'596'800'000 - kDay && *ms < 253'402'300'800'000 + kDay,
                    "a time outside years 1 to 9999", fuzz::show(time));
    return 0;
}
