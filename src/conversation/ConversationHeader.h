#pragma once

#include "core/ChatModel.h"

#include <QWidget>

class AvatarView;
class QLabel;
class QMenu;
class QToolButton;

// The pane's top row for the selected chat: its avatar, title and subtitle, and the controls
// for searching and attaching. Attaching exists for Telegram chats only: the audio, video and
// more controls are disabled for Jabber and IRC chats.
class ConversationHeader : public QWidget {
  Q_OBJECT
public:
  static constexpr int height = 72;
  static constexpr int horizontalInset = 20;
  static constexpr int avatarSize = 42;
  static constexpr int buttonSide = 34;
  static constexpr int symbolSize = 17;

  explicit ConversationHeader(QWidget *parent = nullptr);

  void setChat(const Chat &chat);

  QToolButton *searchButton() const { return searchButton_; }
  QToolButton *audioButton() const { return audioButton_; }
  QToolButton *videoButton() const { return videoButton_; }
  QToolButton *moreButton() const { return moreButton_; }
  QMenu *moreMenu() const { return moreMenu_; }

signals:
  void searchClicked();
  void audioClicked();
  void videoClicked();
  void photoClicked();
  void documentClicked();

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void updateAppearance();

  AvatarView *avatar_;
  QLabel *titleLabel_;
  QLabel *subtitleLabel_;
  QToolButton *searchButton_;
  QToolButton *audioButton_;
  QToolButton *videoButton_;
  QToolButton *moreButton_;
  QMenu *moreMenu_;
};
