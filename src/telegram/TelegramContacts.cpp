/*
 * Runs three exchanges with TDLib: the contact roster, the contact search and the opening of one
 * conversation. Each request carries a purpose in "@extra", which comes back with the answer and
 * tells the handlers what to do next. Roster and search answers hold only user ids, so a getUser
 * request follows for each id and the users are published one by one. Searches and conversations
 * also carry a request id, matched against the one in the session state, so late answers are
 * dropped. A conversation starts with beginConversation and ends with cancelConversation, whether
 * by success, error or time-out.
 */
#include "telegram/TelegramContacts.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"

#include <QCollator>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace {

const QString contactsPurposeKey = QStringLiteral("purpose");
const QString &contactsRosterPurpose = TelegramContacts::rosterPurpose;
const QString &contactsRosterResultPurpose = TelegramContacts::rosterResultPurpose;
const QString &contactsSearchPurpose = TelegramContacts::searchPurpose;
const QString &contactsSearchResultPurpose = TelegramContacts::searchResultPurpose;
const QString &contactsOpenChatPurpose = TelegramContacts::openChatPurpose;
const QString &contactsNewContactPurpose = TelegramContacts::newContactPurpose;
const QString contactsQueryKey = QStringLiteral("query");
// Each search carries an id of its own, so that the users of an older search arriving late
// cannot mix into the results of the newer one.
const QString contactsSearchRequestKey = QStringLiteral("search_request");
const QString &contactsRequestKey = TelegramContacts::conversationRequestKey;
const QString contactsSavedKey = QStringLiteral("contact_saved");
const QString contactsExtraKey = QStringLiteral("@extra");
// Also bounds the follow-up work, since each user found costs a getUser request of its own.
constexpr int contactsSearchLimit = 30;
constexpr int contactsMaxUsernameLength = 32;
// Counted in visible characters by graphemeCount, not in the UTF-16 units that QString::size()
// gives.
constexpr int contactsMaxNameLength = 64;
constexpr int contactsMinPhoneDigits = 6;
constexpr int contactsMaxPhoneDigits = 15;
// Listed out because QChar::isLetter would also let through accented and non-Latin letters.
const QString contactsUsernameCharacters =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
// What may be typed in a number; only the plus and the digits are kept from it.
const QString contactsPhoneCharacters = QStringLiteral("+0123456789 ()-.");

QString newRequestID() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Empty parts are skipped before joining, so a user with only a first name gets no trailing space;
// one with neither name gets a fixed text.
QString displayNameOf(const QJsonObject &user) {
  QStringList parts;
  for (const char *key : {"first_name", "last_name"}) {
    const QString part = TdlibValues::text(user.value(QLatin1String(key))).value_or(QString());
    if (!part.isEmpty()) {
      parts.append(part);
    }
  }
  return parts.isEmpty() ? QStringLiteral("Telegram user") : parts.join(QLatin1Char(' '));
}

QString handleOf(const QJsonObject &user) {
  const auto usernames = TdlibValues::object(user.value(QLatin1String("usernames")));
  const auto active = usernames
                          ? TdlibValues::list(usernames->value(QLatin1String("active_usernames")))
                          : std::nullopt;
  // The first active username stands for the user. With no list, an empty one or an unreadable
  // first entry, the fixed text below is used.
  if (active && !active->isEmpty()) {
    if (const auto first = TdlibValues::text(active->first())) {
      return QLatin1Char('@') + *first;
    }
  }
  return QStringLiteral("Telegram contact");
}

// The finder starts at 0 and returns -1 past the end, so empty text counts 0. A letter followed by
// a combining accent is two QChars but counts 1.
int graphemeCount(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) {
    ++count;
  }
  return count;
}

// Locale order ignoring letter case, stable, no second key.
void sortContactChoices(QList<ContactChoice> &choices) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(choices.begin(), choices.end(),
                   [&collator](const ContactChoice &a, const ContactChoice &b) {
                     return collator.compare(a.name, b.name) < 0;
                   });
}

// Puts entry in place of the first choice with its id; false when there is none.
bool replaceContactChoice(QList<ContactChoice> &choices, const ContactChoice &entry) {
  const auto existing = std::find_if(choices.begin(), choices.end(),
                                     [&entry](const ContactChoice &c) { return c.id == entry.id; });
  if (existing == choices.end()) {
    return false;
  }
  *existing = entry;
  return true;
}

} // namespace

const QString TelegramContacts::notConnectedText =
    QStringLiteral("Connect to Telegram before opening a new chat.");
