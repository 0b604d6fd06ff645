/*
 * Holds contacts and subscription requests in memory, changes them from roster replies, pushes and
 * presence stanzas, and writes them to the preferences later. Lookups by address go through
 * contactIndexes_, which has to be brought in step whenever contacts_ gains, loses or moves an
 * entry. Online state is worked out from resources_ and not from the roster, so presences and
 * roster items may come in either order. A save fixes its storage key when asked for but takes the
 * list when written, which is why saveNow() runs before an account's lists are replaced.
 */
#include "jabber/JabberRoster.h"

#include "jabber/JabberAddress.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberText.h"
#include "jabber/JabberXml.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace {

const QString kRosterItem = QStringLiteral("item");
const QString kRosterGroup = QStringLiteral("group");
const QString kRosterSubscriptionNone = QStringLiteral("none");
const QString kRosterSubscriptionRemove = QStringLiteral("remove");
const QString kRosterAskSubscribe = QStringLiteral("subscribe");

enum class RosterPresenceKind { available, unavailable, subscribe, unsubscribe, error, other };

// A presence without a type means available. Types not listed, such as "subscribed", become other,
// which receivePresence() ignores.
RosterPresenceKind rosterPresenceKind(const std::optional<QString> &type) {
  static const QHash<QString, RosterPresenceKind> kinds{
      {QStringLiteral("available"), RosterPresenceKind::available},
      {QStringLiteral("unavailable"), RosterPresenceKind::unavailable},
      {QStringLiteral("subscribe"), RosterPresenceKind::subscribe},
      {QStringLiteral("unsubscribe"), RosterPresenceKind::unsubscribe},
      {QStringLiteral("error"), RosterPresenceKind::error},
  };
  return type ? kinds.value(*type, RosterPresenceKind::other) : RosterPresenceKind::available;
}

// Whether the contact already lets this person see the user's presence.
bool rosterSharesPresence(const QString &subscription) {
  return subscription == QLatin1String("from") || subscription == QLatin1String("both");
}

// A missing status element and an empty one give the same empty text.
QString rosterFirstStatusText(const XmlElement &presence) {
  const XmlElement *status = presence.child(QStringLiteral("status"));
  return status ? status->text : QString();
}

// Status texts are ordered by their Unicode scalars once composed (NFC), with no locale rules,
// so that canonically equivalent texts count as equal.
QString rosterSmallestStatusText(const QMap<QString, QString> &statusByResource) {
  // The optional tells "nothing seen yet" from an empty key, which is itself the smallest: one
  // resource without a status text leaves the contact without one. Capitals sort before small
  // letters, so "Busy" wins over "away". Among equal keys the first resource's text stays,
  // returned as received and not composed.
  std::optional<QList<uint>> smallestKey;
  QString smallest;
  for (const QString &status : statusByResource) {
    QList<uint> key = status.normalized(QString::NormalizationForm_C).toUcs4();
    if (!smallestKey || key < *smallestKey) {
      smallestKey = std::move(key);
      smallest = status;
    }
  }
  return smallest;
}

} // namespace

JabberRoster::JabberRoster(Preferences &defaults, JabberRosterLink link, Clock now, QObject *parent)
    : QObject(parent), defaults_(defaults), link_(std::move(link)),
      now_(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(0);
  QObject::connect(&saveTimer_, &QTimer::timeout, this, &JabberRoster::saveNow);
  // Once the event loop ends the timer no longer fires, so a save still due is written on this
  // signal.
  if (QCoreApplication *application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, this, &JabberRoster::saveNow);
}

// Writes through defaults_, which is only a reference: the preferences have to outlive this
// object.
JabberRoster::~JabberRoster() {
  saveNow();
}

void JabberRoster::setContacts(const QList<JabberContact> &contacts) {
  contacts_ = contacts;
  // The index comes before the announcement, since a slot may look up a contact straight away.
  indexContacts();
  announceContacts();
}

void JabberRoster::announceContacts(const std::optional<QString> &jid) {
  if (jid)
    emit chatContactChanged(*jid);
  else
    emit chatContactsChanged();
  emit contactsChanged();
}

// The first entry of an address wins: for a, b, a the index holds a at 0 and b at 1. A plain
// insert would overwrite a with 2.
void JabberRoster::indexContacts() {
  contactIndexes_.clear();
  contactIndexes_.reserve(contacts_.size());
  for (qsizetype index = 0; index < contacts_.size(); ++index)
    if (!contactIndexes_.contains(contacts_[index].jid))
      contactIndexes_.insert(contacts_[index].jid, index);
}

