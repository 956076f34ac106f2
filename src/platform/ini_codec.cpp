#include "ini_codec.h"

#include "base/exact_utf8.h"

#include <QHash>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One value of the INI form: a text, or texts separated by commas outside
// quotes, with C-style escapes. Returns the texts and whether a comma made
// it a list. Every text is built from the raw bytes, never longer than they.
struct Unescaped
{
    QStringList texts;
    bool isList = false;
};

Unescaped unescape(QByteArrayView raw)
{
    Unescaped out;
    QString current;
    qsizetype keep = 0;  // trailing blanks before this index are kept (escaped or quoted)
    bool quoted = false; // the current text had quotes: its blanks are kept
    bool inQuotes = false;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < raw.size() && isSpace(raw[i]))
            ++i;
    };
    auto finish = [&] {
        if (!quoted) {
            qsizetype n = current.size();
            while (n > keep && (current[n - 1] == u' ' || current[n - 1] == u'\t'))
                --n;
            current.truncate(n);
        }
        out.texts << current;
        current.clear();
        keep = 0;
        quoted = false;
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            if (++i >= raw.size())
                break;
            const char e = raw[i++];
            switch (e) {
            case 'a': current += u'\a'; break;
            case 'b': current += u'\b'; break;
            case 'f': current += u'\f'; break;
            case 'n': current += u'\n'; break;
            case 'r': current += u'\r'; break;
            case 't': current += u'\t'; break;
            case 'v': current += u'\v'; break;
            case '"':
            case '?':
            case '\'':
            case '\\': current += QLatin1Char(e); break;
            case 'x': {
                if (i >= raw.size() || hexValue(raw[i]) < 0)
                    break; // "\x" with no digit: nothing
                char16_t v = 0;
                while (i < raw.size() && hexValue(raw[i]) >= 0)
                    v = char16_t((v << 4) + hexValue(raw[i++]));
                current += QChar(v);
                break;
            }
            case '\n':
            case '\r': // a continued line
                if (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e)
                    ++i;
                break;
            default:
                if (e >= '0' && e <= '7') {
                    char16_t v = char16_t(e - '0');
                    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7')
                        v = char16_t((v << 3) + (raw[i++] - '0'));
                    current += QChar(v);
                }
                break; // any other escaped character is dropped
            }
            keep = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            ++i;
            out.isList = true;
            finish();
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && (raw[j] != ',' || inQuotes))
                ++j;
            current += exactFromUtf8(std::string_view(raw.data() + i, size_t(j - i))); // keeps a U+FEFF
            i = j;
        }
    }
    finish();
    return out;
}

// What one unescaped text stands for. Only the forms this program writes
// are texts: "@@..." (a text beginning with '@'), "@String(...)" (a text
// holding NUL) and anything not beginning with '@'. "@Invalid()" is no
// value; every other "@" form (binary variants, byte arrays, sizes, ...) is
// refused without being looked into.
enum class Kind { Text, None, Other };
Kind interpret(QString &text)
{
    if (!text.startsWith(u'@'))
        return Kind::Text;
    if (text.startsWith(QLatin1String("@@"))) {
        text.remove(0, 1);
        return Kind::Text;
    }
    if (text.startsWith(QLatin1String("@String(")) && text.endsWith(u')')) {
        text = text.sliced(8).chopped(1);
        return Kind::Text;
    }
    if (text == QLatin1String("@Invalid()"))
        return Kind::None;
    return Kind::Other;
}

void escapeText(const QString &input, QByteArray &out)
{
    QString text = input;
    if (text.contains(QChar::Null))
        text = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        text.prepend(u'@');
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false; // so that a following digit is not read into the escape
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t ch = text[k].unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfHexDigit && ch < 0x80 && hexValue(char(ch)) >= 0) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (ch) {
        case 0:
            out += "\\0";
            escapeNextIfHexDigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfHexDigit = true;
            } else if (ch < 0x80) {
                out += char(ch);
            } else {
                qsizetype end = k + 1; // a run of non-ASCII characters, surrogate pairs whole
                while (end < text.size() && text[end].unicode() >= 0x80)
                    ++end;
                out += QStringView(text).sliced(k, end - k).toUtf8();
                k = end - 1;
            }
        }
    }
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A value read up to the end of the file (its quote left open, or a last
// backslash) would run on over the lines written after it. Closed here; what
// it reads as stays the same.
QByteArray closed(QByteArray raw)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\') {
            if (i + 1 == raw.size()) {
                raw.chop(1);
                break;
            }
            ++i;
        } else if (raw[i] == '"') {
            inQuotes = !inQuotes;
        }
    }
    if (inQuotes)
        raw += '"';
    return raw;
}
} // namespace

QByteArray IniCodec::escapeKey(const QString &key)
{
    QByteArray out;
    for (QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == '/')
            out += '\\';
        else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                 ch == '-' || ch == '.')
            out += char(ch);
        else if (ch <= 0xFF)
            out += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

namespace {
// The line number of a place in the file, for the log.
qsizetype lineAt(QByteArrayView data, qsizetype pos)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < pos && i < data.size(); ++i)
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')))
            ++line;
    return line;
}
} // namespace

