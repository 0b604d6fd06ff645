#include "jabber/JabberPendingRequests.h"

#include "platform/BootClockTimer.h"

#include <QPointer>
#include <utility>

JabberPendingRequests::JabberPendingRequests(std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), timeout_(timeout) {}

JabberPendingRequests::~JabberPendingRequests() = default;

QHash<QString, JabberPendingRequests::Entry> &JabberPendingRequests::entries(Table table) {
  return table == Table::requests ? requests_ : sends_;
}

const QHash<QString, JabberPendingRequests::Entry> &
JabberPendingRequests::entries(Table table) const {
  return table == Table::requests ? requests_ : sends_;
}

void JabberPendingRequests::cancel(Entry &entry) {
  // The timer may be the one whose timeout() is being handled: it goes once that is over.
  entry.timeout->stop();
  entry.timeout->deleteLater();
  entry.timeout = nullptr;
}

void JabberPendingRequests::open(const QString &id, Table table, JabberCompletion completion) {
  complete(id, table, JabberError{QLatin1String(timeoutText)});
  auto *timer = new BootClockTimer(this);
  QObject::connect(timer, &BootClockTimer::timeout, this, [this, id, table] {
    complete(id, table, JabberError{QLatin1String(timeoutText)});
  });
  entries(table).insert(id, Entry{std::move(completion), timer});
  timer->start(timeout_);
}

bool JabberPendingRequests::complete(const QString &id, Table table, const JabberResult &result) {
  auto &map = entries(table);
  const auto found = map.find(id);
  if (found == map.end())
    return false;
  Entry entry = std::move(*found);
  map.erase(found);
  cancel(entry);
  if (entry.completion)
    entry.completion(result);
  return true;
}

bool JabberPendingRequests::completeAny(const QString &id, const JabberResult &result) {
  return complete(id, Table::requests, result) || complete(id, Table::sends, result);
}

void JabberPendingRequests::failAll(const JabberError &error) {
  QList<Entry> open;
  for (QHash<QString, Entry> *map : {&requests_, &sends_}) {
    for (Entry &entry : *map)
      open.append(std::move(entry));
    map->clear();
  }
  for (Entry &entry : open)
    cancel(entry);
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
