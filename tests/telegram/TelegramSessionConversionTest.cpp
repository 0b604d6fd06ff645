/*
 * Builds a session around a function that records requests, then drives its helpers and its
 * message converter directly. Both must send through that function, and the converter must take a
 * quoted channel's name from the chats the session publishes.
 */
#include "TelegramConversionFixture.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"

namespace {

using conversiontest::json;

// The session's own operations reach TDLib through its request path, and conversion reads the
// session's published chats.
TEST(TelegramSessionConversion, OperationsSendThroughTheSessionsRequestPath) {
  QStringList sent;
  TelegramSession session([&sent](const QString &type, const QJsonObject &fields) {
    // QJsonObject keeps its keys sorted, so the compact text is the same on every run and can be
    // compared as a string.
    sent.append(type + u' ' +
                QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
  });

  // User 9 is not stored in the new session, so the message's sender has to be requested.
  session.helpers().requestMissingUsers({json(R"({"@type":"message","id":1,"chat_id":5,
      "sender_id":{"@type":"messageSenderUser","user_id":9},"content":{"@type":"messageText"}})")});
  const std::optional<Message> photo =
      session.messageConverter().makeMessage(json(R"({"@type":"message","id":2,
      "chat_id":-100,"sender_id":{"@type":"messageSenderChat","chat_id":-100},"date":1700000000,
      "reply_to":{"@type":"messageReplyToMessage","chat_id":-100,"message_id":1,
        "origin":{"@type":"messageOriginChannel","chat_id":-100,"message_id":1}},
      "content":{"@type":"messagePhoto","photo":{"@type":"photo","sizes":[{"@type":"photoSize",
        "type":"x","width":800,"height":600,"photo":{"@type":"file","id":77,"size":90000,
        "expected_size":90000,"local":{"@type":"localFile","path":"","can_be_downloaded":true,
        "is_downloading_completed":false}}}]}}})"));

  // Both go in the background: their errors are not the user's business.
  EXPECT_EQ(sent,
            (QStringList{u"getUser {\"@extra\":{\"purpose\":\"background\"},\"user_id\":9}"_qs,
                         u"downloadFile {\"@extra\":{\"purpose\":\"background\"},"
                         "\"file_id\":77,\"limit\":0,\"offset\":0,"
                         "\"priority\":1,\"synchronous\":false}"_qs}));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->mediaKind, MessageMediaKind::photo);
  // Conversion also notes which message waits for file 77, as a pair of chat and message id.
  EXPECT_EQ(session.state().messageMediaOwners.owners(77),
            (QList<TelegramMediaOwner>{{u"-100"_qs, u"2"_qs}}));
  // No chats are published yet, so the channel's title is unknown and the reply falls back to a
  // general label.
  EXPECT_EQ(photo->reply->author, u"Original message"_qs);

  Chat channel;
  channel.id = u"-100"_qs;
  channel.title = u"Harbour news"_qs;
  // Once the channel is published, the same reply must carry its title.
  session.setChats({channel});
  EXPECT_EQ(session.messageConverter()
                .replyPreview(json(R"({"@type":"message","id":2,"chat_id":-100,
      "reply_to":{"@type":"messageReplyToMessage","chat_id":-100,"message_id":1,
        "origin":{"@type":"messageOriginChannel","chat_id":-100,"message_id":1}}})"))
                ->author,
            u"Harbour news"_qs);
}

} // namespace
