#include "app/ChatRowPictures.h"

#include "core/AvatarView.h"
#include "core/ProtocolIcon.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/EmoticonPreviewPicture.h"
#include "transcript/EmoticonPreviewText.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QTextDocument>
#include <QtMath>

namespace {

// One handler draws the pictures of every preview document.
QObject &pictureHandler() {
  static EmoticonPreviewPicture handler;
  return handler;
}

} // namespace

ChatRowPictures::ChatRowPictures(EmoticonPackManager &emoticons)
    : emoticons_(emoticons), avatars_(avatarCacheSize), previews_(previewCacheSize) {}

ChatRowPictures::~ChatRowPictures() = default;

QPixmap ChatRowPictures::avatar(const QString &text, const std::optional<QString> &symbol,
                                const std::optional<QString> &path, qreal side, qreal pixelRatio) {
  QString modified;
  if (path && !path->isEmpty())
    modified = QString::number(QFileInfo(*path).lastModified().toMSecsSinceEpoch());
  const QString key = QStringList{text,     symbol.value_or(QString()), path.value_or(QString()),
                                  modified, QString::number(side),      QString::number(pixelRatio)}
                          .join(QChar(0x1f));
  if (const QPixmap *cached = avatars_.object(key))
    return *cached;
  ++avatarsDrawn_;
  const int pixels = qCeil(side * pixelRatio);
  auto *pixmap = new QPixmap(pixels, pixels);
  pixmap->setDevicePixelRatio(pixelRatio);
  pixmap->fill(Qt::transparent);
  {
    QPainter painter(pixmap);
    QFont font;
    font.setPixelSize(qMax(1, qRound(side * AvatarView::textScale)));
    font.setWeight(QFont::DemiBold);
    AvatarView::paint(painter, QRectF(0, 0, side, side), text, symbol,
                      AvatarView::readPicture(path), font);
  }
  const QPixmap result = *pixmap;
  avatars_.insert(key, pixmap);
  return result;
}

const std::optional<QImage> &ChatRowPictures::logo(const QString &protocolName) {
  auto found = logos_.find(protocolName);
  if (found == logos_.end())
    found = logos_.insert(protocolName,
                          ProtocolIcon::loadLogo(protocolName, ProtocolIcon::defaultLocations()));
  return *found;
}

std::shared_ptr<QTextDocument> ChatRowPictures::preview(const QString &text, const QFont &font) {
  const QString key =
      QString::number(emoticons_.revision()) + QChar(0x1f) + font.key() + QChar(0x1f) + text;
  if (const auto *cached = previews_.object(key))
    return *cached;
  auto document = std::make_shared<QTextDocument>();
  document->setDocumentMargin(0);
  document->setDefaultFont(font);
  document->documentLayout()->registerHandler(EmoticonPreviewPicture::objectType,
                                              &pictureHandler());
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  document->setDefaultTextOption(option);
  if (!EmoticonPreviewText::write(*document, text, emoticons_))
    document.reset();
  previews_.insert(key, new std::shared_ptr<QTextDocument>(document));
  return document;
}
