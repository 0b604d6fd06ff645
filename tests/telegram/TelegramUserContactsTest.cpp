/*
 * Drives the contact directory of a session without TDLib: outgoing requests are appended to a
 * list, and the tests call the reply handlers themselves with handwritten JSON. A reply is matched
 * to its request by the "@extra" object, so tests take that object from a captured request and
 * hand it back, either at once or after the request has ended to play a stale answer. Opening a
 * chat by username, by user or through a new contact shares one pending request, its error
 * sentence and its time-out. Roster and search work in two steps, first a list of user IDs and
 * then one published user at a time. Outcomes are read from the session and its state, which some
 * tests also set up directly.
 */
#include "TelegramCaseName.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramSession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

struct ContactsSent {
  QString type;
  QJsonObject fields;
};

// Text that doesn't parse, or whose root isn't an object, gives an empty object instead of an
// error, so a typo in a literal shows up only as a failing expectation later.
QJsonObject contactsJson(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A session whose requests are captured instead of going to TDLib.
struct ContactsFixture {
  // Has to be declared before the session: members are destroyed in reverse order, so the list is
  // still there while the session goes away. The callback captures this, so a fixture must stay at
  // the address where it was built.
  QList<ContactsSent> sent;
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  }};

  // Needs at least one captured request, since last() on an empty list is invalid. It always looks
  // at the newest one, so take a copy before an action that may send more.
  QJsonObject lastExtra() const { return sent.last().fields.value(u"@extra"_qs).toObject(); }
  QString lastRequestID() const { return lastExtra().value(u"conversation_request"_qs).toString(); }
};

// TDLib 1.8.65 "user" objects as "getUser" answers them.
QJsonObject tdlibUser(qint64 id, const char *first, const char *last,
                      QJsonArray activeUsernames = {}) {
  // The base object has no "usernames" key; it is added below only when the caller passes active
  // usernames, which lets tests cover users with and without one.
  QJsonObject user = contactsJson(R"({"@type": "user", "is_contact": true, "phone_number": "",
      "status": {"@type": "userStatusEmpty"}, "type": {"@type": "userTypeRegular"}})");
  user.insert(u"id"_qs, id);
  user.insert(u"first_name"_qs, QString::fromUtf8(first));
  user.insert(u"last_name"_qs, QString::fromUtf8(last));
  if (!activeUsernames.isEmpty()) {
    user.insert(u"usernames"_qs, QJsonObject{{u"@type"_qs, u"usernames"_qs},
                                             {u"active_usernames"_qs, activeUsernames},
                                             {u"disabled_usernames"_qs, QJsonArray()},
                                             {u"editable_username"_qs, activeUsernames.first()}});
  }
  return user;
}

// The IDs are passed on untouched, so a test can mix numbers with IDs written as text.
QJsonObject tdlibUsers(QJsonArray ids) {
  return QJsonObject{
      {u"@type"_qs, u"users"_qs}, {u"total_count"_qs, ids.size()}, {u"user_ids"_qs, ids}};
}

QStringList namesOf(const QList<ContactChoice> &choices) {
  QStringList names;
  for (const ContactChoice &choice : choices) {
    names.append(choice.name);
  }
  return names;
}

// ---- Username validation ----

struct UsernameCase {
  const char *name;
  QString typed;
  std::optional<QString> sentUsername; // none: refused with the username sentence
};

