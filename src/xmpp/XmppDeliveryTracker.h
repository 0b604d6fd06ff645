#pragma once

#include "xmpp/XmlElement.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>

// Follows the stanzas an authenticated client stream sends until the server confirms that it has
// them. Where the server enabled stream management, by its acknowledgements: the count of the
// stanzas it handled, asked for once per turn of the event loop in which stanzas went out.
// Otherwise by a ping to the server, sent after them once per such turn: the server answers it
// in order, once it has handled everything before it. Under stream management the stanzas the
// server sends are counted too, and each of its requests is answered with that count.
//
// Nothing is ever sent twice: a stanza whose connection ends before it was confirmed is reported
// failed, whether the server got it or not. A stanza waits for its confirmation as long as its
// stream lives; the stream is judged dead when, while a request for confirmation (or a
// keep-alive's probe, which is one) waits for its answer, nothing moved for the answer bound: no
// byte came from the server (moved()) and none of ours was taken by it (the bytes still queued
// for it, sampled as they go). A request queued behind bytes not yet taken thus starts its clock
// once they are. unanswered() tells the stream.
//
// The server's stanzas are counted as they are read, not as the app gets round to them: a
// request is answered once the bytes at hand are read (at most once per kAcknowledgementPace),
// and while a backlog is handled the count goes out unasked (acknowledgeRead()), so that the
// server's queue of unacknowledged stanzas never fills.
class XmppDeliveryTracker : public QObject {
  Q_OBJECT

public:
  enum class Confirmation { StreamManagement, Ping };
  using Writer = std::function<void(const QByteArray &bytes)>;

  static constexpr auto kStreamManagementNs = "urn:xmpp:sm:3";
  static constexpr auto kPingNs = "urn:xmpp:ping";

  static constexpr std::chrono::milliseconds kAnswerBound{60000};
  // The shortest time between two acknowledgements the client sends.
  static constexpr std::chrono::milliseconds kAcknowledgementPace{50};

  explicit XmppDeliveryTracker(Writer write, QObject *parent = nullptr);

  // How long nothing may move while a request for confirmation waits before the stream counts
  // as dead.
  void setAnswerBound(std::chrono::milliseconds bound) { answerBound_ = bound; }
  // The bytes of ours the server has not taken yet (queued in the process and in the system);
  // their going counts as movement. None: only moved() does.
  void setQueuedBytes(std::function<qint64()> queued) { queuedBytes_ = std::move(queued); }
  // Something moved on the connection: bytes came from the server, or it took some of ours.
  void moved();

  // An iq, message or presence stanza in the client namespace (or in none).
  static bool isStanza(const XmlElement &element);

  // The stream is authenticated: from now on stanzas are confirmed this way; pings go to the
  // server of `domain`.
  void start(Confirmation confirmation, const QString &domain);
  // One element went out: stanzas are counted, and those with an id followed until confirmed
  // (sent(id) for messages and presences; iq stanzas, which their answer confirms to whoever
  // sent them, only ever report sendFailed(id)).
  void wrote(const XmlElement &element);
  // An element from the server: true when it was the tracker's (an acknowledgement, a request
  // for one, the answer to its ping), which is then dealt with. A stanza is counted as handled.
  bool take(const XmlElement &element);
  // A stanza of the server's was read past unread (the reader refused it): it counts as handled
  // all the same, or the server would hand it over again and again.
  void skipped();
  // The bytes at hand were read: under stream management the count of what was read goes out for
  // the requests among them, and unasked while a backlog is handled (when it grew since the
  // server last heard it), at most once per kAcknowledgementPace. A server that asks after every
  // stanza (ejabberd does, once the previous request is answered) while a burst comes one stanza a
  // read would otherwise get an answer a stanza, and a shaper that counts what the client sends
  // (ejabberd's, 3,000 bytes a second as shipped) then stops reading the client, answers and all,
  // while the server's queue of unacknowledged stanzas fills.
  void acknowledgeRead(bool backlog);
  // A request for confirmation (an acknowledgement request, or a ping): the keep-alive's probe.
  void probe();
  Confirmation confirmation() const { return confirmation_; }
  // Whether a request for confirmation still waits for its answer.
  bool awaitsAnswer() const { return !unanswered_.empty(); }
  // The stream is about to write its close: a last request for confirmation goes out (without
  // stream management only when stanzas wait for a confirmation). Its answer comes after
  // everything the server sent before it; the stream writes its closing tag once it is in
  // (requestsAnswered()), after lastWords().
  void closing();
  // Whether the close still waits for the answer to its last request.
  bool awaitsClosingAnswer() const;
  // Just before the closing tag: under stream management the count of every stanza read. The
  // tracker writes nothing afterwards, but still takes the server's answers.
  void lastWords();
  // Whether the stanzas read now are in the count the server hears, or, without stream
  // management, counted as delivered by the server as soon as it wrote them.
  bool stanzasCount() const { return writing_ || confirmation_ == Confirmation::Ping; }
  // The connection will confirm nothing more: each stanza not confirmed yet failed, with the
  // reason (empty: the connection ended).
  void fail(const QString &reason);

signals:
  void sent(const QString &id);
  void sendFailed(const QString &id, const QString &reason);
  // The server acknowledged more stanzas than went out: its counts cannot be trusted.
  void broken(const QString &reason);
  // A request for confirmation went unanswered for the answer bound.
  void unanswered();
  // Every ping was answered, or, under stream management, the close's last request.
  void requestsAnswered();

private:
  struct Followed {
    QString id;
    bool reportsSent = false;
    // The count of stanzas written once this one was.
    quint32 number = 0;
  };
  struct Ping {
    QString id;
    quint32 confirmsUpTo = 0;
  };

  void scheduleRequest();
  void requestConfirmation();
  void acknowledge(const XmlElement &answer);
  void settleUpTo(quint32 number);
  void writeAcknowledgement();
  // A request went out, or answers came back: the answer timer follows the oldest unanswered.
  void asked();
  void answered(qsizetype count);
  void armAnswerTimer();
  void answerTimerFired();
  // The oldest request's clock runs from it or from the last movement, whichever is later.
  qint64 answerDeadlineMs() const;
  // Whether the bytes still queued for the server went down since the last look.
  bool queueWentDown();

  Writer write_;
  Confirmation confirmation_ = Confirmation::Ping;
  QString domain_;
  bool writing_ = false;
  bool closingAnswerDue_ = false;
  bool requestDue_ = false;
  // Counts since the start, modulo 2^32 as stream management counts: stanzas written, stanzas
  // the server confirmed, stanzas it sent, and the count the last request asked about.
  quint32 written_ = 0;
  quint32 confirmed_ = 0;
  quint32 handled_ = 0;
  quint32 askedUpTo_ = 0;
  // The handled count the server last heard from us.
  quint32 acknowledged_ = 0;
  bool acknowledgementAsked_ = false;
  qint64 lastAcknowledgementMs_ = 0;
  QTimer acknowledgementTimer_;
  // When each request still unanswered went out, oldest first (ms on a monotonic clock).
  std::deque<qint64> unanswered_;
  std::chrono::milliseconds answerBound_ = kAnswerBound;
  qint64 lastMovementMs_ = 0;
  std::function<qint64()> queuedBytes_;
  qint64 lastQueuedBytes_ = 0;
  QTimer answerTimer_;
  QList<Followed> followed_;
  QList<Ping> pings_;
};
