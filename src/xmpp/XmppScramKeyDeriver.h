#pragma once

#include "xmpp/XmppSaslScram.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <functional>

// Derives SCRAM salted passwords on a pool thread, so that the event loop keeps turning however
// many iterations a server asks for. One derivation at a time: start() cancels the one running,
// as do cancel() and the destructor. The worker holds nothing but its own copy of the inputs and
// the future it shares with this object; a cancelled derivation stops within a few thousand
// iterations and its result is never delivered.
class XmppScramKeyDeriver : public QObject {
  Q_OBJECT

public:
  using Done = std::function<void(const QByteArray &saltedPassword)>;

  explicit XmppScramKeyDeriver(QObject *parent = nullptr);
  ~XmppScramKeyDeriver() override;

  // done runs on this object's thread once the key is derived, from the event loop, never from
  // inside start(). It may call start() or cancel(), but must not destroy this object.
  void start(const XmppSaslScram::KeyDerivation &derivation, Done done);
  void cancel();
  bool isDeriving() const { return bool(done_); }

private:
  void derived();

  QFutureWatcher<QByteArray> watcher_;
  Done done_;
};
