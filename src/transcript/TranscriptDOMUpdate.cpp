#include "transcript/TranscriptDOMUpdate.h"

#include "core/HtmlEscaping.h"
#include "transcript/TranscriptScripts.h"

#include <QHash>
#include <QSet>
#include <algorithm>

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

QString transcriptDOMUpdateWithPayload(const QString &payload) {
  const auto &parts = transcriptDOMUpdateTemplate();
  return parts.beforePayload + payload + parts.afterPayload;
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

// The same text, known at once where it is the same string.
bool transcriptDOMUpdateSameText(const QString &text, const QString &other) {
  return (text.constData() == other.constData() && text.size() == other.size()) || text == other;
}

bool transcriptDOMUpdateSamePiece(const TranscriptPagePiece &piece,
                                  const TranscriptPagePiece &other) {
  return transcriptDOMUpdateSameText(piece.messageID, other.messageID) &&
         transcriptDOMUpdateSameText(piece.html, other.html);
}

} // namespace

namespace TranscriptDOMUpdate {

bool sameContainer(const TranscriptPage &container, const TranscriptPage &other) {
  if (container.containerStart.isEmpty() || other.containerStart.isEmpty())
    return container.containerHTML() == other.containerHTML();
  if (container.containerStart != other.containerStart ||
      container.containerEnd != other.containerEnd ||
      container.pieces.size() != other.pieces.size())
    return false;
  return std::equal(container.pieces.cbegin(), container.pieces.cend(), other.pieces.cbegin(),
                    transcriptDOMUpdateSamePiece);
}

std::optional<QString> piecesScript(const QList<TranscriptPagePiece> &shown,
                                    const QList<TranscriptPagePiece> &wanted,
                                    const std::optional<QString> &searchID,
                                    bool forceScrollToBottom) {
  // What both begin and end with, unchanged, is passed over: a message at the end, an older page
  // at the start or an edit leaves a short middle to compare.
  qsizetype head = 0;
  const qsizetype most = std::min(shown.size(), wanted.size());
  while (head < most && transcriptDOMUpdateSamePiece(shown[head], wanted[head]))
    ++head;
  qsizetype tail = 0;
  while (tail < most - head && transcriptDOMUpdateSamePiece(shown[shown.size() - 1 - tail],
                                                            wanted[wanted.size() - 1 - tail]))
    ++tail;
  const qsizetype shownEnd = shown.size() - tail;
  const qsizetype wantedEnd = wanted.size() - tail;

  QHash<QString, qsizetype> shownAt;
  for (qsizetype index = head; index < shownEnd; ++index)
    shownAt.insert(shown[index].messageID, index);
  QSet<QString> kept;
  qsizetype lastKept = -1;
  for (qsizetype index = head; index < wantedEnd; ++index) {
    const auto found = shownAt.constFind(wanted[index].messageID);
    if (found == shownAt.cend())
      continue;
    if (*found <= lastKept)
      return std::nullopt;
    lastKept = *found;
    kept.insert(wanted[index].messageID);
  }

  const auto string = [](const QString &text) { return HtmlEscaping::scriptString(text); };
  QStringList changes;
  for (qsizetype index = head; index < shownEnd; ++index) {
    if (!kept.contains(shown[index].messageID))
      changes << QStringLiteral("{\"remove\":true,\"id\":%1,\"was\":%2}")
                     .arg(string(shown[index].messageID), string(shown[index].html));
  }
  // The first piece shown that stays, for what goes in before everything.
  const TranscriptPagePiece *firstStaying = nullptr;
  for (qsizetype index = 0; index < shown.size() && !firstStaying; ++index) {
    if (index < head || index >= shownEnd || kept.contains(shown[index].messageID))
      firstStaying = &shown[index];
  }
  for (qsizetype index = head; index < wantedEnd; ++index) {
    const TranscriptPagePiece &piece = wanted[index];
    if (const auto found = shownAt.constFind(piece.messageID); found != shownAt.cend()) {
      const TranscriptPagePiece &was = shown[*found];
      if (was.html != piece.html)
        changes << QStringLiteral("{\"id\":%1,\"was\":%2,\"html\":%3}")
                       .arg(string(piece.messageID), string(was.html), string(piece.html));
      continue;
    }
    QString place;
    if (index > 0) {
      // After the piece before it: shown (as it was written) or put in just now.
      const TranscriptPagePiece &before = wanted[index - 1];
      const auto beforeShown = shownAt.constFind(before.messageID);
      const QString &was =
          index - 1 < head ? shown[index - 1].html
                           : (beforeShown != shownAt.cend() ? shown[*beforeShown].html : QString());
      place = QStringLiteral(",\"after\":%1,\"afterWas\":%2")
                  .arg(string(before.messageID), string(was));
    } else if (firstStaying) {
      place = QStringLiteral(",\"before\":%1,\"beforeWas\":%2")
                  .arg(string(firstStaying->messageID), string(firstStaying->html));
    }
    changes << QStringLiteral("{\"id\":%1,\"html\":%2%3}")
                   .arg(string(piece.messageID), string(piece.html), place);
  }
  const QString payload =
      QStringLiteral("{\"pieces\":[%1],\"searchID\":%2,\"forceScrollToBottom\":%3}")
          .arg(changes.join(u','), string(searchID.value_or(QString())),
               transcriptDOMUpdateFlag(forceScrollToBottom));
  return transcriptDOMUpdateWithPayload(payload);
}

QString joinedPieces(const QList<TranscriptPagePiece> &pieces) {
  QString html;
  for (const TranscriptPagePiece &piece : pieces)
    html += piece.html;
  return html;
}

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
  // Only what follows the last message previous had counts, and an outgoing sticker there is
  // new. Looked for from the end, where new messages come: the last outgoing sticker first, then
  // whether a message previous had follows it. What is shown is walked without being hashed.
  qsizetype sticker = current.size() - 1;
  while (sticker >= 0 &&
         !(current[sticker].isOutgoing && current[sticker].mediaKind == MessageMediaKind::sticker))
    --sticker;
  if (sticker < 0)
    return false;
  // Most messages previous had stand at its end, so they are looked for from there; past a few
  // lookups, by a set of its ids.
  constexpr qsizetype scannedLookups = 4;
  qsizetype lookups = 0;
  std::optional<QSet<QString>> known;
  const auto hadBefore = [&](const QString &id) {
    if (!known && lookups++ < scannedLookups)
      return std::any_of(previous.crbegin(), previous.crend(),
                         [&id](const Message &message) { return message.id == id; });
    if (!known) {
      known.emplace();
      known->reserve(previous.size());
      for (const Message &message : previous)
        known->insert(message.id);
    }
    return known->contains(id);
  };
  for (qsizetype index = current.size() - 1; index >= sticker; --index) {
    if (hadBefore(current[index].id))
      return false;
  }
  return true;
}

} // namespace TranscriptDOMUpdate
