#include "xmpp/XmppConnector.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <utility>

namespace {

// Qt trusts the system's authorities by looking them up as a handshake needs them, and stops
// doing so as soon as any authority is added to a configuration (even none). Extra authorities
// are therefore added to the system's whole list, read once per process; without extras the
// configuration is left to the lookup.
void trustExtraAuthorities(QSslConfiguration &configuration, const QList<QSslCertificate> &extra) {
  if (extra.isEmpty())
    return;
  static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
  configuration.setCaCertificates(system + extra);
}

} // namespace

XmppConnector::XmppConnector(const XmppClientSettings &settings,
                             std::unique_ptr<XmppSrvResolver> resolver)
    : settings_(settings), resolver_(std::move(resolver)) {
  if (!resolver_)
    resolver_ = std::make_unique<XmppDnsSrvResolver>();
}

XmppConnector::~XmppConnector() = default;

void XmppConnector::find(const QString &domain, Found found) {
  domain_ = domain;
  if (!settings_.host.isEmpty()) {
    endpoints_ = {{settings_.host, settings_.port, settings_.directTls}};
    found(true);
    return;
  }
  QPointer<XmppConnector> self(this);
  resolver_->resolve(domain_,
                     [self, found = std::move(found)](const QList<XmppSrvRecord> &records) {
                       if (self)
                         self->resolved(records, found);
                     });
}

void XmppConnector::resolved(const QList<XmppSrvRecord> &records, const Found &found) {
  QList<XmppSrvRecord> usable;
  for (const XmppSrvRecord &record : records)
    if (!record.target.isEmpty() && record.target != QLatin1String("."))
      usable.append(record);
  // A lone "." target is the domain saying that it has no such service.
  if (!records.isEmpty() && usable.isEmpty()) {
    found(false);
    return;
  }
  const QList<XmppSrvRecord> ordered = orderSrvRecords(usable, [](quint32 bound) {
    return quint32(QRandomGenerator::global()->bounded(qint64(bound) + 1));
  });
  endpoints_.clear();
  for (const XmppSrvRecord &record : ordered)
    endpoints_.append(
        {record.target, record.port, record.port == XmppClientSettings::kDirectTlsPort});
  if (endpoints_.isEmpty())
    endpoints_.append({domain_, settings_.port, settings_.directTls});
  found(true);
}

QSslSocket *XmppConnector::nextSocket(QObject *parent) {
  if (endpoints_.isEmpty())
    return nullptr;
  endpoint_ = endpoints_.takeFirst();
  auto *socket = new QSslSocket(parent);
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  trustExtraAuthorities(configuration, settings_.caCertificates);
  configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket->setSslConfiguration(configuration);
  // The certificate must name the address's domain, whichever host serves it.
  socket->setPeerVerifyName(domain_);
  return socket;
}

void XmppConnector::open(QSslSocket *socket) const {
  if (endpoint_.directTls)
    socket->connectToHostEncrypted(endpoint_.host, endpoint_.port, domain_);
  else
    socket->connectToHost(endpoint_.host, endpoint_.port);
}
