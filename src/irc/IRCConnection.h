#pragma once

#include "irc/IRCLineBuffer.h"
#include "irc/IRCSendQueue.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

// One connection to an IRC server at a time: the socket (plain TCP or TLS), the CR LF framing
// of what arrives, the retries while the server cannot be reached yet, and the time-out of an
// attempt that never gets registered. It knows nothing of what the lines mean.
//
// What the socket brings is handed over in slices: after readSlice or readSliceLines lines,
// whichever comes first, the event loop turns (input, painting, the session's publishing)
// before the next slice, and bytes arriving meanwhile wait for that slice, so a server or a
// stranger flooding the connection never holds the main thread for longer than one slice a
// turn and what it leaves to the end of the turn. A close or an error
// of the socket takes effect once every line received before it was reported. The socket holds
// at most readBufferBytes unread; beyond that the kernel's window makes the server wait.
//
// Lines are written at the pace servers take, and each reads what became of it: that is its send
// queue's (IRCSendQueue), which writes through this connection's socket.
//
// A server silent for keepAliveQuiet is asked for an answer; one that gives none within
// keepAliveWait is taken for gone and the connection fails ("Disconnected").
//
// Every socket event is checked against the socket it currently holds, so events of a socket
// it closed or replaced change nothing. Signals may be answered by closing or reopening the
// connection; whatever the old socket still held is then dropped.
class IRCConnection : public QObject {
  Q_OBJECT

public:
  // Receives the outcome of one written line: nothing once the server has it, else the reason.
  using Completion = IRCSendQueue::Completion;

  static constexpr auto timedOutText =
      "IRC connection timed out. Check the server and port in Options.";
  static constexpr auto oversizedLineText = "The IRC server sent an oversized line.";
  static constexpr auto disconnectedText = IRCSendQueue::disconnectedText;
  static constexpr auto quitBeforeSentText = IRCSendQueue::quitBeforeSentText;
  static constexpr int confirmationShare = IRCSendQueue::confirmationShare;
  static constexpr auto lostWhileAsleepText =
      "The IRC connection was lost while the computer was asleep.";
  // The word a wake-up probe asks the server to echo.
  static constexpr auto probeToken = "quorvex-wake";
  // How long received lines are reported before the event loop is let to turn.
  static constexpr std::chrono::milliseconds readSlice{8};
  // The most lines reported in one slice: what they leave to the end of the turn (new chats,
  // the history's new conversations) costs several times their handling.
  static constexpr int readSliceLines = 512;
  static constexpr qint64 readBufferBytes = 1 << 20;
  // The word the keep-alive's probe asks the server to echo, and its times.
  static constexpr auto keepAliveToken = "quorvex-alive";
  static constexpr std::chrono::milliseconds defaultKeepAliveQuiet{60000};
  static constexpr std::chrono::milliseconds defaultKeepAliveWait{30000};

  IRCConnection(std::chrono::milliseconds timeout, std::chrono::milliseconds retryInterval,
                QObject *parent = nullptr);
  ~IRCConnection() override;

  // TLS settings for later connections; without them the system's defaults (and certificate
  // checks) apply.
  void setSslConfiguration(const QSslConfiguration &configuration);

  // Starts a new attempt (after closing any connection held) and the time-out for it.
  void open(const QString &host, quint16 port, bool useTLS);
  // Ends the connection without a word to the server; received bytes not yet cut into lines
  // are dropped and lines still waiting for the server report "Disconnected".
  void close();
  bool isOpen() const { return socket_ != nullptr; }
  // The attempt was answered (registered): it no longer times out.
  void stopTimeout();
  // Asks the server for an answer; a connection that hears nothing within `wait` (its socket
  // died unnoticed, as sockets do while the computer sleeps) fails. Nothing without a connection.
  void probe(std::chrono::milliseconds wait);
  // How long a silent server is left before it is probed, and how long the probe waits.
  void setKeepAlive(std::chrono::milliseconds quiet, std::chrono::milliseconds wait);

