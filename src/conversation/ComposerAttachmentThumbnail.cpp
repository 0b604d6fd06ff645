#include "conversation/ComposerAttachmentThumbnail.h"

#include "conversation/AttachmentThumbnails.h"
#include "conversation/ConversationViewSupport.h"
#include "conversation/PictureGridView.h"
#include "conversation/PlainText.h"
#include "conversation/StickerPreview.h"
#include "core/SymbolIcon.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int tileSpacing = 4;
constexpr qreal boxCornerRadius = 8;
constexpr qreal boxFillOpacity = 0.04;
constexpr int removeButtonSide = 18;
constexpr auto removeSymbol = "xmark.circle.fill";

} // namespace

// The preview box: the thumbnail or file icon scaled to fit, over a faint rounded plate.
class ComposerAttachmentThumbnail::PreviewBox : public QWidget {
public:
  explicit PreviewBox(QWidget *parent) : QWidget(parent) { setFixedSize(boxWidth, boxHeight); }
  QIcon icon;
  QImage thumbnail;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor plate = palette().color(QPalette::WindowText);
    plate.setAlphaF(boxFillOpacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), boxCornerRadius, boxCornerRadius);
    painter.fillPath(path, plate);
    if (!thumbnail.isNull()) {
      PictureCells::drawFitted(painter, rect(), thumbnail);
    } else if (!icon.isNull()) {
      const int side = qMin(width(), height());
      icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
    }
  }
};

// The remove button: its symbol alone, no bezel or background in any state. Painted here rather
// than styled by a style sheet, which would cost every tile a style of its own.
class ComposerAttachmentThumbnail::RemoveButton : public QToolButton {
public:
  using QToolButton::QToolButton;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    if (!icon().isNull()) {
      icon().paint(&painter, rect());
      return;
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

namespace {

// The same for every tile: drawn once.
const QIcon &removeIcon() {
  static const QIcon icon =
      SymbolIcon::icon(QString::fromLatin1(removeSymbol), removeButtonSide, QColor(0, 0, 0, 178));
  return icon;
}

} // namespace

QString ComposerAttachmentThumbnail::fileName(const QString &path) {
  return QFileInfo(path).fileName();
}

ComposerAttachmentThumbnail::ComposerAttachmentThumbnail(const ComposerAttachment &attachment,
                                                         std::function<void()> remove,
                                                         PictureLoader &stickerPictures,
                                                         QWidget *parent)
    : QWidget(parent), attachmentID_(attachment.id), remove_(std::move(remove)) {
  setObjectName(QStringLiteral("attachmentTile"));
  const QString name = fileName(attachment.path);
  setToolTip(PlainText::toolTip(name));
  setAccessibleName(name);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(tileSpacing);

  box_ = new PreviewBox(this);
  box_->setObjectName(QStringLiteral("attachmentPreview"));
  if (const auto *sticker = std::get_if<StickerChoice>(&attachment.kind)) {
    // Stickers show their own still picture and never ask for a thumbnail.
    auto *preview = new StickerPreviewView(sticker->path, sticker->emoji, sticker->format,
                                           stickerPictures, box_);
    preview->setGeometry(box_->rect());
  } else {
    box_->icon = AttachmentThumbnails::fileIcon(attachment.path);
    requestThumbnail(attachment.path);
  }
  column->addWidget(box_, 0, Qt::AlignHCenter);

  auto *removeButton = new RemoveButton(box_);
  removeButton->setObjectName(QStringLiteral("removeAttachmentButton"));
  removeButton->setAccessibleName(tr("Remove ") + name);
  removeButton->setIcon(removeIcon());
  if (removeButton->icon().isNull())
    removeButton->setText(QStringLiteral("\u2715"));
  removeButton->setFixedSize(removeButtonSide, removeButtonSide);
  removeButton->move(boxWidth - removeButtonSide, 0);
  connect(removeButton, &QToolButton::clicked, this, [this] {
    if (remove_)
      remove_();
  });

  auto *label = new QLabel(name, this);
  label->setObjectName(QStringLiteral("attachmentName"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setFont(ConversationViewSupport::captionFont(label->font()));
  // One line: a long name is cut at the tile's width rather than widening it.
  label->setMinimumWidth(1);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  label->setAlignment(Qt::AlignHCenter);
  column->addWidget(label);
}

void ComposerAttachmentThumbnail::requestThumbnail(const QString &path) {
  // The watcher is a member: when the tile goes, a thumbnail still being made is dropped.
  connect(&thumbnailWatcher_, &QFutureWatcher<QImage>::finished, this, [this] {
    const QImage image = thumbnailWatcher_.result();
    if (image.isNull())
      return;
    thumbnail_ = image;
    box_->thumbnail = image;
    box_->update();
    emit thumbnailShown();
  });
  thumbnailWatcher_.setFuture(
      QtConcurrent::run([path] { return AttachmentThumbnails::make(path); }));
}
