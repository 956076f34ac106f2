#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// The INI form QSettings writes, read and written without QSettings (whose
// reader turns "@Variant(...)" values into QDataStream reads): the file's
// lines, its keys, and the values this program stores, which are only ever
// texts and lists of texts. Nothing read takes more memory than its bytes.
namespace IniCodec {
using Entries = QList<QPair<QString, QByteArray>>; // "section/key" or "key", raw value, in file order

// Lines as QSettings reads them. `loss`, when given, is set to the first
// thing the entries leave out, which a rewrite loses ("" when nothing).
Entries parse(QByteArrayView data, QString *loss = nullptr);
// The entries as a file: top-level keys under [General], then each section
// in order of first appearance.
QByteArray serialise(const Entries &entries);

// A key's written form ('/' and characters outside [A-Za-z0-9_.-] escaped).
QByteArray escapeKey(const QString &key);

// A list of texts as a value; the empty list is "@Invalid()".
QByteArray encodeList(const QStringList &texts);
// A value as a list of texts; nullopt when it is another kind of value.
std::optional<QStringList> decodeList(QByteArrayView raw);
// A value that is one text; nullopt for a list or another kind of value.
std::optional<QString> decodeText(QByteArrayView raw);
} // namespace IniCodec
