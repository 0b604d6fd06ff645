/*
 * Drives sendMessage and checks which handler gets what, and what state is left behind. The table
 * test builds a fresh view model and Recorder for each case, lets the case arrange its state,
 * sends once, then compares the log, composer, queue, reply, edit and error. The other two tests
 * cover a view model with no handlers, which keeps the message in the chat itself, and how long
 * the sentence of a refused Jabber or IRC send stays in messagingError.
 */
#include "ChatViewModelFixture.h"

#include <gtest/gtest.h>

using namespace vmtest;

namespace {

const QString telegramID = QStringLiteral("100");
const QString ircID = QStringLiteral("irc:acct:#chan");
const QString jabberID = QStringLiteral("jabber:ann@example.org");

// The log shows only s.id of a sticker, the 7 here.
StickerChoice sticker() {
  return StickerChoice{7, 70, "/s/7.webp", "🙂", 512, 512, {}};
}

// Installs every handler of the view model and writes each call into one log, so a case can
// state exactly what went out and in which order. The Jabber and IRC handlers copy a session
// error into messagingError the way the window's own handlers do.
struct Recorder {
  QStringList log;
  // Read each time a Jabber or IRC handler runs, not at install, so a case can still change it
  // after install.
  bool sessionAccepts = true;

  // The handlers hold the addresses of this recorder and of vm, so both must stay alive and in
  // place for as long as a send can run.
  void install(ChatViewModel &vm) {
    vm.liveSendHandler = [this](const QString &text, const QString &chat,
                                const std::optional<QString> &reply) {
      // A send without a reply is logged with "-", as in "send:new|100|-".
      log << QStringLiteral("send:%1|%2|%3").arg(text, chat, reply.value_or("-"));
    };
    vm.livePhotoHandler = [this](const QString &path, const QString &caption, const QString &chat) {
      log << QStringLiteral("photo:%1|%2|%3").arg(path, caption, chat);
    };
    vm.liveDocumentHandler = [this](const QString &path, const QString &caption,
                                    const QString &chat) {
      log << QStringLiteral("document:%1|%2|%3").arg(path, caption, chat);
    };
    vm.liveRichMediaHandler = [this](const QString &path, MessageMediaKind kind,
                                     const QString &caption, const QString &chat) {
      // The number goes in by an arg call of its own; each later call fills the lowest markers
      // still open, so caption and chat land in %3 and %4.
      log << QStringLiteral("media:%1|%2|%3|%4").arg(path).arg(int(kind)).arg(caption, chat);
    };
    vm.liveStickerHandler = [this](const StickerChoice &s, const QString &chat) {
      log << QStringLiteral("sticker:%1|%2").arg(s.id).arg(chat);
    };
    vm.liveEditHandler = [this](const QString &id, const QString &text, const QString &chat) {
      log << QStringLiteral("edit:%1|%2|%3").arg(id, text, chat);
    };
    // Makes one handler per network. The network name is captured by value, because the returned
    // handler outlives the call that made it.
    const auto textOnly = [this, &vm](const QString &network) {
      return [this, &vm, network](const QString &text, const QString &chat) {
        log << QStringLiteral("%1:%2|%3").arg(network, text, chat);
        // Set before the answer is returned, so on a refusal the view model already finds the
        // sentence in messagingError when it sees false. An accepted send clears any earlier error
        // the same way.
        vm.setMessagingError(sessionAccepts ? std::nullopt
                                            : std::optional<QString>("Not connected."));
        return sessionAccepts;
      };
    };
    vm.jabberSendHandler = textOnly("jabber");
    vm.ircSendHandler = textOnly("irc");
  }
};

// One row of the table: arrange runs after the handlers and chats are in place, and the fields
// from log on are what must hold after a single sendMessage.
struct SendCase {
  const char *name;
  std::function<void(ChatViewModel &, Recorder &)> arrange;
  QStringList log;
  QString composerAfter;
  int queueAfter;
  bool replyKept;
  bool editingKept;
  std::optional<QString> error;
};

const QString textOnlyError =
    QStringLiteral("This chat supports text and emoji. Remove queued attachments before sending.");

} // namespace

