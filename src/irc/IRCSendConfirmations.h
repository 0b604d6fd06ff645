#pragma once

#include <QString>
#include <QStringView>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// What the server has of the lines written to it. Lines whose outcome someone waits for are
// gathered in batches (the lines written until the connection has room for a PING); each batch
// is closed by a PING with a token of its own, written after its lines. A server answers in
// order, so its PONG with that token says that it has read every line before the PING: that
// batch and every earlier one are confirmed.
// What the connection loses before its answer never is: the caller fails it. A line may name
// its target (a channel or nickname, in the caller's folded form): the server's refusal of a
// line to it comes before that PONG, so the oldest such line still waiting is the one refused.
class IRCSendConfirmations {
public:
  // Receives the outcome of one written line: nothing once the server has it, else the reason.
  using Completion = std::function<void(const std::optional<QString> &error)>;

  // The start of the PING's token; a counter follows it.
  static constexpr auto tokenPrefix = "quorvex-sent-";

  // A written line's completion joins the open batch; true when it opened the batch (its PING
  // is still to be written).
  bool add(Completion completion, const QString &target = {});
  // Closes the open batch: the PING line to write after its lines, none when it is empty.
  std::optional<QString> closeBatch();
  // The last parameter of a PONG received: when it is one of this connection's tokens, the
  // completions of its batch and of the batches before it, to be called with nothing (in
  // order); empty otherwise.
  std::vector<Completion> confirm(QStringView token);
  // The completion of the oldest line to the target still waiting, taken out of its batch (to
  // be called with the refusal); none when no such line waits.
  Completion refuse(const QString &target);
  // Whether the open batch holds a completion (its PING is still to be written).
  bool batchOpen() const { return !open_.empty(); }
  // Whether a completion waits for the server (in a closed batch or the open one).
  bool pending() const { return !closed_.empty() || !open_.empty(); }
  // Every completion still waiting, in order, to be called with the reason of the loss; the
  // tokens written so far are forgotten.
  std::vector<Completion> takeAll();

private:
  struct Waiting {
    QString target;
    Completion completion;
  };
  struct Batch {
    quint64 number;
    std::vector<Waiting> lines;
  };
  static void takeInto(std::vector<Completion> &into, std::vector<Waiting> &lines);
  std::deque<Batch> closed_; // PINGs written, oldest first
  std::vector<Waiting> open_;
  quint64 lastNumber_ = 0;
};
