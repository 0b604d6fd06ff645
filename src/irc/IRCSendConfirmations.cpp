#include "irc/IRCSendConfirmations.h"

#include <algorithm>
#include <utility>

bool IRCSendConfirmations::add(Completion completion, const QString &target) {
  open_.push_back({target, std::move(completion)});
  return open_.size() == 1;
}

std::optional<QString> IRCSendConfirmations::closeBatch() {
  if (open_.empty())
    return std::nullopt;
  const quint64 number = ++lastNumber_;
  closed_.push_back({number, std::exchange(open_, {})});
  return QLatin1String("PING :") + QLatin1String(tokenPrefix) + QString::number(number);
}

void IRCSendConfirmations::takeInto(std::vector<Completion> &into, std::vector<Waiting> &lines) {
  for (Waiting &line : lines)
    into.push_back(std::move(line.completion));
  lines.clear();
}

std::vector<IRCSendConfirmations::Completion> IRCSendConfirmations::confirm(QStringView token) {
  const QLatin1String prefix(tokenPrefix);
  if (!token.startsWith(prefix))
    return {};
  bool ok = false;
  const quint64 number = token.mid(prefix.size()).toULongLong(&ok);
  if (!ok || number > lastNumber_)
    return {};
  std::vector<Completion> confirmed;
  while (!closed_.empty() && closed_.front().number <= number) {
    takeInto(confirmed, closed_.front().lines);
    closed_.pop_front();
  }
  return confirmed;
}

IRCSendConfirmations::Completion IRCSendConfirmations::refuse(const QString &target) {
  if (target.isEmpty())
    return {};
  const auto named = [&](const Waiting &line) { return line.target == target; };
  const auto takeFrom = [&](std::vector<Waiting> &lines) -> Completion {
    const auto found = std::find_if(lines.begin(), lines.end(), named);
    if (found == lines.end())
      return {};
    Completion completion = std::move(found->completion);
    lines.erase(found);
    return completion;
  };
  // Only the batches still waiting are looked at, and each holds one turn's lines.
  for (Batch &batch : closed_)
    if (Completion completion = takeFrom(batch.lines))
      return completion;
  return takeFrom(open_);
}

std::vector<IRCSendConfirmations::Completion> IRCSendConfirmations::takeAll() {
  std::vector<Completion> all;
  for (Batch &batch : closed_)
    takeInto(all, batch.lines);
  takeInto(all, open_);
  closed_.clear();
  return all;
}