void PrintTo(const UsernameCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramOpenUsername : public testing::TestWithParam<UsernameCase> {};

// An accepted name leaves one tagged request and a pending conversation; a refused one leaves a
// sentence, no request and nothing pending. The two outcomes are checked in full so that a refusal
// can't leave the session stuck as pending.
TEST_P(TelegramOpenUsername, SendsTheCleanedNameOrRefusesIt) {
  ContactsFixture f;
  f.session.contactDirectory().openUsername(GetParam().typed);
  if (GetParam().sentUsername) {
    ASSERT_EQ(f.sent.size(), 1);
    EXPECT_EQ(f.sent[0].type, u"searchPublicChat"_qs);
    EXPECT_EQ(f.sent[0].fields.value(u"username"_qs).toString(), *GetParam().sentUsername);
    EXPECT_EQ(f.lastExtra().value(u"purpose"_qs).toString(), u"open_private_chat"_qs);
    // The ID in the request's tag must equal the one kept in the state, because replies are
    // recognised by comparing them.
    EXPECT_EQ(f.lastRequestID(), f.session.state().conversationRequestID);
    EXPECT_EQ(f.lastRequestID().size(), 36);
    EXPECT_TRUE(f.session.creatingConversation());
    EXPECT_EQ(f.session.conversationError(), std::nullopt);
  } else {
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_FALSE(f.session.creatingConversation());
    EXPECT_EQ(f.session.conversationError(), TelegramContacts::invalidUsernameText);
  }
}

// Blanks around the name go first, then one leading "@": " \t@Some_Name_1 \n" becomes
// "Some_Name_1" with its letter case kept, while "@@name" still holds an "@" and is refused. The
// length limit is 32, so 32 letters pass and 33 don't. Letters outside ASCII are refused, and so
// is a lone "@", which leaves an empty name.
INSTANTIATE_TEST_SUITE_P(
    Names, TelegramOpenUsername,
    testing::Values(UsernameCase{"blanksAndOneAt", u" \t@Some_Name_1 \n"_qs, u"Some_Name_1"_qs},
                    UsernameCase{"noAt", u"plain"_qs, u"plain"_qs},
                    UsernameCase{"thirtyTwo", QString(32, u'a'), QString(32, u'a')},
                    UsernameCase{"thirtyThree", QString(33, u'a'), std::nullopt},
                    UsernameCase{"twoAts", u"@@name"_qs, std::nullopt},
                    UsernameCase{"hyphen", u"some-name"_qs, std::nullopt},
                    UsernameCase{"nonAsciiLetter", u"n\u00e4me"_qs, std::nullopt},
                    UsernameCase{"onlyAt", u" @ "_qs, std::nullopt}),
    conversiontest::CaseName());

// ---- The phone number rule ----

struct PhoneCase {
  const char *name;
  QString typed;
  std::optional<QString> normalised;
};

void PrintTo(const PhoneCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramContactPhone : public testing::TestWithParam<PhoneCase> {};

// The function is static and needs no session; no value means the number was refused.
TEST_P(TelegramContactPhone, KeepsPlusAndDigitsOfAValidNumber) {
  EXPECT_EQ(TelegramContacts::normalizedContactPhone(GetParam().typed), GetParam().normalised);
}

// Spaces, tabs, brackets, hyphens and dots are dropped, so " +1 (555)\t123-45.67 " becomes
// "+15551234567"; a slash or a letter refuses the whole number instead. What remains must be a
// plus and 6 to 15 digits, the first not zero: "+12345" has five and fails, "+123456" passes.
// Digits of other scripts are refused even though Unicode classes them as digits.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TelegramContactPhone,
    testing::Values(PhoneCase{"example", u"+44 7700 900123"_qs, u"+447700900123"_qs},
                    PhoneCase{"punctuationAndTab", u" +1 (555)\t123-45.67 "_qs, u"+15551234567"_qs},
                    PhoneCase{"sixDigits", u"+123456"_qs, u"+123456"_qs},
                    PhoneCase{"fifteenDigits", u"+123456789012345"_qs, u"+123456789012345"_qs},
                    PhoneCase{"fiveDigits", u"+12345"_qs, std::nullopt},
                    PhoneCase{"sixteenDigits", u"+1234567890123456"_qs, std::nullopt},
                    PhoneCase{"noPlus", u"447700900123"_qs, std::nullopt},
                    PhoneCase{"plusZero", u"+0447700900123"_qs, std::nullopt},
                    PhoneCase{"letter", u"+44 7700 9001a3"_qs, std::nullopt},
                    PhoneCase{"slash", u"+44/7700900123"_qs, std::nullopt},
                    PhoneCase{"secondPlus", u"+4477+00900123"_qs, std::nullopt},
                    PhoneCase{"arabicIndicDigits", u"+44\u0667\u0667\u0660\u0660900123"_qs,
                              std::nullopt}),
    conversiontest::CaseName());

// ---- Creating a contact ----

struct CreateContactCase {
  const char *name;
  QString first;
  QString last;
  QString phone;
  std::optional<QString> error; // none: "importContacts" goes out
};

void PrintTo(const CreateContactCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramCreateContact : public testing::TestWithParam<CreateContactCase> {};

TEST_P(TelegramCreateContact, ValidatesNamesAndNumberBeforeImporting) {
  ContactsFixture f;
  // An old sentence is put in place so that the valid cases, which expect no error, also prove
  // that a new attempt clears it.
  f.session.setConversationError(u"an earlier sentence"_qs);
  f.session.contactDirectory().createContact(GetParam().first, GetParam().last, GetParam().phone,
                                             QString());
  EXPECT_EQ(f.session.conversationError(), GetParam().error);
  // A refused contact must cost no request, so validation has to come before anything is sent.
  EXPECT_EQ(f.sent.size(), GetParam().error ? 0 : 1);
  EXPECT_EQ(f.session.creatingConversation(), !GetParam().error);
}

// A letter with a combining accent: two UTF-16 units, one character.
const QString accentedLetter = u"e\u0301"_qs;

// The name limit of 64 counts characters as a reader sees them, not UTF-16 units: 64 accented
// letters are 128 units and pass, 65 are refused. A first name of blanks is empty after trimming,
// and a last name doesn't make up for it. The last name may be empty but has the same limit.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TelegramCreateContact,
    testing::Values(CreateContactCase{"valid", u" Ada "_qs, u""_qs, u"+44 7700 900123"_qs,
                                      std::nullopt},
                    CreateContactCase{"lastNameOnly", u"  "_qs, u"Lovelace"_qs, u"+447700900123"_qs,
                                      TelegramContacts::invalidNameText},
                    CreateContactCase{"firstName64Characters", accentedLetter.repeated(64), u""_qs,
                                      u"+447700900123"_qs, std::nullopt},
                    CreateContactCase{"firstName65Characters", accentedLetter.repeated(65), u""_qs,
                                      u"+447700900123"_qs, TelegramContacts::invalidNameText},
                    CreateContactCase{"lastName65Characters", u"Ada"_qs, QString(65, u'x'),
                                      u"+447700900123"_qs, TelegramContacts::invalidNameText},
                    CreateContactCase{"badNumber", u"Ada"_qs, u""_qs, u"7700 900123"_qs,
                                      TelegramContacts::invalidPhoneText}),
    conversiontest::CaseName());

// Names are trimmed and the number is normalised, but the note is passed on as typed. A null note
// becomes JSON null, while a note of two blanks is still a note and goes out as a "formattedText"
// object with those blanks.
TEST(TelegramCreateContactRequest, CarriesTrimmedNamesAndTheNoteAsGivenOrNull) {
  ContactsFixture f;
  f.session.contactDirectory().createContact(u" Ada "_qs, u" Lovelace "_qs, u"+44 7700 900123"_qs,
                                             QString());
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].type, u"importContacts"_qs);
  const QJsonObject contact = f.sent[0].fields.value(u"contacts"_qs).toArray().first().toObject();
  EXPECT_EQ(contact.value(u"first_name"_qs).toString(), u"Ada"_qs);
  EXPECT_EQ(contact.value(u"last_name"_qs).toString(), u"Lovelace"_qs);
  EXPECT_EQ(contact.value(u"phone_number"_qs).toString(), u"+447700900123"_qs);
  // Looking up an absent key gives an undefined value, for which isNull() is false, so this also
  // demands that the "note" key is present.
  EXPECT_TRUE(contact.value(u"note"_qs).isNull());
  EXPECT_EQ(f.lastExtra().value(u"purpose"_qs).toString(), u"new_contact"_qs);

  // The first import is still pending, and a pending request makes createContact do nothing.
  // Without this cancel no second request would be sent and the checks below would read the first
  // one.
  f.session.contactDirectory().cancelConversation();
  f.session.contactDirectory().createContact(u"Ada"_qs, QString(), u"+447700900123"_qs, u"  "_qs);
  const QJsonObject note = f.sent.last()
                               .fields.value(u"contacts"_qs)
                               .toArray()
                               .first()
                               .toObject()
                               .value(u"note"_qs)
                               .toObject();
  EXPECT_EQ(note.value(u"@type"_qs).toString(), u"formattedText"_qs);
  EXPECT_EQ(note.value(u"text"_qs).toString(), u"  "_qs);
  EXPECT_EQ(note.value(u"entities"_qs).toArray().size(), 0);
}