const QString TelegramContacts::invalidUsernameText = QStringLiteral(
    "Enter a Telegram username, such as @username, using letters, numbers and underscores.");
const QString TelegramContacts::invalidNameText = QStringLiteral(
    "Enter a first name. First and last names can each contain up to 64 characters.");
const QString TelegramContacts::invalidPhoneText =
    QStringLiteral("Enter a valid phone number including + and the country code (for example, "
                   "+44 7700 900123).");
const QString TelegramContacts::noAccountForPhoneText =
    QStringLiteral("No Telegram account could be found for that number. Check the country code "
                   "or try their username; privacy settings can prevent phone lookup.");
const QString TelegramContacts::openFailedText =
    QStringLiteral("Telegram could not open this conversation.");
// Ends in a space because handleConversationReply puts the error text straight after it.
const QString TelegramContacts::contactSavedPrefix =
    QStringLiteral("Contact saved, but the chat could not be opened. ");
// One timer covers both saving a contact and opening its chat, so at time-out it is not known
// whether the contact was saved.
const QString TelegramContacts::timedOutText =
    QStringLiteral("Telegram took too long to respond. A submitted contact may already be saved. "
                   "Check Contacts or try again.");

TelegramContacts::TelegramContacts(TelegramSession &session, TelegramSessionState &state)
    : session_(session), state_(state) {}

void TelegramContacts::refreshContacts() {
  // The ids come back to handleContactUsers under the roster purpose.
  session_.send(QStringLiteral("getContacts"),
                {{contactsExtraKey, QJsonObject{{contactsPurposeKey, contactsRosterPurpose}}}});
}

void TelegramContacts::searchContacts(const QString &query) {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) {
    // With no id stored, an answer still on its way no longer matches and cannot refill the
    // emptied results.
    state_.contactSearchRequestID.reset();
    session_.setContactResults({});
    return;
  }
  const QString requestID = newRequestID();
  // Replaces the id of an earlier search, whose answers are dropped from here on. The earlier
  // results stay until the new answer arrives.
  state_.contactSearchRequestID = requestID;
  session_.send(QStringLiteral("searchContacts"),
                {{contactsQueryKey, trimmed},
                 {QStringLiteral("limit"), contactsSearchLimit},
                 {contactsExtraKey, QJsonObject{{contactsPurposeKey, contactsSearchPurpose},
                                                {contactsQueryKey, trimmed},
                                                {contactsSearchRequestKey, requestID}}}});
}

// Guards each way of opening a conversation. A session that is not ready gets an error text,
// unless the state has a requestSender; a request already under way refuses the new one silently
// and goes on undisturbed.
bool TelegramContacts::mayOpenConversation() {
  if (!session_.isReady() && !state_.requestSender) {
    session_.setConversationError(notConnectedText);
    return false;
  }
  return !session_.creatingConversation();
}

void TelegramContacts::openUsername(const QString &username) {
  if (!mayOpenConversation()) {
    return;
  }
  QString cleaned = username.trimmed();
  // Only one leading @ is taken off: "@anna" becomes "anna", while "@@anna" keeps an @ and fails
  // the character test.
  if (cleaned.startsWith(QLatin1Char('@'))) {
    cleaned.remove(0, 1);
  }
  const bool valid = !cleaned.isEmpty() && cleaned.size() <= contactsMaxUsernameLength &&
                     std::all_of(cleaned.cbegin(), cleaned.cend(),
                                 [](QChar c) { return contactsUsernameCharacters.contains(c); });
  if (!valid) {
    session_.setConversationError(invalidUsernameText);
    return;
  }
  // Begun only after the name has passed, because it raises the creating flag, and
  // mayOpenConversation refuses further attempts until that is lowered.
  const QString requestID = beginConversation();
  session_.send(QStringLiteral("searchPublicChat"),
                {{QStringLiteral("username"), cleaned},
                 {contactsExtraKey, QJsonObject{{contactsPurposeKey, contactsOpenChatPurpose},
                                                {contactsRequestKey, requestID}}}});
}

void TelegramContacts::openPrivateChat(qint64 userID) {
  if (!mayOpenConversation()) {
    return;
  }
  requestPrivateChat(userID, beginConversation(), false);
}

