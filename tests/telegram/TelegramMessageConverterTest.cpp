/*
 * Checks how the converter turns TDLib message JSON into the app's Message: which messages it
 * drops, whom it names as sender, and how it sets delivery state, unread flag, sticker format and
 * reactions. Each test builds raw JSON with the fixture's helpers, fills in the users and read
 * marks of the shared state, converts, and compares fields. The converter looks at the state anew
 * on every conversion, so what a test stores has to be in place before the convert call it is
 * meant to affect. Several tests change the state between conversions to walk through the
 * fallbacks.
 */
#include "TelegramCaseName.h"
#include "TelegramConversionFixture.h"

namespace {

using namespace conversiontest;

const QJsonObject hello = textContent(u"hello"_qs);

// Every call draws a new random id, so two calls with the same name give different users. A test
// that compares against a stored user has to keep the returned value, as the one with anna does.
User storedUser(const QString &name, const QString &initials,
                std::optional<QString> avatar = std::nullopt) {
  return User{QUuid::createUuid(), name, initials, QColor(Qt::red), avatar};
}

// Each message starts out valid and has one thing broken, so a nullopt can only come from that. An
// id of "1" is refused because it is a JSON string; it is not parsed into a number.
TEST_F(TelegramConversion, MessagesWithoutAnIntegerIdOrContentAreLeftOut) {
  QJsonObject noContent = message(1, hello);
  noContent.remove(u"content"_qs);
  QJsonObject textID = message(1, hello);
  textID.insert(u"id"_qs, u"1"_qs);
  QJsonObject contentNotObject = message(1, hello);
  contentNotObject.insert(u"content"_qs, u"hello"_qs);
  EXPECT_EQ(converter.makeMessage(noContent), std::nullopt);
  EXPECT_EQ(converter.makeMessage(textID), std::nullopt);
  EXPECT_EQ(converter.makeMessage(contentNotObject), std::nullopt);
}

TEST_F(TelegramConversion, TextMessageCarriesIdTextAndNoAttachments) {
  const Message converted = convert(message(42, hello));
  EXPECT_EQ(converted.id, u"42"_qs);
  EXPECT_EQ(converted.text, u"hello"_qs);
  EXPECT_FALSE(converted.timestamp.isEmpty());
  EXPECT_FALSE(converted.isOutgoing);
  EXPECT_EQ(converted.deliveryState, MessageDeliveryState::none);
  EXPECT_EQ(converted.mediaKind, std::nullopt);
  EXPECT_EQ(converted.documentName, std::nullopt);
  EXPECT_TRUE(converted.reactions.isEmpty());
  EXPECT_EQ(converted.reply, std::nullopt);
}

TEST_F(TelegramConversion, IncomingSendersAreStoredUsersOrATelegramPlaceholder) {
  const User anna = storedUser(u"Anna Bell"_qs, u"AB"_qs);
  // Messages from the fixture come from user 7 unless sender_id is overridden, so this key is what
  // links them to anna.
  state.telegramUsers.insert(7, anna);
  EXPECT_EQ(convert(message(1, hello)).sender, anna);
  EXPECT_EQ(convert(message(2, hello)).sender, anna) << "the same user every time";

  // Neither sender can be looked up: the first is a chat, not a user, and user 8 is missing from
  // telegramUsers, which holds only 7.
  const QJsonObject channelPost =
      message(3, hello, {{u"sender_id"_qs, json(R"({"@type":"messageSenderChat","chat_id":-5})")}});
  const QJsonObject unknownUser =
      message(4, hello, {{u"sender_id"_qs, json(R"({"@type":"messageSenderUser","user_id":8})")}});
  for (const QJsonObject &raw : {channelPost, unknownUser}) {
    const User placeholder = convert(raw).sender;
    EXPECT_EQ(placeholder.name, u"Telegram"_qs);
    EXPECT_EQ(placeholder.initials, u"TG"_qs);
    EXPECT_EQ(placeholder.color, TelegramMessageConverter::placeholderColour());
    EXPECT_EQ(placeholder.avatarPath, std::nullopt);
  }
  // The same JSON is converted twice and the ids still differ, so a placeholder's id can't be used
  // to group messages by sender.
  EXPECT_NE(convert(channelPost).sender.id, convert(channelPost).sender.id)
      << "a placeholder is made afresh for each conversion";
}

// The face is taken from the signed-in user, else from the sender's stored user, else from fixed
// defaults, while the name stays "You". The state is filled from the last fallback upwards;
// storing the signed-in user first would hide the other two steps.
TEST_F(TelegramConversion, OwnMessagesAreFromYouWithTheSignedInUsersFace) {
  const QJsonObject own = message(1, hello, {{u"is_outgoing"_qs, true}});

  // Neither the signed-in user nor the sender is known yet.
  User sender = convert(own).sender;
  EXPECT_EQ(sender.name, u"You"_qs);
  EXPECT_EQ(sender.initials, u"YO"_qs);
  EXPECT_EQ(sender.color, TelegramMessageConverter::ownColour());
  EXPECT_EQ(sender.avatarPath, std::nullopt);

  // The sender user stands in until the signed-in user is known.
  state.telegramUsers.insert(7, storedUser(u"Sender Seven"_qs, u"SS"_qs));
  EXPECT_EQ(convert(own).sender.initials, u"SS"_qs);

  // Users 3 and 7 are both stored by now, so getting MM instead of SS shows that the signed-in
  // user wins.
  state.currentUserID = 3;
  state.telegramUsers.insert(3, storedUser(u"Me Myself"_qs, u"MM"_qs, u"/tmp/me.jpg"_qs));
  sender = convert(own).sender;
  EXPECT_EQ(sender.name, u"You"_qs);
  EXPECT_EQ(sender.initials, u"MM"_qs);
  EXPECT_EQ(sender.avatarPath, u"/tmp/me.jpg"_qs);
  // Only the looks are borrowed: the own sender doesn't share its id with the stored user.
  EXPECT_NE(sender.id, state.telegramUsers[3].id);
}

struct DeliveryCase {
  const char *name;
  bool outgoing;
  qint64 id;
  // Null leaves the sending_state key out of the message altogether.
  const char *sendingState; // JSON or null
  // nullopt stores no mark for the chat, which is not the same as a mark of 0.
  std::optional<qint64> lastReadOutbox;
  MessageDeliveryState expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// DeliveryCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DeliveryCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramDelivery : public TelegramConversion,
                         public testing::WithParamInterface<DeliveryCase> {};

TEST_P(TelegramDelivery, FollowsTheSendingStateAndTheReadMark) {
  const DeliveryCase &c = GetParam();
  QJsonObject raw = message(c.id, hello, {{u"is_outgoing"_qs, c.outgoing}});
  if (c.sendingState)
    raw.insert(u"sending_state"_qs, json(c.sendingState));
  // Marks are keyed by the chat id as a string, and the fixture's messages are in chat 100.
  if (c.lastReadOutbox)
    state.lastReadOutbox.insert(u"100"_qs, *c.lastReadOutbox);
  EXPECT_EQ(convert(raw).deliveryState, c.expected);
}

// The mark is inclusive: with a mark of 100, outgoing message 100 is read and 101 is only sent. An
// outgoing message in a chat without a mark counts as sent.
INSTANTIATE_TEST_SUITE_P(
    States, TelegramDelivery,
    testing::Values(
        DeliveryCase{"incoming", false, 101, nullptr, 100, MessageDeliveryState::none},
        DeliveryCase{"pending", true, 101, R"({"@type":"messageSendingStatePending",
                     "sending_id":0})",
                     std::nullopt, MessageDeliveryState::sending},
        DeliveryCase{"failed", true, 101, R"({"@type":"messageSendingStateFailed",
                     "error":{"@type":"error","code":400,"message":"PEER_FLOOD"},
                     "can_retry":false})",
                     std::nullopt, MessageDeliveryState::failed},
        DeliveryCase{"readMarkEqual", true, 100, nullptr, 100, MessageDeliveryState::read},
        DeliveryCase{"pastReadMark", true, 101, nullptr, 100, MessageDeliveryState::sent},
        DeliveryCase{"noReadMark", true, 1, nullptr, std::nullopt, MessageDeliveryState::sent}),
    conversiontest::CaseName());

