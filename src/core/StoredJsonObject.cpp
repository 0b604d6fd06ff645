#include "core/StoredJsonObject.h"

#include "core/HistoryDates.h"

#include <cmath>

namespace StoredJsonObject {

bool readValue(JsonReader &reader, QString &into, QString *) {
  const std::optional<JsonReader::String> string = reader.string();
  if (string)
    into = JsonReader::text(*string);
  return string.has_value();
}

bool readValue(JsonReader &reader, std::optional<QString> &into, QString *failure) {
  if (reader.null()) {
    into.reset();
    return true;
  }
  return readValue(reader, into.emplace(), failure);
}

bool readValue(JsonReader &reader, CompactText &into, QString *) {
  const std::optional<JsonReader::String> string = reader.string();
  if (string) // most texts are plain ASCII, kept as they are written
    into = string->plain ? CompactText::fromLatin1(string->raw)
                         : CompactText(JsonReader::text(*string));
  return string.has_value();
}

bool readValue(JsonReader &reader, bool &into, QString *) {
  const std::optional<bool> flag = reader.boolean();
  into = flag.value_or(false);
  return flag.has_value();
}

bool readValue(JsonReader &reader, QDateTime &into, QString *failure) {
  const std::optional<double> number = reader.number();
  if (!number)
    return false;
  const std::optional<QDateTime> date = HistoryDates::dateFromSecondsSince2001(*number);
  if (!date)
    *failure = QStringLiteral("it is no date.");
  into = date.value_or(QDateTime());
  return date.has_value();
}

bool readWholeNumber(JsonReader &reader, qint64 &into, double largest, QString *failure) {
  const std::optional<double> number = reader.number();
  if (!number)
    return false;
  if (*number != std::floor(*number) || std::fabs(*number) > largest) {
    *failure = QStringLiteral("it is no whole number of the stored range.");
    return false;
  }
  into = qint64(*number);
  return true;
}

bool readValue(JsonReader &reader, MessageDeliveryState &into, QString *failure) {
  const std::optional<JsonReader::String> string = reader.string();
  if (!string)
    return false;
  const std::optional<MessageDeliveryState> state =
      deliveryStateFromText(JsonReader::text(*string));
  if (!state)
    *failure = QStringLiteral("it is no delivery state.");
  into = state.value_or(MessageDeliveryState::none);
  return state.has_value();
}

} // namespace StoredJsonObject
