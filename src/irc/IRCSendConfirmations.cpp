#include "irc/IRCSendConfirmations.h"

#include <iterator>
#include <utility>

bool IRCSendConfirmations::add(Completion completion) {
  open_.push_back(std::move(completion));
  return open_.size() == 1;
}

std::optional<QString> IRCSendConfirmations::closeBatch() {
  if (open_.empty())
    return std::nullopt;
  const quint64 number = ++lastNumber_;
  closed_.push_back({number, std::exchange(open_, {})});
  return QLatin1String("PING :") + QLatin1String(tokenPrefix) + QString::number(number);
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
    std::vector<Completion> &batch = closed_.front().completions;
    confirmed.insert(confirmed.end(), std::make_move_iterator(batch.begin()),
                     std::make_move_iterator(batch.end()));
    closed_.pop_front();
  }
  return confirmed;
}

std::vector<IRCSendConfirmations::Completion> IRCSendConfirmations::takeAll() {
  std::vector<Completion> all;
  for (Batch &batch : closed_)
    all.insert(all.end(), std::make_move_iterator(batch.completions.begin()),
               std::make_move_iterator(batch.completions.end()));
  all.insert(all.end(), std::make_move_iterator(open_.begin()),
             std::make_move_iterator(open_.end()));
  closed_.clear();
  open_.clear();
  return all;
}
