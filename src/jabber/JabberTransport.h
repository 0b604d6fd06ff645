#pragma once

#include "jabber/JabberAccount.h"
#include "xmpp/XmlElement.h"
#include "xmpp/XmppClientSettings.h"

#include <QString>
#include <functional>
#include <optional>

// The Jabber client's one error: a sentence the views show as it is.
struct JabberError {
  QString message;
  bool operator==(const JabberError &) const = default;
  const QString &text() const { return message; }
};

// What a transport reports to the session.
struct JabberTransportEvent {
  enum class Kind {
    connected,    // the stream is authenticated: the account is online
    disconnected, // the stream ended: `text` is the sentence to show, `retry` whether to try again
    stanza,       // an iq, presence or message arrived: `stanza` is it, as the stream read it
    sent,         // the server confirmed it has the message or presence stanza with this `id`
    sendFailed,   // the stanza with this `id` was lost before the server confirmed it: `text` says
                  // why
    unreadable,   // a stanza arrived that could not be read: `stanza` is its own tag, without
                  // what it held
  };

  Kind kind = Kind::connected;
  QString text;
  QString id;
  bool retry = false;
  // Handed over as read, not as text: the session would only have to read the text again.
  XmlElement stanza;

  bool operator==(const JabberTransportEvent &) const = default;

  static JabberTransportEvent connected() { return {Kind::connected, {}, {}, false, {}}; }
  static JabberTransportEvent disconnected(const QString &sentence, bool retry) {
    return {Kind::disconnected, sentence, {}, retry, {}};
  }
  static JabberTransportEvent received(XmlElement stanza) {
    return {Kind::stanza, {}, {}, false, std::move(stanza)};
  }
  static JabberTransportEvent sent(const QString &id) { return {Kind::sent, {}, id, false, {}}; }
  static JabberTransportEvent sendFailed(const QString &id, const QString &reason) {
    return {Kind::sendFailed, reason, id, false, {}};
  }
  static JabberTransportEvent unreadable(XmlElement stanza) {
    return {Kind::unreadable, {}, {}, false, std::move(stanza)};
  }
};

// The session's only way to the network. A transport serves one connection attempt: the
// session makes a new one for every attempt and drops it at the end. Everything runs on the
// main thread; events arrive there through onEvent.
class JabberTransport {
public:
  virtual ~JabberTransport() = default;

  // Set by the session right after creating the transport and cleared before it disconnects,
  // so that a disconnect the session asks for reports nothing. May be changed from inside a
  // call of itself.
  std::function<void(const JabberTransportEvent &)> onEvent;

  // Starts connecting; an error when the connection cannot even be started. The outcome
  // arrives later as an event.
  virtual std::optional<JabberError> connect(const JabberAccount &account) = 0;
  // Hands one stanza (XML text) to the stream; an error when it is not online or the text is
  // not one element.
  virtual std::optional<JabberError> send(const QString &xml) = 0;
  // Forgets the password and closes the stream; the transport reports nothing afterwards but
  // the stanzas its stream had read (the server counts them as handled), which it still hands
  // on, in turns, for as long as it is kept.
  virtual void disconnect() = 0;
  // Hands on at once every stanza read that is still to be handed on, and from now on each as
  // soon as it is read.
  virtual void handOnNow() {}
  // The most bytes one stanza may take: what the server announced, once connected, otherwise
  // what the common servers take.
  virtual qint64 stanzaByteLimit() const { return XmppClientSettings::kDefaultStanzaBytes; }
  // Disconnects, then calls `ended` once the connection has ended and every stanza read was
  // handed on: the stream's close is written out and the connection closed (at once when there
  // was none). Until then, the transport still tells whether the server confirmed each stanza
  // sent before (sent or sendFailed) and hands on what was read, and nothing else. A transport
  // without a connection of its own ends at once.
  virtual void leave(std::function<void()> ended) {
    disconnect();
    ended();
  }

protected:
  void emitEvent(const JabberTransportEvent &event) const {
    // A copy: the session may clear onEvent while the event is being handled.
    if (const auto callback = onEvent)
      callback(event);
  }
};
