/*
 * Exercises the chat list of the view model: replacing it, storing messages for one chat,
 * selection, removal and search. Replacing the list is the central step: it brings the messages
 * already held together with the incoming ones, cuts them to the network's limit and repairs the
 * selection. Many tests rely on that repair, as it selects the first chat without being asked.
 * Removal also touches state outside the list, namely the composer, the unread dividers, the
 * waiting draft save and the contacts.
 */
#include "ChatViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vmtest;

TEST(ChatViewModelChats, StartsEmptyWithTheServiceSendingState) {
  for (bool canSend : {false, true}) {
    Model model(canSend);
    EXPECT_EQ(model->canSendMessages(), canSend);
    EXPECT_TRUE(model->chats().isEmpty());
    EXPECT_EQ(model->selectedChatID(), std::nullopt);
    EXPECT_EQ(model->selectedChat(), std::nullopt);
    EXPECT_TRUE(model->unreadDividers().isEmpty());
    EXPECT_EQ(model->messagingError(), std::nullopt);
  }
}

TEST(ChatViewModelChats, EveryAssignmentNotifiesEvenWhenUnchanged) {
  Model model;
  QSignalSpy search(model.vm.get(), &ChatViewModel::searchTextChanged);
  QSignalSpy selection(model.vm.get(), &ChatViewModel::selectedChatIDChanged);
  QSignalSpy chats(model.vm.get(), &ChatViewModel::chatsChanged);
  model->setSearchText("a");
  model->setSearchText("a");
  // The list is still empty, yet the id is taken as it stands; replacing the list is what checks
  // it against the chats there are.
  model->setSelectedChatID(QStringLiteral("1"));
  model->setSelectedChatID(QStringLiteral("1"));
  model->replaceChats({});
  model->replaceChats({});
  EXPECT_EQ(search.count(), 2);
  // The second replacement signals again although the selection is already empty, which makes four
  // and not three.
  EXPECT_EQ(selection.count(), 4); // two assignments plus the two repairs to none
  EXPECT_EQ(chats.count(), 2);
}