// Lines as QSettings reads them: a line ends at a CR or LF outside quotes and
// not escaped; ';' outside quotes starts a comment; the first '=' outside
// quotes splits key and value; "[name]" starts a section. `loss`, when given,
// is set to the first thing the entries leave out, which a rewrite loses.
IniCodec::Entries IniCodec::parse(QByteArrayView data, QString *loss)
{
    auto lost = [&](qsizetype at, const QString &what) {
        if (loss && loss->isEmpty())
            *loss = QStringLiteral("line %1 %2").arg(lineAt(data, at)).arg(what);
    };
    Entries entries;
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    QString section;
    bool skipSection = false;
    QHash<QString, qsizetype> index; // key -> its place in entries
    qsizetype pos = 0;
    while (pos < data.size()) {
        while (pos < data.size() && (isSpace(data[pos]) || data[pos] == '\n' || data[pos] == '\r'))
            ++pos;
        const qsizetype start = pos;
        qsizetype equals = -1;
        qsizetype end = -1;
        bool inQuotes = false;
        while (pos < data.size()) {
            const char c = data[pos];
            if (!inQuotes && (c == '\n' || c == '\r'))
                break;
            if (c == ';' && !inQuotes) { // a comment, to the end of the line
                end = pos;
                while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
                    ++pos;
                break;
            }
            ++pos;
            if (c == '\\' && pos < data.size()) {
                const char e = data[pos++];
                if (pos < data.size() && ((e == '\n' && data[pos] == '\r') || (e == '\r' && data[pos] == '\n')))
                    ++pos;
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == '=' && !inQuotes && equals < 0) {
                equals = pos - 1;
            }
        }
        if (end >= 0)
            lost(start, QStringLiteral("holds a comment"));
        QByteArrayView line = data.sliced(start, (end < 0 ? pos : end) - start);
        if (line.isEmpty())
            continue;
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            QByteArrayView name = line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed();
            if (close >= 0 && !line.sliced(close + 1).trimmed().isEmpty())
                lost(start, QStringLiteral("has text after its section name"));
            // A section without a name is none we write; its keys must not
            // land among the top-level ones when the file is written again.
            skipSection = name.isEmpty();
            section = name.compare("general", Qt::CaseInsensitive) == 0 ? QString() : QString::fromUtf8(name) + u'/';
            continue;
        }
        if (skipSection) {
            lost(start, QStringLiteral("is under a section without a name"));
            continue;
        }
        if (equals < 0) {
            lost(start, QStringLiteral("is neither a key, a section nor blank"));
            continue;
        }
        const QString key = section + QString::fromUtf8(line.first(equals - start).trimmed());
        const QByteArray value = line.sliced(equals - start + 1).toByteArray();
        // A hash, not a scan of the entries: a file of many keys stays linear.
        if (const auto at = index.constFind(key); at != index.constEnd()) {
            lost(start, QStringLiteral("gives the key %1 again").arg(key));
            entries[*at].second = value;
        } else {
            index.insert(key, entries.size());
            entries.append({key, value});
        }
    }
    return entries;
}

QByteArray IniCodec::serialise(const Entries &entries)
{
    QStringList sections; // in order of first appearance, top-level keys first
    for (const auto &[key, value] : entries) {
        const qsizetype slash = key.indexOf(u'/');
        const QString section = slash < 0 ? QString() : key.first(slash);
        if (!sections.contains(section))
            slash < 0 ? sections.prepend(section) : sections.append(section);
    }
    QByteArray out;
    for (const QString &section : sections) {
        if (!out.isEmpty())
            out += '\n';
        out += section.isEmpty()                                                     ? QByteArray("[General]")
               : section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0 ? QByteArray("[%General]")
                                                                                     : '[' + section.toUtf8() + ']';
        out += '\n';
        for (const auto &[key, value] : entries) {
            const qsizetype slash = key.indexOf(u'/');
            if ((slash < 0 ? QString() : key.first(slash)) != section)
                continue;
            out += key.sliced(slash + 1).toUtf8() + '=' + closed(value) + '\n'; // keys are kept in their written form
        }
    }
    return out;
}

QByteArray IniCodec::encodeList(const QStringList &texts)
{
    if (texts.isEmpty())
        return QByteArrayLiteral("@Invalid()");
    QByteArray out;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) // by position: an empty first text writes nothing
            out += ", ";
        escapeText(texts[i], out);
    }
    return out;
}

std::optional<QStringList> IniCodec::decodeList(QByteArrayView raw)
{
    Unescaped value = unescape(raw);
    if (!value.isList) {
        switch (interpret(value.texts.first())) {
        case Kind::Text: return value.texts; // the form of a one-element list
        case Kind::None: return QStringList();
        case Kind::Other: return std::nullopt;
        }
    }
    for (QString &text : value.texts)
        if (interpret(text) != Kind::Text)
            return std::nullopt;
    return value.texts;
}
std::optional<QString> IniCodec::decodeText(QByteArrayView raw)
{
    Unescaped value = unescape(raw);
    if (value.isList || interpret(value.texts.first()) != Kind::Text)
        return std::nullopt;
    return value.texts.first();
}
