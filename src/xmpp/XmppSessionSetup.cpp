/*
 * Takes a stream from its features to a bound session: it binds a resource, starts a session where
 * the server requires one, and enables stream management where offered. start() notes which steps
 * are needed and sends the first request; handle() then gives each element to the step in step_,
 * which sends the next request or ends the setup through done or failed. One request is open at a
 * time, and iqId_ ties an iq answer to it.
 */
#include "xmpp/XmppSessionSetup.h"

#include "xmpp/XmppErrorSentences.h"
#include "xmpp/XmppStanzaWriter.h"

#include <QUuid>
#include <utility>

namespace {

const QString kSessionSetupBindNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-bind");
const QString kSessionSetupSessionNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-session");
const QString kSessionSetupStanzaErrorNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas");

} // namespace

XmppSessionSetup::XmppSessionSetup(Stream stream) : stream_(std::move(stream)) {}

void XmppSessionSetup::start(const XmlElement &features, const QString &local,
                             const QString &domain, const QString &resource) {
  if (!features.child(QStringLiteral("bind"), kSessionSetupBindNs)) {
    stream_.failed(QStringLiteral("The server offers no resource binding."));
    return;
  }
  // Used when the bind result names no address. Otherwise the server's answer counts, as it may
  // assign another resource than the one asked for.
  fallbackJid_ = local + QLatin1Char('@') + domain + QLatin1Char('/') + resource;
  const XmlElement *session = features.child(QStringLiteral("session"), kSessionSetupSessionNs);
  // A <session/> marked <optional/> is treated like none at all, which saves a round trip.
  sessionRequired_ = session && !session->child(QStringLiteral("optional"));
  streamManagementOffered_ =
      features.child(QStringLiteral("sm"), QLatin1String(XmppDeliveryTracker::kStreamManagementNs));
  step_ = Step::Binding;
  sendIq(XmlElement::make(QStringLiteral("bind"), kSessionSetupBindNs)
             .withChild(XmlElement::make(QStringLiteral("resource")).withText(resource)));
}

void XmppSessionSetup::handle(const XmlElement &element) {
  switch (step_) {
  case Step::Binding:
  case Step::StartingSession:
    // Other stanzas arriving meanwhile are ignored; only the answer with our id moves the setup
    // on.
    if (element.name == QLatin1String("iq") && element.attribute(QStringLiteral("id")) == iqId_)
      handleResult(element);
    return;
  case Step::EnablingStreamManagement:
    handleStreamManagementAnswer(element);
    return;
  case Step::Idle:
    return;
  }
}

void XmppSessionSetup::sendIq(const XmlElement &payload) {
  // A new id for each request, stored before the write, so a late answer to an earlier iq does not
  // match.
  iqId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  stream_.write(
      XmppStanzaWriter::serialize(XmlElement::make(QStringLiteral("iq"))
                                      .withAttribute(QStringLiteral("type"), QStringLiteral("set"))
                                      .withAttribute(QStringLiteral("id"), iqId_)
                                      .withChild(payload)));
}

void XmppSessionSetup::handleResult(const XmlElement &iq) {
  // Anything but "result" counts as a refusal, even a missing type.
  if (iq.attribute(QStringLiteral("type")) != QLatin1String("result")) {
    const XmlElement *error = iq.child(QStringLiteral("error"));
    const QString condition =
        error ? XmppErrorSentences::condition(*error, kSessionSetupStanzaErrorNs)
              : QStringLiteral("undefined-condition");
    // Read before step_ is reset, as the sentence depends on it. The reset comes before the
    // callback, which thus finds the setup idle.
    const bool binding = step_ == Step::Binding;
    step_ = Step::Idle;
    stream_.failed(
        binding ? QStringLiteral("The server refused to bind the resource (%1).").arg(condition)
                : QStringLiteral("The server refused to start the session (%1).").arg(condition));
    return;
  }
  // Both iq answers come through here. A bind answer may lead to the session request and return; a
  // session answer skips this block and goes straight on to stream management.
  if (step_ == Step::Binding) {
    const XmlElement *bind = iq.child(QStringLiteral("bind"), kSessionSetupBindNs);
    const XmlElement *jid = bind ? bind->child(QStringLiteral("jid")) : nullptr;
    boundJid_ = jid && !jid->text.isEmpty() ? jid->text.trimmed() : fallbackJid_;
    if (sessionRequired_) {
      step_ = Step::StartingSession;
      sendIq(XmlElement::make(QStringLiteral("session"), kSessionSetupSessionNs));
      return;
    }
  }
  // Enabled once a resource is bound, without resumption: a resumed stream would send again what
  // the server may already have passed on.
  if (streamManagementOffered_) {
    step_ = Step::EnablingStreamManagement;
    stream_.write(XmppStanzaWriter::serialize(XmlElement::make(
        QStringLiteral("enable"), QLatin1String(XmppDeliveryTracker::kStreamManagementNs))));
    return;
  }
  finish(XmppDeliveryTracker::Confirmation::Ping);
}

// A <failed/> does not fail the setup: the resource is bound, so the session goes on with pings
// for confirmation. Other elements leave the step waiting.
void XmppSessionSetup::handleStreamManagementAnswer(const XmlElement &element) {
  if (element.ns != QLatin1String(XmppDeliveryTracker::kStreamManagementNs))
    return;
  if (element.name == QLatin1String("enabled"))
    finish(XmppDeliveryTracker::Confirmation::StreamManagement);
  else if (element.name == QLatin1String("failed"))
    finish(XmppDeliveryTracker::Confirmation::Ping);
}

void XmppSessionSetup::finish(XmppDeliveryTracker::Confirmation confirmation) {
  // Set before the callback, so that a start() called from inside it is not overwritten
  // afterwards.
  step_ = Step::Idle;
  stream_.done(confirmation);
}
