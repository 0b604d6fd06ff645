#pragma once

#include "core/ChatModel.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class PictureLoader;
class QPainter;
class QRectF;

// The still picture of a Telegram sticker, as the sticker picker and the attachment tiles show
// it: the preview file's picture scaled to fit, or the sticker's emoji ("◇" without one) when
// the file is missing or no picture.
namespace StickerPreview {

inline constexpr auto noEmojiMark = "\u25C7";
inline constexpr qreal emojiPointSize = 36;

QString kindText(StickerFormat format);
// The emoji, a space and the kind text.
QString accessibleText(const QString &emoji, StickerFormat format);
QString fallbackText(const QString &emoji);
// picture: none while it is being read (nothing is drawn), a null image when unreadable.
void paint(QPainter &painter, const QRectF &rect, const std::optional<QImage> &picture,
           const QString &emoji);

} // namespace StickerPreview

// One sticker preview as a widget with no size of its own; its caller frames it.
class StickerPreviewView : public QWidget {
  Q_OBJECT
public:
  StickerPreviewView(const std::optional<QString> &path, const QString &emoji, StickerFormat format,
                     PictureLoader &pictures, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString path_;
  QString emoji_;
  PictureLoader &pictures_;
};
