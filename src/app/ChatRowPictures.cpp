/*
 * Prepares the pictures that chat rows draw: avatars, network logos, symbols, one-line documents
 * with emoticon pictures and lines with coloured emoji. Each request builds a text key from what
 * affects the result, answers from a cache when the key is known, and otherwise makes the picture
 * and stores it. Pixmaps are sized in physical pixels but painted in logical ones. Text results
 * are shared pointers, so a caller can go on using one that its cache has since dropped. An empty
 * pointer is also stored, as the answer that a text needs no special drawing.
 */
#include "app/ChatRowPictures.h"

#include "app/WindowColors.h"
#include "conversation/EmojiTextLine.h"
#include "core/AvatarView.h"
#include "core/EmojiFont.h"
#include "core/ProtocolIcon.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/EmoticonPreviewPicture.h"
#include "transcript/EmoticonPreviewText.h"
#include "transcript/SmileyRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QRadialGradient>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

namespace {

// One handler draws the pictures of every preview document.
QObject &pictureHandler() {
  // Built on first use and kept until the program ends; documents only refer to a registered
  // handler and do not own it.
  static EmoticonPreviewPicture handler;
  return handler;
}

QPixmap blankPixmap(qreal side, qreal pixelRatio) {
  // Rounded up so that a fractional size loses no edge: a side of 62 at ratio 1.25 is 77.5, which
  // gives 78 pixels.
  const int pixels = qCeil(side * pixelRatio);
  QPixmap pixmap(pixels, pixels);
  pixmap.setDevicePixelRatio(pixelRatio);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

} // namespace

// Entries are inserted at the default cost of 1, so these limits count entries: 512 avatars, and
// 4096 texts in each of the other two. Logos and symbols sit in plain hashes, which drop nothing.
ChatRowPictures::ChatRowPictures(EmoticonPackManager &emoticons)
    : emoticons_(emoticons), avatars_(avatarCacheSize), previews_(previewCacheSize),
      emojiLines_(previewCacheSize) {}

ChatRowPictures::~ChatRowPictures() = default;

QPixmap ChatRowPictures::avatar(const QString &text, const std::optional<QString> &symbol,
                                const std::optional<QString> &path, qreal side, qreal pixelRatio) {
  QString modified;
  // The file's time is read on every call, even for a cached avatar, so a picture replaced under
  // the same path gets a new key and is drawn again.
  if (path && !path->isEmpty())
    modified = QString::number(QFileInfo(*path).lastModified().toMSecsSinceEpoch());
  // The separator keeps neighbouring fields apart: without it "ab" with "c" and "a" with "bc"
  // would share a key.
  const QString key = QStringList{text,     symbol.value_or(QString()), path.value_or(QString()),
                                  modified, QString::number(side),      QString::number(pixelRatio)}
                          .join(QChar(0x1f));
  if (const QPixmap *cached = avatars_.object(key))
    return *cached;
  ++avatarsDrawn_;
  const qreal full = side + 2 * avatarShadowMargin;
  auto *pixmap = new QPixmap(blankPixmap(full, pixelRatio));
  {
    // The inner block ends the painter before the pixmap is copied and handed to the cache.
    QPainter painter(pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The soft blue shadow below the disc: blue at 12% fading out over the margin.
    const QRectF disc(avatarShadowMargin, avatarShadowMargin, side, side);
    const QPointF centre = disc.center() + QPointF(0, avatarShadowOffset);
    // For a side of 52 the reach is 26 + 5 = 31, so the colour stays even up to 26/31, about 0.84
    // of the radius, and fades to nothing at 1.
    const qreal reach = side / 2 + avatarShadowMargin;
    QRadialGradient shadow(centre, reach);
    shadow.setColorAt(0, WindowColors::withAlpha(SystemColors::blue, avatarShadowAlpha));
    shadow.setColorAt(side / 2 / reach,
                      WindowColors::withAlpha(SystemColors::blue, avatarShadowAlpha));
    shadow.setColorAt(1, WindowColors::withAlpha(SystemColors::blue, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(centre, reach, reach);
    QFont font;
    // A pixel size must be above zero, which a very small side could round down to.
    font.setPixelSize(qMax(1, qRound(side * AvatarView::textScale)));
    font.setWeight(QFont::DemiBold);
    AvatarView::paint(painter, disc, text, symbol, AvatarView::readPicture(path), font);
  }
  // Copied before the insert: from then on the cache owns the pointer and may delete it. The copy
  // shares its pixels, so it is cheap.
  const QPixmap result = *pixmap;
  avatars_.insert(key, pixmap);
  return result;
}

QPixmap ChatRowPictures::logo(bool jabber, bool irc, qreal pixelRatio, const QColor &symbolColor) {
  const QString name = ProtocolIcon::protocolName(jabber, irc);
  const QString key =
      name + QChar(0x1f) + QString::number(pixelRatio) + QChar(0x1f) + symbolColor.name();
  if (const auto found = logos_.constFind(key); found != logos_.cend())
    return *found;
  // Only a chat that is Jabber and not IRC gets the larger side; with both flags set the slot's
  // side is used.
  const qreal side = jabber && !irc ? ProtocolIcon::jabberLogoSide : ProtocolIcon::slotSide;
  QPixmap pixmap = blankPixmap(side, pixelRatio);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, side, side);
    if (const std::optional<QImage> image =
            ProtocolIcon::loadLogo(name, ProtocolIcon::defaultLocations()))
      painter.drawImage(EmoticonPreviewText::fittedRect(area, image->size()), *image);
    else
      SymbolIcon::paint(painter, area, ProtocolIcon::fallbackSymbol(jabber, irc),
                        ProtocolIcon::slotSide / 2.0, QFont::Medium, symbolColor);
  }
  // The fallback symbol is stored as well, so a logo that could not be read is not looked for
  // again under the same key.
  logos_.insert(key, pixmap);
  return pixmap;
}

QPixmap ChatRowPictures::symbol(const QString &name, qreal pointSize, const QColor &color,
                                qreal pixelRatio) {
  const QString key = name + QChar(0x1f) + QString::number(pointSize) + QChar(0x1f) +
                      QString::number(color.rgba()) + QChar(0x1f) + QString::number(pixelRatio);
  if (const auto found = symbols_.constFind(key); found != symbols_.cend())
    return *found;
  QPixmap pixmap = blankPixmap(pointSize, pixelRatio);
  {
    QPainter painter(&pixmap);
    SymbolIcon::paint(painter, QRectF(0, 0, pointSize, pointSize), name, pointSize, QFont::Normal,
                      color);
  }
  symbols_.insert(key, pixmap);
  return pixmap;
}

std::shared_ptr<QTextDocument> ChatRowPictures::lineDocument(const QFont &font) {
  auto document = std::make_shared<QTextDocument>();
  // Removes the document's default margin, which would shift the text away from where the row
  // places it.
  document->setDocumentMargin(0);
  document->setDefaultFont(font);
  document->documentLayout()->registerHandler(EmoticonPreviewPicture::objectType,
                                              &pictureHandler());
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  document->setDefaultTextOption(option);
  return document;
}

std::shared_ptr<QTextDocument> ChatRowPictures::preview(const QString &text, const QFont &font) {
  // The pack's revision is part of the key, so after a change of pack the old entries are no
  // longer found and age out of the cache.
  const QString key =
      QString::number(emoticons_.revision()) + QChar(0x1f) + font.key() + QChar(0x1f) + text;
  // A null pointer here means the text is not known yet; a pointer to an empty shared pointer
  // means it is known to have no picture.
  if (const auto *cached = previews_.object(key))
    return *cached;
  // Most previews hold no emoticon picture: those are drawn as plain text, with no document.
  const QList<SmileyRenderer::Segment> segments = SmileyRenderer::segments(text, emoticons_);
  const bool hasPicture =
      std::any_of(segments.cbegin(), segments.cend(), [](const SmileyRenderer::Segment &segment) {
        return segment.kind == SmileyRenderer::Segment::Kind::image;
      });
  std::shared_ptr<QTextDocument> document;
  if (hasPicture) {
    document = lineDocument(font);
    if (!EmoticonPreviewText::write(*document, text, emoticons_))
      document.reset();
  }
  previews_.insert(key, new std::shared_ptr<QTextDocument>(document));
  return document;
}

std::shared_ptr<const EmojiTextLine> ChatRowPictures::colourEmoji(const QString &text,
                                                                  const QFont &font, qreal width) {
  // Most previews hold no emoji: told by one pass over the text, without a key to make.
  if (emojiRuns(text).isEmpty())
    return {};
  // The width belongs to the key because it decides where the line is cut off.
  const QString key = font.key() + QChar(0x1f) + QString::number(width) + QChar(0x1f) + text;
  if (const auto *cached = emojiLines_.object(key))
    return *cached;
  auto line = std::make_shared<const EmojiTextLine>(text, font, width);
  if (!line->hasEmoji())
    line.reset();
  emojiLines_.insert(key, new std::shared_ptr<const EmojiTextLine>(line));
  return line;
}
