/*
 * Exercises the composer of the view model: draft saves, replies and edits, emoji shortcuts,
 * queued attachments and actions on messages. A test sets the text and then calls
 * composerChanged(), as the pane would; this writes the draft into the selected chat at once and
 * starts a delayed save that ends in draftHandler. The save needs a running event loop, so the
 * draft tests wait on timers before they look at what was saved. Handlers are set to record their
 * calls, so a test can also show that nothing was passed on. An edit borrows the same composer
 * text, which is why drafts must stand still while one is under way.
 */
#include "ChatViewModelFixture.h"
#include "core/EmojiShortcuts.h"
#include "support/MainThreadTurns.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace vmtest;

namespace {

// One call of the draft handler. The time is read from the test's own clock, so it can be set
// against that of the last keystroke.
struct DraftCall {
  QString text;
  QString chatID;
  qint64 atMs;
};

} // namespace

TEST(ChatViewModelComposer, DraftIsSavedOnceAfterTypingPauses) {
  // More than ten times the 20 ms between keystrokes, so each one arrives while the save is still
  // waiting and has to put it off.
  const int delay = 250;
  Model model(true, delay);
  model->replaceChats({chat("a"), chat("b")});
  QElapsedTimer clock;
  QList<DraftCall> calls;
  model->draftHandler = [&](const QString &text, const QString &chatID) {
    calls.append({text, chatID, clock.elapsed()});
  };
  clock.start();
  const QString typed = "hello";
  qint64 lastKeystroke = 0;
  // Types the first i letters, from "h" up to "hello" at i = 5. The last keystroke goes to chat b,
  // so the one save must name b and not the chat where typing began.
  const auto keystroke = [&](int i) {
    if (i == typed.size())
      model->setSelectedChatID(QStringLiteral("b")); // the chat selected at the last change
    model->setComposerText(typed.left(i));
    model->composerChanged();
    lastKeystroke = clock.elapsed();
    const qsizetype index = i == typed.size() ? 1 : 0;
    EXPECT_EQ(model->chats()[index].draftText, typed.left(i)); // the list follows at once
    EXPECT_TRUE(calls.isEmpty());
  };
  // Typed directly and not from a timer, so the save is already waiting when the first 20 ms
  // begin.
  keystroke(1);
  // Each next keystroke 20 ms on, as a timer due before the delay's fires: however late a busy
  // machine runs the thread, the delay cannot run out between two keystrokes.
  for (int i = 2; i <= typed.size(); ++i)
    ASSERT_TRUE(testsupport::waitForTimer(20, [&] { keystroke(i); }));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.isEmpty(); }, 30000));
  // One more delay passes so that a second save, left over from an earlier keystroke, would show
  // in the count.
  QTest::qWait(delay);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].text, "hello");
  EXPECT_EQ(calls[0].chatID, "b");
  // A timer may fire slightly early, so 245 ms is accepted. There is no upper bound, since a busy
  // machine may run it late.
  EXPECT_GE(calls[0].atMs - lastKeystroke, delay - 5);
  EXPECT_FALSE(model->hasPendingDraftSave());
}

// Another chat opened within the delay: the draft typed in the chat left reaches its session at
// the switch. The opened chat's own draft loading into the composer is a change of the composer
// that would otherwise cancel it, losing it.
TEST(ChatViewModelComposer, DraftOfTheChatLeftIsSavedWhenAnotherChatOpensWithinTheDelay) {
  Model model;
  Chat b = chat("b");
  b.draftText = "b's draft";
  model->replaceChats({chat("a"), b});
  QStringList saved;
  model->draftHandler = [&](const QString &text, const QString &chatID) {
    saved << text + "@" + chatID;
  };
  model->setSelectedChatID(QStringLiteral("a"));
  model->setComposerText("half a th");
  model->composerChanged();
  // Opening the same chat again keeps the save waiting.
  model->loadDraft("a");
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_TRUE(model->hasPendingDraftSave());

  // After these two calls b is selected and its draft fills the composer, so the save for a must
  // use the text and chat id from before the switch.
  model->setSelectedChatID(QStringLiteral("b"));
  model->loadDraft("b");
  EXPECT_EQ(saved, QStringList{"half a th@a"});
  EXPECT_FALSE(model->hasPendingDraftSave());
  EXPECT_EQ(model->composerText(), "b's draft");
  model->composerChanged(); // the composer reports the loaded text as a change
  ASSERT_TRUE(testsupport::waitUntil([&] { return saved.size() == 2; }, 2000));
  EXPECT_EQ(saved[1], "b's draft@b");
  EXPECT_EQ(model->chats()[0].draftText, "half a th");
}

