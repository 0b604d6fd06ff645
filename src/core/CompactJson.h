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

// An object written member by member, in the order given (keeping to the order QJsonObject
// writes its members in is the caller's part), with commas between them.
class ObjectWriter {
public:
  explicit ObjectWriter(QByteArray &out) : out_(out) { out_ += '{'; }
  // Goes on with an object whose first members are already in `out`.
  static ObjectWriter continued(QByteArray &out) { return ObjectWriter(out, false); }
  ObjectWriter &member(QLatin1StringView name, double value);
  ObjectWriter &member(QLatin1StringView name, qint64 value);
  ObjectWriter &member(QLatin1StringView name, bool value);
  ObjectWriter &member(QLatin1StringView name, const QString &value);
  ObjectWriter &member(QLatin1StringView name, const CompactText &value);
  void close() { out_ += '}'; }
  // Writes the member's name; the caller writes its value into what this returns.
  QByteArray &open(QLatin1StringView name) {
    this->name(name);
    return out_;
  }

private:
  ObjectWriter(QByteArray &out, bool first) : out_(out), first_(first) {}
  void name(QLatin1StringView name);
  QByteArray &out_;
  bool first_ = true;
};

} // namespace CompactJson
