#pragma once

#include "core/ChatModel.h"
#include "core/CompactText.h"
#include "core/JsonReader.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <bitset>
#include <optional>

// The objects of a stored history (the IRC and Jabber ones: an object of conversations, each
// holding its messages), read member by member straight into their records: a table names each
// member, whether the object must hold it and how its value is read.
namespace StoredJsonObject {

template <typename Record> struct Member {
  QLatin1StringView name;
  bool required;
  // False when the value is not of the member's type: the reader failed, or `failure` says why.
  bool (*read)(JsonReader &reader, Record &record, QString *failure);
};

// Reads an object of `members` into `record`. Members of other names are passed over; of a
// name given twice the last counts, as with any JSON reader. On false, `failure` says why.
template <typename Record, size_t count>
bool read(JsonReader &reader, Record &record, const std::array<Member<Record>, count> &members,
          QString *failure) {
  if (!reader.enterObject()) {
    *failure = reader.error();
    return false;
  }
  std::bitset<count> seen;
  JsonReader::String name;
  while (reader.nextMember(&name)) {
    const auto member = std::find_if(members.cbegin(), members.cend(), [&name](const auto &m) {
      return JsonReader::equals(name, m.name);
    });
    if (member == members.cend()) {
      reader.skip();
      continue;
    }
    if (!member->read(reader, record, failure)) {
      *failure = QStringLiteral("\"%1\" cannot be read: %2")
                     .arg(member->name, failure->isEmpty() ? reader.error() : *failure);
      return false;
    }
    seen.set(size_t(member - members.cbegin()));
  }
  if (reader.failed()) {
    *failure = reader.error();
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (members[i].required && !seen[i]) {
      *failure = QStringLiteral("\"%1\" is missing.").arg(members[i].name);
      return false;
    }
  }
  return true;
}

// Reads an array of such objects into `records`, in place of what it held.
template <typename Record, size_t count>
bool readList(JsonReader &reader, QList<Record> &records,
              const std::array<Member<Record>, count> &members, QString *failure) {
  if (!reader.enterArray())
    return false;
  records.clear();
  while (reader.nextElement()) {
    if (!read(reader, records.emplace_back(), members, failure)) {
      *failure = QStringLiteral("entry %1: %2").arg(records.size()).arg(*failure);
      return false;
    }
  }
  // Kept for a session's life: no room left over from growing while it was read.
  records.squeeze();
  return !reader.failed();
}

// A whole stored history: one object of records, each under its key, handed to `finish` as
// soon as it is read (what that frees is then taken again by the next record). On failure,
// `failure` says which record was damaged and how.
template <typename Record, size_t count, typename Finish = void (*)(Record &)>
std::optional<QHash<QString, Record>> readTable(
    QByteArrayView json, const std::array<Member<Record>, count> &members, QString *failure,
    Finish finish = [](Record &) {}) {
  JsonReader reader(json);
  QHash<QString, Record> table;
  if (reader.enterObject()) {
    JsonReader::String key;
    while (reader.nextMember(&key)) {
      const QString name = JsonReader::text(key);
      Record record;
      if (!read(reader, record, members, failure)) {
        *failure = QStringLiteral("the conversation \"%1\": %2").arg(name, *failure);
        return std::nullopt;
      }
      finish(record);
      table.insert(name, std::move(record));
    }
  }
  if (!reader.finish()) {
    *failure = reader.error();
    return std::nullopt;
  }
  return table;
}

// Readers of the members' values, by the type they are held in.
bool readValue(JsonReader &reader, QString &into, QString *failure);
// Absent and null both mean no value; anything but a string is damage.
bool readValue(JsonReader &reader, std::optional<QString> &into, QString *failure);
bool readValue(JsonReader &reader, CompactText &into, QString *failure);
bool readValue(JsonReader &reader, bool &into, QString *failure);
// Seconds since 2001-01-01 00:00:00 UTC.
bool readValue(JsonReader &reader, QDateTime &into, QString *failure);
bool readValue(JsonReader &reader, MessageDeliveryState &into, QString *failure);
// A whole number no larger than `largest` either way.
bool readWholeNumber(JsonReader &reader, qint64 &into, double largest, QString *failure);

template <typename Pointer> struct FieldOf;
template <typename Record, typename Value> struct FieldOf<Value Record::*> {
  using RecordType = Record;
};

// The reader of a table's member held in `field` of its record.
template <auto field>
bool readField(JsonReader &reader, typename FieldOf<decltype(field)>::RecordType &record,
               QString *failure) {
  return readValue(reader, record.*field, failure);
}

// The reader of a table's member held in `field`: a list of records, each read by `members`.
template <auto field, const auto &members>
bool readListField(JsonReader &reader, typename FieldOf<decltype(field)>::RecordType &record,
                   QString *failure) {
  return readList(reader, record.*field, members, failure);
}

// The reader of a table's member held in `field`: a whole number no larger than `largest`
// either way.
template <auto field, qint64 largest>
bool readWholeNumberField(JsonReader &reader, typename FieldOf<decltype(field)>::RecordType &record,
                          QString *failure) {
  return readWholeNumber(reader, record.*field, double(largest), failure);
}

} // namespace StoredJsonObject
