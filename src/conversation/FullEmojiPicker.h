#pragma once

#include <QWidget>

class ChatViewModel;
class EmojiGridView;
class PictureLoader;
class QButtonGroup;

// The full emoji picker, our own stand-in for a desktop character palette: every emoji of the
// catalog in one grid, with a choice of skin tone that applies to the emoji that take one. A
// click appends the (toned) emoji to the composer text and leaves the picker open.
class FullEmojiPicker : public QWidget {
  Q_OBJECT
public:
  static constexpr auto title = "All Emoji";

  explicit FullEmojiPicker(ChatViewModel &viewModel, QWidget *parent = nullptr);

  int skinTone() const { return tone_; }
  void setSkinTone(int tone);
  EmojiGridView &grid() const { return *grid_; }

private:
  void fill();

  ChatViewModel &viewModel_;
  PictureLoader *pictures_;
  EmojiGridView *grid_;
  QButtonGroup *tones_;
  int tone_ = 0;
};
