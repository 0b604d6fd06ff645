// JSON text as the stored histories are read from the disk. Whatever the reader takes, Qt's
// parser (which wrote the histories) takes too and reads to the same value; whatever Qt's parser
// reads, written out again by Qt, the reader reads to the same value. A refusal says why.
#include "FuzzSupport.h"
#include "support/JsonReaderValue.h"

#include <QJsonDocument>

namespace {

// Qt keeps a whole number of up to 64 bits exactly; the reader reads every number as a double,
// as the histories' decoders always took them.
QJsonValue withDoubles(const QJsonValue &value) {
  if (value.isArray()) {
    QJsonArray array;
    for (const QJsonValue &element : value.toArray())
      array.append(withDoubles(element));
    return array;
  }
  if (value.isObject()) {
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
      *it = withDoubles(*it);
    return object;
  }
  return value.isDouble() ? QJsonValue(value.toDouble()) : value;
}

QJsonValue documentValue(const QJsonDocument &document) {
  return withDoubles(document.isObject() ? QJsonValue(document.object())
                                         : QJsonValue(document.array()));
}

// Qt's parser drops a U+FEFF written as such at the start of a string, which is a character of
// the string to the reader, and then holds an object's members out of their order: the values
// of such texts are not held against each other.
bool holdsByteOrderMarkInside(QByteArrayView json) {
  constexpr QByteArrayView mark = "\xEF\xBB\xBF";
  return json.indexOf(mark, json.startsWith(mark) ? mark.size() : 0) >= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray json = fuzzsupport::bytes(data, size).toByteArray();
  QString error;
  const std::optional<QJsonValue> read = readJsonDocument(json, &error);
  if (!read && error.isEmpty())
    fuzzsupport::fail("a refused document without a reason");
  const QJsonDocument parsed = QJsonDocument::fromJson(json);
  if (read && parsed.isNull())
    fuzzsupport::fail("the reader took what Qt's parser refuses");
  if (parsed.isNull() || holdsByteOrderMarkInside(json))
    return 0;
  if (read && *read != documentValue(parsed))
    fuzzsupport::fail("the reader read another value than Qt's parser");
  const QByteArray written = parsed.toJson(QJsonDocument::Compact);
  const std::optional<QJsonValue> again = readJsonDocument(written, &error);
  if (!again)
    fuzzsupport::fail("the reader refuses what Qt writes", error);
  if (*again != documentValue(parsed))
    fuzzsupport::fail("the reader reads what Qt writes otherwise");
  return 0;
}