// Asks for no save, because its callers have either just read the list from storage or are letting
// go of an account whose stored list stays.
void JabberRoster::setRequests(const QList<JabberSubscriptionRequest> &requests) {
  requests_.assign(requests);
  emit requestsChanged();
}

void JabberRoster::setRosterLoaded(bool loaded) {
  rosterLoaded_ = loaded;
  emit rosterLoadedChanged();
}

void JabberRoster::setRequestError(const std::optional<QString> &error) {
  requestError_ = error;
  emit requestErrorChanged();
}

qsizetype JabberRoster::contactIndex(const QString &jid) const {
  return contactIndexes_.value(jid, -1);
}

// The pointer goes into contacts_ and is good only until that list changes.
const JabberContact *JabberRoster::contact(const QString &jid) const {
  const qsizetype index = contactIndex(jid);
  return index < 0 ? nullptr : &contacts_.at(index);
}

void JabberRoster::applyPresenceRule(JabberContact &entry) const {
  const auto online = resources_.constFind(entry.jid);
  // An address whose last resource went offline keeps an empty map, so finding an entry is not
  // enough.
  entry.isOnline = online != resources_.constEnd() && !online->isEmpty();
  entry.statusMessage = entry.isOnline ? rosterSmallestStatusText(*online) : QString();
}

JabberChatContact JabberRoster::shownContact(const JabberContact &entry) const {
  auto known = initials_.find(entry.jid);
  // The cached name is compared, so a rename works out new initials without anyone having to clear
  // the cache.
  if (known == initials_.end() || known->first != entry.displayName)
    known = initials_.insert(entry.jid, {entry.displayName, entry.initials()});
  return {entry.jid, entry.displayName, known->second, entry.isOnline};
}

std::optional<JabberChatContact> JabberRoster::chatContact(const QString &jid) const {
  const qsizetype index = contactIndex(jid);
  if (index < 0)
    return std::nullopt;
  return shownContact(contacts_.at(index));
}

bool JabberRoster::hasRequest(const QString &jid) const {
  return requests_.contains(jid);
}

bool JabberRoster::isOwnAddress(const QString &address) const {
  const std::optional<QString> account = link_.accountAddress();
  return account && JabberAddress::same(address, *account);
}

std::optional<QString> JabberRoster::storageSuffix() const {
  const std::optional<QString> account = link_.accountAddress();
  if (!account)
    return std::nullopt;
  // The normalised form, so that however the address is typed the account finds its roster.
  return JabberAddress::normalized(*account, false);
}

void JabberRoster::publishChats() {
  if (link_.publishChats)
    link_.publishChats();
}

void JabberRoster::forgetAccount() {
  saveNow(); // what is due belongs to the address held so far
  initials_.clear();
  // Neither list is saved after being emptied, so what is stored for the old address is still
  // there when it is used again.
  setContacts({});
  setRequests({});
  setRequestError(std::nullopt);
  resources_.clear();
}

void JabberRoster::attemptStarted() {
  setRosterLoaded(false);
}

void JabberRoster::connectionStopped() {
  // Without this, the next applyPresenceRule() would show contacts online through resources of the
  // ended connection.
  resources_.clear();
  for (JabberContact &entry : contacts_) {
    entry.isOnline = false;
    entry.statusMessage.clear();
  }
  announceContacts();
}

void JabberRoster::saveContacts() {
  if (const std::optional<QString> suffix = storageSuffix()) {
    contactsDue_ = QLatin1String(rosterKeyPrefix) + *suffix;
    scheduleSave();
  }
}

void JabberRoster::saveRequests() {
  if (const std::optional<QString> suffix = storageSuffix()) {
    requestsDue_ = QLatin1String(requestsKeyPrefix) + *suffix;
    scheduleSave();
  }
}

void JabberRoster::scheduleSave() {
  // Started once per turn: starting it again for every stanza of a burst costs a timer
  // registration each.
  if (!saveTimer_.isActive())
    saveTimer_.start();
}

// Each key is taken out before its write, so a second call finds nothing due, and a turn that
// changed only the requests does not encode the contacts.
void JabberRoster::saveNow() {
  saveTimer_.stop();
  if (const std::optional<QString> key = std::exchange(contactsDue_, std::nullopt))
    defaults_.setBytes(*key, encoder_.encodeContacts(contacts_));
  if (const std::optional<QString> key = std::exchange(requestsDue_, std::nullopt))
    defaults_.setData(*key, requests_.encoded());
}

