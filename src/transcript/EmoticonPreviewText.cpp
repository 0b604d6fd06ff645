#include "transcript/EmoticonPreviewText.h"

#include "core/EmojiFont.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/EmoticonPreviewPicture.h"
#include "transcript/SmileyRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

EmoticonPreviewText::EmoticonPreviewText(const QString &text, qint64 revision,
                                         EmoticonPackManager &manager, QWidget *parent)
    : QWidget(parent), text_(text), revision_(revision), manager_(manager),
      pictureHandler_(std::make_unique<EmoticonPreviewPicture>()),
      document_(std::make_unique<QTextDocument>()) {
  document_->setDocumentMargin(0);
  document_->documentLayout()->registerHandler(EmoticonPreviewPicture::objectType,
                                               pictureHandler_.get());
  setAccessibleName(text_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  for (const auto signal :
       {&EmoticonPackManager::packsChanged, &EmoticonPackManager::selectionChanged,
        &EmoticonPackManager::revisionChanged,
        &EmoticonPackManager::pendingPreferencesRequestChanged})
    connect(&manager_, signal, this, &EmoticonPreviewText::rebuild);
  rebuild();
}

EmoticonPreviewText::~EmoticonPreviewText() = default;

QRectF EmoticonPreviewText::fittedRect(const QRectF &area, const QSizeF &pictureSize) {
  const qreal width = pictureSize.width();
  const qreal height = pictureSize.height();
  const qreal scale = std::min(area.width() / std::max<qreal>(width, 1),
                               area.height() / std::max<qreal>(height, 1));
  const QSizeF drawn(width * scale, height * scale);
  return {area.left() + (area.width() - drawn.width()) / 2,
          area.top() + (area.height() - drawn.height()) / 2, drawn.width(), drawn.height()};
}

bool EmoticonPreviewText::write(QTextDocument &document, const QString &text,
                                const EmoticonPackManager &manager) {
  QTextCursor cursor(&document);
  const QFont font = document.defaultFont();
  bool wrotePicture = false;
  for (const SmileyRenderer::Segment &segment : SmileyRenderer::segments(text, manager)) {
    if (segment.kind == SmileyRenderer::Segment::Kind::text) {
      insertWithColourEmoji(cursor, segment.text, font);
      continue;
    }
    const QImage picture(segment.image.toLocalFile());
    if (picture.isNull()) {
      insertWithColourEmoji(cursor, segment.original, font);
      continue;
    }
    QTextCharFormat object;
    object.setObjectType(EmoticonPreviewPicture::objectType);
    object.setProperty(EmoticonPreviewPicture::imageProperty, picture);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
    wrotePicture = true;
  }
  return wrotePicture;
}

// The pictures are loaded again on every rebuild, so a pack changed on disk shows at once.
void EmoticonPreviewText::rebuild() {
  document_->clear();
  document_->setDefaultFont(font());
  write(*document_, text_, manager_);
  document_->setTextWidth(width() > 0 ? width() : -1);
  updateGeometry();
  update();
}

QSize EmoticonPreviewText::sizeHint() const {
  return {qCeil(document_->idealWidth()), qCeil(document_->size().height())};
}

QSize EmoticonPreviewText::minimumSizeHint() const {
  return {0, qCeil(document_->size().height())};
}

void EmoticonPreviewText::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
  context.clip = rect();
  document_->documentLayout()->draw(&painter, context);
}

void EmoticonPreviewText::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  document_->setTextWidth(width());
}

void EmoticonPreviewText::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    rebuild();
}
