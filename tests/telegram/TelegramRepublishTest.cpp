// Publishing a chat's window again converts only the messages whose raw object or sources
// changed; what is published always equals a fresh conversion of the window.
#include "TelegramCaseName.h"
#include "TelegramConversionFixture.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/MessageHistoryWindow.h"
#include "telegram/TelegramDownloads.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramUsers.h"

#include <QCoreApplication>
#include <algorithm>
#include <ostream>
#include <sstream>

namespace telegramrepublishtest {

using conversiontest::file;
using conversiontest::json;
using conversiontest::message;
using conversiontest::textContent;

// The chat appears in two forms: this text is the key of the session's published and raw messages,
// while the TDLib objects below carry the number 100. Both have to name the same chat.
const QString republishChat = QStringLiteral("100");
constexpr qint64 ada = 7;
constexpr qint64 bea = 8;
constexpr qint64 me = 3;
constexpr qint64 bystander = 500;
constexpr qint64 photoFile = 31;
constexpr qint64 adaAvatarFile = 41;

// Without a small photo the user object has no profile photo field. With one, the big photo takes
// the next file id, so Ada's small file 41 brings a big file 42, and a test that needs another
// file should stay clear of that id.
QJsonObject telegramUser(qint64 id, const QString &firstName,
                         const std::optional<QJsonObject> &smallPhoto = std::nullopt) {
  QJsonObject object{
      {"@type", "user"}, {"id", id}, {"first_name", firstName}, {"last_name", "Example"}};
  if (smallPhoto)
    object.insert("profile_photo",
                  QJsonObject{{"@type", "profilePhoto"},
                              {"id", "9000"},
                              {"small", *smallPhoto},
                              {"big", file(smallPhoto->value("id").toInteger() + 1, 900)}});
  return schemaChecked(object);
}

QJsonObject replyTo(qint64 messageID) {
  return QJsonObject{
      {"@type", "messageReplyToMessage"}, {"chat_id", 100}, {"message_id", messageID}};
}

// Marks a message as still being sent. SentCopyStored completes the sending by storing the same id
// again without this state.
QJsonObject pending() {
  return json(R"({"@type":"messageSendingStatePending","sending_id":0})");
}

// The only size refers to a file without a path, so a message with this content is published
// without its media until the file arrives.
QJsonObject photoContent() {
  const QJsonArray sizes{QJsonObject{{"@type", "photoSize"},
                                     {"type", "x"},
                                     {"photo", file(photoFile, 900)},
                                     {"width", 800},
                                     {"height", 600}}};
  return QJsonObject{{"@type", "messagePhoto"},
                     {"photo", QJsonObject{{"@type", "photo"}, {"sizes", sizes}}},
                     {"caption", QJsonObject{{"@type", "formattedText"}, {"text", ""}}}};
}

// The answer to a reply-target request for message `replyingID` of the chat.
QJsonObject replyAnswer(QJsonObject answer, qint64 replyingID) {
  // The answer is matched to its request by this echoed field. The key joins the chat and the
  // replying message, so the answer quoting message 91 for message 7 carries 100:7, not 100:91.
  answer.insert("@extra", QJsonObject{{"purpose", "reply_preview"},
                                      {"chat_id", republishChat},
                                      {"reply_key", QStringLiteral("100:%1").arg(replyingID)}});
  return answer;
}

// The sender is passed in because a quote's author is part of what is published, and the quoted
// messages here come from Bea while the replies are Ada's.
QJsonObject quoted(qint64 id, qint64 senderID, const QString &words) {
  return message(
      id, textContent(words),
      {{"sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", senderID}}}});
}

// Chat 100's window: Ada's text (1) and photo still to fetch (2), an own message being sent (3)
// and one already sent (5), and Ada's replies to a message not yet fetched (4), to her text (6)
// and to a fetched message of Bea's (7). Requests are recorded as their types.
class TelegramRepublish : public testing::Test {
public:
  // Declared before the session, whose request function appends to it: members are destroyed in
  // reverse order, so the list is still there for a request made during the session's teardown.
  QStringList requests;
  TelegramSession session{
      [this](const QString &type, const QJsonObject &) { requests.append(type); }};
  TelegramHistory &history{session.history()};
  QTemporaryDir dir;

