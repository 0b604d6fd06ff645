#include "transcript/TranscriptDOMUpdate.h"

#include "core/HtmlEscaping.h"
#include "transcript/TranscriptScripts.h"

#include <QSet>

namespace {

// The update's text around its payload, which replaces the marker.
struct TranscriptDOMUpdateTemplate {
  QString beforePayload;
  QString afterPayload;
};

const TranscriptDOMUpdateTemplate &transcriptDOMUpdateTemplate() {
  static const TranscriptDOMUpdateTemplate parts = [] {
    const QString &text = TranscriptScripts::domUpdate();
    const QLatin1String marker(TranscriptScripts::updatePayloadMarker);
    const qsizetype at = text.indexOf(marker);
    Q_ASSERT(at >= 0);
    return TranscriptDOMUpdateTemplate{TranscriptScripts::scrollKeeper() + u'\n' + text.left(at),
                                       text.mid(at + marker.size())};
  }();
  return parts;
}

QString transcriptDOMUpdateFlag(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString transcriptDOMUpdateScript(const QString &html, const std::optional<QString> &searchID,
                                  bool forceScrollToBottom, bool replaceContainer,
                                  const std::optional<QString> &written) {
  // Script-string literals are JSON as well, and safe whatever the page or the ids hold.
  const QString payload =
      QStringLiteral("{\"html\":%1,\"searchID\":%2,\"forceScrollToBottom\":%3,"
                     "\"replaceContainer\":%4,\"written\":%5}")
          .arg(HtmlEscaping::scriptString(html),
               HtmlEscaping::scriptString(searchID.value_or(QString())),
               transcriptDOMUpdateFlag(forceScrollToBottom),
               transcriptDOMUpdateFlag(replaceContainer),
               written ? HtmlEscaping::scriptString(*written) : QStringLiteral("null"));
  const auto &parts = transcriptDOMUpdateTemplate();
  return parts.beforePayload + payload + parts.afterPayload;
}

} // namespace

namespace TranscriptDOMUpdate {

QString script(const QString &html, const std::optional<QString> &searchID,
               bool forceScrollToBottom, const std::optional<QString> &written) {
  return transcriptDOMUpdateScript(html, searchID, forceScrollToBottom,
                                   /*replaceContainer=*/false, written);
}

QString switchScript(const QString &html, const std::optional<QString> &searchID) {
  return transcriptDOMUpdateScript(html, searchID, /*forceScrollToBottom=*/false,
                                   /*replaceContainer=*/true, std::nullopt);
}

bool shouldFollowSentSticker(const QList<Message> &previous, const QList<Message> &current) {
  QSet<QString> known;
  for (const Message &message : previous)
    known.insert(message.id);
  qsizetype firstNew = 0;
  for (qsizetype index = current.size(); index > 0; --index) {
    if (known.contains(current[index - 1].id)) {
      firstNew = index;
      break;
    }
  }
  for (qsizetype index = firstNew; index < current.size(); ++index) {
    const Message &message = current[index];
    if (message.isOutgoing && message.mediaKind == MessageMediaKind::sticker &&
        !known.contains(message.id))
      return true;
  }
  return false;
}

} // namespace TranscriptDOMUpdate
