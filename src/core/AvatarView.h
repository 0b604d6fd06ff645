#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// The round avatar of a chat or contact on a blue gradient disc with a soft shadow: the
// picture file when it can be read, else the symbol, else the text (normally initials),
// written as given.
class AvatarView : public QWidget {
  Q_OBJECT
public:
  enum class Content { picture, symbol, text };

  static constexpr qreal textScale = 0.31;
  static constexpr qreal symbolScale = 0.4;

  explicit AvatarView(QString text, std::optional<QString> symbol = std::nullopt,
                      std::optional<QString> path = std::nullopt, qreal size = 40,
                      QWidget *parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString &text);
  std::optional<QString> symbol() const { return symbol_; }
  void setSymbol(const std::optional<QString> &symbol);
  std::optional<QString> path() const { return path_; }
  void setPath(const std::optional<QString> &path);
  qreal avatarSize() const { return size_; }
  void setAvatarSize(qreal size);

  // What is drawn on the disc, decided at the last rebuild.
  Content content() const;
  // The picture as read at the last rebuild; nothing when there is no readable file.
  const std::optional<QImage> &picture() const { return picture_; }
  // Sizes of the text and the symbol, in points (logical pixels).
  qreal textPointSize() const { return size_ * textScale; }
  qreal symbolPointSize() const { return size_ * symbolScale; }

  // Draws an avatar's disc and content into frame: the picture when given, else the symbol,
  // else the text in textFont (white). For painters that keep no widget per avatar.
  static void paint(QPainter &painter, const QRectF &frame, const QString &text,
                    const std::optional<QString> &symbol, const std::optional<QImage> &picture,
                    const QFont &textFont);
  // The picture a path names, or nothing when it cannot be read.
  static std::optional<QImage> readPicture(const std::optional<QString> &path);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // Reads the picture afresh and settles size and shadow.
  void rebuild();

  QString text_;
  std::optional<QString> symbol_;
  std::optional<QString> path_;
  qreal size_;
  std::optional<QImage> picture_;
};
