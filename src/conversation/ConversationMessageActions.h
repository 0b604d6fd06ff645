#pragma once

#include "conversation/ForwardRequest.h"

#include <QObject>
#include <QPointer>
#include <optional>

class ChatViewModel;
class ForwardMessageView;
class QMessageBox;
class QWidget;

// The two page actions that ask before they act: deleting a message waits for the user's
// confirmation, forwarding opens the forward sheet. Both exist for Telegram chats only; asked
// while a Jabber or IRC chat is selected they do nothing. The alert and the sheet are
// window-modal over the pane and shown with open(); each keeps its message only while it shows.
class ConversationMessageActions : public QObject {
  Q_OBJECT
public:
  ConversationMessageActions(ChatViewModel &viewModel, QWidget &pane, QObject *parent = nullptr);
  ~ConversationMessageActions() override;

  void requestDelete(const Message &message);
  // sourceChatID: the chat the transcript showed the message in.
  void requestForward(const Message &message, const QString &sourceChatID);

  const std::optional<Message> &messageToDelete() const { return messageToDelete_; }
  const std::optional<ForwardRequest> &forwardRequest() const { return forwardRequest_; }
  QMessageBox *deleteConfirmation() const;
  ForwardMessageView *forwardSheet() const;

private:
  bool selectedChatIsTextOnly() const;

  ChatViewModel &viewModel_;
  QWidget &pane_;
  std::optional<Message> messageToDelete_;
  std::optional<ForwardRequest> forwardRequest_;
  QPointer<QMessageBox> deleteConfirmation_;
  QPointer<ForwardMessageView> forwardSheet_;
};