// ---- Guards ----

TEST(TelegramConversationGuards, APendingRequestMakesEveryOpenerDoNothing) {
  // The pending check comes before validation: the malformed username and the empty contact below
  // would otherwise set an error sentence on a request they have nothing to do with. The request
  // ID must also survive, or the real answer to the first request would no longer match.
  ContactsFixture f;
  f.session.contactDirectory().openPrivateChat(7);
  const QString requestID = f.lastRequestID();
  f.session.contactDirectory().openUsername(u"someone"_qs);
  f.session.contactDirectory().openUsername(u"not valid!"_qs);
  f.session.contactDirectory().openPrivateChat(8);
  f.session.contactDirectory().createContact(QString(), QString(), u"x"_qs, QString());
  EXPECT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.session.conversationError(), std::nullopt);
  EXPECT_EQ(f.session.state().conversationRequestID, requestID);
  EXPECT_TRUE(f.session.creatingConversation());
}

TEST(TelegramConversationGuards, WithoutSignInEveryOpenerAsksToConnectEvenWhilePending) {
  // A session built without a sender stands for one that isn't signed in.
  TelegramSession session;
  // Marks a conversation as pending to fix the order of the guards: the connection check comes
  // first, so the user gets a sentence here instead of silence.
  session.setCreatingConversation(true);
  const std::function<void()> openers[] = {
      [&] { session.contactDirectory().openUsername(u"someone"_qs); },
      [&] { session.contactDirectory().openPrivateChat(7); },
      [&] {
        session.contactDirectory().createContact(u"Ada"_qs, QString(), u"+447700900123"_qs,
                                                 QString());
      }};
  for (const auto &open : openers) {
    // Reset on each round, so that every opener has to set the sentence itself and can't pass on
    // the one left by the opener before it.
    session.setConversationError(std::nullopt);
    open();
    EXPECT_EQ(session.conversationError(), TelegramContacts::notConnectedText);
  }
}

