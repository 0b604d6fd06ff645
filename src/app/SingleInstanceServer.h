#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// Keeps Quorvex 5 to one running instance per user. The running instance holds a lock file and
// listens on a local socket in the user's runtime folder that only the user may open; a later
// launch hands its paths over that socket (SingleInstanceClient) and ends.
//
// What arrives is outside input: one message per connection, a JSON array of texts sent before
// the writer closes, at most maximumMessageBytes; only connections of the same user are read.
// Of the texts only absolute paths of existing ".quorvexview" and ".QuorvexEmojis" files or
// folders are passed on; the rest is dropped.
class SingleInstanceServer : public QObject {
  Q_OBJECT
public:
  static constexpr auto socketName = "quorvex5.socket";
  static constexpr auto lockName = "quorvex5.lock";
  static constexpr qint64 maximumMessageBytes = 64 * 1024;
  static constexpr int maximumPaths = 256;
  // A connection that says nothing complete within this time is closed.
  static constexpr int readTimeoutMs = 5000;

  // The user's runtime folder (XDG_RUNTIME_DIR), private to the user.
  static QString defaultFolder();

  explicit SingleInstanceServer(const QString &folder = defaultFolder(), QObject *parent = nullptr);
  ~SingleInstanceServer() override;

  // Becomes the running instance: true once the lock is held and the socket listens; false when
  // another instance holds the lock (or the socket cannot be made, with the reason in error()).
  bool claim();
  QString socketPath() const;
  QString error() const { return error_; }

  // The accepted paths of one message, in the order sent (possibly none: a bare launch); none
  // for a message that is no array of at most maximumPaths texts.
  static std::optional<QStringList> decode(const QByteArray &message);

signals:
  void pathsReceived(const QStringList &paths);

private:
  void accept();
  void read(QLocalSocket *socket);

  QString folder_;
  QLockFile lock_;
  std::unique_ptr<QLocalServer> server_;
  QString error_;
};
