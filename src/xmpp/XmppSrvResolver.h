#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QDnsLookup;

struct XmppSrvRecord {
  QString target;
  quint16 port = 0;
  quint16 priority = 0;
  quint16 weight = 0;

  bool operator==(const XmppSrvRecord &) const = default;
};

// Puts SRV records in the order they are to be tried: lower priority first; within one
// priority a weighted random order, zero weights placed first so that they are chosen only
// rarely. randomUpTo(n) gives a uniform number from 0 to n inclusive.
QList<XmppSrvRecord> orderSrvRecords(QList<XmppSrvRecord> records,
                                     const std::function<quint32(quint32)> &randomUpTo);

// Finds the XMPP client service of a domain. A seam so that tests can answer without DNS.
class XmppSrvResolver {
public:
  // records: as the DNS answered, unordered; empty when there is no such record or the lookup
  // failed (the caller then falls back to the domain itself).
  using Done = std::function<void(const QList<XmppSrvRecord> &records)>;

  virtual ~XmppSrvResolver() = default;
  // Answers later, on the event loop, exactly once per call; a new call cancels the previous.
  virtual void resolve(const QString &domain, Done done) = 0;
};

// The resolver that asks the DNS for "_xmpp-client._tcp.<domain>".
class XmppDnsSrvResolver : public XmppSrvResolver {
public:
  XmppDnsSrvResolver();
  ~XmppDnsSrvResolver() override;
  void resolve(const QString &domain, Done done) override;

private:
  void drop();
  QPointer<QDnsLookup> lookup_;
};
