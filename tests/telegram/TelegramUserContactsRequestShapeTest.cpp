/*
 * Runs each contact operation of a session against a capturing sender and checks the requests that
 * come out with fitsTdlib, so a misspelt or mistyped field shows up without a TDLib client. The
 * cases are a table of name and operation; one parameterised test builds a fresh session, runs the
 * operation and checks the whole list of captured requests. Operations that answer a reply are
 * driven by passing a handwritten "users" object to the handler, which then asks for the listed
 * users.
 */
#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramSession.h"

#include <functional>

namespace {

struct ContactShapeSent {
  QString type;
  QJsonObject fields;
};

// Every request the contacts and new-conversation operations build, as TDLib 1.8.65 must take it.
struct ContactShapeCase {
  const char *name;
  std::function<void(TelegramSession &)> operation;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure; it has
// to stay in the same namespace as the struct.
void PrintTo(const ContactShapeCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramContactRequestShape : public testing::TestWithParam<ContactShapeCase> {};

TEST_P(TelegramContactRequestShape, FitsTdlib) {
  // Declared before the session because the session's callback holds a reference to it and must
  // not outlive it.
  QList<ContactShapeSent> sent;
  TelegramSession session([&sent](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  });
  GetParam().operation(session);
  // Without this, an operation that sends nothing would pass, as the loop below would have no
  // request to check.
  ASSERT_FALSE(sent.isEmpty());
  for (const ContactShapeSent &request : sent) {
    EXPECT_TRUE(fitsTdlib(request.type, request.fields));
  }
}

// One listed user is enough to make handleContactUsers build a "getUser" request.
const QJsonObject contactShapeUsers{
    {u"@type"_qs, u"users"_qs}, {u"total_count"_qs, 1}, {u"user_ids"_qs, QJsonArray{42}}};

INSTANTIATE_TEST_SUITE_P(
    Requests, TelegramContactRequestShape,
    testing::Values(
        ContactShapeCase{"getContacts",
                         [](TelegramSession &s) { s.contactDirectory().refreshContacts(); }},
        ContactShapeCase{
            "searchContacts",
            [](TelegramSession &s) { s.contactDirectory().searchContacts(u"ada"_qs); }},
        ContactShapeCase{
            "searchPublicChat",
            [](TelegramSession &s) { s.contactDirectory().openUsername(u"@some_name"_qs); }},
        ContactShapeCase{"createPrivateChat",
                         [](TelegramSession &s) { s.contactDirectory().openPrivateChat(42); }},
        ContactShapeCase{"importContactsWithoutNote",
                         [](TelegramSession &s) {
                           s.contactDirectory().createContact(u"Ada"_qs, u""_qs,
                                                              u"+447700900123"_qs, u""_qs);
                         }},
        ContactShapeCase{"importContactsWithNote",
                         [](TelegramSession &s) {
                           s.contactDirectory().createContact(u"Ada"_qs, u"Lovelace"_qs,
                                                              u"+447700900123"_qs,
                                                              u"met at the conference"_qs);
                         }},
        ContactShapeCase{"getUserOfTheRoster",
                         [](TelegramSession &s) {
                           s.contactDirectory().handleContactUsers(
                               contactShapeUsers, {{u"purpose"_qs, u"contact_roster"_qs}});
                         }},
        ContactShapeCase{"getUserOfASearch",
                         [](TelegramSession &s) {
                           s.contactDirectory().searchContacts(u"ada"_qs);
                           // The search has to run first: it sets contactSearchRequestID, and the
                           // reply is tagged with that ID and the same query so that it counts as
                           // the answer to the current search.
                           s.contactDirectory().handleContactUsers(
                               contactShapeUsers,
                               s.state().contactSearchRequestID
                                   ? QJsonObject{{u"purpose"_qs, u"contact_search"_qs},
                                                 {u"query"_qs, u"ada"_qs},
                                                 {u"search_request"_qs,
                                                  *s.state().contactSearchRequestID}}
                                   : QJsonObject());
                         }}),
    conversiontest::CaseName());

} // namespace
