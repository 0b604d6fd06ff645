#include "irc/IRCSendQueue.h"

#include "irc/IRCLine.h"

namespace {

// Completions are called from the event loop, never from inside the call that wrote the line.
void completeLater(QObject *context, IRCSendQueue::Completion completion,
                   const std::optional<QString> &error) {
  if (completion)
    QTimer::singleShot(0, context,
                       [completion = std::move(completion), error] { completion(error); });
}

} // namespace

IRCSendQueue::IRCSendQueue(Link link, QObject *parent) : QObject(parent), link_(std::move(link)) {
  paced_.setSingleShot(true);
  paced_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&paced_, &QTimer::timeout, this, &IRCSendQueue::writeDue);
  // The lines of this turn are written first: the turn's end closes their batch.
  batchEnd_.setSingleShot(true);
  batchEnd_.setInterval(0);
  QObject::connect(&batchEnd_, &QTimer::timeout, this, [this] { closeBatch(); });
  leaveEnd_.setSingleShot(true);
  leaveEnd_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&leaveEnd_, &QTimer::timeout, this, &IRCSendQueue::endLeavePace);
}

void IRCSendQueue::start() {
  open_ = true;
  pace_ = IRCSendPace();
}

void IRCSendQueue::stop() {
  open_ = false;
  paced_.stop();
  batchEnd_.stop();
  leaveEnd_.stop();
  echoing_ = false;
  // A leave under way ends with the connection: what it lost fails before it is told.
  const std::function<void()> ended = std::exchange(leaving_, {});
  for (Completion &completion : takeWaiting()) {
    if (ended)
      completion(QString::fromLatin1(disconnectedText));
    else
      completeLater(this, std::move(completion), QString::fromLatin1(disconnectedText));
  }
  if (ended)
    ended();
}

std::vector<IRCSendQueue::Completion> IRCSendQueue::takeWaiting() {
  std::vector<Completion> all = confirmations_.takeAll();
  std::vector<Completion> echoes = echoes_.takeAll();
  std::move(echoes.begin(), echoes.end(), std::back_inserter(all));
  std::vector<Completion> unwritten = takeUnwritten();
  std::move(unwritten.begin(), unwritten.end(), std::back_inserter(all));
  return all;
}

std::vector<IRCSendQueue::Completion> IRCSendQueue::takeUnwritten() {
  std::vector<Completion> all;
  for (std::deque<Queued> *queue : {&typed_, &queue_})
    for (Queued &queued : *queue)
      if (queued.completion)
        all.push_back(std::move(queued.completion));
  typed_.clear();
  queue_.clear();
  return all;
}

void IRCSendQueue::abandon(const QString &reason) {
  std::vector<Completion> lost = confirmations_.takeAll();
  std::vector<Completion> echoes = echoes_.takeAll();
  std::move(echoes.begin(), echoes.end(), std::back_inserter(lost));
  std::vector<Completion> unwritten = takeUnwritten();
  const std::function<void()> ended = std::exchange(leaving_, {});
  link_.close();
  for (Completion &completion : lost)
    completion(reason);
  for (Completion &completion : unwritten)
    completion(QString::fromLatin1(quitBeforeSentText));
  if (ended)
    ended();
}

void IRCSendQueue::leave(std::function<void()> ended, std::chrono::milliseconds within) {
  if (!open_ || (!hasQueued() && !waitsForServer())) {
    ended();
    return;
  }
  leaving_ = std::move(ended);
  // The lines waiting go on at the pace (a server that counts its clients' commands drops one
  // that floods it) while the quit's wait leaves time for the answer to their confirmation.
  leaveEnd_.start(within - within / confirmationShare);
  writeDue();
}

void IRCSendQueue::endLeavePace() {
  if (!leaving_)
    return;
  paced_.stop();
  for (Completion &completion : takeUnwritten())
    completion(QString::fromLatin1(quitBeforeSentText));
  closeBatch(true);
  if (!waitsForServer() && !hasQueued())
    endLeave(std::nullopt);
}

