#pragma once

#include "xmpp/XmlElement.h"
#include "xmpp/XmppDeliveryTracker.h"

#include <QByteArray>
#include <QString>
#include <functional>

// What an XMPP client stream does between sign-in and its first stanza: binds a resource, starts
// the session where the server still requires one, and enables stream management where the server
// offers it (without resumption). The stream hands it the restarted stream's features and then the
// server's answers; the setup writes its own requests and tells the stream how stanzas will be
// confirmed, or why the server refused.
class XmppSessionSetup {
public:
  struct Stream {
    std::function<void(const QByteArray &bytes)> write;
    // The session stands; stanzas are to be confirmed as the server allows.
    std::function<void(XmppDeliveryTracker::Confirmation confirmation)> done;
    // The server refused a step, or offers no resource binding.
    std::function<void(const QString &reason)> failed;
  };

  explicit XmppSessionSetup(Stream stream);

  // Starts with the features of the stream restarted after sign-in, for the address
  // local@domain/resource.
  void start(const XmlElement &features, const QString &local, const QString &domain,
             const QString &resource);
  // One element from the server while the setup runs; those it does not wait for are ignored.
  void handle(const XmlElement &element);
  // The full address the server bound (empty until then).
  QString boundJid() const { return boundJid_; }

private:
  enum class Step { Idle, Binding, StartingSession, EnablingStreamManagement };
  void sendIq(const XmlElement &payload);
  void handleResult(const XmlElement &iq);
  void handleStreamManagementAnswer(const XmlElement &element);
  void finish(XmppDeliveryTracker::Confirmation confirmation);

  Stream stream_;
  Step step_ = Step::Idle;
  QString fallbackJid_;
  QString resource_;
  QString boundJid_;
  QString iqId_;
  bool sessionRequired_ = false;
  bool streamManagementOffered_ = false;
};
