/*
 * Tracks written lines until the server's answer settles them. A line joins the open batch through
 * add(), closeBatch() numbers that batch and moves it to the closed queue, and confirm() or
 * refuse() then takes completions out; takeAll() empties both when the connection is given up.
 * Completions are handed back and never called here, so one that calls into this object again
 * finds its state already updated.
 */
#include "irc/IRCSendConfirmations.h"

#include <algorithm>

bool IRCSendConfirmations::add(Completion completion, const QString &target) {
  open_.lines.push_back({target, std::move(completion)});
  return open_.lines.size() == 1;
}

std::optional<QString> IRCSendConfirmations::closeBatch() {
  if (open_.lines.empty())
    return std::nullopt;
  // Numbers start at 1 and rise with each batch, so closed_ stays sorted, which confirm() relies
  // on; the first line is "PING :quorvex-sent-1".
  open_.number = ++lastNumber_;
  closed_.push_back(std::exchange(open_, {}));
  return QLatin1String("PING :") + QLatin1String(tokenPrefix) + QString::number(lastNumber_);
}

std::vector<IRCSendConfirmations::Outcome> IRCSendConfirmations::confirm(QStringView token) {
  const QLatin1String prefix(tokenPrefix);
  if (!token.startsWith(prefix))
    return {};
  bool ok = false;
  const quint64 number = token.mid(prefix.size()).toULongLong(&ok);
  // A number not yet given out is rejected; otherwise it would settle batches whose PING is still
  // unanswered.
  if (!ok || number > lastNumber_)
    return {};
  std::vector<Outcome> settled;
  // An answer to 3 also settles batches 1 and 2 if they still wait.
  while (!closed_.empty() && closed_.front().number <= number) {
    Batch &batch = closed_.front();
    for (Waiting &line : batch.lines) {
      // An entry still here counted fewer refusals than lines to its target, so all of those lines
      // fail with the first reason.
      const auto refused = batch.refused.constFind(line.target);
      if (refused == batch.refused.cend())
        settled.emplace_back(std::move(line.completion), std::nullopt);
      else
        settled.emplace_back(std::move(line.completion), refused->reason);
    }
    closed_.pop_front();
  }
  return settled;
}

bool IRCSendConfirmations::holdsIn(const Batch &batch, const QString &target) {
  return std::any_of(batch.lines.begin(), batch.lines.end(),
                     [&](const Waiting &line) { return line.target == target; });
}

void IRCSendConfirmations::failInto(std::vector<Outcome> &into, Batch &batch, const QString &target,
                                    const QString &reason) {
  const auto kept =
      std::stable_partition(batch.lines.begin(), batch.lines.end(),
                            [&](const Waiting &line) { return line.target != target; });
  for (auto line = kept; line != batch.lines.end(); ++line)
    into.emplace_back(std::move(line->completion), reason);
  batch.lines.erase(kept, batch.lines.end());
  batch.refused.remove(target);
}

// Picks the oldest batch holding a line to the target, or any line when the target is empty. The
// open batch is tried last, since a line can be refused before its PING is written.
std::vector<IRCSendConfirmations::Outcome> IRCSendConfirmations::refuse(const QString &target,
                                                                        const QString &reason) {
  Batch *batch = nullptr;
  // A batch's lines were all settled before the next batch's refusals came.
  for (Batch &closed : closed_)
    if (target.isEmpty() ? !closed.lines.empty() : holdsIn(closed, target)) {
      batch = &closed;
      break;
    }
  if (!batch && (target.isEmpty() ? !open_.lines.empty() : holdsIn(open_, target)))
    batch = &open_;
  if (!batch)
    return {};
  std::vector<Outcome> settled;
  if (target.isEmpty()) {
    // Which line a refusal without a target was for is known only when the batch holds one.
    if (batch->lines.size() == 1)
      failInto(settled, *batch, batch->lines.front().target, reason);
    return settled;
  }
  const qsizetype lines = std::count_if(batch->lines.begin(), batch->lines.end(),
                                        [&](const Waiting &line) { return line.target == target; });
  Refused &refused = batch->refused[target];
  // With two lines to the target, the first refusal is only noted and nothing is returned; the
  // second fails both, with the first one's reason.
  if (refused.count++ == 0)
    refused.reason = reason;
  if (refused.count >= lines)
    failInto(settled, *batch, target, refused.reason);
  return settled;
}

bool IRCSendConfirmations::holds(const QString &target) const {
  return !target.isEmpty() && holdsIn(open_, target);
}

bool IRCSendConfirmations::awaits(const QString &target) const {
  return holds(target) || std::any_of(closed_.begin(), closed_.end(),
                                      [&](const Batch &batch) { return holdsIn(batch, target); });
}

// Closed batches stay queued after refusals have emptied them, so their lines are checked, not
// just the queue.
bool IRCSendConfirmations::pending() const {
  return !open_.lines.empty() || std::any_of(closed_.begin(), closed_.end(),
                                             [](const Batch &b) { return !b.lines.empty(); });
}

// lastNumber_ runs on, so a late answer to a forgotten PING is below every later batch's number
// and settles nothing.
std::vector<IRCSendConfirmations::Completion> IRCSendConfirmations::takeAll() {
  std::vector<Completion> all;
  for (Batch &batch : closed_)
    for (Waiting &line : batch.lines)
      all.push_back(std::move(line.completion));
  for (Waiting &line : open_.lines)
    all.push_back(std::move(line.completion));
  closed_.clear();
  open_ = {};
  return all;
}
