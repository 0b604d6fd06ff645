#pragma once

#include "conversation/ForwardRequest.h"

#include <QDialog>

class ChatViewModel;
class ForwardDestinationModel;
class QLineEdit;
class QListView;
class QPushButton;

// The sheet that forwards one Telegram message: the chats it can go to (never the source, never
// a Jabber or IRC chat), narrowed by a title search, following the chat list while it is open.
// Choosing a chat hands the message to the view model's forward handler and closes the sheet;
// it waits for nothing. Every way of closing it ends the request.
class ForwardMessageView : public QDialog {
  Q_OBJECT
public:
  static constexpr int sheetWidth = 480;
  static constexpr int sheetHeight = 540;

  ForwardMessageView(ChatViewModel &viewModel, ForwardRequest request, QWidget *parent = nullptr);

  const ForwardRequest &request() const { return request_; }
  QLineEdit *searchField() const { return searchField_; }
  QListView *destinationList() const { return list_; }
  QPushButton *cancelButton() const { return cancelButton_; }
  ForwardDestinationModel &destinations() const { return *model_; }

  // Forwards to the destination in that row and closes.
  void forwardTo(int row);

protected:
  void showEvent(QShowEvent *event) override;

private:
  ChatViewModel &viewModel_;
  ForwardRequest request_;
  ForwardDestinationModel *model_;
  QLineEdit *searchField_;
  QListView *list_;
  QPushButton *cancelButton_;
  bool forwarded_ = false;
};
