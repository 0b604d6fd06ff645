#pragma once

#include <QWidget>

class ChatViewModel;
class QLabel;
class QToolButton;

// The row above the composer while a message is being edited ("Editing message") or replied to
// ("Replying to " and its sender); the edit wins when both are set. The quoted text is the
// message's own, shown as plain text on one line. The close button cancels the reply or edit,
// which also empties the composer. Hidden when there is neither.
class ComposerBanner : public QWidget {
  Q_OBJECT
public:
  static constexpr auto editSymbol = "pencil";
  static constexpr auto replySymbol = "arrowshape.turn.up.left";

  explicit ComposerBanner(ChatViewModel &viewModel, QWidget *parent = nullptr);

  // The symbol shown ("pencil" or "arrowshape.turn.up.left"); empty while hidden.
  const QString &symbol() const { return symbol_; }

private:
  void refresh();

  ChatViewModel &viewModel_;
  QLabel *icon_;
  QLabel *heading_;
  QLabel *quote_;
  QString symbol_;
};