TEST(ChatViewModelComposer, DraftSaveStillRunsForAnIdThatNamesNoChat) {
  Model model;
  QStringList saved;
  model->draftHandler = [&](const QString &text, const QString &chatID) {
    saved << text + "@" + chatID;
  };
  model->setSelectedChatID(QStringLiteral("gone"));
  model->setComposerText("x");
  model->composerChanged();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !saved.isEmpty(); }, 2000));
  // There is no chat list here at all: writing the draft into the list finds no chat, but the
  // handler still gets the text with the id as it was set.
  EXPECT_EQ(saved, QStringList{"x@gone"});
}

TEST(ChatViewModelComposer, PendingDraftSaveDiesWithTheViewModel) {
  Model model;
  int calls = 0;
  model->draftHandler = [&](const QString &, const QString &) { ++calls; };
  model->replaceChats({chat("a")});
  model->setComposerText("x");
  model->composerChanged();
  EXPECT_TRUE(model->hasPendingDraftSave());
  // Destroyed while the save is still waiting. The save has to end with the view model, or it
  // would later run on an object that no longer exists.
  model.vm.reset();
  ASSERT_TRUE(testsupport::waitForTimer(Model::draftDelayMs * 3));
  EXPECT_EQ(calls, 0);
}

TEST(ChatViewModelComposer, EditingLeavesDraftsAlone) {
  Model model;
  Chat a = chat("a");
  a.draftText = "draft";
  model->replaceChats({a});
  model->beginEditing(message("m1", false, "sent text"));
  model->setComposerText("sent text, fixed");
  // During an edit the text belongs to a sent message, so this call neither changes the chat's
  // draft nor starts a save.
  model->composerChanged();
  EXPECT_EQ(model->chats()[0].draftText, "draft");
  EXPECT_FALSE(model->hasPendingDraftSave());
  // Ignored while editing, since loading the draft would overwrite the unfinished edit.
  model->loadDraft("a");
  EXPECT_EQ(model->composerText(), "sent text, fixed");

  model->cancelMessageAction();
  model->loadDraft("a");
  EXPECT_EQ(model->composerText(), "draft");
  // An id that names no chat empties the composer, so the text of the chat shown before does not
  // stay behind.
  model->loadDraft("nowhere");
  EXPECT_EQ(model->composerText(), "");
}

