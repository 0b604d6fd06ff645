#pragma once

#include "jabber/JabberTransport.h"
#include "xmpp/XmlElement.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <variant>

class BootClockTimer;

// The outcome of a request or tracked send: the reply (or the "sent" mark), or why it failed.
using JabberResult = std::variant<XmlElement, JabberError>;
using JabberCompletion = std::function<void(const JabberResult &)>;

// The session's open iq requests and tracked presence and message sends, each keyed by its
// stanza id and completed exactly once: by its reply or transport report, by its time-out on
// the boot clock, or when the connection ends. Every path removes the entry before it
// completes it, so a completion may open, complete or fail entries itself.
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

  // Registers an entry and starts its time-out. An id still open in that table is failed
  // first: ids are new UUIDs, so that only happens by mistake, and its caller still hears.
  void open(const QString &id, Table table, JabberCompletion completion);
  // Removes the entry and completes it with the result; false when it was not open.
  bool complete(const QString &id, Table table, const JabberResult &result);
  // As complete(), looking in the requests first and then in the sends.
  bool completeAny(const QString &id, const JabberResult &result);
  // Fails every open entry with the error: all requests first, then all sends.
  void failAll(const JabberError &error);

  bool contains(const QString &id, Table table) const;
  qsizetype count(Table table) const;

private:
  struct Entry {
    JabberCompletion completion;
    BootClockTimer *timeout = nullptr;
  };
  QHash<QString, Entry> &entries(Table table);
  const QHash<QString, Entry> &entries(Table table) const;
  static void cancel(Entry &entry);

  std::chrono::milliseconds timeout_;
  QHash<QString, Entry> requests_;
  QHash<QString, Entry> sends_;
};
