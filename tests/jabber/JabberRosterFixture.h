#pragma once

#include "ScriptedJabberTransport.h"
#include "jabber/JabberContactAdditions.h"
#include "jabber/JabberRoster.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberXml.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

// The roster and its additions on a real session whose transport the test drives: requests go
// out through the session's tables and complete by the replies and reports the test feeds the
// session. What the server pushes (roster pushes, presence) the test hands the roster itself.
inline JabberRosterLink rosterLinkTo(JabberSession &session, int &publishes) {
  return {
      [&session] { return session.state().kind == JabberSession::State::Kind::connected; },
      [&session]() -> std::optional<QString> {
        return session.account() ? std::optional(session.account()->jid) : std::nullopt;
      },
      [&session](const QString &type, const XmlElement &child, JabberCompletion completion) {
        session.sendIQ(type, child, std::move(completion));
      },
      [&session](const XmlElement &stanza, JabberCompletion completion) {
        session.sendTracked(stanza, std::move(completion));
      },
      [&publishes] { ++publishes; },
  };
}

inline XmlElement rosterStanza(const QString &xml) {
  const std::optional<XmlElement> element = JabberXml::parse(xml);
  EXPECT_TRUE(element.has_value()) << xml.toStdString();
  return element.value_or(XmlElement());
}

// A stanza as a test compares it, whatever the attribute order: "presence subscribe
// bob@example.com" or "iq set bob@example.com name=Bob groups=A,B".
inline QString describeRosterStanza(const QString &xml) {
  const XmlElement stanza = rosterStanza(xml);
  QString text = stanza.name + " " + stanza.attribute("type");
  if (stanza.name == "presence")
    return text + " " + stanza.attribute("to");
  if (const XmlElement *query = JabberSession::rosterQuery(stanza)) {
    for (const XmlElement &item : query->children) {
      text += " " + item.attribute("jid") + " name=" + item.attribute("name");
      QStringList groups;
      for (const XmlElement &group : item.children)
        groups.append(group.text);
      if (!groups.isEmpty())
        text += " groups=" + groups.join(",");
    }
  }
  return text;
}

class JabberRosterFixture : public ::testing::Test {
protected:
  static inline const JabberAccount kRosterAccount{"alice@example.com", "", 5222, "secret"};

  testsupport::TempPreferences preferences;
  ScriptedTransports transports;
  std::unique_ptr<JabberSession> session = std::make_unique<JabberSession>(
      *preferences, transports.factory(), nullptr, JabberSession::Timing{});
  int publishes = 0;
  QDateTime clock = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  JabberRoster roster{*preferences, rosterLinkTo(*session, publishes), [this] { return clock; }};
  JabberContactAdditions additions{roster};

  // What the session does at the start of an attempt and once it is online, up to the roster
  // request, which stays open.
  void connectAndAskRoster(const JabberAccount &account = kRosterAccount) {
    session->connect(account);
    roster.loadRequests();
    roster.loadContacts();
    roster.attemptStarted();
    transports.last().report(JabberTransportEvent::connected());
    transports.last().sent.clear();
    roster.refreshRoster();
  }
  // Online with the roster of these items (XML of "item" elements) loaded.
  void goOnline(const QString &items = {}, const JabberAccount &account = kRosterAccount) {
    connectAndAskRoster(account);
    replyToLast("<query xmlns='jabber:iq:roster'>" + items + "</query>");
    ASSERT_TRUE(roster.rosterLoaded());
  }
  // The id of the last stanza sent, which is taken off the record.
  QString takeLastID() {
    if (transports.last().sent.isEmpty())
      return {};
    return rosterStanza(transports.last().sent.takeLast()).attribute("id");
  }
  // A result reply from the own server to the last iq sent, with this content.
  void replyToLast(const QString &content = {}) {
    session->receive("<iq type='result' id='" + takeLastID() + "'>" + content + "</iq>");
  }
  void errorToLast(const QString &condition) {
    session->receive("<iq type='error' id='" + takeLastID() + "'><error type='cancel'><" +
                     condition + " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
  }
  // The stream reports the last stanza written.
  void reportLastSent() { transports.last().report(JabberTransportEvent::sent(takeLastID())); }
  void push(const QString &item) {
    roster.applyRoster(rosterStanza("<query xmlns='jabber:iq:roster'>" + item + "</query>"));
  }
  void presence(const QString &attributes, const QString &status = {}) {
    roster.receivePresence(rosterStanza(
        "<presence " + attributes + ">" +
        (status.isNull() ? QString() : "<status>" + status + "</status>") + "</presence>"));
  }
  QStringList sentStanzas() const {
    QStringList described;
    for (const QString &xml : transports.made.back()->sent)
      described.append(describeRosterStanza(xml));
    return described;
  }
  // What is stored once the turn ends, when the roster saves.
  std::optional<QList<JabberContact>> storedContacts(const QString &suffix = "alice@example.com") {
    QCoreApplication::processEvents();
    return JabberRosterCodec::decodeContacts(
        preferences->bytesValue(QLatin1String(JabberRoster::rosterKeyPrefix) + suffix));
  }
  std::optional<QList<JabberSubscriptionRequest>>
  storedRequests(const QString &suffix = "alice@example.com") {
    QCoreApplication::processEvents();
    return JabberRosterCodec::decodeRequests(
        preferences->bytesValue(QLatin1String(JabberRoster::requestsKeyPrefix) + suffix));
  }
  QStringList requestAddresses() const {
    QStringList addresses;
    for (const JabberSubscriptionRequest &request : roster.requests())
      addresses.append(request.jid);
    return addresses;
  }
};
