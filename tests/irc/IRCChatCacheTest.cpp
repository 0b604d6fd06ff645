#include "irc/IRCChatCache.h"

#include <QRandomGenerator>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

IRCStoredMessage message(int n, const QDateTime &date) {
  return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
          QStringLiteral("nick%1").arg(n % 3),
          QStringLiteral("text %1").arg(n),
          date.addSecs(n),
          n % 4 == 0,
          n % 4 == 0 ? MessageDeliveryState::sending : MessageDeliveryState::none};
}

// Whatever a conversation and its context went through, the kept chat is the chat built
// afresh from them.
TEST(IRCChatCache, AKeptChatEqualsOneBuiltAfresh) {
  QRandomGenerator random(11);
  const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  IRCConversation conversation{u"#tea"_qs, {}, {}, 0, false, false, false, false, start};
  IRCChatContext context{u"irc:key:#tea"_qs, u"Joined"_qs, u"irc.example.net"_qs, 0, {}, true};
  IRCChatCache cache;
  int next = 0;
  for (int step = 0; step < 300; ++step) {
    switch (random.bounded(6)) {
    case 0:
    case 1: // a message arrives
      conversation.messages.append(message(next++, start));
      conversation.activity = conversation.messages.constLast().date;
      cache.markChanged(u"#tea"_qs);
      break;
    case 2: // an outgoing message is answered by the line writer
      for (IRCStoredMessage &stored : conversation.messages)
        if (stored.delivery == MessageDeliveryState::sending) {
          stored.delivery =
              random.bounded(2) ? MessageDeliveryState::sent : MessageDeliveryState::failed;
          break;
        }
      cache.markChanged(u"#tea"_qs);
      break;
    case 3: // the draft and flags
      conversation.draft = QString::number(step);
      conversation.pinned = !conversation.pinned;
      cache.markChanged(u"#tea"_qs);
      break;
    case 4: // what the session shows of the channel, without a change to the conversation
      context.members = qsizetype(random.bounded(3));
      context.joined = random.bounded(4) != 0;
      context.status = context.joined ? u"Joined"_qs : u"Not joined"_qs;
      break;
    default: // nothing changed
      break;
    }
    ASSERT_EQ(cache.chat(u"#tea"_qs, conversation, context), makeIRCChat(conversation, context))
        << "step " << step;
  }
  EXPECT_EQ(cache.chat(u"#tea"_qs, conversation, context).messages.size(), ircMessagesPerChat);
}

} // namespace
