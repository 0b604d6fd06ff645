#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What the server has of the lines written to it. Lines whose outcome someone waits for are
// gathered in batches (the lines written until the connection has room for a PING); each batch
// is closed by a PING with a token of its own, written after its lines. A server answers in
// order, so its PONG with that token says that it has read every line before the PING: that
// batch and every earlier one are settled.
// What the connection loses before its answer never is: the caller fails it. A line may name
// its target (a channel or nickname, in the caller's folded form). A server answers an accepted
// message with nothing and refuses line by line, so a refusal names its line only when no other
// line to that target lies between the PINGs around it: the writer closes the batch before a
// second line to a target it holds where it can (holds()), and the refused line is the one to
// that target in the oldest batch still waiting. Where a batch holds several lines to the
// target, its refusals are counted: as many as those lines fail them all at once, fewer fail
// them all once the PONG says no more will come (which of them the server took is unknown, and
// a refused line never reads "sent"); none, and they are confirmed.
class IRCSendConfirmations {
public:
  // Receives the outcome of one written line: nothing once the server has it, else the reason.
  using Completion = std::function<void(const std::optional<QString> &error)>;
  // A completion and what to call it with.
  using Outcome = std::pair<Completion, std::optional<QString>>;

  // The start of the PING's token; a counter follows it.
  static constexpr auto tokenPrefix = "quorvex-sent-";

  // A written line's completion joins the open batch; true when it opened the batch (its PING
  // is still to be written).
  bool add(Completion completion, const QString &target = {});
  // Closes the open batch: the PING line to write after its lines, none when it is empty.
  std::optional<QString> closeBatch();
  // The last parameter of a PONG received: when it is one of this connection's tokens, the
  // outcomes of its batch and of the batches before it, in order; empty otherwise.
  std::vector<Outcome> confirm(QStringView token);
  // The server refused a line to the target (none: it named none): the outcomes this settles,
  // empty when no such line waits or the batch's answer is still to settle it.
  std::vector<Outcome> refuse(const QString &target, const QString &reason);
  // Whether the open batch holds a completion (its PING is still to be written).
  bool batchOpen() const { return !open_.lines.empty(); }
  // How many lines the open batch holds.
  qsizetype batchSize() const { return qsizetype(open_.lines.size()); }
  // Whether the open batch holds a line to the target: a second one should wait for its PING.
  bool holds(const QString &target) const;
  // Whether a line to the target waits, in any batch.
  bool awaits(const QString &target) const;
  // Whether a completion waits for the server (in a closed batch or the open one).
  bool pending() const;
  // Every completion still waiting, in order, to be called with the reason of the loss; the
  // tokens written so far are forgotten.
  std::vector<Completion> takeAll();

private:
  struct Waiting {
    QString target;
    Completion completion;
  };
  struct Refused {
    int count = 0;
    QString reason; // the first
  };
  struct Batch {
    quint64 number = 0;
    std::vector<Waiting> lines;
    QHash<QString, Refused> refused; // by target, while several lines to it wait
  };
  static bool holdsIn(const Batch &batch, const QString &target);
  // The lines to the target taken out of the batch, failed with the reason.
  static void failInto(std::vector<Outcome> &into, Batch &batch, const QString &target,
                       const QString &reason);
  std::deque<Batch> closed_; // PINGs written, oldest first
  Batch open_;
  quint64 lastNumber_ = 0;
};