// This mark is inclusive too: at 50, message 50 is read and 51 is unread, unless 51 is outgoing.
// With no mark at all even message 1 is unread.
TEST_F(TelegramConversion, IncomingMessagesPastTheInboxMarkAreUnread) {
  state.lastReadInbox.insert(u"100"_qs, 50);
  EXPECT_FALSE(convert(message(50, hello)).isUnread);
  EXPECT_TRUE(convert(message(51, hello)).isUnread);
  EXPECT_FALSE(convert(message(51, hello, {{u"is_outgoing"_qs, true}})).isUnread);
  state.lastReadInbox.clear();
  EXPECT_TRUE(convert(message(1, hello)).isUnread);
}

TEST_F(TelegramConversion, StickerFormatFollowsTheStickersFormatType) {
  const auto sticker = [](const char *format) {
    QJsonObject content = json(R"({"@type":"messageSticker","sticker":{"@type":"sticker",
        "width":512,"height":512,"emoji":"🙂"}})");
    // toObject() returns a copy, so the changed sticker has to be put back into content below or
    // the format would be lost.
    QJsonObject inner = content[u"sticker"_qs].toObject();
    if (format)
      inner.insert(u"format"_qs, QJsonObject{{u"@type"_qs, QString::fromLatin1(format)}});
    content.insert(u"sticker"_qs, inner);
    return content;
  };
  EXPECT_EQ(convert(message(1, sticker("stickerFormatTgs"))).stickerFormat,
            StickerFormat::animated);
  EXPECT_EQ(convert(message(1, sticker("stickerFormatWebm"))).stickerFormat, StickerFormat::video);
  EXPECT_EQ(convert(message(1, sticker("stickerFormatWebp"))).stickerFormat, StickerFormat::webp);
  // webp is also the value when the format is missing or the message is plain text, so
  // stickerFormat alone doesn't tell that a message is a sticker.
  EXPECT_EQ(convert(message(1, sticker(nullptr))).stickerFormat, StickerFormat::webp);
  EXPECT_EQ(convert(message(1, hello)).stickerFormat, StickerFormat::webp);
}