// ---- How a pending request ends ----

enum class Opener { username, contact, newContact };

// One row of the reply table: how the request was opened, what came back, and the state expected
// afterwards. A row that ends the request has pendingAfter false and at most one of error and
// openedChat; a row that continues it has neither and lists the follow-up requests in sending
// order.
struct ReplyCase {
  const char *name;
  Opener opener;
  const char *reply; // TDLib's answer, tagged with the pending request's "@extra"
  bool pendingAfter;
  std::optional<QString> error;
  std::optional<QString> openedChat;
  QStringList followUps; // requests the reply causes
};

void PrintTo(const ReplyCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramConversationReply : public testing::TestWithParam<ReplyCase> {};

// Each branch uses input that passes validation, so exactly one request is pending afterwards and
// its tag is the last one captured.
void openWith(ContactsFixture &f, Opener opener) {
  switch (opener) {
  case Opener::username:
    f.session.contactDirectory().openUsername(u"someone"_qs);
    break;
  case Opener::contact:
    f.session.contactDirectory().openPrivateChat(7);
    break;
  case Opener::newContact:
    f.session.contactDirectory().createContact(u"Ada"_qs, QString(), u"+447700900123"_qs,
                                               QString());
    break;
  }
}

TEST_P(TelegramConversationReply, EndsOrContinuesTheRequest) {
  ContactsFixture f;
  openWith(f, GetParam().opener);
  // The tag and the count are taken before the reply is handled, because handling it may append
  // requests of its own; everything from index "before" on was caused by the reply.
  const QJsonObject extra = f.lastExtra();
  const int before = f.sent.size();
  f.session.contactDirectory().handleConversationReply(contactsJson(GetParam().reply), extra);
  EXPECT_EQ(f.session.creatingConversation(), GetParam().pendingAfter);
  // The flag and the request ID have to end together: an ID left behind would let a late reply
  // match a conversation that is over.
  EXPECT_EQ(f.session.state().conversationRequestID.has_value(), GetParam().pendingAfter);
  EXPECT_EQ(f.session.conversationError(), GetParam().error);
  EXPECT_EQ(f.session.newlyOpenedChatID(), GetParam().openedChat);
  QStringList followUps;
  for (qsizetype i = before; i < f.sent.size(); ++i) {
    followUps.append(f.sent[i].type);
  }
  EXPECT_EQ(followUps, GetParam().followUps);
}

// The same text as in the "errorMessage" reply below: a message from TDLib is shown unchanged.
const QString contactsErrorText = u"USERNAME_NOT_OCCUPIED"_qs;

// An error without a message falls back to a general sentence, while code 406 ends the request
// with no sentence even though it carries a message. An import that found somebody doesn't end the
// request: it refreshes the contacts and opens the chat. TDLib writes 64-bit numbers in JSON as
// strings in places, so the ID "77" must work like 77. A user ID of 0 and an empty list both mean
// that the number has no account. Chat IDs come out as decimal text, sign included.
INSTANTIATE_TEST_SUITE_P(
    Replies, TelegramConversationReply,
    testing::Values(
        ReplyCase{"chatOpensIt",
                  Opener::username,
                  R"({"@type": "chat", "id": -1001234567890, "title": "Someone"})",
                  false,
                  std::nullopt,
                  u"-1001234567890"_qs,
                  {}},
        ReplyCase{"errorMessage",
                  Opener::username,
                  R"({"@type": "error", "code": 400, "message": "USERNAME_NOT_OCCUPIED"})",
                  false,
                  contactsErrorText,
                  std::nullopt,
                  {}},
        ReplyCase{"errorWithoutMessage",
                  Opener::contact,
                  R"({"@type": "error", "code": 400})",
                  false,
                  TelegramContacts::openFailedText,
                  std::nullopt,
                  {}},
        ReplyCase{"silentError",
                  Opener::contact,
                  R"({"@type": "error", "code": 406, "message": "CHANNEL_PRIVATE"})",
                  false,
                  std::nullopt,
                  std::nullopt,
                  {}},
        ReplyCase{"importedUserContinues",
                  Opener::newContact,
                  R"({"@type": "importedContacts", "user_ids": [77], "importer_count": [0]})",
                  true,
                  std::nullopt,
                  std::nullopt,
                  {u"getContacts"_qs, u"createPrivateChat"_qs}},
        ReplyCase{"importedTextIdContinues",
                  Opener::newContact,
                  R"({"@type": "importedContacts", "user_ids": ["77"], "importer_count": [0]})",
                  true,
                  std::nullopt,
                  std::nullopt,
                  {u"getContacts"_qs, u"createPrivateChat"_qs}},
        ReplyCase{"importedNobody",
                  Opener::newContact,
                  R"({"@type": "importedContacts", "user_ids": [0], "importer_count": [0]})",
                  false,
                  TelegramContacts::noAccountForPhoneText,
                  std::nullopt,
                  {}},
        ReplyCase{"importedEmptyList",
                  Opener::newContact,
                  R"({"@type": "importedContacts", "user_ids": [], "importer_count": []})",
                  false,
                  TelegramContacts::noAccountForPhoneText,
                  std::nullopt,
                  {}}),
    conversiontest::CaseName());

// Saving a contact takes two requests, the import and then "createPrivateChat", under one request
// ID. If the second fails, the contact exists all the same, so the sentence must say that it was
// saved before it says that the chat failed.
TEST(TelegramConversationContinuation, SavedContactWhoseChatFailsSaysSoUnderTheSameRequest) {
  ContactsFixture f;
  f.session.contactDirectory().createContact(u"Ada"_qs, QString(), u"+447700900123"_qs, QString());
  const QString requestID = f.lastRequestID();
  // Kept only to compare addresses after the reply; a restarted time-out in a new timer would show
  // as a different pointer.
  const QTimer *timeout = f.session.state().conversationTimeout.get();
  f.session.contactDirectory().handleConversationReply(
      contactsJson(R"({"@type": "importedContacts", "user_ids": [77], "importer_count": [1]})"),
      f.lastExtra());
  ASSERT_EQ(f.sent.last().type, u"createPrivateChat"_qs);
  EXPECT_EQ(f.sent.last().fields.value(u"user_id"_qs).toInteger(), 77);
  EXPECT_EQ(f.lastRequestID(), requestID);
  // This mark travels with the request and comes back in the reply's tag, which is how the error
  // handling below knows to put the "saved" prefix in front.
  EXPECT_TRUE(f.lastExtra().value(u"contact_saved"_qs).toBool());
  // The time-out still counts from the import.
  EXPECT_EQ(f.session.state().conversationTimeout.get(), timeout);

  // lastExtra() now reads the tag of "createPrivateChat", not the import's, so this is the answer
  // to the second step.
  f.session.contactDirectory().handleConversationReply(
      contactsJson(R"({"@type": "error", "code": 400})"), f.lastExtra());
  EXPECT_EQ(f.session.conversationError(),
            TelegramContacts::contactSavedPrefix + TelegramContacts::openFailedText);
}

// Covers the two moments when an old reply can arrive: with nothing pending, where it must not
// open a chat, and with a newer request pending, where it must neither end that request nor show
// its own error.
TEST(TelegramConversationContinuation, RepliesOfAnEndedRequestAreIgnored) {
  ContactsFixture f;
  f.session.contactDirectory().openUsername(u"first"_qs);
  // Copied before the cancel, as this is the tag that the late answers below still carry.
  const QJsonObject staleExtra = f.lastExtra();
  f.session.contactDirectory().cancelConversation();
  f.session.contactDirectory().handleConversationReply(
      contactsJson(R"({"@type": "chat", "id": 5})"), staleExtra);
  EXPECT_EQ(f.session.newlyOpenedChatID(), std::nullopt);

  f.session.contactDirectory().openUsername(u"second"_qs);
  f.session.contactDirectory().handleConversationReply(
      contactsJson(R"({"@type": "error", "message": "old"})"), staleExtra);
  EXPECT_TRUE(f.session.creatingConversation());
  EXPECT_EQ(f.session.conversationError(), std::nullopt);
}

// ---- The time-out ----

bool contactsRunEventsUntil(const std::function<bool()> &done) {
  // The number of passes is bounded so that a time-out that never fires makes the test fail
  // instead of hang. The condition is tested before each pass, so no events are run once it holds.
  for (int pass = 0; pass < 1000 && !done(); ++pass) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return done();
}

TEST(TelegramConversationTimeout, EndsTheRequestAndALateChatIsIgnored) {
  ContactsFixture f;
  EXPECT_EQ(f.session.state().conversationTimeoutInterval, std::chrono::seconds(45));
  // Set before the request is opened so that its timer is due at once and the test needs no real
  // waiting. The default of 45 seconds is checked first, since this overwrites it.
  f.session.state().conversationTimeoutInterval = std::chrono::milliseconds(0);
  f.session.contactDirectory().openUsername(u"someone"_qs);
  const QJsonObject extra = f.lastExtra();
  ASSERT_TRUE(contactsRunEventsUntil([&] { return !f.session.creatingConversation(); }));
  EXPECT_EQ(f.session.conversationError(), TelegramContacts::timedOutText);
  EXPECT_EQ(f.session.state().conversationRequestID, std::nullopt);
  // The reply carries a tag that was right when the request was sent; after the time-out no
  // request ID is left for it to match.
  f.session.contactDirectory().handleConversationReply(
      contactsJson(R"({"@type": "chat", "id": 5})"), extra);
  EXPECT_EQ(f.session.newlyOpenedChatID(), std::nullopt);
}

// The first request's timer would be due on the next pass of the event loop, the second's only
// after an hour. So if the conversation ends during the passes below, it was the cancelled
// request's timer that ended it.
TEST(TelegramConversationTimeout, AnEndedRequestsTimeoutDoesNotTouchTheNextRequest) {
  ContactsFixture f;
  f.session.state().conversationTimeoutInterval = std::chrono::milliseconds(0);
  f.session.contactDirectory().openUsername(u"first"_qs);
  f.session.contactDirectory().cancelConversation();
  f.session.state().conversationTimeoutInterval = std::chrono::hours(1);
  f.session.contactDirectory().openUsername(u"second"_qs);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_TRUE(f.session.creatingConversation());
  EXPECT_EQ(f.session.conversationError(), std::nullopt);
}

// There is nothing to expect at the end: the test passes if running the event loop after the
// session is gone doesn't reach into freed memory. The fixture is on the heap so that it can be
// destroyed while the request is pending and its zero time-out is due.
TEST(TelegramConversationTimeout, ASessionDestroyedWhilePendingLeavesNothingBehind) {
  auto f = std::make_unique<ContactsFixture>();
  f->session.state().conversationTimeoutInterval = std::chrono::milliseconds(0);
  f->session.contactDirectory().openUsername(u"someone"_qs);
  f.reset();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---- The roster ----

TEST(TelegramRoster, ListsContactsByNameWithoutTheAccountAndDropsThoseNoLongerListed) {
  ContactsFixture f;
  f.session.state().currentUserID = 1;
  // The online mark in the roster comes from this set and not from the user object, whose status
  // is empty in these tests.
  f.session.state().onlineUsers = {3};
  f.session.contactDirectory().handleContactUsers(
      tdlibUsers({1, 2, 3, u"4"_qs, 5}), QJsonObject{{u"purpose"_qs, u"contact_roster"_qs}});
  // One "getUser" for each listed ID, the account's own included; the fourth ID was given as text
  // and has to go out as the number 4.
  ASSERT_EQ(f.sent.size(), 5);
  EXPECT_EQ(f.sent[3].type, u"getUser"_qs);
  EXPECT_EQ(f.sent[3].fields.value(u"user_id"_qs).toInteger(), 4);
  EXPECT_EQ(f.sent[3].fields.value(u"@extra"_qs).toObject(),
            (QJsonObject{{u"purpose"_qs, u"contact_roster_result"_qs}}));

  // Of the six users published here, four end up in the roster: user 1 is the account itself, and
  // user 9 wasn't in the list of IDs. User 5 has no name and is listed as "Telegram user". ZOE is
  // published before zoe on purpose, since the sort ignores letter case and only the order of
  // arrival can place them.
  f.session.contactDirectory().publishRosterContact(tdlibUser(1, "Me", "Myself"));
  f.session.contactDirectory().publishRosterContact(tdlibUser(4, "ZOE", ""));
  f.session.contactDirectory().publishRosterContact(tdlibUser(2, "zoe", "", {u"zoe_z"_qs}));
  f.session.contactDirectory().publishRosterContact(tdlibUser(3, "adam", "smith"));
  f.session.contactDirectory().publishRosterContact(tdlibUser(5, "", ""));
  f.session.contactDirectory().publishRosterContact(tdlibUser(9, "Not", "Listed"));
  EXPECT_EQ(namesOf(f.session.contacts()),
            (QStringList{u"adam smith"_qs, u"Telegram user"_qs, u"ZOE"_qs, u"zoe"_qs}));
  const ContactChoice adam = f.session.contacts().first();
  // Without a username the contact shows "Telegram contact" in its place, and with no stored user
  // the initials are made from the name: "adam smith" gives "AS". The last value is true because
  // user 3 is in the online set.
  EXPECT_EQ(adam, (ContactChoice{3, u"adam smith"_qs, u"Telegram contact"_qs, u"AS"_qs,
                                 std::nullopt, true}));
  EXPECT_EQ(f.session.contacts()[3].username, u"@zoe_z"_qs);

  // Names equal but for letter case keep the order they were appended in; published again
  // (the second pass of each reply), an entry is replaced in place.
  f.session.contactDirectory().publishRosterContact(tdlibUser(2, "zoe", "", {u"zoe_z"_qs}));
  EXPECT_EQ(namesOf(f.session.contacts()),
            (QStringList{u"adam smith"_qs, u"Telegram user"_qs, u"ZOE"_qs, u"zoe"_qs}));

  // A new list takes effect at once: users 2 and 5 disappear before any user is published again,
  // and the two that stay keep their order by name, not the order of the new IDs.
  f.session.contactDirectory().handleContactUsers(
      tdlibUsers({4, 3}), QJsonObject{{u"purpose"_qs, u"contact_roster"_qs}});
  EXPECT_EQ(namesOf(f.session.contacts()), (QStringList{u"adam smith"_qs, u"ZOE"_qs}));
}

TEST(TelegramRoster, TakesInitialsAndPictureOfTheStoredUser) {
  ContactsFixture f;
  // Filled in directly in place of a "users" reply; a user whose ID isn't here would be ignored by
  // publishRosterContact.
  f.session.state().contactUserIDs = {6};
  // The stored initials are "G", where the name alone would give "GH", so the expectation below
  // can tell which source was used.
  f.session.state().telegramUsers.insert(
      6, User{QUuid(), u"Grace Hopper"_qs, u"G"_qs, QColor(), u"/tmp/grace.jpg"_qs});
  f.session.contactDirectory().publishRosterContact(tdlibUser(6, "Grace", "Hopper"));
  ASSERT_EQ(f.session.contacts().size(), 1);
  EXPECT_EQ(f.session.contacts()[0].initials, u"G"_qs);
  EXPECT_EQ(f.session.contacts()[0].avatarPath, u"/tmp/grace.jpg"_qs);
}

// ---- The contact search ----

QJsonObject searchExtraOf(const ContactsFixture &f) {
  return f.sent.last().fields.value(u"@extra"_qs).toObject();
}

TEST(TelegramContactSearch, BlankQueryClearsTheResultsAndSendsNothing) {
  ContactsFixture f;
  // An old result is needed here, because an empty list would look the same whether or not the
  // blank query cleared it.
  f.session.setContactResults({ContactChoice{1, u"A"_qs, u"@a"_qs, u"A"_qs, std::nullopt, false}});
  f.session.contactDirectory().searchContacts(u" \n\t "_qs);
  EXPECT_TRUE(f.sent.isEmpty());
  EXPECT_TRUE(f.session.contactResults().isEmpty());
}

// Sorting happens when an entry is added, not when one is replaced, so a result that is published
// again doesn't jump to another place. A search may return the account's own user, which the
// roster leaves out.
TEST(TelegramContactSearch, ResultsComeSortedAndARepublishedOneIsReplacedInPlace) {
  ContactsFixture f;
  f.session.state().currentUserID = 1;
  f.session.contactDirectory().searchContacts(u"  ad \n"_qs);
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].fields.value(u"query"_qs).toString(), u"ad"_qs);
  EXPECT_EQ(f.sent[0].fields.value(u"limit"_qs).toInt(), 30);
  f.session.contactDirectory().handleContactUsers(tdlibUsers({1, 2}), searchExtraOf(f));
  // One search and two "getUser" requests, so index 2 is the request for user 2. Its tag carries
  // the query on, which lets a user's answer be checked against the current search just like the
  // list before it.
  ASSERT_EQ(f.sent.size(), 3);
  const QJsonObject userExtra = f.sent[2].fields.value(u"@extra"_qs).toObject();
  EXPECT_EQ(userExtra.value(u"purpose"_qs).toString(), u"contact_search_result"_qs);
  EXPECT_EQ(userExtra.value(u"query"_qs).toString(), u"ad"_qs);
  EXPECT_TRUE(TelegramContacts::isCurrentSearchReply(f.session.state(), userExtra));

  f.session.contactDirectory().publishContactResult(tdlibUser(2, "Zed", ""));
  f.session.contactDirectory().publishContactResult(
      tdlibUser(1, "Adele", "")); // the account itself stays
  EXPECT_EQ(namesOf(f.session.contactResults()), (QStringList{u"Adele"_qs, u"Zed"_qs}));
  // User 2 is renamed but keeps the second place, although Aaron sorts before Adele. Adding Bea
  // below sorts the whole list again, and only then does Aaron move to the front.
  f.session.contactDirectory().publishContactResult(tdlibUser(2, "Aaron", ""));
  EXPECT_EQ(namesOf(f.session.contactResults()), (QStringList{u"Adele"_qs, u"Aaron"_qs}));
  f.session.contactDirectory().publishContactResult(tdlibUser(3, "Bea", ""));
  EXPECT_EQ(namesOf(f.session.contactResults()),
            (QStringList{u"Aaron"_qs, u"Adele"_qs, u"Bea"_qs}));
}

