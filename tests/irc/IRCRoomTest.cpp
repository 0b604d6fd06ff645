/*
 * Checks how one entry of a channel's names listing turns into a member, and how members and rooms
 * are ordered, identified and compared. Entries are read with the common symbols or with a set
 * parsed from a server's announcement, and both ways end in the same role type. Identity folds the
 * spelling of a name, while equality and hashing work on the values as written, so two rooms can
 * share an id and still differ. Sorting is checked on whole lists.
 */
#include "irc/IRCRoom.h"
#include "irc/IRCMemberPrefixes.h"

#include <gtest/gtest.h>

namespace {

using Role = IRCMember::Role;

// The whole leading run of symbols is stripped and the highest role in it counts, whatever the
// order: "+@both" and "@+both" both give an operator. An entry with no name left, such as "@~+",
// gives no member.
TEST(IRCMember, ReadsNamesReplyEntries) {
  const struct {
    const char *entry;
    std::optional<IRCMember> member;
  } cases[] = {
      {"~owner", IRCMember{"owner", Role::owner}},
      {"&admin", IRCMember{"admin", Role::administrator}},
      {"@op", IRCMember{"op", Role::operatorRole}},
      {"%half", IRCMember{"half", Role::operatorRole}},
      {"+voice", IRCMember{"voice", Role::voiced}},
      {"+@both", IRCMember{"both", Role::operatorRole}},
      {"@+both", IRCMember{"both", Role::operatorRole}},
      {"plain", IRCMember{"plain", Role::member}},
      {"n@ck+", IRCMember{"n@ck+", Role::member}}, // only the leading run is a prefix
      {"@~+", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IRCMember::fromNamesEntry(QString::fromUtf8(c.entry)), c.member) << c.entry;
}

// Servers announce their own symbols; each takes the role of its mode letter.
TEST(IRCMemberPrefixes, AnnouncedSymbolsAreStrippedAndMappedByModeLetter) {
  // Letters and symbols pair by position: in "(qaohv)*!@%+" the q goes with "*" and the a with
  // "!". A symbol whose letter has no role is still stripped, so "!@oper" loses both and takes its
  // role from "@".
  const struct {
    const char *announcement;
    const char *entry;
    std::optional<IRCMember> member;
  } cases[] = {
      {"(qaohv)*!@%+", "*owner", IRCMember{"owner", Role::owner}},
      {"(qaohv)*!@%+", "!admin", IRCMember{"admin", Role::administrator}},
      {"(qaohv)*!@%+", "%half", IRCMember{"half", Role::operatorRole}},
      {"(qaohv)*!@%+", "+!both", IRCMember{"both", Role::administrator}},
      {"(qaohv)*!@%+", "~tilde", IRCMember{"~tilde", Role::member}}, // not announced here
      {"(ov)@+", "&amp", IRCMember{"&amp", Role::member}},
      {"(Yov)!@+", "!@oper", IRCMember{"oper", Role::operatorRole}}, // Y carries no role
      {"", "@nick", IRCMember{"@nick", Role::member}},               // the server uses no symbols
      {"(qaohv)*!@%+", "*!", std::nullopt},
  };
  for (const auto &c : cases) {
    const std::optional<IRCMemberPrefixes> prefixes =
        IRCMemberPrefixes::fromAnnouncement(QString::fromUtf8(c.announcement));
    // An empty announcement is a valid set without symbols, unlike a malformed one, which yields
    // nothing.
    ASSERT_TRUE(prefixes) << c.announcement;
    EXPECT_EQ(prefixes->member(QString::fromUtf8(c.entry)), c.member)
        << c.announcement << " " << c.entry;
  }
  EXPECT_EQ(IRCMemberPrefixes::fromAnnouncement(u"(qaohv)~&@%+"), IRCMemberPrefixes());
  // Two letters for one symbol are refused, as is a list without parentheses.
  EXPECT_FALSE(IRCMemberPrefixes::fromAnnouncement(u"(ov)@"));
  EXPECT_FALSE(IRCMemberPrefixes::fromAnnouncement(u"ov@+"));
}

TEST(IRCMember, RolesComeFromRawValuesZeroToFour) {
  EXPECT_EQ(IRCMember::roleFromRawValue(0), Role::member);
  EXPECT_EQ(IRCMember::roleFromRawValue(2), Role::operatorRole);
  EXPECT_EQ(IRCMember::roleFromRawValue(4), Role::owner);
  EXPECT_EQ(IRCMember::roleFromRawValue(5), std::nullopt);
  EXPECT_EQ(IRCMember::roleFromRawValue(-1), std::nullopt);
  EXPECT_EQ(IRCMember::rawValue(Role::administrator), 3);
}

// The voiced pair shows the case rule: by code units "Zack" would precede "alpha", since Z is 90
// and a is 97.
TEST(IRCMember, OrdersByRankThenNicknameIgnoringCase) {
  QList<IRCMember> members{
      {"zoe", Role::member},        {"Zack", Role::voiced}, {"carl", Role::operatorRole},
      {"alpha", Role::voiced},      {"Zed", Role::owner},   {"Al", Role::operatorRole},
      {"bob", Role::administrator}, {"Adam", Role::member},
  };
  IRCMember::sort(members);
  const QList<IRCMember> expected{
      {"Zed", Role::owner},         {"bob", Role::administrator}, {"Al", Role::operatorRole},
      {"carl", Role::operatorRole}, {"alpha", Role::voiced},      {"Zack", Role::voiced},
      {"Adam", Role::member},       {"zoe", Role::member},
  };
  EXPECT_EQ(members, expected);
}

TEST(IRCMember, IdentityFoldsWhileEqualityIsExact) {
  const IRCMember a{"Nick[1]", Role::voiced};
  const IRCMember b{"nick{1}", Role::voiced};
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a, b);
  EXPECT_NE(a, (IRCMember{"Nick[1]", Role::member}));
  EXPECT_EQ(qHash(a), qHash(IRCMember{"Nick[1]", Role::voiced}));
}

// Without an account the id keeps its colon, so it starts with ":"; with one, the UUID stands
// before it in upper case and without braces.
TEST(IRCRoom, IdIsTheAccountTextAndTheFoldedName) {
  IRCRoom room{"#Tea[Time]", {}, std::nullopt, {}};
  EXPECT_EQ(room.id(), QStringLiteral(":#tea{time}"));

  room.accountID = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
  EXPECT_EQ(room.id(), QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8:#tea{time}"));
  IRCRoom otherSpelling = room;
  otherSpelling.name = QStringLiteral("#TEA{time}");
  EXPECT_EQ(otherSpelling.id(), room.id());
  EXPECT_NE(otherSpelling, room);

  IRCRoom otherAccount = room;
  otherAccount.accountID = QUuid::createUuid();
  EXPECT_NE(otherAccount.id(), room.id());
}

TEST(IRCRoom, EqualityAndHashCoverEveryField) {
  const IRCRoom room{"#a", {{"x", Role::member}}, QUuid::createUuid(), "irc.example:6697 · me"};
  IRCRoom moved = room;
  moved.server = QStringLiteral("irc.example:6667 · me");
  // The server text stays out of the id but counts for equality.
  EXPECT_EQ(moved.id(), room.id());
  EXPECT_NE(moved, room);

  IRCRoom withoutAccount = room;
  withoutAccount.accountID.reset();
  EXPECT_NE(withoutAccount, room);

  IRCRoom changedMembers = room;
  changedMembers.members.append({"y", Role::voiced});
  EXPECT_NE(changedMembers, room);

  EXPECT_EQ(qHash(IRCRoom(room)), qHash(room));
  EXPECT_NE(qHash(withoutAccount), qHash(room));
}

TEST(IRCRoom, RoomsSortByScalarsAfterNormalisation) {
  // Unnormalised, the decomposed "e" (0x65) would sort before the composed é (0xE9); normalised,
  // both names share that letter and "a" before "z" decides. Case is not folded, so "#B" comes
  // first. The literal is split because the "a" after \xA9 would be read as another hex digit.
  QList<IRCRoom> rooms{{"#b", {}, {}, {}},
                       {QString::fromUtf8("#e\xCC\x81z"), {}, {}, {}}, // decomposed é
                       {"#a", {}, {}, {}},
                       {QString::fromUtf8("#\xC3\xA9"
                                          "a"),
                        {},
                        {},
                        {}}, // composed é
                       {"#B", {}, {}, {}}};
  IRCRoom::sort(rooms);
  QStringList names;
  for (const IRCRoom &room : rooms)
    names.append(room.name);
  EXPECT_EQ(names, (QStringList{"#B", "#a", "#b",
                                QString::fromUtf8("#\xC3\xA9"
                                                  "a"),
                                QString::fromUtf8("#e\xCC\x81z")}));
}

} // namespace
