#include "irc/IRCHistoryStore.h"

#include "core/ParsedHistoryJson.h"
#include "irc/IRCNames.h"
#include "platform/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <utility>

namespace {

// Reads the members of one JSON object, remembering the first that is missing or of the wrong
// type; the whole history then fails to decode.
class Reader {
public:
  Reader(const QJsonObject &object, QString where, QString *error)
      : object_(object), where_(std::move(where)), error_(error) {}

  QString string(const char *name) {
    const QJsonValue value = member(name);
    if (!value.isString())
      return fail(name, "a string"), QString();
    return value.toString();
  }
  bool boolean(const char *name) {
    const QJsonValue value = member(name);
    if (!value.isBool())
      return fail(name, "a boolean"), false;
    return value.toBool();
  }
  qint64 integer(const char *name) {
    const QJsonValue value = member(name);
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number) || std::fabs(number) > 9.0e15)
      return fail(name, "an integer"), 0;
    return qint64(number);
  }
  QDateTime date(const char *name) {
    const QJsonValue value = member(name);
    const std::optional<QDateTime> date =
        value.isDouble() ? IRCHistoryJson::dateFromSeconds(value.toDouble()) : std::nullopt;
    if (!date)
      return fail(name, "a date in seconds"), QDateTime();
    return *date;
  }
  QJsonArray array(const char *name) {
    const QJsonValue value = member(name);
    if (!value.isArray())
      return fail(name, "an array"), QJsonArray();
    return value.toArray();
  }
  MessageDeliveryState delivery(const char *name) {
    const std::optional<MessageDeliveryState> state = deliveryStateFromJson(member(name));
    if (!state)
      return fail(name, "a delivery state"), MessageDeliveryState::none;
    return *state;
  }
  bool ok() const { return failed_.isEmpty(); }

private:
  QJsonValue member(const char *name) const { return object_.value(QLatin1String(name)); }
  void fail(const char *name, const char *expected) {
    if (!failed_.isEmpty())
      return;
    failed_ = QLatin1String(name);
    if (error_)
      *error_ = QStringLiteral("The stored IRC history is damaged: \"%1\" of %2 is missing or is "
                               "not %3.")
                    .arg(failed_, where_, QLatin1String(expected));
  }

  const QJsonObject &object_;
  QString where_;
  QString *error_;
  QString failed_;
};

} // namespace

IRCHistoryStore::IRCHistoryStore(Preferences &preferences, QString accountKey)
    : preferences_(preferences), accountKey_(std::move(accountKey)),
      history_(preferences, historyKey(accountKey_)) {}

QString IRCHistoryStore::historyKey(const QString &accountKey) {
  return QLatin1String(keyPrefix) + accountKey;
}

std::optional<QByteArray> IRCHistoryStore::encode(const IRCConversations &conversations,
                                                  QString *error) {
  QJsonObject map;
  for (auto it = conversations.cbegin(); it != conversations.cend(); ++it) {
    const IRCConversation &conversation = it.value();
    if (!IRCHistoryJson::checkConversation(conversation, error))
      return std::nullopt;
    QJsonArray messages;
    for (const IRCStoredMessage &message : conversation.messages) {
      if (!IRCHistoryJson::checkMessage(conversation, message, error))
        return std::nullopt;
      messages.append(
          IRCHistoryJson::messageObject(message, *IRCHistoryJson::secondsFromDate(message.date)));
    }
    QJsonObject object = IRCHistoryJson::conversationObject(
        conversation, *IRCHistoryJson::secondsFromDate(conversation.activity));
    object.insert(QStringLiteral("messages"), messages);
    map.insert(it.key(), object);
  }
  return QJsonDocument(map).toJson(QJsonDocument::Compact);
}

std::optional<IRCConversations> IRCHistoryStore::decode(const QByteArray &bytes, QString *error) {
  QJsonParseError parseError;
  const ParsedHistoryJson parsed(bytes, &parseError);
  const QJsonDocument &document = parsed.document();
  if (parseError.error != QJsonParseError::NoError) {
    if (error)
      *error = QStringLiteral("The stored IRC history is not valid JSON (%1 at offset %2).")
                   .arg(parseError.errorString())
                   .arg(parseError.offset);
    return std::nullopt;
  }
  if (!document.isObject()) {
    if (error)
      *error = QStringLiteral("The stored IRC history is not a JSON object.");
    return std::nullopt;
  }
  IRCConversations result;
  const QJsonObject map = document.object();
  result.reserve(map.size());
  // A sender's name is held once, however many of the messages it wrote.
  QSet<QString> nicknames;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    const QString where = QStringLiteral("conversation \"%1\"").arg(it.key());
    if (!it.value().isObject()) {
      if (error)
        *error =
            QStringLiteral("The stored IRC history is damaged: %1 is not an object.").arg(where);
      return std::nullopt;
    }
    const QJsonObject object = it.value().toObject();
    Reader reader(object, where, error);
    IRCConversation conversation;
    conversation.channel = reader.string("channel");
    const QJsonArray messages = reader.array("messages");
    conversation.draft = reader.string("draft");
    conversation.unread = reader.integer("unread");
    conversation.muted = reader.boolean("muted");
    conversation.archived = reader.boolean("archived");
    conversation.pinned = reader.boolean("pinned");
    conversation.markedUnread = reader.boolean("markedUnread");
    conversation.activity = reader.date("activity");
    if (!reader.ok())
      return std::nullopt;
    conversation.messages.reserve(messages.size());
    for (qsizetype index = 0; index < messages.size(); ++index) {
      const QString messageWhere = QStringLiteral("message %1 of %2").arg(index).arg(where);
      if (!messages[index].isObject()) {
        if (error)
          *error = QStringLiteral("The stored IRC history is damaged: %1 is not an object.")
                       .arg(messageWhere);
        return std::nullopt;
      }
      const QJsonObject messageObject = messages[index].toObject();
      Reader messageReader(messageObject, messageWhere, error);
      IRCStoredMessage message;
      message.id = messageReader.string("id");
      message.nickname = messageReader.string("nickname");
      message.text = messageReader.string("text");
      message.date = messageReader.date("date");
      message.outgoing = messageReader.boolean("outgoing");
      message.delivery = messageReader.delivery("delivery");
      if (!messageReader.ok())
        return std::nullopt;
      message.nickname = *nicknames.insert(message.nickname);
      conversation.messages.append(std::move(message));
    }
    result.insert(it.key(), std::move(conversation));
  }
  return result;
}

