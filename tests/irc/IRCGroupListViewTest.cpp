// The rooms list over a real connection manager whose sessions are handed server lines
// directly: search, folding, the empty state, the open button and plain-text labels.
#include "irc/IRCGroupListView.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCMemberRows.h"
#include "irc/IRCNames.h"
#include "irc/IRCRoomSection.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Account = IRCConnectionManager::Account;
using State = IRCSession::State;

// Each call makes a fresh UUID, so two accounts that share a server and port still get different
// room IDs. The server and port reappear in the text expected of the server label,
// "irc.example.net:6667 · one".
Account accountNamed(const QString &nickname) {
  Account a;
  a.id = QUuid::createUuid();
  a.details.server = QStringLiteral("irc.example.net");
  a.details.port = 6667;
  a.details.nickname = nickname;
  a.details.username = nickname;
  a.details.realName = QStringLiteral("List test");
  return a;
}

QStringList nicknames(const QList<IRCMember> &members) {
  QStringList result;
  for (const IRCMember &member : members)
    result.append(member.nickname);
  return result;
}

QStringList roomNames(const QList<IRCRoom> &rooms) {
  QStringList result;
  for (const IRCRoom &room : rooms)
    result.append(room.name);
  return result;
}

// What a tool tip shows of its text: Qt reads it as markup when it looks like markup.
QString shownToolTip(const QString &toolTip) {
  QTextDocument document;
  // Both branches end in toPlainText(), so a tool tip that was escaped and one that was left as it
  // is can be compared with the same expected text.
  if (Qt::mightBeRichText(toolTip))
    document.setHtml(toolTip);
  else
    document.setPlainText(toolTip);
  return document.toPlainText();
}

// Tests feed raw server lines to session(i), let the manager and the view react, and then read the
// view's widgets. The accounts and sessions lists run in parallel, so an index means the same
// account in every helper.
class RoomsList : public ::testing::Test {
protected:
  RoomsList() {
    view.resize(360, 640);
    view.show();
  }
  // Accounts connected and welcomed, in this order; session i belongs to accounts[i].
  void goOnline(const QStringList &nicks) {
    // The welcome loop below runs over all accounts but takes its nicknames from nicks, so this
    // may be called only while accounts is still empty.
    for (const QString &nick : nicks)
      accounts.append(accountNamed(nick));
    // Connecting makes the manager call the factory below, which fills sessions; session(i) has
    // nothing to return before this.
    manager.connect(accounts);
    for (qsizetype i = 0; i < accounts.size(); ++i)
      session(i).handleLine(QStringLiteral(":irc.example.net 001 %1 :Welcome").arg(nicks[i]));
    settle();
  }
  IRCSession &session(qsizetype i) const { return *sessions.at(i); }
  // The server puts account i into the channel and lists its members.
  void join(qsizetype i, const QString &channel, const QString &names) {
    // The lines go in the order a server sends them: the join, the names, the end of the names.
    // Names carry their prefixes, as in "@me alice +bob". The arg() overload with several strings
    // replaces all places in one pass, so a percent sign in a name is not taken for a place.
    const QString me = accounts[i].details.nickname;
    session(i).handleLine(QStringLiteral(":%1!u@h JOIN %2").arg(me, channel));
    session(i).handleLine(QStringLiteral(":s 353 %1 = %2 :%3").arg(me, channel, names));
    session(i).handleLine(QStringLiteral(":s 366 %1 %2 :End").arg(me, channel));
    settle();
  }
  // Runs the events already pending. A test that hands a session a line itself calls this, or
  // join(), before it reads what the view made of the line.
  void settle() { QCoreApplication::processEvents(); }
  // Must match the ID the view files its sections under: the account's UUID in upper case without
  // braces, a colon, and the folded channel name. "#Alpha" and "#alpha" therefore give the same
  // ID.
  QString roomID(qsizetype i, const QString &channel) const {
    return accounts[i].id.toString(QUuid::WithoutBraces).toUpper() + u':' +
           IRCNames::folded(channel);
  }
  IRCRoomSection *section(qsizetype i, const QString &channel) const {
    return view.section(roomID(i, channel));
  }
  QStringList shownMembers(qsizetype i, const QString &channel) const {
    IRCRoomSection *shown = section(i, channel);
    // A missing section gives a marker instead of an empty list, because an empty list is what a
    // folded section shows.
    return shown ? nicknames(shown->memberRows()->members()) : QStringList{u"<no section>"_qs};
  }
  QStringList shownRooms() const {
    QStringList names;
    for (const IRCRoomSection *shown : view.sections())
      names.append(shown->nameLabel()->text());
    return names;
  }

