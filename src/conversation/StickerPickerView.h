#pragma once

#include "core/ChatModel.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class PictureLoader;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class StickerFeed;
class StickerGridView;

// The sticker popover's content: a collection choice, a search field, the session's sticker
// list as a grid, and its loading, empty and error states. A load goes to the session 250 ms
// after the picker is shown and after every change of the search text or the collection (a
// burst of changes makes one load); refresh loads at once. Made anew for every opening.
class StickerPickerView : public QWidget {
  Q_OBJECT
public:
  static constexpr int debounceMs = 250;
  static constexpr int pickerWidth = 386;
  static constexpr int pickerHeight = 390;
  static constexpr auto loadingText = "Loading stickers…";
  static constexpr auto emptyText =
      "No stickers found. Try an emoji or keyword, or choose Trending.";
  static constexpr auto hintText =
      "Choose a sticker, then press Send. Animated and video stickers use still previews; the "
      "original is sent.";
  // The collections, in segment order: the value sent to the session and the segment's label.
  struct Source {
    const char *value;
    const char *label;
  };
  static constexpr Source sources[] = {
      {"all", "All"}, {"recent", "Recent"}, {"installed", "My packs"}, {"trending", "Trending"}};

  StickerPickerView(StickerFeed &feed, PictureLoader &pictures,
                    std::function<void(const StickerChoice &)> choose, QWidget *parent = nullptr);

  const QString &query() const { return query_; }
  const QString &source() const { return source_; }
  StickerGridView &grid() const { return *grid_; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  // The text the debounce is keyed by: a change of it restarts the wait.
  QString loadKey() const { return query_ + QLatin1Char('|') + source_; }
  void keyChanged();
  void loadNow();
  void refresh();

  StickerFeed &feed_;
  std::function<void(const StickerChoice &)> choose_;
  QString query_;
  QString source_ = QStringLiteral("all");
  QString scheduledKey_;
  QTimer debounce_;
  QLineEdit *search_;
  QButtonGroup *segments_;
  QLabel *error_;
  QStackedWidget *states_;
  StickerGridView *grid_;
};