// The pane reports every composer change, so whatever an ended edit leaves in the composer
// becomes the chat's draft: it must be the draft the edit set aside, not an empty text.
TEST(ChatViewModelComposer, EndingAnEditBringsTheDraftBack) {
  const struct {
    const char *name;
    std::function<void(ChatViewModel &)> endEdit;
  } cases[] = {
      {"cancel", [](ChatViewModel &vm) { vm.cancelMessageAction(); }},
      {"send", [](ChatViewModel &vm) { vm.sendMessage(); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    Chat a = chat("a");
    a.draftText = "half a thought";
    model->replaceChats({a});
    model->setSelectedChatID(QStringLiteral("a"));
    QStringList edits;
    model->liveEditHandler = [&](const QString &id, const QString &text, const QString &) {
      edits << id + "|" + text;
    };
    QStringList saved;
    model->draftHandler = [&](const QString &text, const QString &) { saved << text; };
    ChatViewModel *vm = model.vm.get();
    // Plays the part of the pane. The connection is direct, so composerChanged() runs inside each
    // assignment of the text. If edit mode were still on when the draft is put back, that call
    // would be ignored and no save would follow.
    QObject::connect(vm, &ChatViewModel::composerTextChanged, vm, [vm] { vm->composerChanged(); });

    model->beginEditing(message("m1", false, "sent"));
    model->setComposerText("sent, fixed");
    c.endEdit(*vm);

    EXPECT_EQ(model->editingMessage(), std::nullopt);
    EXPECT_EQ(model->composerText(), "half a thought");
    EXPECT_EQ(model->chats()[0].draftText, "half a thought");
    // Lets the delay run out so the saves can be compared as a whole: one save, holding the draft
    // and neither the edited text nor an empty one.
    ASSERT_TRUE(testsupport::waitForTimer(Model::draftDelayMs * 3));
    EXPECT_EQ(saved, QStringList{"half a thought"});
    // Sending hands the edited text on under the id of the edited message, while cancelling hands
    // on nothing.
    EXPECT_EQ(edits, QStringList(c.name == std::string("send") ? QStringList{"m1|sent, fixed"}
                                                               : QStringList{}));
  }
}

TEST(ChatViewModelComposer, TypingReportsFollowTheTrimmedText) {
  Model model;
  QStringList reports;
  model->typingHandler = [&](bool typing, const QString &chatID) {
    reports << QString("%1@%2").arg(typing).arg(chatID);
  };
  model->setComposerText(" hi ");
  model->reportTyping();                                   // nothing selected
  model->setSelectedChatID(QStringLiteral("irc:acct:#c")); // not filtered by network
  model->reportTyping();
  model->setComposerText(" \n\t\n ");
  model->reportTyping();
  // Three calls give two reports, because the first had no chat selected. " hi " counts as typing
  // (1), while text of nothing but spaces, tabs and line breaks is empty once trimmed and counts
  // as not typing (0).
  EXPECT_EQ(reports, QStringList({"1@irc:acct:#c", "0@irc:acct:#c"}));
}

TEST(ChatViewModelComposer, EmojiShortcutsReplaceWhileUnicodeIsChosen) {
  struct Case {
    QString typed;
    QString expected;
  };
  // Shortcuts are replaced inside words too: ":pizza" loses its ":p". The word ":party:" also
  // begins with ":p" yet becomes one emoji, so the longer shortcut has to win over the shorter.
  // Case counts: ":P" and ":p" are both known, but ":d" is not.
  const Case cases[] = {
      {":-) :) :-( :( ;-) ;)", "🙂 🙂 🙁 🙁 😉 😉"},
      {":-D :D :-P :P :-p :p", "😄 😄 😛 😛 😛 😛"},
      {":-O :O <3", "😮 😮 ❤️"},
      {":thumbsup::clap::fire:", "👍👏🔥"},
      {"let's :party:!", "let's 🎉!"},
      {":pizza", "😛izza"},
      {"x:)y<3z", "x🙂y❤️z"},
      {":d :o :THUMBSUP:", ":d :o :THUMBSUP:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Model model;
    model->setComposerText(c.typed);
    model->applyEmojiShortcuts(QStringLiteral("unicode"));
    EXPECT_EQ(model->composerText(), c.expected);
  }
  EXPECT_EQ(emojiShortcutTable().size(), 19);
  // The heart is two code points, the sign itself and a variation selector that asks for the
  // coloured form. Dropping the second would change how it is drawn.
  EXPECT_EQ(emojiShortcutTable()[15].emoji, QString::fromUtf8("\u2764\uFE0F"));
}

// A composer of megabytes: a keystroke costs what it changes, and a shortcut typed at its end is
// still replaced. Bounded by processor time: the whole table over 4 MiB takes some 100 ms.
TEST(ChatViewModelComposer, KeystrokesInAComposerOfMegabytesCostWhatTheyChange) {
  constexpr int keys = 100;
  Model model;
  QString text;
  while (text.size() < 4 * 1024 * 1024)
    text += QStringLiteral("words of a pasted text :) and <3 more\n");
  model->setComposerText(text);
  // This pass over the whole text is not timed. It leaves no shortcut behind, so the timed part
  // starts from text that is already converted.
  model->applyEmojiShortcuts(QStringLiteral("unicode"));
  const QString smile = QString::fromUtf8("\U0001F642");
  ASSERT_FALSE(model->composerText().contains(QStringLiteral(":)")));
  testsupport::threadWorkNs();
  const qint64 before = testsupport::threadWorkNs();
  // If each keystroke went over the whole text, 100 of them at some 100 ms would take about 10
  // seconds, far above the 1500 ms allowed.
  for (int key = 0; key < keys; ++key) {
    model->setComposerText(model->composerText() + u'a');
    model->applyEmojiShortcuts(QStringLiteral("unicode"));
  }
  // The shortcut is complete only with these two characters, so work limited to what changed must
  // still reach the very end of the text.
  model->setComposerText(model->composerText() + QStringLiteral(":)"));
  model->applyEmojiShortcuts(QStringLiteral("unicode"));
  const qint64 spentMs = (testsupport::threadWorkNs() - before) / 1'000'000;
  EXPECT_TRUE(model->composerText().endsWith(QString(keys, u'a') + smile));
  EXPECT_LT(spentMs, 1500);
}

TEST(ChatViewModelComposer, EmojiShortcutsFollowTheChosenPack) {
  struct Case {
    const char *name;
    std::optional<QString> stored;
    std::optional<QString> selection;
    QString expected;
  };
  const Case cases[] = {
      {"nothing stored means unicode", std::nullopt, std::nullopt, "🙂"},
      {"stored unicode", "unicode", std::nullopt, "🙂"},
      {"stored picture pack", "classic", std::nullopt, ":)"},
      {"selection overrides the store", "classic", "unicode", "🙂"},
      {"selection of a picture pack", "unicode", "classic", ":)"},
      {"only the exact name counts", std::nullopt, "Unicode", ":)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    // The store is left untouched when the case names no pack, which is how the default of unicode
    // is reached.
    if (c.stored)
      model.preferences->setString(PreferenceKeys::emoticonPack, *c.stored);
    model->setComposerText(":)");
    // A selection wins over the stored pack, and without one the store decides. Any name other
    // than exactly "unicode" leaves the text as typed.
    model->applyEmojiShortcuts(c.selection);
    EXPECT_EQ(model->composerText(), c.expected);
  }

  Model model;
  model->setComposerText("plain text");
  QSignalSpy assigned(model.vm.get(), &ChatViewModel::composerTextChanged);
  model->applyEmojiShortcuts();
  // With nothing to replace, the text is not assigned again, so listeners are not told of a change
  // that did not happen.
  EXPECT_EQ(assigned.count(), 0);
}

TEST(ChatViewModelComposer, ReplyAndEditModesExcludeEachOther) {
  Model model;
  model->replaceChats({chat("100")});
  model->beginReply(message("r"));
  model->beginEditing(message("e", false, "to fix"));
  EXPECT_EQ(model->replyToMessage(), std::nullopt);
  EXPECT_EQ(model->editingMessage()->id, "e");
  EXPECT_EQ(model->composerText(), "to fix");
  // Starting a reply ends the edit but leaves its text in the composer, so what was typed can go
  // out as the reply.
  model->beginReply(message("r"));
  EXPECT_EQ(model->editingMessage(), std::nullopt);
  EXPECT_EQ(model->replyToMessage()->id, "r");
  EXPECT_EQ(model->composerText(), "to fix");
  // The chat was given no draft here, so cancelling leaves the composer empty.
  model->cancelMessageAction();
  EXPECT_EQ(model->replyToMessage(), std::nullopt);
  EXPECT_EQ(model->editingMessage(), std::nullopt);
  EXPECT_EQ(model->composerText(), "");
}

TEST(ChatViewModelComposer, TelegramOnlyActionsDoNothingInJabberAndIrcChats) {
  for (const QString &id : {QStringLiteral("jabber:ann@example.org"), QStringLiteral("irc:a:#c")}) {
    SCOPED_TRACE(id.toStdString());
    Model model;
    int calls = 0;
    model->liveDeleteHandler = [&](const QString &, const QString &) { ++calls; };
    model->liveReactionHandler = [&](const QString &, bool, const QString &, const QString &) {
      ++calls;
    };
    // Also selects the chat, so the calls below are refused because of its network and not for
    // want of a selection.
    model->replaceChats({chat(id)});
    // Set before the edit is tried, since an edit that did start would replace this text with that
    // of the message.
    model->setComposerText("typed");
    model->beginReply(message("r"));
    model->beginEditing(message("e"));
    model->deleteMessage(message("m"));
    model->toggleReaction("👍", message("m"));
    model->queuePhoto("/p");
    model->queueDocument("/d");
    model->queueRichMedia("/v", MessageMediaKind::video);
    model->queueSticker(StickerChoice{});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(model->replyToMessage(), std::nullopt);
    EXPECT_EQ(model->editingMessage(), std::nullopt);
    EXPECT_EQ(model->composerText(), "typed");
    EXPECT_TRUE(model->pendingAttachments().isEmpty());
  }
}

TEST(ChatViewModelComposer, QueueKeepsOrderAndTellsAttachmentsApartById) {
  Model model; // nothing selected: queueing still works
  const StickerChoice sticker{5, 50, "/s/5.tgs", "🔥", 1, 1, StickerFormat::animated};
  model->queuePhoto("/same.png");
  model->queuePhoto("/same.png");
  model->queueDocument("/doc.pdf");
  model->queueRichMedia("/a.ogg", MessageMediaKind::audio);
  model->queueSticker(sticker);
  const QList<ComposerAttachment> queue = model->pendingAttachments();
  ASSERT_EQ(queue.size(), 5);
  EXPECT_NE(queue[0].id, queue[1].id);
  EXPECT_TRUE(std::holds_alternative<ComposerAttachment::Photo>(queue[0].kind));
  EXPECT_TRUE(std::holds_alternative<ComposerAttachment::Document>(queue[2].kind));
  EXPECT_EQ(std::get<ComposerAttachment::Media>(queue[3].kind).mediaKind, MessageMediaKind::audio);
  EXPECT_EQ(std::get<StickerChoice>(queue[4].kind), sticker);
  EXPECT_EQ(queue[4].path, "/s/5.tgs");

  // Both photos have the same path, so only the id can tell which one is meant. The random id on
  // the next call matches nothing and must leave the queue as it is.
  model->removePendingAttachment(queue[0].id);
  model->removePendingAttachment(QUuid::createUuid());
  QStringList paths;
  for (const ComposerAttachment &a : model->pendingAttachments())
    paths << a.path;
  EXPECT_EQ(paths, QStringList({"/same.png", "/doc.pdf", "/a.ogg", "/s/5.tgs"}));
  // The paths alone could not show which of the two photos is left, so the id is compared as well.
  EXPECT_EQ(model->pendingAttachments()[0].id, queue[1].id);
}

TEST(ChatViewModelComposer, MessageActionsReachTheirHandlers) {
  Model model;
  QStringList calls;
  model->liveDeleteHandler = [&](const QString &id, const QString &chatID) {
    calls << "delete:" + id + "|" + chatID;
  };
  model->liveReactionHandler = [&](const QString &emoji, bool chosen, const QString &id,
                                   const QString &chatID) {
    calls << QString("react:%1|%2|%3|%4").arg(emoji).arg(chosen).arg(id, chatID);
  };
  Message m = message("m1");
  m.reactions = {{"👍", 3, false}, {"🔥", 1, true}};
  // With no chat selected there is no chat id to pass on, so these first two calls must reach no
  // handler.
  model->deleteMessage(m); // nothing selected
  model->toggleReaction("🔥", m);
  model->replaceChats({chat("100")});
  model->deleteMessage(m);
  // The flag passed on is the state before the toggle: 1 for the reaction already chosen, 0 for
  // the one that is not, and 0 for an emoji the message does not carry yet.
  model->toggleReaction("🔥", m);
  model->toggleReaction("👍", m);
  model->toggleReaction("🎉", m);
  EXPECT_EQ(calls, QStringList({"delete:m1|100", "react:🔥|1|m1|100", "react:👍|0|m1|100",
                                "react:🎉|0|m1|100"}));
  EXPECT_EQ(model->chats()[0].messages.size(), 0); // nothing changes locally
}