  // Queues one line (given without CR LF) for the pace; the completion, when given, is called
  // once, from the event loop: when the server confirmed the line, or when the connection lost
  // it. A target (the channel or nickname the line is for, in the caller's folded form) lets
  // refuse() find it.
  void send(const QString &line, Completion completion = {}, const QString &target = {});
  // Writes one line at once, ahead of the lines waiting for the pace: an answer the server
  // waits for (PONG), which servers do not count.
  void sendNow(const QString &line);
  // The server refused a line to the target: the written line to it that the server's next
  // answer would confirm fails with the reason (with no target: the one line that answer would
  // confirm, when it is one); where the server echoes, the line its label names, else the
  // oldest to the target. False when none waits.
  bool refuse(const QString &target, const QString &reason,
              const std::optional<QString> &label = std::nullopt);
  // Whether a written line to the target waits for the server.
  bool awaits(const QString &target) const { return queue_.awaits(target); }
  // From now on (until the connection closes) the server's echoes and labelled answers tell
  // what became of the lines written, rather than PINGs; the lines then carry labels when
  // `labelled`.
  void confirmByEcho(bool labelled);
  bool confirmsByEcho() const { return queue_.confirmsByEcho(); }
  // The server no longer echoes: PINGs confirm the lines from now on, those waiting included.
  void confirmByPing();
  // The server sent back a message to the target: the line it echoes succeeds. The label is the
  // one the echo carried, or the one of the answers it came among. False when it echoes none of
  // the lines waiting.
  bool echoed(const QString &target, const std::optional<QString> &label);
  // The server's answers to the labelled line ended: a line neither echoed nor refused fails.
  void answered(const QString &label);
  // The application quits and waits `within` for its connections: the lines still waiting go
  // on at the pace for most of that time, then one PING follows them; those the pace could not
  // send fail (quitBeforeSentText), and `ended` is called once the server confirmed the rest,
  // or once the connection ended (those it lost fail first). Meanwhile nothing of what the
  // server sends is reported but what may tell of the lines (its numeric replies, which carry
  // its refusals, and where it echoes, its messages and labelled answers), and the connection
  // neither fails nor closes by itself: it ends silently. At once when nothing waits.
  void leave(std::function<void()> ended, std::chrono::milliseconds within);
  // Ends the connection without a word to the server; every written line still waiting fails
  // with `reason`, every line never written with quitBeforeSentText, before this returns (the
  // event loop may not turn again). For the end of a leave whose wait ran out.
  void abandon(const QString &reason);
  // Received bytes: every complete line is reported at once, in order, until one of them ends
  // the connection. For bytes that come from elsewhere than a socket.
  void consume(const QByteArray &bytes);

signals:
  // Lines can flow: the server was reached (and for TLS, the handshake is done).
  void ready();
  void lineReceived(const QString &line);
  // The server cannot be reached yet; the attempt goes on.
  void unreachable(const QString &description);
  // The connection ended on an error, a time-out or an oversized line; it is closed already.
  void failed(const QString &description);
  // The server closed the connection after everything it sent was reported.
  void closed();

private:
  void startConnecting();
  void onEstablished(QTcpSocket *socket);
  void onReady(QTcpSocket *socket);
  void onError(QTcpSocket *socket, QAbstractSocket::SocketError error);
  void onClosed(QTcpSocket *socket);
  // Writes the bytes; the socket's error when it did not take them all.
  std::optional<QString> write(const QString &line);
  void onQuiet();
  void onTimeout();
  void onRetry();
  // Reports the lines of the bytes the socket holds for one slice (the rest follows in a later
  // turn); once all is reported, a connection that was ending ends.
  void drain(QTcpSocket *socket);
  enum class HandOver { done, paused, ended };
  // Reports the complete lines held until the deadline passes or `lines` were reported
  // (paused); ended when a line ended or replaced this connection, or the line held is over the
  // limit.
  HandOver handOver(const QDeadlineTimer &deadline, int &lines);
  bool isReady(QTcpSocket *socket) const;
  void fail(const QString &description);

  // How the connection ends once what the socket received before its end was reported.
  struct Ending {
    bool closedByServer; // else failed with `failure`
    QString failure;
  };
  // The first end met decides.
  void endAfterDrain(QTcpSocket *socket, Ending ending);
  std::optional<Ending> ending_;

  QPointer<QTcpSocket> socket_;
  QString host_;
  quint16 port_ = 0;
  bool established_ = false; // the current socket reached the server
  quint64 generation_ = 0;   // raised whenever the connection is closed
  IRCLineBuffer buffer_;
  QTimer timeout_;
  QTimer retry_;
  QTimer resume_;           // the next slice of what was received
  QTimer probe_;            // a probe waiting for any line
  QString probeFailure_;    // what the connection fails with when the probe hears nothing
  QTimer keepAlive_;        // the server's silence is checked
  QElapsedTimer lastHeard_; // since the server's last line
  std::chrono::milliseconds keepAliveQuiet_ = defaultKeepAliveQuiet;
  std::chrono::milliseconds keepAliveWait_ = defaultKeepAliveWait;
  std::optional<QSslConfiguration> sslConfiguration_;

  // What waits to be written, and what became of what was written.
  IRCSendQueue queue_;
};
