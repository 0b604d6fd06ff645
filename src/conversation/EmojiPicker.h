#pragma once

#include <QWidget>

class ChatViewModel;
class EmojiGridView;
class EmoticonPackManager;
class PictureLoader;
class QComboBox;
class QLabel;
class QPushButton;

// The emoji popover's content. With an installed emoticon pack selected, the pack's images; a
// click appends the image's first alias and closes the popover. Otherwise the built-in emoji by
// category; a click appends the emoji and leaves the popover open. Both end with the button
// that opens the full emoji picker. The mode is chosen from the manager's selection each time
// the picker is shown; the chosen category stays while the picker lives.
class EmojiPicker : public QWidget {
  Q_OBJECT
public:
  static constexpr auto builtInTitle = "Emoji";
  static constexpr auto paletteButtonTitle = "All emoji & skin tones…";
  static constexpr int contentSpacing = 12;

  EmojiPicker(ChatViewModel &viewModel, EmoticonPackManager &packs, QWidget *parent = nullptr);

  // Chooses the mode from the current selection and fills the grid.
  void refresh();
  int category() const { return category_; }
  bool isPackMode() const { return packMode_; }
  EmojiGridView &grid() const { return *grid_; }

signals:
  // The picker is done: the popover closes.
  void closeRequested();
  // "All emoji & skin tones…" was pressed (the popover closes as well).
  void fullPickerRequested();

private:
  void showCategory(int index);
  void insert(const QString &text);

  ChatViewModel &viewModel_;
  EmoticonPackManager &packs_;
  PictureLoader *pictures_;
  QLabel *title_;
  QComboBox *categoryChooser_;
  EmojiGridView *grid_;
  QPushButton *paletteButton_;
  int category_ = 0;
  bool packMode_ = false;
};