void JabberRoster::loadContacts() {
  saveNow(); // what is read must be what was saved last
  const std::optional<QString> suffix = storageSuffix();
  if (!suffix)
    return;
  // Undecodable bytes stay stored until the next roster replaces them.
  std::optional<QList<JabberContact>> stored = JabberRosterCodec::decodeContacts(
      defaults_.bytesValue(QLatin1String(rosterKeyPrefix) + *suffix));
  if (!stored)
    return;
  // The stored online state belongs to an earlier connection; contacts count as offline until a
  // presence arrives.
  for (JabberContact &entry : *stored) {
    entry.isOnline = false;
    entry.statusMessage.clear();
  }
  setContacts(*stored);
}

void JabberRoster::loadRequests() {
  saveNow();
  const std::optional<QString> suffix = storageSuffix();
  if (!suffix)
    return;
  // Unlike loadContacts(), undecodable or absent data empties the list here instead of leaving the
  // current one.
  setRequests(JabberRosterCodec::decodeRequests(
                  defaults_.bytesValue(QLatin1String(requestsKeyPrefix) + *suffix))
                  .value_or(QList<JabberSubscriptionRequest>()));
}

void JabberRoster::refreshRoster() {
  if (!link_.isConnected())
    return;
  // The reply may arrive after this object is gone; the guarded pointer is then null and the reply
  // is dropped.
  QPointer<JabberRoster> self(this);
  link_.sendIQ(
      QStringLiteral("get"),
      JabberSession::namespacedElement(QStringLiteral("query"), QLatin1String(rosterNamespace)),
      [self](const JabberResult &result) {
        if (!self)
          return;
        // On failure the contacts stay as they are, so a roster loaded from storage remains
        // visible beside the error.
        if (const auto *error = std::get_if<JabberError>(&result)) {
          self->setRequestError(QLatin1String(loadFailedPrefix) + error->message);
          return;
        }
        const XmlElement *query = JabberSession::rosterQuery(std::get<XmlElement>(result));
        if (!query) {
          self->setRequestError(QLatin1String(invalidRosterText));
          return;
        }
        // A full roster: contacts it leaves out are gone.
        self->setContacts({});
        // resources_ is left alone by the clearing, so contacts that are online come back online
        // as their items are applied.
        self->applyRoster(*query);
        // Set only after the items are in, so that whoever reacts to the signal finds the
        // contacts.
        self->setRosterLoaded(true);
        self->setRequestError(std::nullopt);
      });
}

// Serves full rosters and pushes alike: contacts the query does not name are kept. However many
// items it has, listeners hear of the contacts once. The requests are saved too, because
// applyItem() may drop some without saving.
void JabberRoster::applyRoster(const XmlElement &query) {
  for (const XmlElement &item : query.children)
    if (item.name == kRosterItem)
      applyItem(item);
  announceContacts();
  saveContacts();
  saveRequests();
  publishChats();
}

void JabberRoster::applyItem(const XmlElement &item) {
  const std::optional<QString> jid =
      JabberAddress::normalized(item.attribute(QStringLiteral("jid")), false);
  if (!jid)
    return;
  const auto sameAddress = [&](const JabberContact &entry) { return entry.jid == *jid; };
  const QString subscription =
      JabberXml::attribute(item, QStringLiteral("subscription")).value_or(kRosterSubscriptionNone);

  if (subscription == kRosterSubscriptionRemove) {
    // Removal takes every entry of the address and shifts those behind it, so the whole index is
    // rebuilt: taking a from a, b, c moves c from 2 to 1.
    if (contacts_.removeIf(sameAddress) > 0)
      indexContacts();
    resources_.remove(*jid);
    return;
  }

  // The entry is built from nothing, so a name, group or pending mark the item leaves out is
  // cleared rather than carried over.
  JabberContact entry;
  entry.jid = *jid;
  const QString name = item.attribute(QStringLiteral("name"));
  entry.displayName = name.isEmpty() ? *jid : name;
  // Needs the address set above, by which it finds the resources.
  applyPresenceRule(entry);
  entry.subscription = subscription;
  entry.subscriptionPending = item.attribute(QStringLiteral("ask")) == kRosterAskSubscribe;
  for (const XmlElement &group : item.children)
    if (group.name == kRosterGroup && !group.text.isEmpty())
      entry.groups.append(group.text);

  // Replacing in place keeps the contact's position, so its index entry stays right.
  if (const qsizetype index = contactIndex(*jid); index >= 0) {
    contacts_[index] = std::move(entry);
  } else {
    // Before the append the size is the new entry's position: with three contacts it gets index 3.
    contactIndexes_.insert(*jid, contacts_.size());
    contacts_.append(std::move(entry));
  }

  // Someone who already sees the user's presence has nothing left to ask for, so their request
  // goes.
  if (rosterSharesPresence(subscription) && requests_.remove(*jid))
    emit requestsChanged();
}