  // The current user and the three known users are in place before the messages are stored, so the
  // first conversion already finds every sender. Changing the window here changes the expected
  // counts in both case tables.
  TelegramRepublish() {
    state().currentUserID = me;
    session.users().storeUser(telegramUser(me, "Me"));
    session.users().storeUser(telegramUser(ada, "Ada", file(adaAvatarFile, 900)));
    session.users().storeUser(telegramUser(bea, "Bea"));
    session.history().storeMessages(
        {message(1, textContent("hello")), message(2, photoContent()),
         message(3, textContent("on its way"),
                 {{"is_outgoing", true}, {"sending_state", pending()}}),
         message(4, textContent("what?"), {{"reply_to", replyTo(90)}}),
         message(5, textContent("sent"), {{"is_outgoing", true}}),
         message(6, textContent("indeed"), {{"reply_to", replyTo(1)}}),
         message(7, textContent("agreed"), {{"reply_to", replyTo(91)}})},
        std::nullopt);
    // Only message 7 gets its quoted message here. Message 4 stays without an answer, which gives
    // the two reply target cases a change to make.
    history.handleReplyPreview(replyAnswer(quoted(91, bea, "proposal"), 7));
    // Runs what storing the users has queued, so that it is not left over to be counted in a test
    // that calls settle itself.
    settle();
  }

  TelegramSessionState &state() { return session.state(); }
  qint64 conversions() const { return session.state().convertedMessages.conversionCount(); }
  // Returns the list by value, so a list taken before an event keeps the old messages to compare
  // with those published later.
  QList<Message> published() const { return session.messagesByChat().value(republishChat); }

  // Runs the republication of every chat a stored user or avatar queued.
  void settle() { QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall); }

  // Creates an empty file, which is enough: a completed download is accepted when its path is a
  // file on disk, whatever its size. The folder and its files go away with the fixture.
  QString onDisk(const QString &name) {
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    return path;
  }

  // The window converted afresh. Senders made afresh for each conversion (own messages, unknown
  // senders) carry a new id every time: those ids are taken from `shown`.
  QList<Message> freshConversion(const QList<Message> &shown) {
    QList<Message> messages;
    for (const QJsonObject &raw :
         MessageHistoryWindow::latest(state().rawMessagesByChat.value(republishChat))) {
      // A raw message that converts to nothing is left out. Were it still published, the two lists
      // would differ in length and sameMessages would fail.
      if (auto converted = session.messageConverter().makeMessage(raw))
        messages.append(*converted);
    }
    const auto &users = state().telegramUsers;
    for (qsizetype i = 0; i < std::min(messages.size(), shown.size()); ++i) {
      // A sender counts as made afresh when no stored user has its id. The id of a stored user is
      // left alone, so a published message that kept an outdated id of Ada's still shows up as a
      // difference.
      const bool madeAfresh = std::none_of(users.cbegin(), users.cend(), [&](const User &user) {
        return user.id == messages[i].sender.id;
      });
      if (madeAfresh)
        messages[i].sender.id = shown[i].sender.id;
    }
    return messages;
  }

  // The pointer leads into the list passed in, so that list must be a named one that outlives it;
  // null means that no message has the id.
  static const Message *find(const QList<Message> &messages, const QString &id) {
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&](const Message &message) { return message.id == id; });
    return found == messages.cend() ? nullptr : &*found;
  }
};

// Sender ids are not printed. Two messages that differ only there give the same text on both sides
// of a failure.
void describe(const Message &message, std::ostream *out) {
  *out << "{" << message.id.toStdString() << " from " << message.sender.name.toStdString() << " "
       << message.sender.initials.toStdString() << " "
       << message.sender.avatarPath.value_or("-").toStdString() << ": "
       << message.text.toStdString() << " media " << message.mediaPath.value_or("-").toStdString()
       << " delivery " << deliveryStateText(message.deliveryState).toStdString() << " unread "
       << message.isUnread << " reactions " << message.reactions.size() << " reply "
       << (message.reply ? (message.reply->author + u'/' + message.reply->text).toStdString()
                         : std::string("-"))
       << "}";
}

