#pragma once

#include "core/ChatModel.h"
#include "transcript/TranscriptPageSource.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

// What the conversation pane hands the transcript on every change.
struct TranscriptViewInput {
  TranscriptPageRequest page;
  // The chat's unread divider; the transcript shows none.
  std::optional<QString> unreadDividerMessageID;
  // The emoticon pack manager's revision: a new one means a new page.
  qint64 emoticonRevision = 0;
};

// The page's actions, each with the message it concerns.
struct TranscriptCallbacks {
  std::function<void(const Message &)> onReply;
  std::function<void(const Message &)> onForward;
  std::function<void(const Message &)> onEdit;
  std::function<void(const Message &)> onDelete;
  std::function<void(const QString &emoji, const Message &)> onReaction;
  // The page asks for history before this (first) message.
  std::function<void(const Message &)> onLoadOlder;
  std::function<void(const QUrl &file)> onFileDrop;
  std::function<void(const Message &)> onSaveDocument;
};

// One conversation's transcript as the pane sees it. The view that shows it lives with the web
// engine in a module of its own (TranscriptViewModule), loaded when the first transcript is made.
class TranscriptView : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;

  // The pane's latest values; renders when anything the page shows changed.
  virtual void setInput(TranscriptViewInput input, TranscriptCallbacks callbacks) = 0;
  // The widget that takes the pointer, keys and drags over the page.
  virtual QWidget &pageWidget() = 0;
  // The page shows everything asked of it and nothing is in flight.
  virtual bool isSettled() const = 0;

signals:
  // The view has become settled.
  void settled();
};
