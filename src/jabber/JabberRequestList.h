#pragma once

#include "jabber/JabberContact.h"
#include "platform/DataPieces.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// The subscription requests of other people, in the order they came: found by address without
// a search and changed in place, so that a request costs the same however many wait, and
// encoded for storage from the first request changed since the last encoding on. A received
// list holds one request per address; a stored one may hold more, and keeps them.
//
// The encoding is kept in runs of about `runBytes` each and handed out as pieces sharing them,
// so that a save after a change copies the run it reached (the last one, when a request came)
// rather than the whole list.
class JabberRequestList {
public:
  static constexpr qsizetype defaultRunBytes = 16 * 1024;
  explicit JabberRequestList(qsizetype runBytes = defaultRunBytes) : runBytes_(runBytes) {}

  const QList<JabberSubscriptionRequest> &requests() const { return requests_; }
  void assign(const QList<JabberSubscriptionRequest> &requests);
  bool contains(const QString &jid) const { return first_.contains(jid); }
  // A new address's request goes at the end; one that asked before keeps its place and time
  // and takes the new message.
  void receive(const QString &jid, const QDateTime &receivedAt, const QString &message);
  // Drops every request of the address; whether there was one.
  bool remove(const QString &jid);
  // The list as JabberRosterCodec::encodeRequests gives it, in pieces.
  DataPieces encoded();

private:
  // Finds the first request of each address again from this position on.
  void indexFrom(qsizetype from);
  void changedAt(qsizetype position);

  QList<JabberSubscriptionRequest> requests_;
  QHash<QString, qsizetype> first_; // the position of each address's first request
  // The requests before this position are as the last encoding wrote them.
  qsizetype encodedBefore_ = 0;
  // Where an encoded request's JSON ends: in which run, and how far into it.
  struct Place {
    qsizetype run = 0;
    qsizetype end = 0;
  };
  qsizetype runBytes_;
  QByteArrayList runs_; // that encoding without its brackets, joined with commas
  QList<Place> places_; // one per encoded request
};
