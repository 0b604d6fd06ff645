#pragma once

#include "irc/IRCEchoConfirmations.h"
#include "irc/IRCLineBuffer.h"
#include "irc/IRCSendConfirmations.h"
#include "irc/IRCSendPace.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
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
// Lines are written at the pace servers take (IRCSendPace), in order; the rest wait in a queue.
// Lines whose outcome someone waits for (the user's messages) go before the app's own commands
// still waiting (joins, names), in their own order.
// A written line whose outcome is asked for succeeds once the server has it: a PING follows the
// lines written, and the server's PONG to it confirms them all (servers answer in order;
// IRCSendConfirmations). The PING rides on the pace at a bounded cost: once no line waits, it
// goes when several lines typed after it could still go at once; while lines flow, it takes one
// place in confirmationShare, so that typing or a long paste reads "sent" as it goes. A line to a
// target the open batch already holds a line to waits for that batch's PING first, so that a
// refusal (refuse()) names one line; only a line typed on its own that the PING would hold back
// goes beside it (its batch's answer then settles both). Until the answer the lines wait, however
// many bytes the socket took; what the connection loses before the answer fails, and a line the
// server refuses fails with the refusal.
// Where the server echoes its client's messages (confirmByEcho()), no PING is needed: a line
// succeeds when its echo comes back and fails on its refusal (IRCEchoConfirmations), labelled
// where the server repeats labels, and lines to one target need not wait for one another.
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
  using Completion = IRCSendConfirmations::Completion;

  static constexpr auto timedOutText =
      "IRC connection timed out. Check the server and port in Options.";
  static constexpr auto oversizedLineText = "The IRC server sent an oversized line.";
  static constexpr auto disconnectedText = "Disconnected";
  static constexpr auto quitBeforeSentText = "The app quit before this message was sent";
  // While lines wait for the pace, at most one command in this many is a confirmation; a
  // leave keeps this share of its wait for the answer to its last one.
  static constexpr int confirmationShare = 4;
  // Once no line waits, a confirmation goes on its own only while the pace could still let this
  // many of the user's lines go at once after it: one typing as fast as the pace allows keeps
  // its burst for the confirmations its lines need (one in confirmationShare).
  static constexpr int freeConfirmationReserve = IRCSendPace::burstLines - 2;
  // How long a batch's first line waits for its confirmation before that takes the pace's next
  // place, however few lines the batch holds.
  static constexpr std::chrono::milliseconds confirmationWait{2000};
  // The user's lines handed over closer together than this are a paste's.
  static constexpr std::chrono::milliseconds pasteGap{250};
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
  bool awaits(const QString &target) const {
    return confirmations_.awaits(target) || echoes_.awaits(target);
  }
  // From now on (until the connection closes) the server's echoes and labelled answers tell
  // what became of the lines written, rather than PINGs; the lines then carry labels when
  // `labelled`.
  void confirmByEcho(bool labelled);
  bool confirmsByEcho() const { return echoing_; }
  // The server no longer echoes: PINGs confirm the lines from now on, those waiting included.
  void confirmByPing();
  // The server sent back a message to the target: the line it echoes succeeds. The label is the
  // one the echo carried, or the one of the answers it came among.
  void echoed(const QString &target, const std::optional<QString> &label);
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
  // Writes the oldest line waiting for the pace; its completion then waits for the server.
  void writeNext();
  // Writes the lines the pace lets go; schedules the rest, or the batch's end once none waits.
  void writeDue();
  // Writes the PING that closes the open batch of lines waiting for the server, when no line
  // waits for the pace and the pace has room for it beside the user's next line (or `now`).
  void closeBatch(bool now = false);
  // Writes the open batch's PING, whatever the pace.
  void writeConfirmation();
  bool hasQueued() const;
  struct Queued;
  // Whether the next line may join the open batch beside a line to its target.
  bool mayShareBatch(const Queued &next, IRCSendPace::Clock::time_point now) const;
  // The line the pace lets go next: the user's first.
  Queued *nextQueued();
  // The completions of the lines never written, taken out of the queues.
  std::vector<Completion> takeUnwritten();
  // A leave's time for the pace is over: what waits fails, the last PING goes.
  void endLeavePace();
  // Writes the bytes; the socket's error when it did not take them all.
  std::optional<QString> write(const QString &line);
  void onQuiet();
  // Every completion still waiting (for the server, or for the pace), in order.
  std::vector<Completion> takeWaiting();
  // A received line that is the server's answer to one of the batches' PINGs; confirms them.
  bool takeConfirmation(const QString &line);
  // Calls the outcomes; a leave whose lines are all settled ends.
  void settled(std::vector<IRCSendConfirmations::Outcome> outcomes);
  // Whether a written line waits for the server's answer.
  bool waitsForServer() const { return confirmations_.pending() || echoes_.pending(); }
  // While leaving: whether a received line may tell what became of a written one.
  bool mayTellOutcome(const QString &line) const;
  // A leave ends: once nothing waits, or (with a reason) once the connection was lost.
  void endLeave(const std::optional<QString> &lost);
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

  // Lines waiting for the pace, oldest first: the user's, and the app's own commands.
  struct Queued {
    QString line;
    Completion completion;
    QString target;
    bool alone; // a line of the user's handed over on its own, not in a paste
  };
  std::deque<Queued> typed_;
  QElapsedTimer lastTyped_; // since the user's last line was handed over
  std::deque<Queued> queue_;
  IRCSendPace pace_;
  QTimer paced_; // the pace lets the next line go
  // Written lines waiting for the server's answer, and the turn's end that writes the PING
  // after this turn's lines.
  IRCSendConfirmations confirmations_;
  QTimer batchEnd_;
  // Written lines waiting for their echo or refusal, where the server echoes.
  IRCEchoConfirmations echoes_;
  bool echoing_ = false;
  QTimer leaveEnd_;                            // a leave's time for the pace is over
  IRCSendPace::Clock::time_point batchOpened_; // the open batch's first line was written
  std::function<void()> leaving_;              // called when the leave under way ends
};