void JabberRoster::receivePresence(const XmlElement &presence) {
  const std::optional<QString> from = JabberXml::attribute(presence, QStringLiteral("from"));
  if (!from)
    return;
  const std::optional<QString> jid = JabberAddress::normalized(*from, true);
  if (!jid || isOwnAddress(*jid))
    return;

  // Cases that return leave the online state untouched; those that break have changed resources_
  // and go on to refresh the contact and the chats.
  switch (rosterPresenceKind(JabberXml::attribute(presence, QStringLiteral("type")))) {
  case RosterPresenceKind::subscribe:
    receiveSubscribe(*jid, presence);
    return;
  case RosterPresenceKind::unsubscribe:
    removeRequests(*jid);
    return;
  case RosterPresenceKind::error:
    setRequestError(QStringLiteral("A Jabber request to ") + *jid +
                    QStringLiteral(" was rejected or could not be delivered. Check the address "
                                   "and try again."));
    return;
  case RosterPresenceKind::unavailable: {
    // Looking up with find() avoids creating an empty entry for an address never seen online. Only
    // this resource goes: a contact on two devices stays online when one of them leaves.
    const auto known = resources_.find(*jid);
    if (known != resources_.end())
      known->remove(*from);
    break;
  }
  case RosterPresenceKind::available:
    // Recorded even for an address not on the roster, so that applyItem() can use it if the
    // contact is added later. A further presence from the same resource replaces its text.
    resources_[*jid].insert(*from, rosterFirstStatusText(presence));
    break;
  case RosterPresenceKind::other:
    return;
  }
  refreshPresence(*jid);
  publishChats();
}

void JabberRoster::receiveSubscribe(const QString &jid, const XmlElement &presence) {
  // Most who ask are on no roster: only a contact's entries are looked through.
  if (contactIndex(jid) >= 0 &&
      std::any_of(contacts_.cbegin(), contacts_.cend(), [&](const JabberContact &entry) {
        return entry.jid == jid && rosterSharesPresence(entry.subscription);
      }))
    return;
  // The time counts only for a new address, since receive() keeps the earlier one for a repeated
  // request. The message comes from the other side and is cut to the limit before it is stored.
  requests_.receive(
      jid, now_(),
      JabberText::firstCharacters(rosterFirstStatusText(presence), requestMessageLimit));
  emit requestsChanged();
  saveRequests();
}

// No save is asked for: online state and status text are reset on loading anyway.
void JabberRoster::refreshPresence(const QString &jid) {
  const qsizetype index = contactIndex(jid);
  if (index < 0)
    return;
  applyPresenceRule(contacts_[index]);
  announceContacts(jid);
}

// Changes the list in memory only; storing it takes a separate saveContacts().
void JabberRoster::nameContact(const QString &jid, const QString &displayName) {
  if (const qsizetype index = contactIndex(jid); index >= 0) {
    contacts_[index].displayName = displayName;
  } else {
    contactIndexes_.insert(jid, contacts_.size());
    contacts_.append({jid, displayName, {}, false, kRosterSubscriptionNone, false, {}});
  }
  announceContacts(jid);
}

// Does nothing for an unknown address, so a new contact has to be added with nameContact() first.
// The next roster item for the address sets the mark afresh from its "ask" attribute.
void JabberRoster::markSubscriptionPending(const QString &jid) {
  const qsizetype index = contactIndex(jid);
  if (index < 0)
    return;
  contacts_[index].subscriptionPending = true;
  announceContacts(jid);
}

void JabberRoster::removeRequests(const QString &jid) {
  if (!requests_.remove(jid))
    return; // nothing changed, nothing to write
  emit requestsChanged();
  saveRequests();
}
