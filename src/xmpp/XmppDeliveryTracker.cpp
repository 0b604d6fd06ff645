/*
 * Matches the stanzas written to the server with the server's later confirmations, and counts
 * incoming stanzas so they can be acknowledged in turn. wrote() numbers stanzas and queues one
 * request per turn, which goes out through probe(); take() reads the answer and settles the front
 * of the followed list. start() comes first, since requests and acknowledgements need writing_,
 * and lastWords() or fail() clears it. Signals can delete the tracker, so loops and follow-up
 * steps check a QPointer after emitting.
 */
#include "xmpp/XmppDeliveryTracker.h"

#include "xmpp/XmppStanzaWriter.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <utility>

namespace {

// Whether a count modulo 2^32 has reached another: the later one is at most 2^31 ahead.
bool deliveryCountReached(quint32 count, quint32 number) {
  // The unsigned difference wraps, so its sign gives the order across the overflow: count 2
  // against number 4294967295 gives 3, reached, while count 5 against 6 gives -1, not reached.
  return qint32(count - number) >= 0;
}

qint64 deliveryClockMs() {
  return QDeadlineTimer::current().deadline();
}

} // namespace

XmppDeliveryTracker::XmppDeliveryTracker(Writer write, QObject *parent)
    : QObject(parent), write_(std::move(write)) {
  answerTimer_.setSingleShot(true);
  connect(&answerTimer_, &QTimer::timeout, this, &XmppDeliveryTracker::answerTimerFired);
  acknowledgementTimer_.setSingleShot(true);
  connect(&acknowledgementTimer_, &QTimer::timeout, this, [this] {
    // The timer may still be pending when lastWords() has ended the writing; nothing may go out
    // then.
    if (writing_)
      writeAcknowledgement();
  });
}

bool XmppDeliveryTracker::isStanza(const XmlElement &element) {
  if (!element.ns.isEmpty() && element.ns != QStringView(kXmppClientNamespace))
    return false;
  return element.name == QLatin1String("message") || element.name == QLatin1String("presence") ||
         element.name == QLatin1String("iq");
}

void XmppDeliveryTracker::start(Confirmation confirmation, const QString &domain) {
  confirmation_ = confirmation;
  domain_ = domain;
  writing_ = true;
}

void XmppDeliveryTracker::wrote(const XmlElement &element) {
  if (!isStanza(element))
    return;
  // Counted before the id is checked: the server's count includes stanzas without an id, and
  // leaving them out would shift every later number.
  ++written_;
  const QString id = element.attribute(QStringLiteral("id"));
  if (id.isEmpty())
    return;
  followed_.append({id, element.name != QLatin1String("iq"), written_});
  scheduleRequest();
}

void XmppDeliveryTracker::scheduleRequest() {
  // One request for everything a turn wrote, once the turn is over.
  if (requestDue_ || !writing_)
    return;
  requestDue_ = true;
  QMetaObject::invokeMethod(this, &XmppDeliveryTracker::requestConfirmation, Qt::QueuedConnection);
}

void XmppDeliveryTracker::requestConfirmation() {
  // Cleared before the early return, or no later turn could schedule a request.
  requestDue_ = false;
  // A request already covers everything written, or nothing waits for one.
  if (!writing_ || followed_.isEmpty() || askedUpTo_ == written_)
    return;
  askedUpTo_ = written_;
  probe();
}