  // The order of these members matters. The manager's factory uses preferences and sessions, and
  // the view refers to the manager, so each is built after what it needs and destroyed before it.
  testsupport::TempPreferences preferences;
  // Guarded pointers, since the list does not own the sessions: an entry turns null if its session
  // is deleted elsewhere.
  QList<QPointer<IRCSession>> sessions;
  QList<Account> accounts;
  IRCConnectionManager manager{[this] {
    // The command handler ignores the command and reports completion at once, so no test waits for
    // an answer.
    auto *made = new IRCSession(
        *preferences, [](const QString &, IRCSession::CommandCompletion done) { done({}); });
    sessions.append(made);
    return made;
  }};
  IRCGroupListView view{manager};
};

TEST_F(RoomsList, SearchesRoomNamesAndNicknames) {
  goOnline({u"me"_qs});
  join(0, u"#alpha"_qs, u"@me alice +bob"_qs);
  join(0, u"#beta"_qs, u"me carol dave"_qs);
  ASSERT_EQ(shownRooms(), (QStringList{"#alpha", "#beta"}));

  // A room whose name matches shows all its members.
  QTest::keyClicks(view.searchField(), u"ALP"_qs);
  // Typing "ALP" finds "#alpha", so case does not count, while the search text itself keeps the
  // case typed.
  EXPECT_EQ(view.searchText(), "ALP");
  EXPECT_EQ(roomNames(view.filteredRooms()), QStringList{"#alpha"});
  EXPECT_EQ(shownRooms(), QStringList{"#alpha"});
  // Rows are ordered by role first: me has "@", bob has "+" and alice has no prefix, so bob comes
  // before alice despite the alphabet.
  EXPECT_EQ(shownMembers(0, u"#alpha"_qs), (QStringList{"me", "bob", "alice"}));

  // A room found through a member shows only the matching members, but counts all of them.
  view.setSearchText(u"Car"_qs);
  // Setting the search from code has to write it into the field too, or the field and the list
  // would disagree.
  EXPECT_EQ(view.searchField()->text(), "Car");
  EXPECT_EQ(shownRooms(), QStringList{"#beta"});
  EXPECT_EQ(shownMembers(0, u"#beta"_qs), QStringList{"carol"});
  // The count covers me, carol and dave, though only carol has a row.
  EXPECT_EQ(section(0, u"#beta"_qs)->countLabel()->text(), "3");

  // A nickname in two rooms shows both, each with that member only.
  view.setSearchText(u"ME"_qs);
  EXPECT_EQ(shownRooms(), (QStringList{"#alpha", "#beta"}));
  EXPECT_EQ(shownMembers(0, u"#alpha"_qs), QStringList{"me"});
  EXPECT_EQ(shownMembers(0, u"#beta"_qs), QStringList{"me"});

  view.setSearchText({});
  EXPECT_EQ(shownRooms(), (QStringList{"#alpha", "#beta"}));
  EXPECT_EQ(shownMembers(0, u"#beta"_qs), (QStringList{"carol", "dave", "me"}));
}

