/*
 * Turns list sources into JSON texts and back, and keeps them in order in memory with the
 * preference store behind them. load() must come first, as it sets the store that save() writes
 * to; add, replace and remove then change the list and write it whole. Texts that load() cannot
 * use travel along in m_keptAside and are appended at each save, so a change never drops them.
 */
#include "source_list.h"

#include "base/debug_log.h"
#include "platform/preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace {
struct KindName
{
    PlaylistSource::Kind kind;
    const char *name;
};
// Read in both directions, by toJsonText and fromJsonText. These names are in stored data:
// changing one would make existing texts of that kind unreadable, and a new kind needs a row here
// to be loaded again.
constexpr KindName kKinds[] = {
    {PlaylistSource::Kind::Address, "m3u"},
    {PlaylistSource::Kind::File, "file"},
    {PlaylistSource::Kind::Account, "xtream"},
};
} // namespace

QString PlaylistSource::toJsonText() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            o.insert(QStringLiteral("kind"), QString::fromLatin1(k.name));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("location"), location);
    // Only an account's user is written; on another kind it would be lost at the next load.
    if (kind == Kind::Account)
        o.insert(QStringLiteral("user"), user);
    if (!userAgent.isEmpty())
        o.insert(QStringLiteral("userAgent"), userAgent);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Missing fields read as empty strings, so a text without a name or user agent is still accepted.
// Only a known kind, a well-formed id and a location are required.
std::optional<PlaylistSource> PlaylistSource::fromJsonText(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    PlaylistSource source;
    const QString kind = o.value(QStringLiteral("kind")).toString();
    bool known = false;
    for (const KindName &k : kKinds)
        if (kind == QLatin1String(k.name)) {
            source.kind = k.kind;
            known = true;
        }
    source.id = o.value(QStringLiteral("id")).toString();
    source.name = o.value(QStringLiteral("name")).toString();
    source.location = o.value(QStringLiteral("location")).toString();
    source.user = o.value(QStringLiteral("user")).toString();
    source.userAgent = o.value(QStringLiteral("userAgent")).toString();
    static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!known || !idForm.match(source.id).hasMatch() || source.location.isEmpty())
        return std::nullopt;
    return source;
}

// Id128 gives 32 hex digits without braces or dashes; the first 12 fit the id form that
// fromJsonText demands.
QString PlaylistSource::newId() { return QUuid::createUuid().toString(QUuid::Id128).left(12); }

void SourceList::load(PreferenceStore *store)
{
    m_store = store;
    m_sources.clear();
    m_keptAside.clear();
    if (!store)
        return;
    const QStringList texts = store->stringList(storeKey()).value_or(QStringList());
    for (const QString &text : texts) {
        std::optional<PlaylistSource> source = PlaylistSource::fromJsonText(text);
        // The first source with an id wins; a later duplicate is kept aside, so ids are unique
        // after loading.
        if (source && !find(source->id))
            m_sources << *source;
        else
            m_keptAside << text;
    }
    if (!m_keptAside.isEmpty())
        DebugLog::write(
            logControllers(),
            QStringLiteral("Stored sources: %1 texts are no readable source; kept aside").arg(m_keptAside.size()));
}

// The pointer goes into m_sources and holds only until the list changes; copy the source to keep
// it longer.
const PlaylistSource *SourceList::find(const QString &id) const
{
    for (const PlaylistSource &s : m_sources)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Name and user agent do not count: two accounts on one server differ by user, but the same
// address under two names is the same source.
const PlaylistSource *SourceList::findSame(const PlaylistSource &like) const
{
    for (const PlaylistSource &s : m_sources)
        if (s.kind == like.kind && s.location == like.location && s.user == like.user)
            return &s;
    return nullptr;
}

// Does not check the id, so the caller brings a new one.
void SourceList::add(const PlaylistSource &source)
{
    m_sources << source;
    save();
}

// The source keeps its place in the order. Nothing is written when the id is unknown.
bool SourceList::replace(const PlaylistSource &source)
{
    for (PlaylistSource &s : m_sources)
        if (s.id == source.id) {
            s = source;
            save();
            return true;
        }
    return false;
}

bool SourceList::remove(const QString &id)
{
    const qsizetype removed = m_sources.removeIf([&id](const PlaylistSource &s) { return s.id == id; });
    if (removed)
        save();
    return removed > 0;
}

// Without a store the changes last in memory only. Texts kept aside go to the end: A, unreadable,
// B is written back as A, B, unreadable.
void SourceList::save()
{
    if (!m_store)
        return;
    QStringList texts;
    for (const PlaylistSource &s : m_sources)
        texts << s.toJsonText();
    texts << m_keptAside;
    m_store->setStringList(storeKey(), texts);
}
