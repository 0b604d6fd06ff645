#pragma once

#include "xmpp/XmppClientSettings.h"
#include "xmpp/XmppSrvResolver.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSslSocket;

// Finds and opens the connection of an XMPP client stream. Where to connect, in the order to try:
// the host the settings name; otherwise the domain's SRV records for the client service, by
// priority and then weighted at random, and where there are none the domain itself, on the
// settings' port. Each attempt gets a socket of its own whose TLS checks that the server's
// certificate names the address's domain, whichever host serves it. The stream follows each
// socket itself, and asks for the next one when an attempt fails.
class XmppConnector : public QObject {
  Q_OBJECT

public:
  struct Endpoint {
    QString host;
    quint16 port = 0;
    bool directTls = false;
  };
  // The endpoints are known; offered is false when the domain says it offers no such service.
  using Found = std::function<void(bool offered)>;

  XmppConnector(const XmppClientSettings &settings, std::unique_ptr<XmppSrvResolver> resolver);
  ~XmppConnector() override;

  // Finds where the domain is served: at once (found runs inside) when the settings name a host,
  // otherwise through the DNS, found running later from the event loop, unless this connector is
  // gone by then.
  void find(const QString &domain, Found found);
  // A socket for the next endpoint, set up but not connected: the caller follows its signals, then
  // connects it with open(). Null when every endpoint was tried.
  QSslSocket *nextSocket(QObject *parent);
  // Connects the socket nextSocket() gave to its endpoint: in TLS at once where the endpoint
  // takes direct TLS.
  void open(QSslSocket *socket) const;
  // The endpoint of the latest socket.
  const Endpoint &endpoint() const { return endpoint_; }

private:
  void resolved(const QList<XmppSrvRecord> &records, const Found &found);

  XmppClientSettings settings_;
  std::unique_ptr<XmppSrvResolver> resolver_;
  QString domain_;
  QList<Endpoint> endpoints_;
  Endpoint endpoint_;
};
