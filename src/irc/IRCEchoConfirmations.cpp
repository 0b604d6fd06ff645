/*
 * Keeps the completions of written lines in a queue, oldest first, until an answer from the server
 * is matched to them. Echoes, refusals and ended answers share one path: find() picks the waiting
 * line, then settle() takes it out and pairs its completion with an error or with none. No
 * completion is called here; that is left to whoever receives it.
 */
#include "irc/IRCEchoConfirmations.h"

#include "irc/IRCLine.h"

#include <QStringList>
#include <algorithm>

// Drops what waits without calling it. The counter runs on, so a label from before the reset never
// names a later line.
void IRCEchoConfirmations::reset(bool labelled) {
  waiting_.clear();
  labelled_ = labelled;
}

std::optional<QString> IRCEchoConfirmations::add(Completion completion, const QString &target) {
  std::optional<QString> label;
  // The counter is raised first, so the labels run qv1, qv2 and so on.
  if (labelled_)
    label = QLatin1String(labelPrefix) + QString::number(++lastLabel_);
  waiting_.push_back({label.value_or(QString()), target, std::move(completion)});
  return label;
}

std::deque<IRCEchoConfirmations::Waiting>::iterator
IRCEchoConfirmations::find(const QString &target, const std::optional<QString> &label) {
  // A label that names no waiting line gives end(), with no fallback to the target: a second
  // answer to qv1 must not settle qv2.
  if (label && !label->isEmpty())
    return std::find_if(waiting_.begin(), waiting_.end(),
                        [&](const Waiting &line) { return line.label == *label; });
  // With nothing waiting, begin() equals end(), which settle() turns into no outcome.
  if (target.isEmpty())
    return waiting_.begin();
  return std::find_if(waiting_.begin(), waiting_.end(),
                      [&](const Waiting &line) { return line.target == target; });
}

std::optional<IRCEchoConfirmations::Outcome>
IRCEchoConfirmations::settle(std::deque<Waiting>::iterator line,
                             const std::optional<QString> &error) {
  if (line == waiting_.end())
    return std::nullopt;
  // The completion is moved out before the erase, which invalidates the iterator.
  Outcome outcome{std::move(line->completion), error};
  waiting_.erase(line);
  return outcome;
}

std::optional<IRCEchoConfirmations::Outcome>
IRCEchoConfirmations::echoed(const QString &target, const std::optional<QString> &label) {
  return settle(find(target, label), std::nullopt);
}

std::optional<IRCEchoConfirmations::Outcome>
IRCEchoConfirmations::refuse(const QString &target, const QString &reason,
                             const std::optional<QString> &label) {
  return settle(find(target, label), reason);
}

std::optional<IRCEchoConfirmations::Outcome> IRCEchoConfirmations::answered(const QString &label) {
  // An empty label would make find() fall through to the oldest line and fail that one.
  if (label.isEmpty())
    return std::nullopt;
  return settle(find({}, label), QString::fromLatin1(unansweredText));
}

bool IRCEchoConfirmations::awaits(const QString &target) const {
  return std::any_of(waiting_.begin(), waiting_.end(),
                     [&](const Waiting &line) { return line.target == target; });
}

std::vector<IRCEchoConfirmations::Completion> IRCEchoConfirmations::takeAll() {
  std::vector<Completion> all;
  for (Waiting &line : waiting_)
    all.push_back(std::move(line.completion));
  waiting_.clear();
  return all;
}

bool IRCEchoConfirmations::mayAnswer(const QString &line) {
  static const QStringList answering{QStringLiteral("PRIVMSG"), QStringLiteral("NOTICE"),
                                     QStringLiteral("BATCH"), QStringLiteral("ACK")};
  const std::optional<IRCLine> parsed = IRCLine::parse(line);
  return parsed && (!parsed->tags.isEmpty() || answering.contains(parsed->command));
}