TEST_F(RoomsList, SearchTextIsUsedAsTyped) {
  goOnline({u"me"_qs});
  join(0, u"#alpha"_qs, u"me alice"_qs);
  // Nothing is trimmed: one blank matches only what holds a blank, and IRC names never do.
  for (const QString &search : {u" "_qs, u"alpha "_qs, u" alice"_qs}) {
    view.setSearchText(search);
    EXPECT_TRUE(view.filteredRooms().isEmpty()) << search.toStdString();
    EXPECT_TRUE(view.sections().isEmpty()) << search.toStdString();
    // Rooms exist, so the list stays, empty and without a message.
    EXPECT_FALSE(view.showsEmptyState()) << search.toStdString();
  }
}

TEST_F(RoomsList, AFoldedRoomStaysFoldedAcrossChanges) {
  goOnline({u"me"_qs});
  join(0, u"#alpha"_qs, u"me alice"_qs);
  join(0, u"#beta"_qs, u"me carol"_qs);
  // Kept to compare with the section found after the next change; a rebuilt section would be a
  // different object.
  IRCRoomSection *alpha = section(0, u"#alpha"_qs);
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->isUnfolded());

  QTest::mouseClick(alpha->disclosureButton(), Qt::LeftButton);
  EXPECT_FALSE(view.isUnfolded(roomID(0, u"#alpha"_qs)));
  EXPECT_FALSE(alpha->isUnfolded());
  // Folding empties the member rows rather than only hiding them.
  EXPECT_TRUE(shownMembers(0, u"#alpha"_qs).isEmpty());

  // New members and a republish keep the fold, and the same section.
  session(0).handleLine(u":zed!u@h JOIN #alpha"_qs);
  settle();
  EXPECT_EQ(section(0, u"#alpha"_qs), alpha);
  EXPECT_FALSE(alpha->isUnfolded());
  // The count goes from 2 to 3 with zed, even while the folded section lists nobody.
  EXPECT_EQ(alpha->countLabel()->text(), "3");
  EXPECT_TRUE(section(0, u"#beta"_qs)->isUnfolded());

  // Leaving and coming back finds the room folded still.
  session(0).handleLine(u":me!u@h PART #alpha"_qs);
  settle();
  ASSERT_EQ(shownRooms(), QStringList{"#beta"});
  // The other spelling folds to the same room ID, under which the fold is remembered. The section
  // is looked up again from here on, as the old pointer may not outlive the room's removal.
  join(0, u"#Alpha"_qs, u"me alice"_qs);
  ASSERT_NE(section(0, u"#alpha"_qs), nullptr);
  EXPECT_FALSE(section(0, u"#alpha"_qs)->isUnfolded());

  QTest::mouseClick(section(0, u"#alpha"_qs)->disclosureButton(), Qt::LeftButton);
  EXPECT_EQ(shownMembers(0, u"#alpha"_qs), (QStringList{"alice", "me"}));
}

TEST_F(RoomsList, TheSameChannelOnTwoAccountsFoldsApart) {
  goOnline({u"one"_qs, u"two"_qs});
  join(0, u"#same"_qs, u"one"_qs);
  join(1, u"#same"_qs, u"two"_qs);
  ASSERT_EQ(shownRooms(), (QStringList{"#same", "#same"}));
  // Both sections have the same name and server, so the nickname at the end is what tells them
  // apart for the user.
  EXPECT_EQ(section(0, u"#same"_qs)->serverLabel()->text(), u"irc.example.net:6667 · one"_qs);
  EXPECT_EQ(section(1, u"#same"_qs)->serverLabel()->text(), u"irc.example.net:6667 · two"_qs);

  QTest::mouseClick(section(1, u"#same"_qs)->disclosureButton(), Qt::LeftButton);
  EXPECT_TRUE(section(0, u"#same"_qs)->isUnfolded());
  EXPECT_FALSE(section(1, u"#same"_qs)->isUnfolded());
  EXPECT_EQ(shownMembers(0, u"#same"_qs), QStringList{"one"});
}

