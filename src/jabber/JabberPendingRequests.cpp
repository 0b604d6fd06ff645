/*
 * Keeps completions by stanza id in two tables and runs them when an answer, a deadline or the end
 * of the connection comes. Deadlines sit in a queue of their own, which completing an entry leaves
 * alone, so expire() compares serials to skip those whose entry is settled or replaced. A
 * completion may destroy this object, so the loops that run several check for that after each one.
 */
#include "jabber/JabberPendingRequests.h"

#include "platform/BootClockTimer.h"

#include <QPointer>
#include <ctime>
#include <utility>

namespace {

// Now on the clock the timer counts on, which goes on while the computer sleeps.
std::chrono::nanoseconds pendingBootClockNow() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

JabberPendingRequests::JabberPendingRequests(std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), timeout_(timeout), timer_(new BootClockTimer(this)) {
  QObject::connect(timer_, &BootClockTimer::timeout, this, &JabberPendingRequests::expire);
}

JabberPendingRequests::~JabberPendingRequests() = default;

QHash<QString, JabberPendingRequests::Entry> &JabberPendingRequests::entries(Table table) {
  return table == Table::requests ? requests_ : sends_;
}

const QHash<QString, JabberPendingRequests::Entry> &
JabberPendingRequests::entries(Table table) const {
  return table == Table::requests ? requests_ : sends_;
}

void JabberPendingRequests::open(const QString &id, Table table, JabberCompletion completion,
                                 Expiry expiry) {
  complete(id, table, JabberError{QLatin1String(timeoutText)});
  // Serials are not reused: if an id is opened with 4, completed and opened again with 5, the old
  // deadline still says 4 and cannot expire the new entry.
  const quint64 serial = ++lastSerial_;
  entries(table).insert(id, Entry{std::move(completion), serial});
  if (expiry == Expiry::untilConnectionEnds)
    return;
  deadlines_.push_back({pendingBootClockNow() + timeout_, id, table, serial});
  // A running timer is already set for an earlier deadline, since a new one falls due last.
  if (!timer_->isActive())
    armForEarliest();
}

void JabberPendingRequests::armForEarliest() {
  if (deadlines_.empty()) {
    timer_->stop();
    return;
  }
  const auto wait = deadlines_.front().due - pendingBootClockNow();
  // Rounded up: a wake a little early would only find nothing due and wait again.
  timer_->start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

void JabberPendingRequests::expire() {
  const std::chrono::nanoseconds now = pendingBootClockNow();
  // Moved out of the queue before any completion runs, as a completion may open entries and so
  // change the queue.
  QList<Deadline> due;
  while (!deadlines_.empty() && deadlines_.front().due <= now) {
    due.append(std::move(deadlines_.front()));
    deadlines_.pop_front();
  }
  // Armed before the completions, because one of them may destroy this object, timer included.
  armForEarliest();
  QPointer<JabberPendingRequests> self(this);
  for (const Deadline &deadline : std::as_const(due)) {
    // Searched anew each time: an earlier completion in this loop may have settled this entry.
    const auto found = entries(deadline.table).constFind(deadline.id);
    if (found == entries(deadline.table).cend() || found->serial != deadline.serial)
      continue;
    complete(deadline.id, deadline.table, JabberError{QLatin1String(timeoutText)});
    if (!self)
      return;
  }
}

bool JabberPendingRequests::complete(const QString &id, Table table, const JabberResult &result) {
  auto &map = entries(table);
  const auto found = map.find(id);
  if (found == map.end())
    return false;
  // The entry lives on the stack while its completion runs, and no member is touched afterwards,
  // so the completion may even destroy this object.
  Entry entry = std::move(*found);
  map.erase(found);
  if (entry.completion)
    entry.completion(result);
  return true;
}

bool JabberPendingRequests::completeAny(const QString &id, const JabberResult &result) {
  return complete(id, Table::requests, result) || complete(id, Table::sends, result);
}

void JabberPendingRequests::forget(const QStringList &ids, Table table) {
  // The deadlines stay queued and are skipped when they fall due.
  for (const QString &id : ids)
    entries(table).remove(id);
}

void JabberPendingRequests::failAll(const JabberError &error) {
  // Both tables, the queue and the timer are emptied before the first completion runs, so entries
  // opened by a completion are not failed here and start their own time-out.
  QList<Entry> open;
  for (QHash<QString, Entry> *map : {&requests_, &sends_}) {
    for (Entry &entry : *map)
      open.append(std::move(entry));
    map->clear();
  }
  deadlines_.clear();
  timer_->stop();
  QPointer<JabberPendingRequests> self(this);
  for (Entry &entry : open) {
    if (entry.completion)
      entry.completion(error);
    if (!self)
      return;
  }
}

bool JabberPendingRequests::contains(const QString &id, Table table) const {
  return entries(table).contains(id);
}

qsizetype JabberPendingRequests::count(Table table) const {
  return entries(table).size();
}
