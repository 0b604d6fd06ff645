/*
 * Reads JSON members into optionals, so a caller can tell a missing or mistyped member from a real
 * zero, false or empty text. The readers keep no state and the numeric ones build on one another:
 * idFromText wraps its text for int64, which hands JSON numbers to integer and parses text itself.
 */
#include "telegram/TdlibValues.h"

#include <charconv>
#include <cmath>

namespace TdlibValues {

std::optional<qint64> integer(const QJsonValue &value) {
  if (!value.isDouble())
    return std::nullopt;
  // Qt keeps integers that fit in 64 bits exactly; a double holds one only when it is whole
  // and inside the range (2^63 itself is not).
  const QVariant variant = value.toVariant();
  if (variant.typeId() == QMetaType::LongLong)
    return variant.toLongLong();
  const double number = value.toDouble();
  constexpr double limit = 9223372036854775808.0;
  if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
    return std::nullopt;
  return qint64(number);
}

std::optional<qint64> int64(const QJsonValue &value) {
  if (value.isDouble())
    return integer(value);
  if (!value.isString())
    return std::nullopt;
  QByteArray digits = value.toString().toLatin1();
  // One sign at most; from_chars takes a minus but no plus.
  if (digits.startsWith('+') && !digits.startsWith("+-"))
    digits.remove(0, 1);
  const qsizetype start = digits.startsWith('-') ? 1 : 0;
  if (digits.size() == start)
    return std::nullopt;
  for (qsizetype i = start; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9')
      return std::nullopt;
  qint64 result = 0;
  const char *end = digits.constData() + digits.size();
  const auto [stop, error] = std::from_chars(digits.constData(), end, result, 10);
  // Text such as "9223372036854775808" passes the digit check and is refused here as out of range.
  if (error != std::errc() || stop != end)
    return std::nullopt;
  return result;
}

std::optional<qint64> idFromText(const QString &text) {
  return int64(QJsonValue(text));
}

std::optional<QString> text(const QJsonValue &value) {
  if (!value.isString())
    return std::nullopt;
  return value.toString();
}

std::optional<bool> flag(const QJsonValue &value) {
  if (!value.isBool())
    return std::nullopt;
  return value.toBool();
}

std::optional<QJsonObject> object(const QJsonValue &value) {
  if (!value.isObject())
    return std::nullopt;
  return value.toObject();
}

std::optional<QJsonArray> list(const QJsonValue &value) {
  if (!value.isArray())
    return std::nullopt;
  return value.toArray();
}

QString typeOf(const QJsonValue &value) {
  return value.toObject().value(QLatin1String("@type")).toString();
}

bool isSilentError(const QJsonObject &object) {
  // A missing code is an empty optional, which never equals the number.
  return typeOf(object) == QLatin1String("error") &&
         int64(object.value(QLatin1String("code"))) == silentErrorCode;
}

} // namespace TdlibValues
