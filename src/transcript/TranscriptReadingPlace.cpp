/*
 * Remembers where the reader is in a page, as JSON, and builds the script that returns there.
 * Scrolling restarts a timer; when it runs out, the page is asked, and its answer replaces the
 * place kept.
 */
#include "transcript/TranscriptReadingPlace.h"

#include "core/HtmlEscaping.h"

#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>

namespace {

// The place, or null while the reader follows the end.
constexpr auto readingPlaceCapture =
    "(() => { const keeper = window.quorvexScroll;"
    " return !keeper || keeper.nearBottom() ? null : JSON.stringify(keeper.capture()); })()";

} // namespace

TranscriptReadingPlace::TranscriptReadingPlace(QObject *parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(settleMs);
  connect(&settle_, &QTimer::timeout, this, &TranscriptReadingPlace::ask);
}

void TranscriptReadingPlace::follow(QWebEnginePage &page, Runner run) {
  // An answer still on its way from before this call no longer matches and is dropped. The place
  // itself stays, so it can be restored in the page followed next.
  ++generation_;
  settle_.stop();
  run_ = std::move(run);
  connect(&page, &QWebEnginePage::scrollPositionChanged, this, [this, page = &page] {
    // Only the page followed now.
    if (sender() == page)
      settle_.start();
  });
}

void TranscriptReadingPlace::forget() {
  ++generation_;
  settle_.stop();
  place_.reset();
}

void TranscriptReadingPlace::ask() {
  if (!run_)
    return;
  // The answer may come after this object is gone.
  QPointer<TranscriptReadingPlace> self(this);
  const quint64 generation = generation_;
  run_(QLatin1String(readingPlaceCapture), [self, generation](const QVariant &value) {
    if (!self || self->generation_ != generation)
      return;
    const QString answer = value.toString();
    // The script's null reads as empty text and clears the place, as does an answer over 1024
    // characters: an older place is not kept.
    if (answer.isEmpty() || answer.size() > answerMaxChars)
      self->place_.reset();
    else
      self->place_ = answer;
  });
}

std::optional<QString> TranscriptReadingPlace::restoreScript() const {
  if (!place_)
    return std::nullopt;
  // The page's own answer goes back as a string the keeper parses, never as code.
  return QStringLiteral("window.quorvexScroll?.restore(JSON.parse(%1));")
      .arg(HtmlEscaping::scriptString(*place_));
}
