#include "xmpp/XmppScramKeyDeriver.h"

#include <QPromise>
#include <QtConcurrent>
#include <utility>

XmppScramKeyDeriver::XmppScramKeyDeriver(QObject *parent) : QObject(parent) {
  connect(&watcher_, &QFutureWatcherBase::finished, this, &XmppScramKeyDeriver::derived);
}

XmppScramKeyDeriver::~XmppScramKeyDeriver() {
  cancel();
}

void XmppScramKeyDeriver::start(const XmppSaslScram::KeyDerivation &derivation, Done done) {
  cancel();
  done_ = std::move(done);
  // Watching a new future drops what the old one had still posted to the watcher.
  watcher_.setFuture(QtConcurrent::run(
      [](QPromise<QByteArray> &promise, const XmppSaslScram::KeyDerivation &inputs) {
        if (const std::optional<QByteArray> key =
                XmppSaslScram::deriveKey(inputs, [&promise] { return promise.isCanceled(); }))
          promise.addResult(*key);
      },
      derivation));
}

void XmppScramKeyDeriver::cancel() {
  done_ = nullptr;
  watcher_.cancel();
}

void XmppScramKeyDeriver::derived() {
  // A cancelled derivation may still report that it finished: done_ is gone by then.
  if (!done_ || watcher_.isCanceled() || watcher_.future().resultCount() == 0)
    return;
  const QByteArray key = watcher_.result();
  std::exchange(done_, nullptr)(key);
}
