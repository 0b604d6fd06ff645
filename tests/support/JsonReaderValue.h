#pragma once

#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

// The whole value a JsonReader reads next, as Qt's JSON types hold it, so that what the reader
// reads can be held against what Qt's own parser makes of the same text.
inline std::optional<QJsonValue> readJsonValue(JsonReader &reader) {
  switch (reader.peek()) {
  case JsonReader::Type::object: {
    reader.enterObject();
    QJsonObject object;
    JsonReader::String name;
    while (reader.nextMember(&name)) {
      const std::optional<QJsonValue> value = readJsonValue(reader);
      if (!value)
        return std::nullopt;
      object.insert(JsonReader::text(name), *value);
    }
    return reader.failed() ? std::nullopt : std::optional<QJsonValue>(object);
  }
  case JsonReader::Type::array: {
    reader.enterArray();
    QJsonArray array;
    while (reader.nextElement()) {
      const std::optional<QJsonValue> value = readJsonValue(reader);
      if (!value)
        return std::nullopt;
      array.append(*value);
    }
    return reader.failed() ? std::nullopt : std::optional<QJsonValue>(array);
  }
  case JsonReader::Type::string: {
    const std::optional<JsonReader::String> string = reader.string();
    return string ? std::optional<QJsonValue>(JsonReader::text(*string)) : std::nullopt;
  }
  case JsonReader::Type::number: {
    const std::optional<double> number = reader.number();
    return number ? std::optional<QJsonValue>(*number) : std::nullopt;
  }
  case JsonReader::Type::boolean: {
    const std::optional<bool> flag = reader.boolean();
    return flag ? std::optional<QJsonValue>(*flag) : std::nullopt;
  }
  case JsonReader::Type::null:
    return reader.null() ? std::optional<QJsonValue>(QJsonValue::Null) : std::nullopt;
  case JsonReader::Type::none:
    break;
  }
  reader.skip(); // fails with what was missing
  return std::nullopt;
}

// A whole document read as Qt's parser reads one: an object or an array, nothing after it.
inline std::optional<QJsonValue> readJsonDocument(QByteArrayView json, QString *error = nullptr) {
  JsonReader reader(json);
  const JsonReader::Type type = reader.peek();
  std::optional<QJsonValue> value;
  if (type == JsonReader::Type::object || type == JsonReader::Type::array)
    value = readJsonValue(reader);
  else
    reader.enterObject(); // fails: no document
  if (!reader.finish())
    value.reset();
  if (error)
    *error = reader.error();
  return value;
}