TEST(ChatViewModelSend, RoutesByChatAndComposerState) {
  const SendCase cases[] = {
      {"no chat selected sends nothing",
       [](ChatViewModel &vm, Recorder &) {
         // With no chat to send to, neither the text nor the photo may be lost: both are expected
         // to be there after the send.
         vm.setSelectedChatID(std::nullopt);
         vm.setComposerText("hi");
         vm.queuePhoto("/p");
       },
       {},
       "hi",
       1,
       false,
       false,
       std::nullopt},
      {"cannot send yet",
       [](ChatViewModel &vm, Recorder &) {
         vm.setCanSendMessages(false);
         vm.setComposerText("hi");
       },
       {},
       "hi",
       0,
       false,
       false,
       std::nullopt},
      {"telegram text carries the reply and is trimmed",
       [](ChatViewModel &vm, Recorder &) {
         vm.beginReply(message("r1"));
         // Trimmed at both ends before it goes out: "  hi \n" is logged as "hi". The composer is
         // then emptied and the reply dropped.
         vm.setComposerText("  hi \n");
       },
       {"send:hi|100|r1"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"spaces only and nothing queued",
       [](ChatViewModel &vm, Recorder &) { vm.setComposerText(" \n\t "); },
       {},
       " \n\t ",
       0,
       false,
       false,
       std::nullopt},
      {"caption goes with the first attachment; a later sticker goes without text",
       [](ChatViewModel &vm, Recorder &) {
         // The photo, document and sticker handlers take no reply, so r1 does not show in the log,
         // yet the send still uses it up. Only the first item gets "cap"; the document's caption
         // is logged as the empty part in "document:/d||100".
         vm.beginReply(message("r1"));
         vm.setComposerText("cap");
         vm.queuePhoto("/p");
         vm.queueDocument("/d");
         vm.queueSticker(sticker());
       },
       {"photo:/p|cap|100", "document:/d||100", "sticker:7|100"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"a first sticker sends the text ahead of it with the reply",
       [](ChatViewModel &vm, Recorder &) {
         // The sticker handler has no caption to put the text in, so "cap" goes first as a message
         // of its own, and that one can carry the reply r1. The text is spent by then, so the
         // photo and document after the sticker get empty captions.
         vm.beginReply(message("r1"));
         vm.setComposerText("cap");
         vm.queueSticker(sticker());
         vm.queuePhoto("/p");
         vm.queueDocument("/d");
       },
       {"send:cap|100|r1", "sticker:7|100", "photo:/p||100", "document:/d||100"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"media carries its kind",
       [](ChatViewModel &vm, Recorder &) {
         vm.setComposerText("listen");
         // The expected line casts the same enumerator to int, so it holds whatever number voice
         // has.
         vm.queueRichMedia("/v.ogg", MessageMediaKind::voice);
       },
       {QStringLiteral("media:/v.ogg|%1|listen|100").arg(int(MessageMediaKind::voice))},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"spaces only with attachments sends them without captions",
       [](ChatViewModel &vm, Recorder &) {
         vm.setComposerText("   ");
         // The same path queued twice is sent twice; the queue does not merge duplicates.
         vm.queuePhoto("/p");
         vm.queuePhoto("/p");
       },
       {"photo:/p||100", "photo:/p||100"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"a missing photo handler holds the whole queue",
       [](ChatViewModel &vm, Recorder &) {
         // The document comes first and has its handler, but it must not go out either: a queue is
         // sent whole or not at all. Otherwise the caption would be gone and the photo left behind
         // without it.
         vm.livePhotoHandler = nullptr;
         vm.setComposerText("cap");
         vm.queueDocument("/d");
         vm.queuePhoto("/p");
       },
       {},
       "cap",
       2,
       false,
       false,
       std::nullopt},
      {"a sticker with text needs the text handler too",
       [](ChatViewModel &vm, Recorder &) {
         // The text would go ahead of the sticker through liveSendHandler. With that missing the
         // sticker waits too, so that the text is not lost.
         vm.liveSendHandler = nullptr;
         vm.setComposerText("cap");
         vm.queueSticker(sticker());
       },
       {},
       "cap",
       1,
       false,
       false,
       std::nullopt},
      {"a sticker without text does not",
       [](ChatViewModel &vm, Recorder &) {
         // The same missing handler does not matter when the composer is empty, since no text has
         // to go ahead of the sticker.
         vm.liveSendHandler = nullptr;
         vm.queueSticker(sticker());
       },
       {"sticker:7|100"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"an edit goes through the edit handler",
       [](ChatViewModel &vm, Recorder &) {
         // The edit handler takes no reply, and none is left after the send: a reply begun before
         // the edit does not carry over to the next message.
         vm.beginReply(message("r1"));
         vm.beginEditing(message("m1", false, "old"));
         vm.setComposerText(" new ");
       },
       {"edit:m1|new|100"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"an edit without its handler goes out as a new message",
       [](ChatViewModel &vm, Recorder &) {
         // The text falls through to liveSendHandler and the composer is emptied, but
         // editingMessage stays set, as only a send through the edit handler is shown to end it.
         vm.liveEditHandler = nullptr;
         vm.beginEditing(message("m1", false, "old"));
         vm.setComposerText("new");
       },
       {"send:new|100|-"},
       "",
       0,
       false,
       true,
       std::nullopt},
      {"an edit with attachments queued edits and keeps the queue",
       [](ChatViewModel &vm, Recorder &) {
         // An edit carries text only. The two attachments are neither sent nor dropped; they wait
         // for a later send.
         vm.queuePhoto("/p");
         vm.queueDocument("/d");
         vm.beginEditing(message("m1", false, "old"));
         vm.setComposerText("new");
       },
       {"edit:m1|new|100"},
       "",
       2,
       false,
       false,
       std::nullopt},
      {"an emptied edit with attachments queued sends nothing",
       [](ChatViewModel &vm, Recorder &) {
         // Unlike blank text with attachments and no edit, which sends the attachments, a blank
         // edit stops everything: the photo stays queued and the edit stays open.
         vm.queuePhoto("/p");
         vm.beginEditing(message("m1", false, "old"));
         vm.setComposerText("  ");
       },
       {},
       "  ",
       1,
       false,
       true,
       std::nullopt},
      {"an id that names no chat takes the telegram road",
       [](ChatViewModel &vm, Recorder &) {
         // The prefix alone does not make a chat IRC: no chat in the list has this id, so the text
         // goes to liveSendHandler with the id passed on as it is.
         vm.setSelectedChatID(QStringLiteral("irc:gone"));
         vm.setComposerText("hi");
       },
       {"send:hi|irc:gone|-"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"irc accepted clears composer and reply",
       [](ChatViewModel &vm, Recorder &) {
         // The IRC handler gets no reply, but an accepted send clears it. The refused case below
         // keeps it across the same change of chat, so it is the send that drops it here.
         vm.beginReply(message("r1"));
         vm.setSelectedChatID(ircID);
         vm.setComposerText(" hi ");
       },
       {"irc:hi|irc:acct:#chan"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"irc refused keeps everything and shows the session's sentence",
       [](ChatViewModel &vm, Recorder &recorder) {
         // After a refusal the text and the reply must both survive, so that the user can send
         // again once connected.
         recorder.sessionAccepts = false;
         vm.beginReply(message("r1"));
         vm.setSelectedChatID(ircID);
         vm.setComposerText("hi");
       },
       {"irc:hi|irc:acct:#chan"},
       "hi",
       0,
       true,
       false,
       "Not connected."},
      {"jabber accepted",
       [](ChatViewModel &vm, Recorder &) {
         vm.setSelectedChatID(jabberID);
         vm.setComposerText("hi");
       },
       {"jabber:hi|jabber:ann@example.org"},
       "",
       0,
       false,
       false,
       std::nullopt},
      {"jabber with attachments queued is refused",
       [](ChatViewModel &vm, Recorder &) {
         // Queued while the Telegram chat is open, and still queued after the change of chat. The
         // view model refuses before it calls the handler: the log stays empty and the sentence is
         // its own, not the session's.
         vm.queuePhoto("/p");
         vm.setSelectedChatID(jabberID);
         vm.setComposerText("hi");
       },
       {},
       "hi",
       1,
       false,
       false,
       textOnlyError},
      {"irc while editing is refused",
       [](ChatViewModel &vm, Recorder &) {
         // Beginning the edit puts the message's text, "old", into the composer, where it stays
         // after the refusal.
         vm.beginEditing(message("m1", false, "old"));
         vm.setSelectedChatID(ircID);
       },
       {},
       "old",
       0,
       false,
       true,
       textOnlyError},
      {"irc with empty text",
       [](ChatViewModel &vm, Recorder &) {
         vm.setSelectedChatID(ircID);
         // Blank text is simply not sent; it is no refusal, so no error appears.
         vm.setComposerText("  ");
       },
       {},
       "  ",
       0,
       false,
       false,
       std::nullopt},
      {"irc without its handler",
       [](ChatViewModel &vm, Recorder &) {
         // A missing handler keeps the text in the composer and sets no error.
         vm.ircSendHandler = nullptr;
         vm.setSelectedChatID(ircID);
         vm.setComposerText("hi");
       },
       {},
       "hi",
       0,
       false,
       false,
       std::nullopt},
  };
  for (const SendCase &c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    Recorder recorder;
    // Installed before arrange runs, so that a case can take a handler away again by setting it to
    // nullptr.
    recorder.install(*model.vm);
    // Cases that pick no chat expect their messages to go to 100, so they rely on the first chat
    // being selected once the list is set.
    model->replaceChats({chat(telegramID), chat(ircID), chat(jabberID)});
    c.arrange(*model.vm, recorder);
    model->sendMessage();
    EXPECT_EQ(recorder.log, c.log);
    EXPECT_EQ(model->composerText(), c.composerAfter);
    EXPECT_EQ(model->pendingAttachments().size(), c.queueAfter);
    EXPECT_EQ(model->replyToMessage().has_value(), c.replyKept);
    EXPECT_EQ(model->editingMessage().has_value(), c.editingKept);
    EXPECT_EQ(model->messagingError(), c.error);
  }
}

TEST(ChatViewModelSend, WithoutASendHandlerTheServiceMessageIsKeptLocally) {
  // No Recorder is installed, so liveSendHandler is not set and the message is added to the chat's
  // own list.
  Model model;
  model->replaceChats({chat(telegramID, {}, {}, messages("m", 15))});
  model->beginReply(message("r1"));
  model->setComposerText("  hello ");
  model->sendMessage();

  const QList<Message> &kept = model->chats()[0].messages;
  // The list held 15 messages, m1 to m15, before the send. It still holds 15 after: m1 left at the
  // front as the new one came in at the end.
  ASSERT_EQ(kept.size(), 15);
  EXPECT_EQ(kept.first().id, "m2");
  const Message &sent = kept.last();
  EXPECT_EQ(sent.text, "hello");
  EXPECT_TRUE(sent.isOutgoing);
  EXPECT_EQ(sent.deliveryState, MessageDeliveryState::sent);
  EXPECT_EQ(sent.sender.name, "You");
  EXPECT_EQ(sent.sender.initials, "YO");
  EXPECT_EQ(sent.sender.color, QColor(Qt::blue));
  EXPECT_EQ(sent.timestamp, "");
  EXPECT_FALSE(sent.isUnread);
  // The id equals its own upper-case form, so it has no lower-case letters; the next line checks
  // that it reads as a UUID, since fromString gives a null one for anything else.
  EXPECT_EQ(sent.id, sent.id.toUpper());
  EXPECT_FALSE(QUuid::fromString(sent.id).isNull());
  EXPECT_EQ(model->composerText(), "");
  // Keeping the message locally leaves the reply in place, unlike a send through a handler.
  EXPECT_TRUE(model->replyToMessage().has_value());

  // A selected id that names no chat has nowhere to keep it.
  model->setSelectedChatID(QStringLiteral("999"));
  model->setComposerText("lost?");
  model->sendMessage();
  EXPECT_EQ(model->composerText(), "lost?");
}

// The sentence a Jabber or IRC send was refused with is about the text it refused: any change of
// the composer takes it away, also when the session tells of it again a turn later (as the
// window's observers of the session do), and so does opening another chat; until the next send.
// An error that came after it is not the refusal's and stays.
TEST(ChatViewModelSend, ARefusalGoesWithTheTextItRefused) {
  const QString refusal = QStringLiteral("Not connected.");
  Model model;
  Recorder recorder;
  recorder.install(*model.vm);
  recorder.sessionAccepts = false;
  model->replaceChats({chat(telegramID), chat(ircID), chat(jabberID)});
  for (const QString &chatID : {ircID, jabberID}) {
    SCOPED_TRACE(chatID.toStdString());
    model->setSelectedChatID(chatID);
    // Both networks run through one view model, so the error that ends the first round has to be
    // cleared before the second.
    model->setMessagingError(std::nullopt);
    model->setComposerText("/word");
    model->sendMessage();
    ASSERT_EQ(model->messagingError(), refusal);
    // Sent again unchanged, or the session repeating itself: still the text it refused.
    model->sendMessage();
    model->setMessagingError(refusal);
    // Setting the text it already has is no change, so the sentence stays.
    model->setComposerText("/word");
    EXPECT_EQ(model->messagingError(), refusal);

    model->setComposerText("/wor");
    EXPECT_EQ(model->messagingError(), std::nullopt);
    // The session repeats the sentence after the text has changed: it must not come back.
    model->setMessagingError(refusal);
    EXPECT_EQ(model->messagingError(), std::nullopt);
    model->setComposerText("");
    EXPECT_EQ(model->messagingError(), std::nullopt);

    // Refused again: shown again, and gone with its text again.
    model->setComposerText("/word");
    model->sendMessage();
    EXPECT_EQ(model->messagingError(), refusal);
    // A trailing space counts as a change, even though a send would trim it away.
    model->setComposerText("/word ");
    EXPECT_EQ(model->messagingError(), std::nullopt);

    // Another error after a refusal is not the refusal's: an edit leaves it.
    model->sendMessage();
    ASSERT_EQ(model->messagingError(), refusal);
    // A different sentence replaces the refusal, and from then on an edit of the text no longer
    // clears the error.
    model->setMessagingError(QStringLiteral("You were removed from #chan"));
    model->setComposerText("");
    EXPECT_EQ(model->messagingError(), QStringLiteral("You were removed from #chan"));
  }

  // Another chat opened: the session telling its last refusal again (as it does when one of its
  // chats opens) shows nothing, the text it refused being elsewhere; a send refused there shows
  // its sentence.
  model->setComposerText("/word");
  // The loop left the Jabber chat selected, so this refusal belongs there and the next line opens
  // another chat.
  model->sendMessage();
  model->setSelectedChatID(ircID);
  // Cleared first, so that the check below shows the repeated sentence itself being held back, not
  // merely an old one gone.
  model->setMessagingError(std::nullopt);
  model->setMessagingError(refusal);
  EXPECT_EQ(model->messagingError(), std::nullopt);
  model->setComposerText("/word");
  // A new send ends the holding back: the same text and the same sentence, refused in this chat,
  // are shown.
  model->sendMessage();
  EXPECT_EQ(model->messagingError(), refusal);
}
