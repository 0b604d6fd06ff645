/*
 * Converts message 200 of chat 100 as a reply and checks the author and text quoted with it. The
 * target is found among the chat's raw messages or under the reply key "100:200" in replyTargets;
 * until then a placeholder stands in. When the reply carries an origin, author and text come from
 * what the reply itself holds, with names looked up among the known users and chats.
 */
#include "TelegramConversionFixture.h"

namespace {

using namespace conversiontest;

const QJsonObject greeting = textContent(u"greeting"_qs);

// extraMembers is spliced in as raw JSON before the closing brace, so it has to begin with a
// comma; left empty, replyingTo(12) ends in "message_id":12}.
QJsonObject replyingTo(qint64 messageID, const char *extraMembers = "") {
  return message(
      200, greeting,
      {{u"reply_to"_qs, json(QByteArray(R"({"@type":"messageReplyToMessage","chat_id":100,
                                      "message_id":)") +
                             QByteArray::number(messageID) + extraMembers + "}")}});
}

// Returns an optional so that a conversion without any reply fails the comparison instead of being
// dereferenced.
std::optional<MessageReply> reply(const QString &author, const QString &text) {
  return MessageReply{author, text};
}

TEST_F(TelegramConversion, ReplyToAMessageNotYetFetchedWaitsThenReportsItUnavailable) {
  const QJsonObject raw = replyingTo(12);
  EXPECT_EQ(convert(raw).reply, reply(u"Original message"_qs, u"Loading original message…"_qs));
  // The message itself is unchanged; this entry alone turns the loading text into the unavailable
  // one.
  state.unavailableReplies.insert(u"100:200"_qs);
  EXPECT_EQ(convert(raw).reply, reply(u"Original message"_qs, u"Original message unavailable"_qs));
}

TEST_F(TelegramConversion, ReplyQuotesTheStoredOrFetchedTarget) {
  // Gives the sender of the targets below a name to show as author.
  state.telegramUsers.insert(7, User{QUuid::createUuid(), u"Anna"_qs, u"A"_qs, {}, {}});
  state.rawMessagesByChat.insert(
      u"100"_qs, {message(11, textContent(u"first"_qs)), message(12, textContent(u"second"_qs))});
  EXPECT_EQ(convert(replyingTo(12)).reply, reply(u"Anna"_qs, u"second"_qs));

  // Not among the stored messages: the target fetched under the reply key stands in.
  state.replyTargets.insert(u"100:200"_qs, message(13, textContent(u"fetched"_qs)));
  EXPECT_EQ(convert(replyingTo(13)).reply, reply(u"Anna"_qs, u"fetched"_qs));

  // A quoted part wins over the target's whole text.
  EXPECT_EQ(convert(replyingTo(12, R"(,"quote":{"@type":"textQuote","text":{
                 "@type":"formattedText","text":"sec","entities":[]},"position":0,
                 "is_manual":true})"))
                .reply,
            reply(u"Anna"_qs, u"sec"_qs));
  // An empty quote does not.
  EXPECT_EQ(convert(replyingTo(12, R"(,"quote":{"@type":"textQuote","text":{
                 "@type":"formattedText","text":""}})"))
                .reply,
            reply(u"Anna"_qs, u"second"_qs));
}

// Two things make a target your own: is_outgoing, or a sender equal to currentUserID. User 3 is
// not registered and first gives the placeholder; setting currentUserID to 3 turns the same
// message into You, although its user_id is text.
TEST_F(TelegramConversion, ReplyAuthorIsYouForOwnTargets) {
  state.rawMessagesByChat.insert(
      u"100"_qs, {message(11, greeting, {{u"is_outgoing"_qs, true}}),
                  message(12, greeting, {{u"sender_id"_qs, json(R"({"@type":"messageSenderUser",
                                                      "user_id":"3"})")}})});
  EXPECT_EQ(convert(replyingTo(11)).reply->author, u"You"_qs);
  EXPECT_EQ(convert(replyingTo(12)).reply->author, u"Original message"_qs);
  state.currentUserID = 3;
  EXPECT_EQ(convert(replyingTo(12)).reply->author, u"You"_qs)
      << "the signed-in user's id, read leniently";
}

TEST_F(TelegramConversion, ReplyToAnotherChatNamesTheOriginAndQuotesItsContent) {
  const char *hiddenUser = R"(,"origin":{"@type":"messageOriginHiddenUser","sender_name":"Zed"},
      "content":{"@type":"messagePhoto","caption":{"@type":"formattedText","text":"view"}})";
  EXPECT_EQ(convert(replyingTo(99, hiddenUser)).reply, reply(u"Zed"_qs, u"view"_qs));

  const char *channel = R"(,"origin":{"@type":"messageOriginChannel","chat_id":-1001,
      "message_id":4,"author_signature":""},"content":{"@type":"messageVoiceNote"})";
  EXPECT_EQ(convert(replyingTo(99, channel)).reply,
            reply(u"Original message"_qs, u"🎤 Voice message"_qs));
  Chat news;
  news.id = u"-1001"_qs;
  news.title = u"News"_qs;
  // The channel's title comes from the chat list, matched by the id -1001; before this the same
  // reply had only the placeholder author.
  chats.append(news);
  EXPECT_EQ(convert(replyingTo(99, channel)).reply->author, u"News"_qs);

  const char *user = R"(,"origin":{"@type":"messageOriginUser","sender_user_id":8})";
  state.telegramUsers.insert(8, User{QUuid::createUuid(), u"Otto"_qs, u"O"_qs, {}, {}});
  EXPECT_EQ(convert(replyingTo(99, user)).reply->author, u"Otto"_qs);
}

TEST_F(TelegramConversion, ReplyInfoComesFromReplyToOrTheOlderMessageIdMember) {
  // Replies to a story are no message replies.
  EXPECT_EQ(convert(message(200, greeting, {{u"reply_to"_qs, json(R"({"@type":"messageReplyToStory",
                                            "story_poster_chat_id":5,"story_id":1})")}}))
                .reply,
            std::nullopt);

  // The id is text here and a number in the result, and chat_id is taken from the message itself,
  // as this member names no chat.
  const QJsonObject older = message(200, greeting, {{u"reply_to_message_id"_qs, u"12"_qs}});
  EXPECT_EQ(TelegramMessageConverter::replyInfo(older), json(R"({"message_id":12,"chat_id":100})"));
  state.rawMessagesByChat.insert(u"100"_qs, {message(12, textContent(u"old"_qs))});
  // Older TDLib versions wrote the reply this way; 1.8.65 no longer has the member.
  EXPECT_EQ(converter.makeMessage(older)->reply->text, u"old"_qs);

  // An id of 0 means no reply.
  EXPECT_EQ(
      TelegramMessageConverter::replyInfo(message(200, greeting, {{u"reply_to_message_id"_qs, 0}})),
      std::nullopt);
  // A missing chat_id reads as 0, in the reply info as well as in the key "0:200".
  QJsonObject withoutChat = message(200, greeting, {{u"reply_to_message_id"_qs, 12}});
  withoutChat.remove(u"chat_id"_qs);
  EXPECT_EQ(TelegramMessageConverter::replyInfo(withoutChat),
            json(R"({"message_id":12,"chat_id":0})"));
  EXPECT_EQ(TelegramMessageConverter::replyKey(withoutChat), u"0:200"_qs);
}

} // namespace
