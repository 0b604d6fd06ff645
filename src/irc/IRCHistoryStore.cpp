/*
 * Converts an account's IRC conversations to JSON and back, and stores them along with its left
 * channels and channel redirects in the preferences. Saving goes through the caching encoder_,
 * whose pieces history_ writes, while the static encode() builds the whole document in one go for
 * the codec. Loading decodes through the member tables below, then clears the encoder's cache, so
 * a load has to come before the saves that build on it. The two smaller records bypass JSON and
 * are kept as native preference values.
 */
#include "irc/IRCHistoryStore.h"

#include "core/StoredJsonObject.h"
#include "irc/IRCNames.h"
#include "platform/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>
#include <utility>

namespace {

constexpr std::array<StoredJsonObject::Member<IRCStoredMessage>, 6> storedMessageMembers{{
    {QLatin1StringView("id"), true, StoredJsonObject::readField<&IRCStoredMessage::id>},
    {QLatin1StringView("nickname"), true, StoredJsonObject::readField<&IRCStoredMessage::nickname>},
    {QLatin1StringView("text"), true, StoredJsonObject::readField<&IRCStoredMessage::text>},
    {QLatin1StringView("date"), true, StoredJsonObject::readField<&IRCStoredMessage::date>},
    {QLatin1StringView("outgoing"), true, StoredJsonObject::readField<&IRCStoredMessage::outgoing>},
    {QLatin1StringView("delivery"), true, StoredJsonObject::readField<&IRCStoredMessage::delivery>},
}};

// The names must match what IRCHistoryJson writes, or a saved history would not load. The unread
// limit of 9,000,000,000,000,000 lies below 2^53 (about 9.007 × 10^15), so a double holds every
// whole number up to it exactly.
constexpr std::array<StoredJsonObject::Member<IRCConversation>, 9> conversationMembers{{
    {QLatin1StringView("channel"), true, StoredJsonObject::readField<&IRCConversation::channel>},
    {QLatin1StringView("messages"), true,
     StoredJsonObject::readListField<&IRCConversation::messages, storedMessageMembers>},
    {QLatin1StringView("draft"), true, StoredJsonObject::readField<&IRCConversation::draft>},
    {QLatin1StringView("unread"), true,
     StoredJsonObject::readWholeNumberField<&IRCConversation::unread,
                                            IRCHistoryJson::largestCount>},
    {QLatin1StringView("muted"), true, StoredJsonObject::readField<&IRCConversation::muted>},
    {QLatin1StringView("archived"), true, StoredJsonObject::readField<&IRCConversation::archived>},
    {QLatin1StringView("pinned"), true, StoredJsonObject::readField<&IRCConversation::pinned>},
    {QLatin1StringView("markedUnread"), true,
     StoredJsonObject::readField<&IRCConversation::markedUnread>},
    {QLatin1StringView("activity"), true, StoredJsonObject::readField<&IRCConversation::activity>},
}};

} // namespace

// The parameter is moved from first, so the key for history_ is built from the member accountKey_.
// That relies on accountKey_ being declared before history_ in the class, as members are
// initialised in declaration order.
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
    // The check has to come first: the optional dates are dereferenced further down without a test
    // of their own. One conversation or message that fails ends the whole encoding, so no partial
    // map is returned.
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
  // A sender's name is held once, however many of the messages it wrote.
  QSet<QString> nicknames;
  QString failure;
  std::optional<IRCConversations> conversations = StoredJsonObject::readTable(
      bytes, conversationMembers, &failure, [&nicknames](IRCConversation &conversation) {
        // insert() returns the element already in the set when an equal name came earlier.
        // Assigning it back makes the message share that string's data and drop its own: a
        // thousand messages from one sender end up with one copy of the name.
        for (IRCStoredMessage &message : conversation.messages)
          message.nickname = *nicknames.insert(message.nickname);
      });
  // Callers that only need a yes or no, such as the check in save(), pass a null error, so the
  // reason is collected in a local string first.
  if (!conversations && error)
    *error = QStringLiteral("The stored IRC history is damaged: ") + failure;
  return conversations;
}

const PreservedHistory::Codec<IRCConversations> &IRCHistoryStore::codec() {
  static const PreservedHistory::Codec<IRCConversations> instance{&IRCHistoryStore::encode,
                                                                  &IRCHistoryStore::decode};
  return instance;
}

void IRCHistoryStore::prefetchStored(Preferences &preferences) {
  for (const QString &key : preferences.keys(QLatin1String(keyPrefix))) {
    // The left and redirects keys start with the same prefix but hold native lists and maps, which
    // this codec cannot decode.
    if (!PreservedHistory::isCompanionKey(key) && !key.endsWith(QLatin1String(leftSuffix)) &&
        !key.endsWith(QLatin1String(redirectsSuffix)))
      PreservedHistory::prefetch(preferences, key, codec());
  }
}

IRCHistoryStore::LoadResult IRCHistoryStore::load() const {
  PreservedHistory::LoadResult<IRCConversations> loaded =
      history_.load(IRCConversations(), codec());
  // On failure this returns before forget(), leaving the encoder's cache as it was.
  if (!loaded.value)
    return {{}, loaded.error};
  // What is loaded may differ from what the encoder last wrote (a save that never landed): it
  // is encoded anew.
  encoder_.forget();
  // Whatever was being sent when the history was last saved never reached a writer that could
  // finish it; it would read "Sending…" forever.
  for (IRCConversation &conversation : *loaded.value)
    for (IRCStoredMessage &message : conversation.messages)
      if (message.delivery == MessageDeliveryState::sending)
        message.delivery = MessageDeliveryState::failed;
  // The delivery states changed above need no changed() call: after forget() the encoder holds no
  // encoding that could be out of date.
  return {std::move(*loaded.value), std::nullopt};
}

std::optional<QString> IRCHistoryStore::save(const IRCConversations &conversations) const {
  QString error;
  const std::optional<DataPieces> encoded = encoder_.encode(conversations, &error);
  // Done before the result is tested, so JSON already waiting is passed on even when this encode
  // failed. Taking it empties the encoder's list, so the same entries are not handed out twice;
  // the deflated forms return through the callback given to deflater_.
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
  // Tests the exact type rather than whether the value converts, since QVariant would also turn a
  // number into text. An absent key gives an invalid variant and ends in the default case.
  switch (value.typeId()) {
  case QMetaType::QStringList:
    return value.toStringList();
  case QMetaType::QString:
    return QStringList{value.toString()};
  case QMetaType::QVariantList: {
    QStringList result;
    for (const QVariant &element : value.toList()) {
      // A single element that is not text rejects the whole list, rather than being skipped.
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

// QSet has no fixed order, so equal sets may be stored as differently ordered lists; loadLeft()
// builds a set again, so the order does not matter.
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
    // A bare text is refused here, although stringList() would accept it as a list of one. One bad
    // entry discards the whole map: with "#a" holding a list and "#b" a plain text, the result is
    // empty.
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
  // The names are checked before this because operator[] adds an empty list for a target not seen
  // yet. The target is folded but the requested name is kept as given, so "#Old" and "#old" would
  // both be listed.
  QStringList &forwarded = redirects[IRCNames::folded(target)];
  if (!forwarded.contains(requested))
    forwarded.append(requested);
  saveRedirects(redirects);
  return true;
}