// Compares whole lists by equality and, on a mismatch, reports just the positions that differ, so
// that one wrong message is not buried among the others.
testing::AssertionResult sameMessages(const QList<Message> &shown, const QList<Message> &fresh) {
  if (shown == fresh)
    return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  // Runs to the longer length: with seven messages shown and six fresh, position 6 prints the
  // shown message beside an empty fresh side.
  for (qsizetype i = 0; i < std::max(shown.size(), fresh.size()); ++i) {
    if (i < shown.size() && i < fresh.size() && shown[i] == fresh[i])
      continue;
    std::ostringstream line;
    line << "\n  shown ";
    if (i < shown.size())
      describe(shown[i], &line);
    line << "\n  fresh ";
    if (i < fresh.size())
      describe(fresh[i], &line);
    failure << line.str();
  }
  return failure;
}

struct RepublishCase {
  const char *name;
  // A plain function pointer, to which the lambdas in the table convert because they capture
  // nothing. They work on the fixture from outside the class, which is why its members are public.
  void (*event)(TelegramRepublish &fixture);
  // The message whose published form the event changes.
  const char *changedID;
  // How many messages the event converts again.
  qint64 conversions;
};

// GoogleTest finds this by its argument's namespace and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const RepublishCase &c, std::ostream *out) {
  *out << c.name;
}

