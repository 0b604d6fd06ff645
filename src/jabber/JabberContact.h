#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One roster entry. The address is the normalised bare address (JabberAddress), the identity.
struct JabberContact {
  QString jid;
  QString displayName; // the roster name, or the address when the roster gives none
  QString statusMessage;
  bool isOnline = false;
  QString subscription; // "none", "to", "from", "both", or whatever else the server said
  bool subscriptionPending = false; // our own request to see its presence awaits an answer
  QStringList groups;

  bool operator==(const JabberContact &) const = default;

  // The first letters of the first two words of the display name (split at spaces only),
  // upper-cased; "?" for a name without any.
  QString initials() const;
};

// Another person asking to see the user's presence; at most one per address.
struct JabberSubscriptionRequest {
  QString jid; // bare address, the identity
  QDateTime receivedAt;
  QString message; // the presence's status text, cut to 500 characters

  bool operator==(const JabberSubscriptionRequest &) const = default;
};

// The stored forms: compact UTF-8 JSON arrays of objects with exactly the fields above (dates as
// seconds since 2001-01-01 00:00:00 UTC). Decoding takes all or nothing: a missing or mistyped
// field anywhere fails the whole list; unknown keys are ignored.
namespace JabberRosterCodec {

QByteArray encodeContacts(const QList<JabberContact> &contacts);
std::optional<QList<JabberContact>> decodeContacts(const QByteArray &json);

QByteArray encodeRequests(const QList<JabberSubscriptionRequest> &requests);
// One request as it stands in the encoded list: the list is its requests' forms joined with
// commas, in brackets.
QByteArray encodeRequest(const JabberSubscriptionRequest &request);
std::optional<QList<JabberSubscriptionRequest>> decodeRequests(const QByteArray &json);

} // namespace JabberRosterCodec

// Encodes contacts as JabberRosterCodec::encodeContacts does, keeping each contact's JSON
// between calls: a roster saved after one push or presence change encodes the contacts that
// changed, not the whole roster.
class JabberRosterEncoder {
public:
  QByteArray encodeContacts(const QList<JabberContact> &contacts);
  void clear() { encoded_.clear(); }

private:
  qsizetype lastSize_ = 0;
  struct Entry {
    JabberContact contact; // as last encoded
    QByteArray json;
  };
  QHash<QString, Entry> encoded_; // by address
};