void IRCSendQueue::endLeave(const std::optional<QString> &lost) {
  if (!leaving_)
    return;
  leaveEnd_.stop();
  if (lost) {
    abandon(*lost);
    return;
  }
  // Everything was confirmed: the connection stays until the application has ended.
  std::exchange(leaving_, {})();
}

bool IRCSendQueue::mayShareBatch(const Queued &next, IRCSendPace::Clock::time_point now) const {
  // A line typed on its own (not a paste's) goes rather than wait for a
  // PING the pace has no room for beside it: the user's schedule first. The batch's answer
  // settles its lines to the target together.
  return !leaving_ && next.alone && pace_.wait(now, 1).count() > 0;
}

IRCSendQueue::Queued *IRCSendQueue::nextQueued() {
  if (!typed_.empty())
    return &typed_.front();
  return queue_.empty() ? nullptr : &queue_.front();
}

void IRCSendQueue::writeNext() {
  std::deque<Queued> &from = typed_.empty() ? queue_ : typed_;
  Queued next = std::move(from.front());
  from.pop_front();
  if (echoing_ && next.completion) {
    // The label goes in the line's tags, which the server counts apart from the line's length.
    const std::optional<QString> label = echoes_.add(std::move(next.completion), next.target);
    if (const std::optional<QString> error =
            link_.write(label ? QLatin1String("@label=") + *label + u' ' + next.line : next.line))
      if (std::optional<IRCSendConfirmations::Outcome> lost =
              echoes_.refuse(next.target, *error, label))
        completeLater(this, std::move(lost->first), lost->second);
    return;
  }
  if (const std::optional<QString> error = link_.write(next.line))
    completeLater(this, std::move(next.completion), *error);
  else if (next.completion && confirmations_.add(std::move(next.completion), next.target))
    batchOpened_ = IRCSendPace::Clock::now();
}

void IRCSendQueue::writeDue() {
  if (!open_)
    return;
  const IRCSendPace::Clock::time_point now = IRCSendPace::Clock::now();
  while (const Queued *next = nextQueued()) {
    // The open batch is closed first when it holds a line to the same target (a refusal would
    // name neither of the two), and while lines flow once it holds its share of the pace.
    const bool separate = confirmations_.holds(next->target) && !mayShareBatch(*next, now);
    const bool confirmFirst = separate || confirmations_.batchSize() >= confirmationShare - 1;
    if (!pace_.take(now))
      break;
    if (confirmFirst)
      writeConfirmation();
    else
      writeNext();
    if (!open_)
      return;
  }
  if (hasQueued()) {
    paced_.start(std::max(pace_.wait(now), std::chrono::milliseconds(1)));
    return;
  }
  // The lines of this turn are written first: the turn's end closes their batch. A leave's
  // lines are confirmed at once: no line of the user's comes after them.
  if (leaving_)
    closeBatch(true);
  else if (confirmations_.batchOpen() && !batchEnd_.isActive())
    batchEnd_.start();
}

void IRCSendQueue::closeBatch(bool now) {
  batchEnd_.stop();
  if (!open_ || !confirmations_.batchOpen())
    return;
  if (!now) {
    // The lines still waiting are confirmed as they go.
    if (hasQueued())
      return;
    using std::chrono::milliseconds;
    const IRCSendPace::Clock::time_point at = IRCSendPace::Clock::now();
    // Owed once the batch holds its share of the pace or has waited its time: it takes the
    // pace's next place. Before, it goes only while the user's next lines keep their burst.
    const IRCSendPace::Clock::duration age = at - batchOpened_;
    const bool owed =
        confirmations_.batchSize() >= confirmationShare - 1 || age >= confirmationWait;
    const int reserve = owed ? 0 : freeConfirmationReserve;
    if (!pace_.take(at, reserve)) {
      milliseconds wait = pace_.wait(at, reserve);
      if (!owed)
        wait = std::min(wait, std::chrono::ceil<milliseconds>(confirmationWait - age));
      paced_.start(std::max(wait, milliseconds(1)));
      return;
    }
  }
  writeConfirmation();
  // What the system takes now leaves even if the event loop never turns again.
  if (now && open_)
    link_.flush();
}

