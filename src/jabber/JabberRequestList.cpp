/*
 * Holds the subscription requests in order, with an index from each address to its first position,
 * and encodes them as a JSON array in pieces. The encoded text is kept in runs between calls.
 * Every change lowers encodedBefore_ to the first position it touched, and encoded() redoes only
 * what follows.
 */
#include "jabber/JabberRequestList.h"

#include <algorithm>

void JabberRequestList::assign(const QList<JabberSubscriptionRequest> &requests) {
  requests_ = requests;
  first_.clear();
  first_.reserve(requests_.size());
  indexFrom(0);
  changedAt(0);
}

// Entries of removed addresses must be erased beforehand, as only addresses still listed are
// visited. After b is taken out of a, b, c, the index has c at 2; the first pass marks it -1 and
// the second finds it at 1.
void JabberRequestList::indexFrom(qsizetype from) {
  // An address whose first request is before `from` keeps it; the others are found again.
  for (qsizetype i = from; i < requests_.size(); ++i)
    if (const auto known = first_.find(requests_[i].jid); known != first_.end() && *known >= from)
      *known = -1;
  for (qsizetype i = from; i < requests_.size(); ++i) {
    const auto known = first_.find(requests_[i].jid);
    if (known == first_.end())
      first_.insert(requests_[i].jid, i);
    else if (*known < 0)
      *known = i;
  }
}

void JabberRequestList::changedAt(qsizetype position) {
  encodedBefore_ = std::min(encodedBefore_, position);
}

void JabberRequestList::receive(const QString &jid, const QDateTime &receivedAt,
                                const QString &message) {
  // A repeated request keeps its place and its first time of arrival; only the message is
  // replaced.
  if (const auto known = first_.constFind(jid); known != first_.cend()) {
    requests_[*known].message = message;
    changedAt(*known);
    return;
  }
  first_.insert(jid, requests_.size());
  changedAt(requests_.size());
  requests_.append({jid, receivedAt, message});
}

bool JabberRequestList::remove(const QString &jid) {
  const auto known = first_.constFind(jid);
  if (known == first_.cend())
    return false;
  const qsizetype from = *known;
  first_.erase(known);
  // No request before `from` has this address, so the search starts there and takes out duplicates
  // as well.
  const auto sameAddress = [&jid](const JabberSubscriptionRequest &request) {
    return request.jid == jid;
  };
  requests_.erase(std::remove_if(requests_.begin() + from, requests_.end(), sameAddress),
                  requests_.end());
  indexFrom(from);
  changedAt(from);
  return true;
}

DataPieces JabberRequestList::encoded() {
  const qsizetype kept = std::min({encodedBefore_, places_.size(), requests_.size()});
  places_.resize(kept);
  if (kept == 0) {
    runs_.clear();
  } else {
    // If the last kept request ends at byte 40 of run 1, runs 0 and 1 stay and run 1 is cut to 40
    // bytes.
    const Place last = places_.constLast();
    runs_.resize(last.run + 1);
    runs_[last.run].truncate(last.end);
  }
  for (qsizetype i = kept; i < requests_.size(); ++i) {
    const QByteArray json = JabberRosterCodec::encodeRequest(requests_[i]);
    // A run is closed once it has reached runBytes_, so it may exceed that by part of a request,
    // but no request is split.
    if (runs_.isEmpty() || runs_.constLast().size() >= runBytes_) {
      runs_.append(json);
    } else {
      QByteArray &run = runs_.last();
      run += ',';
      run += json;
    }
    // The end is noted before the next comma is added, so cutting there removes that comma too.
    places_.append({runs_.size() - 1, runs_.constLast().size()});
  }
  encodedBefore_ = requests_.size();

  // Shared by every list this returns.
  static const QByteArray open("["), comma(","), close("]");
  DataPieces pieces;
  // Three runs need two brackets and two commas, 7 pieces in all.
  pieces.reserve(2 * runs_.size() + 1);
  pieces.append(open);
  for (qsizetype i = 0; i < runs_.size(); ++i) {
    if (i)
      pieces.append(comma);
    pieces.append(runs_[i]);
  }
  pieces.append(close);
  return pieces;
}
