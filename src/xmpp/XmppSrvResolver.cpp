#include "xmpp/XmppSrvResolver.h"

#include <QDnsLookup>
#include <algorithm>

namespace {

constexpr char kXmppClientServicePrefix[] = "_xmpp-client._tcp.";

} // namespace

QList<XmppSrvRecord> orderSrvRecords(QList<XmppSrvRecord> records,
                                     const std::function<quint32(quint32)> &randomUpTo) {
  std::stable_sort(
      records.begin(), records.end(),
      [](const XmppSrvRecord &a, const XmppSrvRecord &b) { return a.priority < b.priority; });
  QList<XmppSrvRecord> ordered;
  ordered.reserve(records.size());
  qsizetype groupStart = 0;
  while (groupStart < records.size()) {
    qsizetype groupEnd = groupStart;
    while (groupEnd < records.size() && records[groupEnd].priority == records[groupStart].priority)
      ++groupEnd;
    QList<XmppSrvRecord> group = records.mid(groupStart, groupEnd - groupStart);
    std::stable_partition(group.begin(), group.end(),
                          [](const XmppSrvRecord &record) { return record.weight == 0; });
    while (!group.isEmpty()) {
      quint32 total = 0;
      for (const XmppSrvRecord &record : group)
        total += record.weight;
      const quint32 pick = randomUpTo(total);
      quint32 running = 0;
      qsizetype chosen = group.size() - 1;
      for (qsizetype i = 0; i < group.size(); ++i) {
        running += group[i].weight;
        if (running >= pick) {
          chosen = i;
          break;
        }
      }
      ordered.append(group.takeAt(chosen));
    }
    groupStart = groupEnd;
  }
  return ordered;
}

XmppDnsSrvResolver::XmppDnsSrvResolver() = default;

XmppDnsSrvResolver::~XmppDnsSrvResolver() {
  drop();
}

// The lookup may be the sender of the signal that is being handled: it goes later.
void XmppDnsSrvResolver::drop() {
  if (!lookup_)
    return;
  lookup_->disconnect();
  lookup_->abort();
  lookup_->deleteLater();
  lookup_ = nullptr;
}

void XmppDnsSrvResolver::resolve(const QString &domain, Done done) {
  drop();
  auto *lookup = new QDnsLookup(QDnsLookup::SRV, QLatin1String(kXmppClientServicePrefix) + domain);
  lookup_ = lookup;
  QObject::connect(lookup, &QDnsLookup::finished, lookup, [lookup, done = std::move(done)] {
    QList<XmppSrvRecord> records;
    if (lookup->error() == QDnsLookup::NoError)
      for (const QDnsServiceRecord &record : lookup->serviceRecords())
        records.append({record.target(), record.port(), record.priority(), record.weight()});
    done(records);
  });
  lookup->lookup();
}
