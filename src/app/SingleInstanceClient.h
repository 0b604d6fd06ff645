#pragma once

#include <QObject>
#include <QStringList>

class QLocalSocket;
class QTimer;

// A later launch's side of the single instance: hands its paths to the running instance's
// socket and reports whether they were delivered. The running instance may still be starting,
// so a refused connection is tried again for a while.
class SingleInstanceClient : public QObject {
  Q_OBJECT
public:
  static constexpr int retryIntervalMs = 100;
  static constexpr int giveUpAfterMs = 5000;

  explicit SingleInstanceClient(const QString &socketPath, QObject *parent = nullptr);

  // Sends the paths (absolute; the running instance refuses the rest) once connected.
  void forward(const QStringList &paths);

signals:
  void finished(bool delivered);

private:
  void attempt();
  void finish(bool delivered);

  QString socketPath_;
  QByteArray message_;
  QLocalSocket *socket_ = nullptr;
  QTimer *retry_;
  int attemptsLeft_ = giveUpAfterMs / retryIntervalMs;
  bool connected_ = false;
  bool finished_ = false;
};