void TelegramContacts::requestPrivateChat(qint64 userID, const QString &requestID,
                                          bool contactSaved) {
  // The contact_saved flag travels with the request so that, if opening fails, the error can still
  // say that the contact was stored.
  session_.send(QStringLiteral("createPrivateChat"),
                {{QStringLiteral("user_id"), userID},
                 {QStringLiteral("force"), false},
                 {contactsExtraKey, QJsonObject{{contactsPurposeKey, contactsOpenChatPurpose},
                                                {contactsRequestKey, requestID},
                                                {contactsSavedKey, contactSaved}}}});
}

void TelegramContacts::createContact(const QString &firstName, const QString &lastName,
                                     const QString &phone, const QString &note) {
  if (!mayOpenConversation()) {
    return;
  }
  session_.setConversationError(std::nullopt);
  const QString first = firstName.trimmed();
  const QString last = lastName.trimmed();
  // The first name is required and the last may be empty. Both are measured after trimming.
  if (first.isEmpty() || graphemeCount(first) > contactsMaxNameLength ||
      graphemeCount(last) > contactsMaxNameLength) {
    session_.setConversationError(invalidNameText);
    return;
  }
  const std::optional<QString> number = normalizedContactPhone(phone);
  if (!number) {
    session_.setConversationError(invalidPhoneText);
    return;
  }
  // An empty note is sent as null. The note is not trimmed, so one made of spaces is sent as
  // typed.
  const QJsonValue formattedNote =
      note.isEmpty()
          ? QJsonValue(QJsonValue::Null)
          : QJsonValue(QJsonObject{{TdlibValues::typeKey, QStringLiteral("formattedText")},
                                   {QStringLiteral("text"), note},
                                   {QStringLiteral("entities"), QJsonArray()}});
  const QString requestID = beginConversation();
  // Exactly one contact is sent, which is why handleConversationReply looks only at the first user
  // id of the answer.
  session_.send(QStringLiteral("importContacts"),
                {{QStringLiteral("contacts"),
                  QJsonArray{QJsonObject{{TdlibValues::typeKey, QStringLiteral("importedContact")},
                                         {QStringLiteral("phone_number"), *number},
                                         {QStringLiteral("first_name"), first},
                                         {QStringLiteral("last_name"), last},
                                         {QStringLiteral("note"), formattedNote}}}},
                 {contactsExtraKey, QJsonObject{{contactsPurposeKey, contactsNewContactPurpose},
                                                {contactsRequestKey, requestID}}}});
}