TEST_F(TelegramConversion, ReactionsKeepEmojiReactionsInOrder) {
  // Two of the five entries survive, in their original order. The custom emoji, the paid reaction
  // and the last entry, which has no emoji, are dropped; the heart has no total_count and is kept
  // with 0.
  const QJsonObject raw = message(1, hello, {{u"interaction_info"_qs, json(R"({
      "@type":"messageInteractionInfo","view_count":0,"forward_count":0,
      "reactions":{"@type":"messageReactions","are_tags":false,"reactions":[
        {"@type":"messageReaction","type":{"@type":"reactionTypeCustomEmoji",
         "custom_emoji_id":"5368324170671202286"},"total_count":9,"is_chosen":true},
        {"@type":"messageReaction","type":{"@type":"reactionTypeEmoji","emoji":"👍"},
         "total_count":3,"is_chosen":false},
        {"@type":"messageReaction","type":{"@type":"reactionTypePaid"},"total_count":1},
        {"@type":"messageReaction","type":{"@type":"reactionTypeEmoji","emoji":"❤"},
         "is_chosen":true},
        {"@type":"messageReaction","type":{"@type":"reactionTypeEmoji"},"total_count":4}]}})")}});
  EXPECT_EQ(convert(raw).reactions,
            (QList<MessageReaction>{{u"👍"_qs, 3, false}, {u"❤"_qs, 0, true}}));

  QJsonObject noReactions =
      message(1, hello, {{u"interaction_info"_qs, json(R"({"@type":"messageInteractionInfo"})")}});
  EXPECT_TRUE(convert(noReactions).reactions.isEmpty());
}

} // namespace
