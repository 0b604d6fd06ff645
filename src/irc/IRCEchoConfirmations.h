#pragma once

#include "irc/IRCSendConfirmations.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

// What the server made of the lines written to it, where it says so itself: a server that
// echoes its client's messages sends each one back once it took it, and refuses the others with
// a numeric reply, one answer a line in the order it handled them. With labels, every line
// carries a label of its own that its answers repeat, so an answer names its line whatever else
// waits; without, an answer to a target is for the oldest line to it still waiting (the server
// keeps their order). No PING is needed, and nothing limits how many lines to a target wait.
class IRCEchoConfirmations {
public:
  using Completion = IRCSendConfirmations::Completion;
  using Outcome = IRCSendConfirmations::Outcome;

  // The start of a line's label; a counter follows it.
  static constexpr auto labelPrefix = "qv";
  // Why a labelled line whose answers ended without its echo or a known refusal failed.
  static constexpr auto unansweredText = "Server rejected the request";

  // Forgets what waits; labels are given from now on when `labelled`.
  void reset(bool labelled);
  // A written line's completion waits for its answer; the label to write the line with, none
  // without labels.
  std::optional<QString> add(Completion completion, const QString &target);
  // The server sent back a message to the target (with its label, when it carried one).
  std::optional<Outcome> echoed(const QString &target, const std::optional<QString> &label);
  // The server refused a message to the target (none: it named none).
  std::optional<Outcome> refuse(const QString &target, const QString &reason,
                                const std::optional<QString> &label);
  // The server's answers to the labelled line are over: a line neither echoed nor refused by
  // then was not taken.
  std::optional<Outcome> answered(const QString &label);
  // Whether a received line may be an answer: an echo, a labelled answer, or the batch or the
  // acknowledgement that carries a label.
  static bool mayAnswer(const QString &line);
  bool pending() const { return !waiting_.empty(); }
  bool awaits(const QString &target) const;
  // Every completion still waiting, in order, to be called with the reason of the loss.
  std::vector<Completion> takeAll();

private:
  struct Waiting {
    QString label;
    QString target;
    Completion completion;
  };
  // The waiting line the answer is for: by its label when it has one of these lines, else the
  // oldest to the target (with no target: the oldest).
  std::deque<Waiting>::iterator find(const QString &target, const std::optional<QString> &label);
  std::optional<Outcome> settle(std::deque<Waiting>::iterator line,
                                const std::optional<QString> &error);
  std::deque<Waiting> waiting_; // written, oldest first
  bool labelled_ = false;
  quint64 lastLabel_ = 0;
};
