/*
 * Fills a set of transcript callbacks with lambdas that append one line of text per action to the
 * caller's list, in the order the view calls them.
 */
#include "support/transcript/RecordingCallbacks.h"

TranscriptCallbacks recordingTranscriptCallbacks(QStringList &calls) {
  const auto record = [&calls](const char *action) {
    // Keeps the pointer, not a copy of the text, so action must be a string literal, as those
    // below are.
    return [&calls, action](const Message &message) {
      calls << QStringLiteral("%1:%2").arg(QLatin1String(action), message.id);
    };
  };
  TranscriptCallbacks callbacks;
  callbacks.onReply = record("reply");
  callbacks.onForward = record("forward");
  callbacks.onEdit = record("edit");
  callbacks.onDelete = record("delete");
  callbacks.onLoadOlder = record("loadOlder");
  callbacks.onSaveDocument = record("saveDocument");
  callbacks.onReaction = [&calls](const QString &emoji, const Message &message) {
    calls << QStringLiteral("react:%1:%2").arg(emoji, message.id);
  };
  callbacks.onFileDrop = [&calls](const QUrl &file) {
    calls << QStringLiteral("drop:") + file.toLocalFile();
  };
  return callbacks;
}
