#pragma once

#include "jabber/JabberSession.h"
#include "jabber/JabberTransport.h"

#include <QStringList>
#include <memory>
#include <vector>

// A transport the test drives: it keeps what the session asked of it and reports the events
// the test gives it. Its record outlives it, so a test can still look at (and report through)
// the transport of an earlier attempt after the session dropped it.
struct ScriptedTransportRecord {
  std::optional<JabberAccount> account;
  QStringList sent;
  bool online = false;
  bool disconnected = false;
  // What the session left to hear from the transport once it disconnected: the stanzas its
  // stream still hands on, nothing of the connection's.
  std::function<void(const JabberTransportEvent &)> callbackAtDisconnect;
  std::optional<JabberError> refuseConnect;
  std::optional<JabberError> refuseSend;
  // The callback the session installed, kept as it was when the attempt began.
  std::function<void(const JabberTransportEvent &)> callback;

  void report(const JabberTransportEvent &event) {
    if (event.kind == JabberTransportEvent::Kind::connected)
      online = true;
    if (const auto copy = callback)
      copy(event);
  }
};

class ScriptedJabberTransport : public JabberTransport {
public:
  explicit ScriptedJabberTransport(std::shared_ptr<ScriptedTransportRecord> record)
      : record_(std::move(record)) {}

  std::optional<JabberError> connect(const JabberAccount &account) override {
    record_->account = account;
    record_->callback = onEvent;
    return record_->refuseConnect;
  }
  std::optional<JabberError> send(const QString &xml) override {
    if (record_->refuseSend)
      return record_->refuseSend;
    record_->sent.append(xml);
    return std::nullopt;
  }
  void disconnect() override {
    record_->disconnected = true;
    record_->callbackAtDisconnect = onEvent;
  }

private:
  std::shared_ptr<ScriptedTransportRecord> record_;
};

// Makes scripted transports and keeps their records in the order they were made.
struct ScriptedTransports {
  std::vector<std::shared_ptr<ScriptedTransportRecord>> made;
  // Given to every transport made from now on.
  std::optional<JabberError> refuseConnect;
  std::optional<JabberError> refuseSend;

  JabberSession::TransportFactory factory() {
    return [this]() -> std::unique_ptr<JabberTransport> {
      auto record = std::make_shared<ScriptedTransportRecord>();
      record->refuseConnect = refuseConnect;
      record->refuseSend = refuseSend;
      made.push_back(record);
      return std::make_unique<ScriptedJabberTransport>(record);
    };
  }
  ScriptedTransportRecord &last() { return *made.back(); }
};