// Each search replaces the current one, and answers may arrive in any order. Here the older list
// comes last: it must not ask for users 3 and 4 nor touch the result already shown.
TEST(TelegramContactSearch, ANewerSearchDropsTheRepliesOfTheOlderOne) {
  ContactsFixture f;
  f.session.contactDirectory().searchContacts(u"a"_qs);
  const QJsonObject older = searchExtraOf(f);
  f.session.contactDirectory().searchContacts(u"ab"_qs);
  const QJsonObject newer = searchExtraOf(f);
  f.session.contactDirectory().handleContactUsers(tdlibUsers({2}), newer);
  const QJsonObject newerUser = f.sent.last().fields.value(u"@extra"_qs).toObject();
  f.session.contactDirectory().publishContactResult(tdlibUser(2, "Abby", ""));

  // Counted after the newer search has sent its own requests, so the comparison below sees only
  // what the older reply causes.
  const qsizetype sentBefore = f.sent.size();
  f.session.contactDirectory().handleContactUsers(tdlibUsers({3, 4}), older);
  EXPECT_EQ(f.sent.size(), sentBefore);
  EXPECT_EQ(namesOf(f.session.contactResults()), (QStringList{u"Abby"_qs}));
  EXPECT_TRUE(TelegramContacts::isCurrentSearchReply(f.session.state(), newerUser));

  // A blank query also ends the current search, so even the tags of the newest one stop matching
  // and its late users can't refill the cleared list.
  f.session.contactDirectory().searchContacts(u"  "_qs);
  EXPECT_FALSE(TelegramContacts::isCurrentSearchReply(f.session.state(), newerUser));
}

} // namespace
