#pragma once

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <sys/socket.h>

namespace irctest {

// A TCP link between the app and a server, run by the test's event loop, as a network between
// them: the server's bytes always go on to the app (also after the app ended: its system then
// answers with a reset, as a real one does), while what the app sends can be held. Holding, the
// link reads nothing more from the app, so that the app's bytes pile up in its system's buffers
// and its own. The link holds while `stall()` was asked, or while the stall file exists (looked
// at before each read, so that another process can make the link hold from its next bytes).
class IRCTestRelay {
public:
  explicit IRCTestRelay(quint16 target, QString stallFile = {})
      : target_(target), stallFile_(std::move(stallFile)) {
    listener_.listen(QHostAddress::LocalHost);
    QObject::connect(&listener_, &QTcpServer::newConnection, [this] { accept(); });
    QObject::connect(&upstream_, &QTcpSocket::readyRead, [this] {
      const QByteArray back = upstream_.readAll();
      if (app_)
        app_->write(back);
    });
    QObject::connect(&upstream_, &QTcpSocket::disconnected, [this] {
      serverEnded_ = true;
      if (app_)
        app_->disconnectFromHost();
    });
  }

  quint16 port() const { return listener_.serverPort(); }
  void stall() { stalled_ = true; }
  // Takes from the app again, what its connection still holds first.
  void resume() {
    stalled_ = false;
    if (!stallFile_.isEmpty())
      QFile::remove(stallFile_);
    forward();
  }
  // The app's side of the link was reset or closed.
  bool appGone() const { return appGone_; }
  // The app's system reset its side of the link (told by the socket's pending error, which the
  // link does not read while it holds).
  bool appWasReset() {
    if (!reset_ && app_ && app_->socketDescriptor() >= 0) {
      int error = 0;
      socklen_t length = sizeof error;
      reset_ =
          ::getsockopt(int(app_->socketDescriptor()), SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
          error == ECONNRESET;
    }
    return reset_ || appGone_;
  }
  // The server closed its side, having read everything the link gave it.
  bool serverEnded() const { return serverEnded_; }
  // Once the app is gone and what it sent is forwarded, the server is told that nothing more
  // comes; it still answers what it read.
  void endTowardsServer() {
    forward();
    while (upstream_.bytesToWrite() > 0 && upstream_.waitForBytesWritten(5000)) {
    }
    ::shutdown(int(upstream_.socketDescriptor()), SHUT_WR);
  }
  // Ends the app's connection with a reset.
  void resetApp() {
    if (app_)
      app_->abort();
  }

private:
  void accept() {
    QTcpSocket *next = listener_.nextPendingConnection();
    if (app_) {
      next->abort();
      return;
    }
    app_ = next;
    // What the link does not read stays in the system's buffers, not in the link's.
    app_->setReadBufferSize(readBufferBytes);
    QObject::connect(app_, &QTcpSocket::readyRead, [this] { forward(); });
    // What the app's connection still held goes on first.
    const auto gone = [this] {
      forward();
      appGone_ = true;
    };
    QObject::connect(app_, &QTcpSocket::errorOccurred, gone);
    QObject::connect(app_, &QTcpSocket::disconnected, gone);
    QObject::connect(&upstream_, &QTcpSocket::connected, [this] { forward(); });
    upstream_.connectToHost(QHostAddress::LocalHost, target_);
  }

  bool holding() const { return stalled_ || (!stallFile_.isEmpty() && QFile::exists(stallFile_)); }

  void forward() {
    if (!app_ || holding() || upstream_.state() != QAbstractSocket::ConnectedState)
      return;
    upstream_.write(app_->readAll());
  }

  static constexpr qint64 readBufferBytes = 16 * 1024;
  const quint16 target_;
  const QString stallFile_;
  QTcpServer listener_;
  QTcpSocket *app_ = nullptr;
  QTcpSocket upstream_;
  bool stalled_ = false;
  bool appGone_ = false;
  bool reset_ = false;
  bool serverEnded_ = false;
};

} // namespace irctest