TEST_F(RoomsList, TheOpenButtonAsksTheManagerToOpenTheRoom) {
  goOnline({u"me"_qs});
  join(0, u"#Alpha"_qs, u"me"_qs);
  QToolButton *open = section(0, u"#alpha"_qs)->openButton();
  // The button keeps the spelling of the join, while the chat ID it opens, checked below, holds
  // the folded name.
  EXPECT_EQ(open->toolTip(), "Open #Alpha chat");
  EXPECT_EQ(open->accessibleName(), "Open #Alpha chat");
  EXPECT_FALSE(open->icon().isNull());

  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(manager.newlyOpenedChatID(), u"irc:"_qs + session(0).accountKey() + u":#alpha"_qs);
}

struct EmptyStateCase {
  const char *name;
  State state;
  QString description;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const EmptyStateCase &c, std::ostream *out) {
  *out << c.name;
}

class EmptyStateDescription : public ::testing::TestWithParam<EmptyStateCase> {};

TEST_P(EmptyStateDescription, FollowsTheConnectionState) {
  // The description depends on the state alone and is asked of the class, so these cases need
  // neither a view nor a manager.
  EXPECT_EQ(IRCGroupListView::emptyDescription(GetParam().state), GetParam().description);
}

// The last argument names each test after its case, so the names must be unique and made of
// letters and digits. The failed state differs from the others in that its description is the text
// it carries.
INSTANTIATE_TEST_SUITE_P(
    RoomsList, EmptyStateDescription,
    ::testing::Values(
        EmptyStateCase{"NotConfigured", State::notConfigured(),
                       u"Add an IRC server and channels in Options."_qs},
        EmptyStateCase{"Connecting", State::connecting(), u"Connecting to the IRC server…"_qs},
        EmptyStateCase{"Online", State::online(),
                       u"Connected. Add channels in Options to join their chats."_qs},
        EmptyStateCase{"Offline", State::offline(), u"IRC is currently offline."_qs},
        EmptyStateCase{"Failed", State::failed(u"Closing link"_qs), u"Closing link"_qs}),
    [](const ::testing::TestParamInfo<EmptyStateCase> &param) { return param.param.name; });

TEST_F(RoomsList, EmptyStateFollowsTheManager) {
  EXPECT_TRUE(view.showsEmptyState());
  EXPECT_EQ(view.emptyDescriptionLabel()->text(), "Add an IRC server and channels in Options.");

  // Connects by hand instead of through goOnline(), which would welcome the account before the
  // connecting text could be read.
  accounts.append(accountNamed(u"me"_qs));
  manager.connect(accounts);
  // Read without settle(), so the label has to be up to date by the time connect() returns.
  EXPECT_EQ(view.emptyDescriptionLabel()->text(), "Connecting to the IRC server…");

  session(0).handleLine(u":irc.example.net 001 me :Welcome"_qs);
  join(0, u"#alpha"_qs, u"me"_qs);
  EXPECT_FALSE(view.showsEmptyState());

  // A failure takes the rooms away and shows the server's own sentence.
  session(0).handleLine(u"ERROR :Closing link: too many <b>clones</b>"_qs);
  settle();
  EXPECT_TRUE(view.showsEmptyState());
  EXPECT_EQ(view.emptyDescriptionLabel()->text(), "Closing link: too many <b>clones</b>");
  EXPECT_EQ(view.emptyDescriptionLabel()->textFormat(), Qt::PlainText);
}

TEST_F(RoomsList, TheActiveChatsErrorShowsAsPlainTextWhileThereIsOne) {
  goOnline({u"me"_qs});
  join(0, u"#alpha"_qs, u"me"_qs);
  EXPECT_TRUE(view.errorLabel()->isHidden());

  // Chat IDs are "irc:", the account's key, a colon and the folded channel. This one makes #alpha
  // the active chat, so the 404 reply for that channel is the error to show.
  manager.setActiveChat(u"irc:"_qs + session(0).accountKey() + u":#alpha"_qs);
  session(0).handleLine(u":s 404 me #alpha :Cannot send <i>here</i>"_qs);
  settle();
  EXPECT_FALSE(view.errorLabel()->isHidden());
  EXPECT_EQ(view.errorLabel()->text(), "IRC: Cannot send <i>here</i>");
  EXPECT_EQ(view.errorLabel()->textFormat(), Qt::PlainText);

  // This ID belongs to no session, so the active chat has no error and the label must hide at
  // once, without settle().
  manager.setActiveChat(u"irc:gone:#x"_qs);
  EXPECT_TRUE(view.errorLabel()->isHidden());
}

