#include "jabber/JabberContact.h"

#include "jabber/JabberText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

const QString kContactJidKey = QStringLiteral("jid");
const QString kContactNameKey = QStringLiteral("displayName");
const QString kContactStatusKey = QStringLiteral("statusMessage");
const QString kContactOnlineKey = QStringLiteral("isOnline");
const QString kContactSubscriptionKey = QStringLiteral("subscription");
const QString kContactPendingKey = QStringLiteral("subscriptionPending");
const QString kContactGroupsKey = QStringLiteral("groups");
const QString kRequestJidKey = QStringLiteral("jid");
const QString kRequestReceivedKey = QStringLiteral("receivedAt");
const QString kRequestMessageKey = QStringLiteral("message");

// Dates are stored as seconds from this moment.
const QDateTime &rosterReferenceDate() {
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return reference;
}

std::optional<QJsonArray> rosterArray(const QByteArray &json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray())
    return std::nullopt;
  return document.array();
}

QByteArray compactRosterJson(const QJsonArray &array) {
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QString> rosterText(const QJsonObject &object, const QString &key) {
  const QJsonValue value = object.value(key);
  return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<bool> rosterFlag(const QJsonObject &object, const QString &key) {
  const QJsonValue value = object.value(key);
  return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<JabberContact> decodeRosterContact(const QJsonValue &value) {
  if (!value.isObject())
    return std::nullopt;
  const QJsonObject object = value.toObject();
  const auto jid = rosterText(object, kContactJidKey);
  const auto name = rosterText(object, kContactNameKey);
  const auto status = rosterText(object, kContactStatusKey);
  const auto online = rosterFlag(object, kContactOnlineKey);
  const auto subscription = rosterText(object, kContactSubscriptionKey);
  const auto pending = rosterFlag(object, kContactPendingKey);
  const QJsonValue groupsValue = object.value(kContactGroupsKey);
  if (!jid || !name || !status || !online || !subscription || !pending || !groupsValue.isArray())
    return std::nullopt;
  QStringList groups;
  for (const QJsonValue &group : groupsValue.toArray()) {
    if (!group.isString())
      return std::nullopt;
    groups.append(group.toString());
  }
  return JabberContact{*jid, *name, *status, *online, *subscription, *pending, groups};
}

std::optional<JabberSubscriptionRequest> decodeRosterRequest(const QJsonValue &value) {
  if (!value.isObject())
    return std::nullopt;
  const QJsonObject object = value.toObject();
  const auto jid = rosterText(object, kRequestJidKey);
  const auto message = rosterText(object, kRequestMessageKey);
  const QJsonValue received = object.value(kRequestReceivedKey);
  if (!jid || !message || !received.isDouble())
    return std::nullopt;
  const auto msecs = static_cast<qint64>(std::llround(received.toDouble() * 1000.0));
  return JabberSubscriptionRequest{*jid, rosterReferenceDate().addMSecs(msecs), *message};
}

QJsonObject rosterContactObject(const JabberContact &contact) {
  return QJsonObject{{kContactJidKey, contact.jid},
                     {kContactNameKey, contact.displayName},
                     {kContactStatusKey, contact.statusMessage},
                     {kContactOnlineKey, contact.isOnline},
                     {kContactSubscriptionKey, contact.subscription},
                     {kContactPendingKey, contact.subscriptionPending},
                     {kContactGroupsKey, QJsonArray::fromStringList(contact.groups)}};
}

QJsonObject rosterRequestObject(const JabberSubscriptionRequest &request) {
  return QJsonObject{
      {kRequestJidKey, request.jid},
      {kRequestReceivedKey, rosterReferenceDate().msecsTo(request.receivedAt) / 1000.0},
      {kRequestMessageKey, request.message}};
}

// The whole list, or nothing when any entry fails.
template <typename T>
std::optional<QList<T>> decodeRosterList(const QByteArray &json,
                                         std::optional<T> (*decodeOne)(const QJsonValue &)) {
  const std::optional<QJsonArray> array = rosterArray(json);
  if (!array)
    return std::nullopt;
  QList<T> entries;
  for (const QJsonValue &value : *array) {
    std::optional<T> entry = decodeOne(value);
    if (!entry)
      return std::nullopt;
    entries.append(std::move(*entry));
  }
  return entries;
}

} // namespace

QString JabberContact::initials() const {
  const QStringList words = displayName.split(u' ', Qt::SkipEmptyParts);
  if (words.isEmpty())
    return QStringLiteral("?");
  QString letters = JabberText::firstCharacters(words[0], 1);
  if (words.size() > 1)
    letters += JabberText::firstCharacters(words[1], 1);
  return letters.toUpper();
}

namespace JabberRosterCodec {

QByteArray encodeContacts(const QList<JabberContact> &contacts) {
  QJsonArray array;
  for (const JabberContact &contact : contacts)
    array.append(rosterContactObject(contact));
  return compactRosterJson(array);
}

std::optional<QList<JabberContact>> decodeContacts(const QByteArray &json) {
  return decodeRosterList<JabberContact>(json, decodeRosterContact);
}

QByteArray encodeRequests(const QList<JabberSubscriptionRequest> &requests) {
  QJsonArray array;
  for (const JabberSubscriptionRequest &request : requests)
    array.append(rosterRequestObject(request));
  return compactRosterJson(array);
}

QByteArray encodeRequest(const JabberSubscriptionRequest &request) {
  return QJsonDocument(rosterRequestObject(request)).toJson(QJsonDocument::Compact);
}

std::optional<QList<JabberSubscriptionRequest>> decodeRequests(const QByteArray &json) {
  return decodeRosterList<JabberSubscriptionRequest>(json, decodeRosterRequest);
}

} // namespace JabberRosterCodec

QByteArray JabberRosterEncoder::encodeContacts(const QList<JabberContact> &contacts) {
  // A compact array is its elements' compact forms joined with commas.
  QByteArray out;
  out.reserve(lastSize_);
  out += '[';
  for (const JabberContact &contact : contacts) {
    auto entry = encoded_.find(contact.jid);
    if (entry == encoded_.end() || entry->contact != contact)
      entry = encoded_.insert(
          contact.jid,
          {contact, QJsonDocument(rosterContactObject(contact)).toJson(QJsonDocument::Compact)});
    if (out.size() > 1)
      out += ',';
    out += entry->json;
  }
  out += ']';
  lastSize_ = out.size();
  // Contacts that left the roster are forgotten once they are as many as the ones in it.
  if (encoded_.size() > 2 * contacts.size()) {
    QHash<QString, Entry> kept;
    for (const JabberContact &contact : contacts)
      kept.insert(contact.jid, encoded_.value(contact.jid));
    encoded_ = std::move(kept);
  }
  return out;
}
