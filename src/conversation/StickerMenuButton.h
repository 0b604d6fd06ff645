#pragma once

#include "conversation/StickerPickerView.h"
#include "core/ChatModel.h"

#include <QPointer>
#include <QPushButton>
#include <functional>

class PictureLoader;
class Popover;
class StickerFeed;
class TelegramSession;

// The composer's "Stickers" button: opens a popover with a new sticker picker on each press and
// closes it on the next; a chosen sticker goes to the latest choose action and closes the
// popover. The popover is made once and reused.
class StickerMenuButton : public QPushButton {
  Q_OBJECT
public:
  static constexpr int frameWidth = 92;
  static constexpr int frameHeight = 28;
  using Choose = std::function<void(const StickerChoice &)>;

  StickerMenuButton(TelegramSession &session, Choose choose, QWidget *parent = nullptr);
  ~StickerMenuButton() override;

  // Used from the next opening (the session) and the next choice (the action).
  void setSession(TelegramSession &session);
  void setChoose(Choose choose) { choose_ = std::move(choose); }

  void toggle();
  bool isPopoverShown() const;
  Popover &popover() const { return *popover_; }
  // The picker of the current opening; none before the first.
  StickerPickerView *picker() const { return picker_; }

protected:
  void hideEvent(QHideEvent *event) override;

private:
  StickerFeed *feed_;
  Choose choose_;
  Popover *popover_;
  PictureLoader *pictures_;
  QPointer<StickerPickerView> picker_;
};