void XmppDeliveryTracker::probe() {
  // Leaves askedUpTo_ alone, so a keep-alive's probe does not stop requestConfirmation() from
  // sending its own request.
  if (confirmation_ == Confirmation::StreamManagement) {
    write_(XmppStanzaWriter::serialize(
        XmlElement::make(QStringLiteral("r"), QLatin1String(kStreamManagementNs))));
    asked();
    return;
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  pings_.append({id, written_});
  asked();
  write_(XmppStanzaWriter::serialize(
      XmlElement::make(QStringLiteral("iq"))
          .withAttribute(QStringLiteral("to"), domain_)
          .withAttribute(QStringLiteral("type"), QStringLiteral("get"))
          .withAttribute(QStringLiteral("id"), id)
          .withChild(XmlElement::make(QStringLiteral("ping"), QLatin1String(kPingNs)))));
}

bool XmppDeliveryTracker::take(const XmlElement &element) {
  if (confirmation_ == Confirmation::StreamManagement) {
    if (element.ns == QLatin1String(kStreamManagementNs)) {
      if (element.name == QLatin1String("a")) {
        answered(1);
        QPointer<XmppDeliveryTracker> self(this);
        acknowledge(element);
        // Answers to requests sent before the close arrive first; the closing one is in once no
        // request is left waiting.
        if (self && closingAnswerDue_ && unanswered_.empty()) {
          closingAnswerDue_ = false;
          emit requestsAnswered();
        }
      } else if (element.name == QLatin1String("r") && writing_) {
        // Answered once the bytes at hand are read (acknowledgeRead()): one answer for every
        // request among them.
        acknowledgementAsked_ = true;
      }
      return true;
    }
    // Counted here but not consumed: false lets the caller go on to handle the stanza.
    if (isStanza(element))
      ++handled_;
    return false;
  }
  // Any answer to a ping of ours, a result or an error, comes after what the server handled
  // before it.
  if (element.name != QLatin1String("iq") || !isStanza(element))
    return false;
  const QString type = element.attribute(QStringLiteral("type"));
  if (type != QLatin1String("result") && type != QLatin1String("error"))
    return false;
  const QString id = element.attribute(QStringLiteral("id"));
  for (qsizetype i = 0; i < pings_.size(); ++i) {
    if (pings_[i].id != id)
      continue;
    const quint32 upTo = pings_[i].confirmsUpTo;
    // Answers come in order, so this one also covers the pings before it. With pings covering 3
    // and 5 stanzas, an answer to the second removes both and settles up to 5.
    pings_.remove(0, i + 1);
    answered(i + 1);
    QPointer<XmppDeliveryTracker> self(this);
    settleUpTo(upTo);
    if (self && pings_.isEmpty())
      emit requestsAnswered();
    return true;
  }
  return false;
}

void XmppDeliveryTracker::skipped() {
  if (confirmation_ == Confirmation::StreamManagement)
    ++handled_;
}

void XmppDeliveryTracker::acknowledgeRead(bool backlog) {
  if (confirmation_ != Confirmation::StreamManagement || !writing_)
    return;
  if (!acknowledgementAsked_ && !(backlog && handled_ != acknowledged_))
    return;
  // Paced: stanzas that come one a read would otherwise be answered one by one.
  const qint64 due = lastAcknowledgementMs_ + kAcknowledgementPace.count();
  const qint64 now = deliveryClockMs();
  if (now >= due) {
    writeAcknowledgement();
    return;
  }
  // With the last acknowledgement at 1000 ms, a call at 1020 waits 30 ms. A timer already running
  // is kept, and the count is taken when it fires, so it includes stanzas read meanwhile.
  if (!acknowledgementTimer_.isActive())
    acknowledgementTimer_.start(int(due - now));
}

void XmppDeliveryTracker::writeAcknowledgement() {
  acknowledgementAsked_ = false;
  acknowledgementTimer_.stop();
  lastAcknowledgementMs_ = deliveryClockMs();
  acknowledged_ = handled_;
  write_(XmppStanzaWriter::serialize(
      XmlElement::make(QStringLiteral("a"), QLatin1String(kStreamManagementNs))
          .withAttribute(QStringLiteral("h"), QString::number(handled_))));
}

void XmppDeliveryTracker::moved() {
  lastMovementMs_ = deliveryClockMs();
}

bool XmppDeliveryTracker::queueWentDown() {
  if (!queuedBytes_)
    return false;
  const qint64 queued = queuedBytes_();
  const bool down = queued < lastQueuedBytes_;
  // Stored when the queue grew as well, so each look compares with the one before: 500, 800, 700
  // counts as going down at the third.
  lastQueuedBytes_ = queued;
  return down;
}

void XmppDeliveryTracker::asked() {
  // The first waiting request sets the baseline, so that the first look does not compare with a
  // sample from an earlier wait.
  if (unanswered_.empty())
    lastQueuedBytes_ = queuedBytes_ ? queuedBytes_() : 0;
  unanswered_.push_back(deliveryClockMs());
  if (!answerTimer_.isActive())
    armAnswerTimer();
}

void XmppDeliveryTracker::answered(qsizetype count) {
  // An acknowledgement the server sends unasked answers the oldest request as well.
  unanswered_.erase(unanswered_.begin(),
                    unanswered_.begin() +
                        std::min<qsizetype>(count, qsizetype(unanswered_.size())));
  armAnswerTimer();
}

// Needs a waiting request. One sent at 10000 ms with movement at 25000 and a bound of 60000
// expires at 85000.
qint64 XmppDeliveryTracker::answerDeadlineMs() const {
  return std::max(unanswered_.front(), lastMovementMs_) + answerBound_.count();
}

void XmppDeliveryTracker::armAnswerTimer() {
  if (unanswered_.empty()) {
    answerTimer_.stop();
    return;
  }
  qint64 wait = std::max<qint64>(0, answerDeadlineMs() - deliveryClockMs());
  // Bytes of ours going out move nothing else: they are looked at a tenth of the bound apart,
  // so that a stream whose last bytes went just after a look is found dead soon after the bound.
  if (queuedBytes_)
    wait = std::min<qint64>(wait, std::max<qint64>(1, answerBound_.count() / 10));
  answerTimer_.start(int(wait));
}

// Often just a look at the queue, not the deadline: movement is recorded first, as it may push the
// deadline back.
void XmppDeliveryTracker::answerTimerFired() {
  if (unanswered_.empty())
    return;
  if (queueWentDown())
    moved();
  if (deliveryClockMs() < answerDeadlineMs()) {
    armAnswerTimer();
    return;
  }
  unanswered_.clear();
  emit unanswered();
}

void XmppDeliveryTracker::acknowledge(const XmlElement &answer) {
  bool valid = false;
  const quint32 count = answer.attribute(QStringLiteral("h")).toUInt(&valid);
  const quint32 unconfirmed = written_ - confirmed_;
  // The unsigned difference also rejects a count that goes backwards. With 10 written and 7
  // confirmed, 3 are open: 9 gives 2 and passes, 12 gives 5 and fails, 5 wraps to a huge value and
  // fails.
  if (!valid || count - confirmed_ > unconfirmed) {
    emit broken(QStringLiteral("The server acknowledged stanzas that were never sent."));
    return;
  }
  confirmed_ = count;
  settleUpTo(count);
}

void XmppDeliveryTracker::settleUpTo(quint32 number) {
  qsizetype settled = 0;
  while (settled < followed_.size() && deliveryCountReached(number, followed_[settled].number))
    ++settled;
  const QList<Followed> confirmed = followed_.mid(0, settled);
  // Numbers rise along the list, so the confirmed stanzas are its front. They leave it before any
  // signal, so a slot that calls back in finds them already settled.
  followed_.remove(0, settled);
  QPointer<XmppDeliveryTracker> self(this);
  for (const Followed &stanza : confirmed) {
    if (stanza.reportsSent)
      emit sent(stanza.id);
    if (!self)
      return;
  }
}

void XmppDeliveryTracker::closing() {
  if (!writing_)
    return;
  if (confirmation_ == Confirmation::StreamManagement) {
    // Its answer comes after every stanza the server sent before it: the last count covers them.
    probe();
    closingAnswerDue_ = true;
    return;
  }
  // The request already queued for this turn, if any, then finds askedUpTo_ equal to written_ and
  // sends nothing more.
  requestConfirmation();
}

bool XmppDeliveryTracker::awaitsClosingAnswer() const {
  return confirmation_ == Confirmation::StreamManagement ? closingAnswerDue_ : !pings_.isEmpty();
}

void XmppDeliveryTracker::lastWords() {
  if (!writing_)
    return;
  // Written without regard to the pace, and before writing_ goes false.
  if (confirmation_ == Confirmation::StreamManagement)
    writeAcknowledgement();
  writing_ = false;
}

void XmppDeliveryTracker::fail(const QString &reason) {
  writing_ = false;
  closingAnswerDue_ = false;
  pings_.clear();
  unanswered_.clear();
  answerTimer_.stop();
  acknowledgementTimer_.stop();
  // Emptied before the signals, so a slot that calls fail() again reports no stanza twice.
  const QList<Followed> lost = std::exchange(followed_, {});
  QPointer<XmppDeliveryTracker> self(this);
  for (const Followed &stanza : lost) {
    emit sendFailed(stanza.id, reason);
    if (!self)
      return;
  }
}
