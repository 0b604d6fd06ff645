/*
 * Pins down the value types of the chat model: enums to and from text, equality with hashing, and
 * the network read from a chat id. The parsers give no value for text they do not know, and
 * equality reaches down into the reactions of a chat's messages.
 */
#include "core/ChatModel.h"

#include <QJsonArray>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Each call makes a new random sender id, so the equality test copies one message instead of
// calling this twice.
Message sampleMessage() {
  Message message;
  message.id = "m1";
  message.sender = User{QUuid::createUuid(), "Ada", "AD", QColor(Qt::blue), std::nullopt};
  message.text = "hello";
  message.reactions = {{"👍", 2, false}, {"🔥", 1, true}};
  return message;
}

} // namespace

TEST(ChatModel, DeliveryStateTextAndJson) {
  EXPECT_EQ(deliveryStateFromText(QStringLiteral("sent")), MessageDeliveryState::sent);
  for (const char *bad : {"Sent", "SENDING", "delivered", ""})
    EXPECT_EQ(deliveryStateFromText(QLatin1String(bad)), std::nullopt);
  for (auto state :
       {MessageDeliveryState::failed, MessageDeliveryState::none, MessageDeliveryState::sending,
        MessageDeliveryState::sent, MessageDeliveryState::read})
    EXPECT_EQ(deliveryStateFromText(deliveryStateToJson(state).toString()), state);
  EXPECT_EQ(deliveryStateText(MessageDeliveryState::failed), "failed");
}

TEST(ChatModel, StickerFormatFromTdlibNames) {
  EXPECT_EQ(stickerFormatFromText("stickerFormatTgs"), StickerFormat::animated);
  EXPECT_EQ(stickerFormatFromText("stickerFormatWebm"), StickerFormat::video);
  EXPECT_EQ(stickerFormatFromText("stickerFormatWebp"), StickerFormat::webp);
  EXPECT_EQ(stickerFormatFromText("stickerformatwebp"), std::nullopt);
  EXPECT_EQ(stickerFormatFromText(""), std::nullopt);
  EXPECT_EQ(stickerFormatText(StickerFormat::video), "stickerFormatWebm");
}

TEST(ChatModel, EqualityAndHashingReachNestedFields) {
  const Message a = sampleMessage();
  Message b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.reactions[0].count = 3;
  EXPECT_NE(a, b);

  Chat chatA;
  chatA.id = "42";
  chatA.messages = {a};
  Chat chatB = chatA;
  chatB.messages[0].reactions[1].isChosen = false;
  EXPECT_NE(chatA, chatB);

  Chat renamed = chatA;
  renamed.title = "Other";
  EXPECT_NE(chatA, renamed);
  EXPECT_EQ(chatA.id, renamed.id);

  // The two zeros compare equal though their bits differ, so a hash taken over the raw bytes would
  // break the rule that equal values hash alike.
  Chat zero = chatA, negativeZero = chatA;
  zero.lastActivityTimestamp = 0.0;
  negativeZero.lastActivityTimestamp = -0.0;
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(qHash(zero), qHash(negativeZero));
  // The two zeros fall together and the renamed chat stays apart, which leaves 2 of 3.
  EXPECT_EQ(QSet<Chat>({zero, negativeZero, renamed}).size(), 2);
}

TEST(ChatModel, ChatIdPrefixesTellTheNetwork) {
  EXPECT_TRUE(ChatIds::isJabber("jabber:ada@example.org"));
  EXPECT_TRUE(ChatIds::isIRC("irc:abc:#chan"));
  EXPECT_TRUE(ChatIds::isTelegram("-100123"));
  // The prefix is matched by case, and an id with no known prefix counts as Telegram.
  EXPECT_TRUE(ChatIds::isTelegram("Jabber:x"));
}