void IRCSendQueue::writeConfirmation() {
  if (const std::optional<QString> ping = confirmations_.closeBatch())
    if (const std::optional<QString> error = link_.write(*ping))
      link_.fail(*error);
}

bool IRCSendQueue::takeConfirmation(const QString &line) {
  if (!confirmations_.pending() || !line.contains(QLatin1String(IRCSendConfirmations::tokenPrefix)))
    return false;
  const std::optional<IRCLine> parsed = IRCLine::parse(line);
  if (!parsed || parsed->command != QLatin1String("PONG") || parsed->params.isEmpty())
    return false;
  settled(confirmations_.confirm(parsed->params.constLast()));
  return true;
}

void IRCSendQueue::settled(std::vector<IRCSendConfirmations::Outcome> outcomes) {
  for (IRCSendConfirmations::Outcome &outcome : outcomes)
    outcome.first(outcome.second);
  if (!waitsForServer() && !hasQueued())
    endLeave(std::nullopt);
}

void IRCSendQueue::confirmByEcho(bool labelled) {
  // Set at registration, before any line waits for the server.
  echoing_ = true;
  echoes_.reset(labelled);
}

void IRCSendQueue::confirmByPing() {
  if (!echoing_)
    return;
  echoing_ = false;
  // The lines still waiting for their echo are confirmed by the answer to one PING, which the
  // server gives once it has handled them.
  for (Completion &completion : echoes_.takeAll())
    confirmations_.add(std::move(completion));
  if (open_)
    writeConfirmation();
}

bool IRCSendQueue::echoed(const QString &target, const std::optional<QString> &label) {
  std::optional<IRCSendConfirmations::Outcome> outcome = echoes_.echoed(target, label);
  if (!outcome)
    return false;
  settled({std::move(*outcome)});
  return true;
}

void IRCSendQueue::answered(const QString &label) {
  if (std::optional<IRCSendConfirmations::Outcome> outcome = echoes_.answered(label))
    settled({std::move(*outcome)});
}

bool IRCSendQueue::mayTellOutcome(const QString &line) const {
  return IRCLine::isNumericReply(line) || (echoing_ && IRCEchoConfirmations::mayAnswer(line));
}

void IRCSendQueue::send(const QString &line, Completion completion, const QString &target) {
  if (!open_) {
    completeLater(this, std::move(completion), QString::fromLatin1(disconnectedText));
    return;
  }
  // Also while a PING waits for its room: the user's line goes first, when it may; and the
  // user's lines go before the app's own commands still waiting.
  const bool typed = bool(completion);
  // No one types two messages this close together: a paste hands its lines over at once.
  const bool alone = !lastTyped_.isValid() || lastTyped_.elapsed() >= pasteGap.count();
  (typed ? typed_ : queue_).push_back({line, std::move(completion), target, typed && alone});
  if (typed)
    lastTyped_.start();
  writeDue();
}

bool IRCSendQueue::refuse(const QString &target, const QString &reason,
                          const std::optional<QString> &label) {
  std::vector<IRCSendConfirmations::Outcome> outcomes;
  if (echoing_) {
    if (std::optional<IRCSendConfirmations::Outcome> outcome =
            echoes_.refuse(target, reason, label))
      outcomes.push_back(std::move(*outcome));
  } else {
    outcomes = confirmations_.refuse(target, reason);
  }
  if (outcomes.empty())
    return false;
  settled(std::move(outcomes));
  return true;
}
