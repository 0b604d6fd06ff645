#pragma once

#include "jabber/JabberContact.h"
#include "jabber/JabberConversationTypes.h"
#include "jabber/JabberPendingRequests.h"
#include "jabber/JabberRequestList.h"
#include "xmpp/XmlElement.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class Preferences;

// What the roster code needs of the session that owns it.
struct JabberRosterLink {
  // Whether the session's state is connected.
  std::function<bool()> isConnected;
  // The address of the session's account as stored; none without an account.
  std::function<std::optional<QString>()> accountAddress;
  // An iq request to the own server; the completion receives its reply or why it failed.
  std::function<void(const QString &type, const XmlElement &child, JabberCompletion)> sendIQ;
  // A presence stanza carrying an id, completed once the stream wrote it or failed to.
  std::function<void(const XmlElement &stanza, JabberCompletion)> sendTracked;
  // The chats show contact names and online state: publish them again at the end of the turn.
  std::function<void()> publishChats;
};

// The account's roster as the Jabber session holds it: the contacts in roster order with their
// online state and status text, the resources each is online with, and the subscription
// requests of other people. It fetches and applies the roster, reads presence stanzas and keeps
// contacts and requests in the preferences under "jabber-roster-v1:" and
// "jabber-pending-requests-v1:" followed by the account's normalised bare address, so that they
// show before the next connection brings fresh ones. A save is written at the end of the
// event-loop turn (or when the application quits, the account is forgotten, a list is loaded,
// or this object goes away) with the list as it is then: a burst of pushes writes the roster
// once, and a presence changes one contact in place, not a copy of the roster; a request is
// added or changed in place too.
//
// Addresses are compared only in their normalised form: a presence from any resource of the
// account itself is the user's own other client, however the account's address was typed.
//
// The session uses it like this:
//   address changed:       forgetAccount(); no account at all: forgetAccount() too
//   each attempt:          loadRequests(); loadContacts() when the address's roster was not
//                          loaded yet; attemptStarted()
//   connected:             refreshRoster() before the initial presence
//   roster push accepted:  applyRoster(query)
//   presence received:     receivePresence(presence)
//   connection stopped:    connectionStopped(), then publish the chats
//   publishing the chats:  the conversations look up chatContact(address) for each chat
class JabberRoster : public QObject {
  Q_OBJECT
public:
  static constexpr auto rosterKeyPrefix = "jabber-roster-v1:";
  static constexpr auto requestsKeyPrefix = "jabber-pending-requests-v1:";
  static constexpr auto rosterNamespace = "jabber:iq:roster";
  static constexpr qsizetype requestMessageLimit = 500;
  static constexpr auto loadFailedPrefix = "Could not load Jabber contacts: ";
  static constexpr auto invalidRosterText = "The Jabber server returned an invalid roster.";

  using Clock = std::function<QDateTime()>;

  JabberRoster(Preferences &defaults, JabberRosterLink link, Clock now = {},
               QObject *parent = nullptr);
  ~JabberRoster() override;

  // Published values.
  const QList<JabberContact> &contacts() const { return contacts_; }
  const QList<JabberSubscriptionRequest> &requests() const { return requests_.requests(); }
  bool rosterLoaded() const { return rosterLoaded_; }
  const std::optional<QString> &requestError() const { return requestError_; }

  // The first contact with this normalised bare address, or null.
  const JabberContact *contact(const QString &jid) const;
  bool hasRequest(const QString &jid) const;
  // What the conversations' chats show of the first contact with this normalised bare
  // address; none without one.
  std::optional<JabberChatContact> chatContact(const QString &jid) const;
  // Whether the text names the account itself (any resource, any spelling of the address).
  bool isOwnAddress(const QString &address) const;

  // From the session's life.
  void forgetAccount();
  void attemptStarted();
  void loadContacts();
  void loadRequests();
  void connectionStopped();

  // The roster exchange.
  void refreshRoster();
  void applyRoster(const XmlElement &query);
  void receivePresence(const XmlElement &presence);

  // For the user's own changes to the roster and the requests.
  void setRequestError(const std::optional<QString> &error);
  // Renames the contact, or adds it (offline, subscription "none") when there is none.
  void nameContact(const QString &jid, const QString &displayName);
  void markSubscriptionPending(const QString &jid);
  // Drops the address's requests and saves the rest.
  void removeRequests(const QString &jid);
  const JabberRosterLink &link() const { return link_; }

  // Both save the list at the end of the event-loop turn, as it is then.
  void saveContacts();
  void saveRequests();

signals:
  void contactsChanged();
  // Before contactsChanged(): what the chats show of the contacts may have changed, of every
  // address or of this one only.
  void chatContactsChanged();
  void chatContactChanged(const QString &jid);
  void requestsChanged();
  void rosterLoadedChanged();
  void requestErrorChanged();

private:
  void setContacts(const QList<JabberContact> &contacts);
  // Announces a change to the contacts: to the one with this address, or to any of them.
  void announceContacts(const std::optional<QString> &jid = std::nullopt);
  void indexContacts();
  JabberChatContact shownContact(const JabberContact &entry) const;
  // Writes the saves that are due.
  void saveNow();
  void scheduleSave();
  void setRequests(const QList<JabberSubscriptionRequest> &requests);
  void setRosterLoaded(bool loaded);
  void applyItem(const XmlElement &item);
  void receiveSubscribe(const QString &jid, const XmlElement &presence);
  qsizetype contactIndex(const QString &jid) const;
  // The online state and status text the resources give the contact.
  void applyPresenceRule(JabberContact &entry) const;
  // The same for the first contact with the address, published.
  void refreshPresence(const QString &jid);
  std::optional<QString> storageSuffix() const;
  void publishChats();

  Preferences &defaults_;
  JabberRosterLink link_;
  Clock now_;
  QList<JabberContact> contacts_;
  QHash<QString, qsizetype> contactIndexes_; // the first contact per address
  // Address -> the display name and the initials it gives, worked out once per name.
  mutable QHash<QString, std::pair<QString, QString>> initials_;
  JabberRequestList requests_;
  bool rosterLoaded_ = false;
  std::optional<QString> requestError_;
  // Bare address -> (full address of each available resource, as received -> its status text).
  QHash<QString, QMap<QString, QString>> resources_;

  // The keys of the saves due at the end of this turn (the address's when they were asked for).
  std::optional<QString> contactsDue_;
  std::optional<QString> requestsDue_;
  JabberRosterEncoder encoder_;
  QTimer saveTimer_;
};
