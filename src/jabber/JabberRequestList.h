#pragma once

#include "jabber/JabberContact.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// The subscription requests of other people, in the order they came: found by address without
// a search and changed in place, so that a request costs the same however many wait, and
// encoded for storage from the first request changed since the last encoding on. A received
// list holds one request per address; a stored one may hold more, and keeps them.
class JabberRequestList {
public:
  const QList<JabberSubscriptionRequest> &requests() const { return requests_; }
  void assign(const QList<JabberSubscriptionRequest> &requests);
  bool contains(const QString &jid) const { return first_.contains(jid); }
  // A new address's request goes at the end; one that asked before keeps its place and time
  // and takes the new message.
  void receive(const QString &jid, const QDateTime &receivedAt, const QString &message);
  // Drops every request of the address; whether there was one.
  bool remove(const QString &jid);
  // The list as JabberRosterCodec::encodeRequests gives it.
  QByteArray encoded();

private:
  // Finds the first request of each address again from this position on.
  void indexFrom(qsizetype from);
  void changedAt(qsizetype position);

  QList<JabberSubscriptionRequest> requests_;
  QHash<QString, qsizetype> first_; // the position of each address's first request
  // The requests before this position are as the last encoding wrote them.
  qsizetype encodedBefore_ = 0;
  QByteArray json_;       // that encoding without its closing bracket
  QList<qsizetype> ends_; // where in json_ each encoded request ends
};
