/*
 * Keeps one TDLib client open until the process exits and puts requests to it one at a time. A
 * request goes out under a tag, the receive loop drops whatever else arrives until that tag comes
 * back or the time runs out, and the text of the answer decides the verdict. At exit the client is
 * asked to close and is read until it reports the closed state.
 */
#include "support/telegram/RealTdlib.h"

#include "telegram/TDLibRuntime.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <stdexcept>

namespace {

constexpr int closeWaitMs = 5000;

} // namespace

struct RealTdlib::Client {
  std::unique_ptr<TDLibRuntime> runtime;
  int id = 0;
};

RealTdlib &RealTdlib::shared() {
  static RealTdlib instance;
  return instance;
}

// A throw here leaves no instance behind: the destructor never meets a null runtime, and the next
// shared() call tries again.
RealTdlib::RealTdlib() : client_(std::make_unique<Client>()) {
  TDLibRuntime::RuntimeError error;
  client_->runtime = TDLibRuntime::open(error);
  if (!client_->runtime) {
    throw std::runtime_error(error.description().toStdString());
  }
  client_->id = client_->runtime->createClientID();
}

RealTdlib::~RealTdlib() {
  client_->runtime->send(client_->id, QStringLiteral(R"({"@type":"close"})"));
  // Bounds the wait at exit to about five seconds, read in turns of 0.1 s.
  const QDeadlineTimer deadline(closeWaitMs);
  while (!deadline.hasExpired()) {
    const char *received = client_->runtime->receive(0.1);
    if (received && QByteArray(received).contains("authorizationStateClosed")) {
      return;
    }
  }
}

RealTdlib::Verdict RealTdlib::verdict(const QString &type, const QJsonObject &fields,
                                      int timeoutMs) {
  // A new tag per call (shape-check-1, then shape-check-2) keeps a late answer to a timed-out
  // request from passing for this one.
  const QString tag = QStringLiteral("shape-check-%1").arg(++nextTag_);
  QJsonObject request = fields;
  request.insert(QLatin1String("@type"), type);
  request.insert(QLatin1String("@extra"), tag);
  Verdict result;
  result.answer = askRaw(QJsonDocument(request).toJson(QJsonDocument::Compact), tag, timeoutMs);
  if (result.answer.isEmpty()) {
    // The kind is still noAnswer here.
    return result;
  }
  const QString message = result.answer.value(QLatin1String("message")).toString();
  const bool isError = result.answer.value(QLatin1String("@type")).toString() == u"error";
  if (isError && message == QLatin1String(parametersNeeded)) {
    result.kind = Verdict::Kind::wellFormed;
  } else if (isError && (message.startsWith(QLatin1String(parseFailurePrefix)) ||
                         message.contains(QLatin1String("Unknown class")))) {
    result.kind = Verdict::Kind::malformed;
  } else {
    result.kind = Verdict::Kind::otherAnswer;
  }
  return result;
}

QJsonObject RealTdlib::askRaw(const QByteArray &text, const QString &extraTag, int timeoutMs) {
  client_->runtime->send(client_->id, QString::fromUtf8(text));
  const QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    // Milliseconds left become the seconds receive() takes: 2500 gives 2.5.
    const char *received = client_->runtime->receive(deadline.remainingTime() / 1000.0);
    if (!received) {
      continue;
    }
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(received)).object();
    if (object.value(QLatin1String("@extra")).toString() == extraTag) {
      return object;
    }
  }
  return {};
}
