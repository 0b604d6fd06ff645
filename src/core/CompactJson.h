#pragma once

#include "core/CompactText.h"

#include <QByteArray>
#include <QStringView>

// Writes JSON values straight into a byte array, with the same bytes QJsonDocument's compact
// form gives for them: the stored histories encode each message alone, tens of thousands at a
// time, and building a QJsonObject for each costs several times the writing.
namespace CompactJson {

// A string in quotes, escaped as QJsonDocument escapes it (quote, backslash, the control
// characters and unpaired surrogates; the rest as UTF-8).
void appendString(QByteArray &out, QStringView text);
void appendString(QByteArray &out, const CompactText &text);
inline void appendString(QByteArray &out, const QString &text) {
  appendString(out, QStringView(text));
}
// A number held as a double: whole ones up to 2^53 without exponent or fraction, the others as
// the shortest form that reads back the same; null when not finite.
void appendDouble(QByteArray &out, double value);
void appendInteger(QByteArray &out, qint64 value);
void appendBool(QByteArray &out, bool value);
// `"name":`; the name is one the program spells, needing no escapes.
void appendName(QByteArray &out, QLatin1StringView name);

} // namespace CompactJson
