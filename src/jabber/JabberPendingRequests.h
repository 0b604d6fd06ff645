#pragma once

#include "jabber/JabberTransport.h"
#include "xmpp/XmlElement.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <variant>

class BootClockTimer;

// The outcome of a request or tracked send: the reply (or the "sent" mark), or why it failed.
using JabberResult = std::variant<XmlElement, JabberError>;
using JabberCompletion = std::function<void(const JabberResult &)>;

// The session's open iq requests and tracked presence and message sends, each keyed by its
// stanza id and completed exactly once: by its reply or transport report, by its time-out on
// the boot clock (requests and presences: a message waits as long as its stream lives, which
// ends a stream that stops answering), or when the connection ends. Every path removes the entry
// before it completes it, so a completion may open, complete or fail entries itself.
//
// Every entry waits the same time, so the deadlines fall due in the order the entries were
// opened: one timer, set for the earliest, serves them all.
class JabberPendingRequests : public QObject {
  Q_OBJECT
public:
  enum class Table {
    requests, // iq requests, completed by their reply
    sends,    // presence and message sends, completed when the stream wrote them
  };

  static constexpr std::chrono::milliseconds defaultTimeout{30000};
  static constexpr auto timeoutText = "The Jabber server did not respond. The change may already "
                                      "be saved; refresh contacts or try again.";

  explicit JabberPendingRequests(std::chrono::milliseconds timeout = defaultTimeout,
                                 QObject *parent = nullptr);
  ~JabberPendingRequests() override;

  enum class Expiry { timed, untilConnectionEnds };

  // Registers an entry and starts its time-out, unless it waits until the connection ends. An id
  // still open in that table is failed first: ids are new UUIDs, so that only happens by
  // mistake, and its caller still hears.
  void open(const QString &id, Table table, JabberCompletion completion,
            Expiry expiry = Expiry::timed);
  // Removes the entry and completes it with the result; false when it was not open.
  bool complete(const QString &id, Table table, const JabberResult &result);
  // As complete(), looking in the requests first and then in the sends.
  bool completeAny(const QString &id, const JabberResult &result);
  // Removes the entries without completing them: their requester is gone (a deleted
  // conversation's messages).
  void forget(const QStringList &ids, Table table);
  // Fails every open entry with the error: all requests first, then all sends.
  void failAll(const JabberError &error);

  bool contains(const QString &id, Table table) const;
  qsizetype count(Table table) const;

private:
  struct Entry {
    JabberCompletion completion;
    quint64 serial = 0; // tells this entry's deadline from an earlier one under the same id
  };
  struct Deadline {
    std::chrono::nanoseconds due; // on the boot clock
    QString id;
    Table table = Table::requests;
    quint64 serial = 0;
  };
  QHash<QString, Entry> &entries(Table table);
  const QHash<QString, Entry> &entries(Table table) const;
  void expire();
  void armForEarliest();

  std::chrono::milliseconds timeout_;
  QHash<QString, Entry> requests_;
  QHash<QString, Entry> sends_;
  // Oldest first; a deadline whose entry was completed stays until it falls due.
  std::deque<Deadline> deadlines_;
  quint64 lastSerial_ = 0;
  BootClockTimer *timer_;
};