TEST(ChatViewModelChats, ReplaceChatsKeepsOrReplacesMessagesAndCapsThem) {
  struct Case {
    const char *name;
    QString id;
    QList<Message> held;     // what the view model holds before
    QList<Message> incoming; // what the new copy of the chat carries
    QStringList expected;
  };
  // With 40 messages, a limit of 15 keeps n26 to n40 and a limit of 30 keeps n11 to n40, so the
  // oldest go first.
  const QList<Message> forty = messages("n", 40);
  QStringList last15, last30;
  for (int i = 26; i <= 40; ++i)
    last15.append("n" + QString::number(i));
  for (int i = 11; i <= 40; ++i)
    last30.append("n" + QString::number(i));
  const Case cases[] = {
      {"empty copy keeps held", "100", messages("h", 3), {}, {"h1", "h2", "h3"}},
      {"carried messages replace held", "100", messages("h", 3), messages("c", 2), {"c1", "c2"}},
      {"nothing held, nothing carried", "100", {}, {}, {}},
      {"telegram 40 keeps last 15", "100", {}, forty, last15},
      {"irc 40 keeps last 30", "irc:acct:#chan", {}, forty, last30},
      {"jabber 40 keeps last 15", "jabber:ann@example.org", {}, forty, last15},
      {"telegram 15 all kept", "100", {}, messages("n", 15), ids(messages("n", 15))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    // Seeds the held messages. There are at most three, so the limit leaves them alone and the
    // second replacement alone decides the outcome.
    model->replaceChats({chat(c.id, {}, {}, c.held)});
    Chat incoming = chat(c.id, "new title", {}, c.incoming);
    // Title and draft come from the incoming copy even in the case where the messages are kept
    // from the held one.
    incoming.draftText = "from session";
    model->replaceChats({incoming});
    ASSERT_EQ(model->chats().size(), 1);
    EXPECT_EQ(ids(model->chats()[0].messages), c.expected);
    EXPECT_EQ(model->chats()[0].title, "new title");
    EXPECT_EQ(model->chats()[0].draftText, "from session");
  }
}

TEST(ChatViewModelChats, ReplaceChatsKeepsMessagesStoredBySetMessages) {
  Model model;
  model->replaceChats({chat("100"), chat("200")});
  model->setMessages(messages("t", 4), "100");
  // Chat 100 moves from index 0 to 1, gets a new title and carries no messages: held messages must
  // be found by id, not by position.
  model->replaceChats({chat("200"), chat("100", "renamed")});
  EXPECT_EQ(ids(model->chats()), QStringList({"200", "100"}));
  EXPECT_EQ(ids(model->chats()[1].messages), QStringList({"t1", "t2", "t3", "t4"}));
  EXPECT_TRUE(model->chats()[0].messages.isEmpty());
}

TEST(ChatViewModelChats, ReplaceChatsRepairsTheSelection) {
  struct Case {
    const char *name;
    std::optional<QString> selected;
    QStringList newIDs;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"nothing selected picks first", std::nullopt, {"a", "b"}, "a"},
      {"selected chat that moved stays", "b", {"c", "a", "b"}, "b"},
      {"selected chat gone picks first", "x", {"c", "a"}, "c"},
      {"empty list clears", "a", {}, std::nullopt},
      {"nothing selected, empty list", std::nullopt, {}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    model->replaceChats({chat("a"), chat("b"), chat("x")});
    // Set after the list, because filling the list has already selected "a"; the cases that start
    // with no selection depend on this order.
    model->setSelectedChatID(c.selected);
    QList<Chat> list;
    for (const QString &id : c.newIDs)
      list.append(chat(id));
    model->replaceChats(list);
    EXPECT_EQ(model->selectedChatID(), c.expected);
  }
}

TEST(ChatViewModelChats, ReplaceChatsWithRepeatedIdsDoesNotFail) {
  Model model;
  model->replaceChats({chat("a", {}, {}, messages("x", 2)), chat("a", {}, {}, messages("y", 1))});
  model->replaceChats({chat("a"), chat("a")});
  ASSERT_EQ(model->chats().size(), 2);
  // The first held chat with the id supplies the messages of the first new one. What the second
  // one gets is not pinned down here.
  EXPECT_EQ(ids(model->chats()[0].messages), QStringList({"x1", "x2"}));
  EXPECT_EQ(model->selectedChatID(), "a");
}

TEST(ChatViewModelChats, SetMessagesCapsAndPlacesTheUnreadDividerOnce) {
  Model model;
  model->replaceChats({chat("100"), chat("irc:acct:#chan")});

  // The limit of 15 keeps m6 to m20. Index 2 is m3 and is cut, index 17 is m18 and stays, so the
  // divider belongs on m18.
  QList<Message> twenty = messages("m", 20);
  twenty[2].isUnread = true;  // dropped by the cap
  twenty[17].isUnread = true; // the first unread one kept
  model->setMessages(twenty, "100");
  EXPECT_EQ(model->chats()[0].messages.size(), 15);
  EXPECT_EQ(model->chats()[0].messages.first().id, "m6");
  EXPECT_EQ(model->unreadDividerMessageID("100"), "m18");

  // Index 9 is m10, which is kept and stands before m18, yet the divider does not move: once
  // placed for a chat, later messages leave it where it is.
  QList<Message> later = messages("m", 20);
  later[9].isUnread = true;
  model->setMessages(later, "100");
  EXPECT_EQ(model->unreadDividerMessageID("100"), "m18");

  // An IRC chat keeps 30, so r1 to r10 go. None of the messages is unread, so no divider is
  // placed.
  model->setMessages(messages("r", 40), "irc:acct:#chan");
  EXPECT_EQ(model->chats()[1].messages.size(), 30);
  EXPECT_EQ(model->chats()[1].messages.first().id, "r11");
  EXPECT_EQ(model->unreadDividerMessageID("irc:acct:#chan"), std::nullopt);

  // Dividers survive later replacements of the chat list.
  model->replaceChats({chat("100")});
  EXPECT_EQ(model->unreadDividerMessageID("100"), "m18");
}

TEST(ChatViewModelChats, SetMessagesForAnUnknownChatChangesNothing) {
  Model model;
  model->replaceChats({chat("100", {}, {}, messages("a", 2))});
  QSignalSpy chats(model.vm.get(), &ChatViewModel::chatsChanged);
  QSignalSpy dividers(model.vm.get(), &ChatViewModel::unreadDividersChanged);
  // The message is unread, so a divider would appear under "999" if one were placed without first
  // finding the chat.
  model->setMessages({message("u1", true)}, "999");
  EXPECT_EQ(chats.count(), 0);
  EXPECT_EQ(dividers.count(), 0);
  EXPECT_TRUE(model->unreadDividers().isEmpty());
  EXPECT_EQ(ids(model->chats()[0].messages), QStringList({"a1", "a2"}));
}

TEST(ChatViewModelChats, RemovingTheSelectedChatResetsTheComposerAndSelectsTheNext) {
  Model model;
  int drafts = 0;
  model->draftHandler = [&](const QString &, const QString &) { ++drafts; };
  // This also selects "a", so the text, photo and reply set below belong to the chat that is
  // removed.
  model->replaceChats({chat("a"), chat("b"), chat("c")});
  model->setMessages({message("u", true)}, "a");
  model->setComposerText("hello");
  // Starts the delayed draft save. Removing the chat has to cancel it, or the handler would later
  // be given a draft for a chat that is gone.
  model->composerChanged();
  model->queuePhoto("/tmp/p.png");
  model->beginReply(message("r"));

  // The copy passed in has another title than the held chat, so the chat has to be matched by its
  // id alone.
  model->removeDeletedChat(chat("a", "stale copy"));
  EXPECT_EQ(model->selectedChatID(), "b");
  EXPECT_EQ(ids(model->chats()), QStringList({"b", "c"}));
  EXPECT_EQ(model->composerText(), "");
  EXPECT_TRUE(model->pendingAttachments().isEmpty());
  EXPECT_EQ(model->replyToMessage(), std::nullopt);
  EXPECT_EQ(model->editingMessage(), std::nullopt);
  EXPECT_EQ(model->unreadDividerMessageID("a"), std::nullopt);
  EXPECT_FALSE(model->hasPendingDraftSave());
  // Waits well past the delay, so that a save which outlived the removal would have run and been
  // counted.
  ASSERT_TRUE(testsupport::waitForTimer(Model::draftDelayMs * 3));
  EXPECT_EQ(drafts, 0);

  model->removeDeletedChat(chat("b"));
  model->removeDeletedChat(chat("c"));
  EXPECT_EQ(model->selectedChatID(), std::nullopt);
  EXPECT_TRUE(model->chats().isEmpty());
}

TEST(ChatViewModelChats, RemovingAnotherChatLeavesSelectionAndComposer) {
  Model model;
  model->replaceChats({chat("a"), chat("b"), chat("c")});
  model->setSelectedChatID(QStringLiteral("b"));
  model->setComposerText("keep me");
  model->queueDocument("/tmp/d.pdf");
  model->removeDeletedChat(chat("a"));
  EXPECT_EQ(model->selectedChatID(), "b");
  EXPECT_EQ(model->composerText(), "keep me");
  EXPECT_EQ(model->pendingAttachments().size(), 1);
  EXPECT_EQ(ids(model->chats()), QStringList({"b", "c"}));
}

TEST(ChatViewModelChats, RemovingAPrivateChatDropsItsContact) {
  Model model;
  const auto contact = [](qint64 id) {
    return ContactChoice{id, "N" + QString::number(id), "", "N", std::nullopt, false};
  };
  model->setContacts({contact(1), contact(7), contact(2)});
  model->setContactResults({contact(7), contact(3)});
  Chat privateChat = chat("700");
  // The contact is found through this user id and not through the chat id "700". It leaves both
  // the contacts and the search results, and the others keep their order.
  privateChat.contactUserID = 7;
  model->replaceChats({privateChat, chat("800")});
  model->removeDeletedChat(privateChat);
  ASSERT_EQ(model->contacts().size(), 2);
  EXPECT_EQ(model->contacts()[0].id, 1);
  EXPECT_EQ(model->contacts()[1].id, 2);
  ASSERT_EQ(model->contactResults().size(), 1);
  EXPECT_EQ(model->contactResults()[0].id, 3);
}

TEST(ChatViewModelChats, FilteredChatsMatchesTitleOrPreviewIgnoringCase) {
  Model model;
  model->replaceChats({chat("1", "say hello", "nothing"), chat("2", "Other", "hello there"),
                       chat("3", "Nobody", "quiet"), chat("4", "One", "two words")});
  struct Case {
    QString search;
    QStringList expected;
  };
  // The search text is not trimmed: a single space finds the chats with a space in title or
  // preview, here 1, 2 and 4. "HELLO" finds chat 1 by its title and chat 2 by its preview.
  const Case cases[] = {
      {"", {"1", "2", "3", "4"}}, {"HELLO", {"1", "2"}}, {"Quiet", {"3"}},
      {" ", {"1", "2", "4"}},     {"absent", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.search.toStdString());
    model->setSearchText(c.search);
    EXPECT_EQ(ids(model->filteredChats()), c.expected);
  }
  model->setSearchText("");
  EXPECT_EQ(model->filteredChats(), model->chats());
}