// The last number of each row counts converted messages, not changed ones. Quotes and read
// positions are brought up to date without a conversion, so a row can expect a visible change and
// a count of 0.
const RepublishCase republishCases[] = {
    {"ContentEdited",
     [](TelegramRepublish &f) {
       f.history.handleMessageContent(schemaChecked({{"@type", "updateMessageContent"},
                                                     {"chat_id", 100},
                                                     {"message_id", 1},
                                                     {"new_content", textContent("edited")}}));
     },
     "1", 1},
    {"QuotedMessageEdited",
     [](TelegramRepublish &f) {
       // The edit converts message 1 alone. Message 6 quotes it and must show the new words as
       // well, yet adds nothing to the count.
       f.history.updateMessageContent(textContent("hello again"), 1, 100);
     },
     "6", 1},
    {"ReactionsChanged",
     [](TelegramRepublish &f) {
       f.history.handleMessageInteractionInfo(schemaChecked(
           {{"@type", "updateMessageInteractionInfo"},
            {"chat_id", 100},
            {"message_id", 1},
            {"interaction_info",
             json(R"({"@type":"messageInteractionInfo","reactions":{"@type":"messageReactions",
                  "reactions":[{"@type":"messageReaction","type":{"@type":"reactionTypeEmoji",
                  "emoji":"👍"},"total_count":2,"is_chosen":true}]}})")}}));
     },
     "1", 1},
    {"SentCopyStored",
     [](TelegramRepublish &f) {
       // Storing an id that the window already holds replaces the message, so the window keeps
       // seven messages and only the delivery state of message 3 moves on.
       f.session.history().storeNewMessage(
           message(3, textContent("on its way"), {{"is_outgoing", true}}));
     },
     "3", 1},
    {"FileArrived",
     [](TelegramRepublish &f) {
       f.session.downloads().handleUpdateFile(schemaChecked(
           {{"@type", "updateFile"}, {"file", file(photoFile, 900, f.onDisk("photo.jpg"), true)}}));
     },
     "2", 1},
    {"SenderRenamed",
     [](TelegramRepublish &f) {
       f.session.users().handleUpdateUser(
           schemaChecked({{"@type", "updateUser"}, {"user", telegramUser(ada, "Adaline")}}));
       // A stored user only queues the republication, so without this call the test would still
       // read the old list. Ada sent messages 1, 2, 4, 6 and 7, which makes the five conversions.
       f.settle();
     },
     "1", 5},
    {"SenderAvatarArrived",
     [](TelegramRepublish &f) {
       f.session.downloads().handleUpdateFile(
           schemaChecked({{"@type", "updateFile"},
                          {"file", file(adaAvatarFile, 900, f.onDisk("ada.jpg"), true)}}));
       f.settle();
     },
     "1", 5},
    {"OwnFaceChanged",
     [](TelegramRepublish &f) {
       // Both own messages, 3 and 5, carry the current user's name and initials, hence two
       // conversions.
       f.session.users().storeUser(telegramUser(me, "Zed"));
       f.settle();
     },
     "5", 2},
    {"QuotedAuthorRenamed",
     [](TelegramRepublish &f) {
       // Bea sent none of the seven messages and is only quoted in message 7, so her new name
       // reaches the quote and no message is converted.
       f.session.users().storeUser(telegramUser(bea, "Beatrix"));
       f.settle();
     },
     "7", 0},
    {"InboxReadMoved",
     [](TelegramRepublish &f) {
       // As TDLib reports it: the dispatcher records the position and republishes.
       f.session.handle(QJsonObject{{"@type", "updateChatReadInbox"},
                                    {"chat_id", republishChat.toLongLong()},
                                    {"last_read_inbox_message_id", 4},
                                    {"unread_count", 0}});
     },
     "1", 0},
    {"OutboxReadMoved",
     [](TelegramRepublish &f) {
       // The read position is inclusive: with 5 as the last read id, message 5 itself has to
       // change.
       f.session.handle(QJsonObject{{"@type", "updateChatReadOutbox"},
                                    {"chat_id", republishChat.toLongLong()},
                                    {"last_read_outbox_message_id", 5}});
     },
     "5", 0},
    {"ReplyTargetArrived",
     [](TelegramRepublish &f) {
       f.history.handleReplyPreview(replyAnswer(quoted(90, bea, "the question"), 4));
     },
     "4", 0},
    {"ReplyTargetUnavailable",
     [](TelegramRepublish &f) {
       // A failed request is an answer too: the quote of message 4 must change from its waiting
       // form instead of staying there.
       f.history.handleReplyPreview(replyAnswer(
           schemaChecked({{"@type", "error"}, {"code", 404}, {"message", "Not Found"}}), 4));
     },
     "4", 0},
};

// The fixture is already a GoogleTest fixture, so only the parameter interface is added; deriving
// from TestWithParam would bring in testing::Test a second time.
class TelegramRepublishEvents : public TelegramRepublish,
                                public testing::WithParamInterface<RepublishCase> {};

// Takes the published list and the conversion count, runs the event, and then checks three things:
// how many messages were converted, that the list equals a fresh conversion, and that the named
// message really changed.
TEST_P(TelegramRepublishEvents, PublishTheFreshConversionConvertingOnlyWhatChanged) {
  const RepublishCase &c = GetParam();
  const QList<Message> before = published();
  ASSERT_EQ(before.size(), 7);
  ASSERT_TRUE(sameMessages(before, freshConversion(before)));
  // Read after the fresh conversion above, and compared before the next one below, so that the
  // test's own conversions cannot enter the difference.
  const qint64 conversionsBefore = conversions();

  c.event(*this);

  const QList<Message> after = published();
  EXPECT_EQ(conversions() - conversionsBefore, c.conversions);
  EXPECT_TRUE(sameMessages(after, freshConversion(after)));
  const Message *changedBefore = find(before, QString::fromLatin1(c.changedID));
  const Message *changedAfter = find(after, QString::fromLatin1(c.changedID));
  ASSERT_TRUE(changedBefore && changedAfter);
  // Without this, an event that did nothing would pass in the rows expecting 0 conversions, since
  // an unchanged list can still equal its fresh conversion.
  EXPECT_NE(*changedBefore, *changedAfter);
}

INSTANTIATE_TEST_SUITE_P(Events, TelegramRepublishEvents, testing::ValuesIn(republishCases),
                         conversiontest::CaseName());

TEST_F(TelegramRepublish, AnUnrelatedRepublicationReusesEveryMessage) {
  const QList<Message> before = published();
  const qint64 conversionsBefore = conversions();
  // Building the window has already asked for files. Clearing the list leaves only the requests
  // caused by the steps that follow.
  requests.clear();

  // A user who sent and is quoted in nothing shown, and a republication for its own sake.
  session.users().storeUser(telegramUser(bystander, "Someone"));
  settle();
  // Publishes directly, so that the window is gone through again even if the unrelated user queued
  // nothing for this chat.
  session.history().publishMessages(republishChat);

  EXPECT_EQ(conversions(), conversionsBefore);
  EXPECT_EQ(published(), before) << "own messages keep their sender's id too";
  // The photo of message 2 is still missing, and converting it again would send another download
  // request.
  EXPECT_FALSE(requests.contains("downloadFile")) << "no file is asked for again";

  // Storing a user again as it was changes only its id, which its messages follow.
  session.users().storeUser(telegramUser(ada, "Ada", file(adaAvatarFile, 900)));
  settle();
  EXPECT_EQ(conversions(), conversionsBefore);
  const QList<Message> after = published();
  const Message *fromAda = find(after, "1");
  ASSERT_TRUE(fromAda);
  // Compares the whole sender, id included: message 1 must have taken over the id of the newly
  // stored user although the count above has not moved.
  EXPECT_EQ(fromAda->sender, state().telegramUsers.value(ada));
  EXPECT_TRUE(sameMessages(published(), freshConversion(published())));
}

// The window moving on as messages come and go: the messages it keeps are reused whatever their
// new places, and only those that entered it are converted.
struct WindowMoveCase {
  const char *name;
  void (*event)(TelegramRepublish &fixture);
  // Counts the messages that entered the window; those that left it or moved to another place add
  // nothing.
  qint64 conversions;
};

void PrintTo(const WindowMoveCase &c, std::ostream *out) {
  *out << c.name;
}

// The two flags describe a real deletion, as opposed to TDLib merely dropping messages from its
// cache.
void deleteMessage(TelegramRepublish &f, qint64 id) {
  f.history.handleDeleteMessages(schemaChecked({{"@type", "updateDeleteMessages"},
                                                {"chat_id", 100},
                                                {"message_ids", QJsonArray{id}},
                                                {"is_permanent", true},
                                                {"from_cache", false}}));
}

const WindowMoveCase windowMoveCases[] = {
    {"NewestArrives",
     [](TelegramRepublish &f) {
       f.session.history().storeNewMessage(message(8, textContent("next")));
     },
     1},
    {"OneInTheMiddleDeleted", [](TelegramRepublish &f) { deleteMessage(f, 3); }, 0},
    // Message 6 quotes the oldest, which leaves: it goes first, so that no quote changes.
    {"FullWindowDropsItsOldest",
     [](TelegramRepublish &f) {
       deleteMessage(f, 6);
       // The deletion leaves six messages, 1 to 5 and 7. Ids 8 to 17 add ten, each converted once
       // on arrival, while the messages already there are reused at every step.
       for (qint64 id = 8; id <= 17; ++id)
         f.session.history().storeNewMessage(
             message(id, textContent(QStringLiteral("m%1").arg(id))));
     },
     10},
};

class TelegramRepublishWindowMoves : public TelegramRepublish,
                                     public testing::WithParamInterface<WindowMoveCase> {};

TEST_P(TelegramRepublishWindowMoves, ConvertOnlyWhatEntered) {
  const qint64 conversionsBefore = conversions();
  GetParam().event(*this);
  // Compared before the fresh conversion on the next line, for the same reason as in the events
  // test.
  EXPECT_EQ(conversions() - conversionsBefore, GetParam().conversions);
  EXPECT_TRUE(sameMessages(published(), freshConversion(published())));
}

INSTANTIATE_TEST_SUITE_P(Moves, TelegramRepublishWindowMoves, testing::ValuesIn(windowMoveCases),
                         conversiontest::CaseName());

} // namespace telegramrepublishtest