TEST_F(RoomsList, NetworkTextIsShownAsPlainText) {
  goOnline({u"me"_qs});
  join(0, u"#<b>x</b>"_qs, u"me <b>y</b>"_qs);
  IRCRoomSection *shown = section(0, u"#<b>x</b>"_qs);
  ASSERT_NE(shown, nullptr);
  for (const QLabel *label : {shown->nameLabel(), shown->serverLabel(), shown->countLabel()})
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(shown->nameLabel()->text(), "#<b>x</b>");
  // A tool tip has no text format to set, so the test compares what it would display. The
  // accessible name is not rendered and must hold the raw text.
  EXPECT_EQ(shownToolTip(shown->openButton()->toolTip()), "Open #<b>x</b> chat");
  EXPECT_EQ(shown->openButton()->accessibleName(), "Open #<b>x</b> chat");
  EXPECT_TRUE(shownMembers(0, u"#<b>x</b>"_qs).contains(u"<b>y</b>"_qs));

  // Names with an ampersand and no markup are not read as markup either.
  join(0, u"&amp;lt"_qs, u"me"_qs);
  // Read as markup, "&amp;lt" would show as "&lt", and the "#&lt;x" below as "#<x". The names must
  // appear exactly as the network sent them.
  EXPECT_EQ(shownToolTip(section(0, u"&amp;lt"_qs)->openButton()->toolTip()), "Open &amp;lt chat");
  join(0, u"#&lt;x"_qs, u"me"_qs);
  EXPECT_EQ(shownToolTip(section(0, u"#&lt;x"_qs)->openButton()->toolTip()), "Open #&lt;x chat");
}

TEST(IRCMemberRows, MarksEachRowWithItsRolesColour) {
  IRCMemberRows rows;
  QPalette secondary = rows.palette();
  // A colour set by the test makes the plain member's mark recognisable whatever the platform's
  // palette is.
  secondary.setColor(QPalette::PlaceholderText, Qt::darkGreen);
  rows.setPalette(secondary);
  rows.setMembers({{u"boss"_qs, IRCMember::Role::owner}, {u"pleb"_qs, IRCMember::Role::member}});
  // The widget must be tall enough for both rows, or the scan below would read past the grabbed
  // image.
  rows.resize(rows.sizeHint());
  const QImage image = rows.grab().toImage();
  // The marks sit in the first 28 pixels of each row, before the nickname.
  const auto colours = [&](int row) {
    QSet<QRgb> seen;
    // Row 1 with a row height of h covers y from h to 2h - 1. This takes image pixels for widget
    // pixels, which holds at a device pixel ratio of 1.
    for (int y = row * rows.rowHeight(); y < (row + 1) * rows.rowHeight(); ++y)
      for (int x = 0; x < 28; ++x)
        if (qAlpha(image.pixel(x, y)) == 255)
          seen.insert(image.pixel(x, y));
    return seen;
  };
  const QPalette palette = rows.palette();
  EXPECT_TRUE(colours(0).contains(IRCMemberRows::colour(IRCMember::Role::owner, palette).rgb()));
  EXPECT_TRUE(colours(1).contains(palette.color(QPalette::PlaceholderText).rgb()));
  // Without this check, marking every row in the owner's colour as well would go unnoticed.
  EXPECT_FALSE(colours(1).contains(IRCMemberRows::colour(IRCMember::Role::owner, palette).rgb()));
}

} // namespace