const PreservedHistory::Codec<IRCConversations> &IRCHistoryStore::codec() {
  static const PreservedHistory::Codec<IRCConversations> instance{&IRCHistoryStore::encode,
                                                                  &IRCHistoryStore::decode};
  return instance;
}

void IRCHistoryStore::prefetchStored(Preferences &preferences) {
  for (const QString &key : preferences.keys(QLatin1String(keyPrefix))) {
    if (!PreservedHistory::isCompanionKey(key) && !key.endsWith(QLatin1String(leftSuffix)) &&
        !key.endsWith(QLatin1String(redirectsSuffix)))
      PreservedHistory::prefetch(preferences, key, codec());
  }
}

IRCHistoryStore::LoadResult IRCHistoryStore::load() const {
  PreservedHistory::LoadResult<IRCConversations> loaded =
      history_.load(IRCConversations(), codec());
  if (!loaded.value)
    return {{}, loaded.error};
  // Whatever was being sent when the history was last saved never reached a writer that could
  // finish it; it would read "Sending…" forever.
  for (IRCConversation &conversation : *loaded.value)
    for (IRCStoredMessage &message : conversation.messages)
      if (message.delivery == MessageDeliveryState::sending)
        message.delivery = MessageDeliveryState::failed;
  return {std::move(*loaded.value), std::nullopt};
}

std::optional<QString> IRCHistoryStore::save(const IRCConversations &conversations) const {
  QString error;
  const std::optional<DataPieces> encoded = encoder_.encode(conversations, &error);
  deflater_.deflate(encoder_.takeQuietMembers());
  if (!encoded)
    return error;
  return history_.saveEncoded(
      *encoded, [](const QByteArray &bytes) { return decode(bytes, nullptr).has_value(); });
}

namespace {

// The INI file behind the preferences cannot tell a one-element native list from a text, so a
// text counts as a list of one.
std::optional<QStringList> stringList(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::QStringList:
    return value.toStringList();
  case QMetaType::QString:
    return QStringList{value.toString()};
  case QMetaType::QVariantList: {
    QStringList result;
    for (const QVariant &element : value.toList()) {
      if (element.typeId() != QMetaType::QString)
        return std::nullopt;
      result.append(element.toString());
    }
    return result;
  }
  default:
    return std::nullopt;
  }
}

// Written as a list of variants so that it keeps its type in the INI file whatever its length.
QVariant nativeList(const QStringList &strings) {
  QVariantList list;
  list.reserve(strings.size());
  for (const QString &string : strings)
    list.append(string);
  return list;
}

} // namespace

QSet<QString> IRCHistoryStore::loadLeft() const {
  const std::optional<QStringList> stored = stringList(preferences_.value(leftKey()));
  if (!stored)
    return {};
  return QSet<QString>(stored->cbegin(), stored->cend());
}

void IRCHistoryStore::saveLeft(const QSet<QString> &folded) const {
  preferences_.setValue(leftKey(), nativeList(QStringList(folded.cbegin(), folded.cend())));
}

QHash<QString, QStringList> IRCHistoryStore::loadRedirects() const {
  const QVariant stored = preferences_.value(redirectsKey());
  if (stored.typeId() != QMetaType::QVariantMap && stored.typeId() != QMetaType::QVariantHash)
    return {};
  QHash<QString, QStringList> result;
  const QVariantMap map = stored.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const std::optional<QStringList> names =
        it.value().typeId() == QMetaType::QString ? std::nullopt : stringList(it.value());
    if (!names)
      return {};
    result.insert(it.key(), *names);
  }
  return result;
}

void IRCHistoryStore::saveRedirects(const QHash<QString, QStringList> &redirects) const {
  QVariantMap map;
  for (auto it = redirects.cbegin(); it != redirects.cend(); ++it)
    map.insert(it.key(), nativeList(it.value()));
  preferences_.setValue(redirectsKey(), map);
}

bool IRCHistoryStore::recordRedirect(QHash<QString, QStringList> &redirects,
                                     const QString &requested, const QString &target) const {
  if (!IRCNames::validChannel(requested) || !IRCNames::validChannel(target))
    return false;
  QStringList &forwarded = redirects[IRCNames::folded(target)];
  if (!forwarded.contains(requested))
    forwarded.append(requested);
  saveRedirects(redirects);
  return true;
}