std::optional<QString> TelegramContacts::normalizedContactPhone(const QString &text) {
  const QString trimmed = text.trimmed();
  QString kept;
  for (const QChar c : trimmed) {
    // One character outside the set, such as a letter, rejects the whole text instead of being
    // dropped, so a mistyped number is not turned into a different one. "+44 (7700) 900-123"
    // passes and becomes "+447700900123".
    if (!contactsPhoneCharacters.contains(c) && !c.isSpace()) {
      return std::nullopt;
    }
    if (c == QLatin1Char('+') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
      kept.append(c);
    }
  }
  // The country code must be given with a plus, so "0044 7700 900123" is refused.
  if (!kept.startsWith(QLatin1Char('+'))) {
    return std::nullopt;
  }
  const QStringView digits = QStringView(kept).mid(1);
  // The length leaves out the plus: "+447700900123" has 12 digits, within 6 to 15. A leading 0 is
  // refused, as no country code starts with one.
  if (digits.size() < contactsMinPhoneDigits || digits.size() > contactsMaxPhoneDigits ||
      digits.startsWith(QLatin1Char('0'))) {
    return std::nullopt;
  }
  // The filter above keeps every plus, so this catches a second one, as in "+44+7700900123".
  const bool onlyDigits = std::all_of(digits.begin(), digits.end(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
  return onlyDigits ? std::optional<QString>(kept) : std::nullopt;
}

// Clears what the last attempt left (timer, id, error, opened chat) before raising the creating
// flag. The returned id must go into the request's "@extra", or the answer will not be recognised.
QString TelegramContacts::beginConversation() {
  cancelConversation();
  session_.setConversationError(std::nullopt);
  session_.setNewlyOpenedChatID(std::nullopt);
  session_.setCreatingConversation(true);
  const QString requestID = newRequestID();
  state_.conversationRequestID = requestID;
  startTimeout(requestID);
  return requestID;
}

void TelegramContacts::startTimeout(const QString &requestID) {
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::CoarseTimer);
  // The timer is the state's, so it goes with the session and this object.
  QObject::connect(timer.get(), &QTimer::timeout, [this, requestID] {
    // The timer acts only for the request it was started for; if another id is current, or none,
    // it does nothing.
    if (state_.conversationRequestID != requestID) {
      return;
    }
    // The request is closed first, so its answer is ignored if it still comes after the error is
    // shown.
    cancelConversation();
    session_.setConversationError(timedOutText);
  });
  timer->start(state_.conversationTimeoutInterval);
  // Replacing the handle cancels the earlier time-out.
  if (QTimer *earlier = state_.conversationTimeout.release()) {
    earlier->stop();
    earlier->deleteLater();
  }
  state_.conversationTimeout = std::move(timer);
}

// Closes the request without saying how it ended: callers set the error or the opened chat
// afterwards. It does no harm when no request is open.
void TelegramContacts::cancelConversation() {
  // The time-out itself may be what ends the request: its timer goes once control is back.
  if (QTimer *timer = state_.conversationTimeout.release()) {
    timer->stop();
    timer->deleteLater();
  }
  // From here the request's answers fail the id check in handleConversationReply.
  state_.conversationRequestID.reset();
  session_.setCreatingConversation(false);
}

void TelegramContacts::publishRosterContact(const QJsonObject &user) {
  const auto id = TdlibValues::int64(user.value(QLatin1String("id")));
  TelegramSessionState &state = state_;
  // The signed-in user is left out, and so is anyone not in contactUserIDs. That set must
  // therefore be filled from the roster answer before its users arrive.
  if (!id || (state.currentUserID && *state.currentUserID == *id) ||
      !state.contactUserIDs.contains(*id)) {
    return;
  }
  const QString name = displayNameOf(user);
  const auto stored = state.telegramUsers.constFind(*id);
  const bool known = stored != state.telegramUsers.cend();
  // Initials and picture come from the stored user when there is one. Otherwise the initials are
  // made from the name and there is no picture.
  const ContactChoice entry{*id,
                            name,
                            handleOf(user),
                            known ? stored->initials : TelegramSessionHelpers::initials(name),
                            known ? stored->avatarPath : std::nullopt,
                            state.onlineUsers.contains(*id)};
  // The roster is kept sorted, so one entry finds its place without sorting the rest: at sign-in
  // each of hundreds of contacts arrives on its own.
  QList<ContactChoice> roster = session_.contacts();
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const auto existing = std::find_if(roster.begin(), roster.end(),
                                     [&entry](const ContactChoice &c) { return c.id == entry.id; });
  // With an equal name the sort position cannot change, so the entry is replaced where it stands.
  // This includes a change of letter case only, such as "bob" to "Bob".
  if (existing != roster.end() && collator.compare(existing->name, entry.name) == 0) {
    *existing = entry;
  } else {
    // The old entry goes before the search for the new place, or the contact would be listed
    // twice. In Ann, Bob, Cara, renaming Bob to Dan leaves Ann, Cara and then puts Dan at the end.
    if (existing != roster.end())
      roster.erase(existing);
    // Binary search needs the roster in this same collation order. A new entry goes after those
    // with an equal name.
    const auto place =
        std::upper_bound(roster.begin(), roster.end(), entry,
                         [&collator](const ContactChoice &a, const ContactChoice &b) {
                           return collator.compare(a.name, b.name) < 0;
                         });
    roster.insert(place, entry);
  }
  session_.setContacts(roster);
}

void TelegramContacts::publishContactResult(const QJsonObject &user) {
  const auto id = TdlibValues::int64(user.value(QLatin1String("id")));
  if (!id) {
    return;
  }
  const QString name = displayNameOf(user);
  // Search rows carry neither picture nor online state, even for users already known.
  const ContactChoice entry{
      *id, name, handleOf(user), TelegramSessionHelpers::initials(name), std::nullopt, false};
  QList<ContactChoice> results = session_.contactResults();
  // A user already in the results is replaced in place; only a new one makes the list sort again.
  if (!replaceContactChoice(results, entry)) {
    results.append(entry);
    sortContactChoices(results);
  }
  session_.setContactResults(results);
}

bool TelegramContacts::isCurrentSearchReply(const TelegramSessionState &state,
                                            const QJsonObject &extra) {
  const auto requestID = TdlibValues::text(extra.value(contactsSearchRequestKey));
  // An empty stored id equals no text, so once a search is cleared nothing counts as current.
  return requestID && state.contactSearchRequestID == *requestID;
}

void TelegramContacts::handleContactUsers(const QJsonObject &users, const QJsonObject &extra) {
  const QString purpose = TdlibValues::text(extra.value(contactsPurposeKey)).value_or(QString());
  QList<qint64> ids;
  // A missing list is read as empty and entries that are not ids are skipped. A roster answer
  // without ids therefore empties the roster.
  for (const QJsonValue &value :
       TdlibValues::list(users.value(QLatin1String("user_ids"))).value_or(QJsonArray())) {
    if (const auto id = TdlibValues::int64(value)) {
      ids.append(*id);
    }
  }
  QJsonObject userTag;
  if (purpose == contactsRosterPurpose) {
    TelegramSessionState &state = state_;
    // Set before the getUser requests below, because publishRosterContact drops users that are not
    // in this set.
    state.contactUserIDs = QSet<qint64>(ids.cbegin(), ids.cend());
    QList<ContactChoice> roster = session_.contacts();
    // Only contacts no longer in the answer are removed; the others stay visible while their
    // details are fetched again.
    roster.removeIf(
        [&state](const ContactChoice &c) { return !state.contactUserIDs.contains(c.id); });
    session_.setContacts(roster);
    userTag = {{contactsPurposeKey, contactsRosterResultPurpose}};
  } else if (purpose == contactsSearchPurpose) {
    if (!isCurrentSearchReply(state_, extra)) {
      return;
    }
    // publishContactResult adds to what is there, so the former results must go first.
    session_.setContactResults({});
    // The search id is passed on to each getUser request, so a user arriving after a newer search
    // can be told apart with isCurrentSearchReply.
    userTag = {
        {contactsPurposeKey, contactsSearchResultPurpose},
        {contactsQueryKey, TdlibValues::text(extra.value(contactsQueryKey)).value_or(QString())},
        {contactsSearchRequestKey, extra.value(contactsSearchRequestKey)}};
  } else {
    return;
  }
  for (const qint64 id : ids) {
    session_.send(QStringLiteral("getUser"),
                  {{QStringLiteral("user_id"), id}, {contactsExtraKey, userTag}});
  }
}

void TelegramContacts::handleConversationReply(const QJsonObject &reply, const QJsonObject &extra) {
  TelegramSessionState &state = state_;
  const auto requestID = TdlibValues::text(extra.value(contactsRequestKey));
  // Only the open request is answered. After a time-out, or once a newer request has begun, the
  // older one's reply ends here.
  if (!requestID || !state.conversationRequestID || *state.conversationRequestID != *requestID) {
    return;
  }
  const QString type = TdlibValues::typeOf(reply);
  if (type == QLatin1String("error")) {
    cancelConversation();
    // A silent error still closes the request, so a new conversation can be opened, but shows no
    // text.
    if (TdlibValues::isSilentError(reply)) {
      return;
    }
    const QString message =
        TdlibValues::text(reply.value(QLatin1String("message"))).value_or(QString());
    // Set only on the request that follows a successful import. An error from the import itself or
    // from a username search gets no "Contact saved" prefix.
    const bool saved = TdlibValues::flag(extra.value(contactsSavedKey)).value_or(false);
    session_.setConversationError((saved ? contactSavedPrefix : QString()) +
                                  (message.isEmpty() ? openFailedText : message));
    return;
  }
  const QString purpose = TdlibValues::text(extra.value(contactsPurposeKey)).value_or(QString());
  if (purpose == contactsNewContactPurpose && type == QLatin1String("importedContacts")) {
    const auto userIDs = TdlibValues::list(reply.value(QLatin1String("user_ids")));
    const auto userID =
        userIDs && !userIDs->isEmpty() ? TdlibValues::int64(userIDs->first()) : std::nullopt;
    // TDLib gives 0 for a number without an account, so 0 means not found and must not be sent on
    // as a user.
    if (userID && *userID > 0) {
      refreshContacts();
      // The second step keeps the same request id, so the creating flag stays up and the time-out
      // started before the import goes on running.
      if (state.conversationRequestID) {
        requestPrivateChat(*userID, *state.conversationRequestID, true);
      }
    } else {
      cancelConversation();
      session_.setConversationError(noAccountForPhoneText);
    }
    return;
  }
  // Both the username search and createPrivateChat answer with a chat, so either way of opening
  // ends here.
  if (type == QLatin1String("chat")) {
    const auto chatID = TdlibValues::int64(reply.value(QLatin1String("id")));
    if (!chatID) {
      return;
    }
    // Closed before the chat id is set, so the creating flag is already down when the opened chat
    // is announced.
    cancelConversation();
    session_.setNewlyOpenedChatID(QString::number(*chatID));
  }
}
