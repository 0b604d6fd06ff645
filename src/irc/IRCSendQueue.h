#pragma once

#include "irc/IRCEchoConfirmations.h"
#include "irc/IRCSendConfirmations.h"
#include "irc/IRCSendPace.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// What one IRC connection still has to write, and what became of what it wrote: the lines
// waiting for the pace, the confirmations that tell the server has them, and the quit's drain.
// It writes through the link its connection gives it and knows nothing of the socket.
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
class IRCSendQueue : public QObject {
  Q_OBJECT

public:
  using Completion = IRCSendConfirmations::Completion;

  // What the queue writes through, given by its connection.
  struct Link {
    // Writes one line (without CR LF); the socket's error when it did not take it all.
    std::function<std::optional<QString>(const QString &line)> write;
    // Hands what was written to the system at once.
    std::function<void()> flush;
    // Writing failed: the connection fails with the description.
    std::function<void(const QString &description)> fail;
    // Ends the connection without a word to the server (which stops this queue).
    std::function<void()> close;
  };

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

  explicit IRCSendQueue(Link link, QObject *parent = nullptr);

  // The connection opened: lines may be written, at a pace that starts afresh.
  void start();
  // The connection closed: nothing more is written, and every line still waiting reports
  // "Disconnected" (from the event loop; before this returns while a leave was under way, whose
  // end is then told).
  void stop();

  // See IRCConnection::send(), refuse(), awaits(), confirmByEcho(), confirmByPing(), echoed(),
  // answered(), leave() and abandon().
  void send(const QString &line, Completion completion, const QString &target);
  bool refuse(const QString &target, const QString &reason, const std::optional<QString> &label);
  bool awaits(const QString &target) const {
    return confirmations_.awaits(target) || echoes_.awaits(target);
  }
  void confirmByEcho(bool labelled);
  bool confirmsByEcho() const { return echoing_; }
  void confirmByPing();
  bool echoed(const QString &target, const std::optional<QString> &label);
  void answered(const QString &label);
  void leave(std::function<void()> ended, std::chrono::milliseconds within);
  void abandon(const QString &reason);

  // A received line that is the server's answer to one of the batches' PINGs; confirms them.
  bool takeConfirmation(const QString &line);
  bool leaving() const { return bool(leaving_); }
  // While leaving: whether a received line may tell what became of a written one.
  bool mayTellOutcome(const QString &line) const;
  // A leave ends: once nothing waits, or (with a reason) once the connection was lost.
  void endLeave(const std::optional<QString> &lost);

private:
  struct Queued {
    QString line;
    Completion completion;
    QString target;
    bool alone; // a line of the user's handed over on its own, not in a paste
  };
  // Writes the oldest line waiting for the pace; its completion then waits for the server.
  void writeNext();
  // Writes the lines the pace lets go; schedules the rest, or the batch's end once none waits.
  void writeDue();
  // Writes the PING that closes the open batch of lines waiting for the server, when no line
  // waits for the pace and the pace has room for it beside the user's next line (or `now`).
  void closeBatch(bool now = false);
  // Writes the open batch's PING, whatever the pace.
  void writeConfirmation();
  bool hasQueued() const { return !typed_.empty() || !queue_.empty(); }
  // Whether the next line may join the open batch beside a line to its target.
  bool mayShareBatch(const Queued &next, IRCSendPace::Clock::time_point now) const;
  // The line the pace lets go next: the user's first.
  Queued *nextQueued();
  // The completions of the lines never written, taken out of the queues.
  std::vector<Completion> takeUnwritten();
  // Every completion still waiting (for the server, or for the pace), in order.
  std::vector<Completion> takeWaiting();
  // A leave's time for the pace is over: what waits fails, the last PING goes.
  void endLeavePace();
  // Calls the outcomes; a leave whose lines are all settled ends.
  void settled(std::vector<IRCSendConfirmations::Outcome> outcomes);
  // Whether a written line waits for the server's answer.
  bool waitsForServer() const { return confirmations_.pending() || echoes_.pending(); }

  Link link_;
  bool open_ = false; // the connection holds a socket to write to

  // Lines waiting for the pace, oldest first: the user's, and the app's own commands.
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
