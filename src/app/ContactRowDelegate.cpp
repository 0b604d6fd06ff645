/*
 * Paints a contact row from the ContactRow that the model hands over through rowRole. layout()
 * works out where the avatar, texts and logo go, and both paint() and hitsDrawnPart() use it, so a
 * click is tested against the rectangles that were drawn. The avatar, status mark and logo come
 * from avatar(), statusMark() and logo(), which share the pictures_ hash: a picture is looked up
 * by a key naming its contents and the pixel ratio, and on a miss a real widget is rendered into a
 * pixmap. Because widgets are created on the way, painting has to stay in the GUI thread.
 */
#include "app/ContactRowDelegate.h"

#include "app/ContactRowModel.h"
#include "core/AvatarView.h"
#include "core/ContactStatusIcon.h"
#include "core/ProtocolIcon.h"
#include "core/SystemColors.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>

namespace {

constexpr int contactRowMarkPadding = 1;
constexpr int contactRowCaptionDelta = 2; // the caption is this much smaller than the body

// The widget drawn once into a pixmap of its own size at the ratio given.
QPixmap contactRowSnapshot(QWidget &widget, qreal ratio) {
  // Sized in device pixels: a 36-point widget at ratio 2 gets 72 by 72 pixels, and the ratio set
  // next makes it measure 36 by 36 again when drawn.
  QPixmap pixmap(widget.size() * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, so it is cleared before the widget leaves parts of it
  // unpainted.
  pixmap.fill(Qt::transparent);
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  // DrawChildren without DrawWindowBackground leaves out the window's background, so what
  // surrounds a round picture stays transparent.
  widget.render(&pixmap, {}, {}, QWidget::DrawChildren);
  return pixmap;
}

} // namespace

ContactRowDelegate::ContactRowDelegate(Look look, QObject *parent)
    : QStyledItemDelegate(parent), look_(look) {}

// Marks drawn in the earlier style may stay in pictures_, since the style's id is part of their
// key. No repaint is asked for here, so a view shows the new marks when it next paints.
void ContactRowDelegate::setStatusIconStyle(StatusIconStyle style) {
  statusIconStyle_ = style;
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
  const auto row = index.data(ContactRowModel::rowRole).value<ContactRow>();
  if (row.kind == ContactRow::Kind::section)
    return {option.rect.width(), sectionHeight};
  const QFontMetrics body(option.font);
  // Both lines are measured in the body font, although layout() draws the subtitle smaller. With a
  // font height of 17 the texts need 2 * 17 + 3 = 37, more than a 36-point avatar, and a padding
  // of 6 makes the row 49 high.
  const int texts = 2 * body.height() + lineSpacing;
  return {option.rect.width(), qMax(look_.avatarSize, texts) + 2 * look_.verticalPadding};
}

QPixmap ContactRowDelegate::avatar(const ContactRow &row, qreal ratio) const {
  // The modification time makes a picture replaced under the same path count as a new one. Without
  // a path the stamp stays empty, and rows with the same initials share one pixmap.
  QString stamp;
  if (row.avatarPath)
    stamp = *row.avatarPath + u'@' +
            QString::number(QFileInfo(*row.avatarPath).lastModified().toMSecsSinceEpoch());
  const QString key = QStringLiteral("avatar|%1|%2|%3|%4")
                          .arg(row.initials, stamp)
                          .arg(look_.avatarSize)
                          .arg(ratio);
  if (const auto found = pictures_.constFind(key); found != pictures_.cend())
    return *found;
  AvatarView view(row.initials, std::nullopt, row.avatarPath, look_.avatarSize);
  // Passing null removes any graphics effect set on the view, so the snapshot holds the bare
  // avatar.
  view.setGraphicsEffect(nullptr);
  return pictures_[key] = contactRowSnapshot(view, ratio);
}

QPixmap ContactRowDelegate::statusMark(bool online, qreal ratio) const {
  const QString key = QStringLiteral("status|%1|%2|%3")
                          .arg(statusIconStyleId(statusIconStyle_))
                          .arg(online)
                          .arg(ratio);
  if (const auto found = pictures_.constFind(key); found != pictures_.cend())
    return *found;
  ContactStatusIcon icon(online, statusIconStyle_);
  const QPixmap mark = contactRowSnapshot(icon, ratio);
  // Laid on a white circle, one point larger on every side.
  const QSizeF markSize = mark.deviceIndependentSize();
  // A 10-point mark gets a 12-point plate, which is 24 pixels across at ratio 2.
  const QSizeF plate = markSize + QSizeF(2 * contactRowMarkPadding, 2 * contactRowMarkPadding);
  QPixmap pixmap((plate * ratio).toSize());
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(QPointF(0, 0), plate));
  painter.drawPixmap(QPointF(contactRowMarkPadding, contactRowMarkPadding), mark);
  // Ended before the pixmap is stored, so that the hash and the caller share finished pixels.
  painter.end();
  return pictures_[key] = pixmap;
}

QPixmap ContactRowDelegate::logo(bool jabber, qreal ratio) const {
  const QString key = QStringLiteral("logo|%1|%2").arg(jabber).arg(ratio);
  if (const auto found = pictures_.constFind(key); found != pictures_.cend())
    return *found;
  ProtocolIcon icon(jabber, false);
  // The Jabber logo is drawn larger than its slot: the snapshot takes its whole size.
  const int side = icon.logoSide();
  icon.setFixedSize(side, side);
  return pictures_[key] = contactRowSnapshot(icon, ratio);
}

void ContactRowDelegate::paintSection(QPainter *painter, const QStyleOptionViewItem &option,
                                      const ContactRow &row) const {
  QFont font = option.font;
  font.setWeight(QFont::DemiBold);
  painter->setFont(font);
  painter->setPen(option.palette.color(QPalette::Disabled, QPalette::WindowText));
  const QRect text = option.rect.adjusted(look_.horizontalPadding, 0, -look_.horizontalPadding, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(row.title, Qt::ElideRight, text.width()));
}

ContactRowDelegate::Layout ContactRowDelegate::layout(const QStyleOptionViewItem &option,
                                                      const ContactRow &row) const {
  Layout parts;
  const QRect content = option.rect.adjusted(look_.horizontalPadding, look_.verticalPadding,
                                             -look_.horizontalPadding, -look_.verticalPadding);
  // QRect's centre rounds down and its right and bottom edges are inclusive, hence the + 1. For
  // content from y 6 to 41 the centre is 23, and 23 - 18 + 1 puts a 36-point avatar at 6 again.
  parts.avatar = QRect(content.left(), content.center().y() - look_.avatarSize / 2 + 1,
                       look_.avatarSize, look_.avatarSize);
  int textRight = content.right();
  if (look_.presenceMarks) {
    parts.logo = QRect(content.right() + 1 - logoSlot, content.center().y() - logoSlot / 2 + 1,
                       logoSlot, logoSlot);
    textRight = parts.logo.left() - look_.spacing;
  }
  const int textLeft = parts.avatar.right() + 1 + look_.spacing;
  // In a very narrow row the avatar and logo can leave less than nothing; 0 keeps the text widths
  // from going negative.
  const int width = qMax(0, textRight - textLeft);
  parts.titleFont = option.font;
  parts.titleFont.setWeight(QFont::Medium);
  parts.subtitleFont = option.font;
  // A point size must be above zero, so the caption stops at 1: 13 becomes 11, but 2.5 becomes 1.
  parts.subtitleFont.setPointSizeF(
      qMax(1.0, parts.subtitleFont.pointSizeF() - contactRowCaptionDelta));
  const QFontMetrics titleMetrics(parts.titleFont);
  const QFontMetrics subtitleMetrics(parts.subtitleFont);
  parts.titleText = titleMetrics.elidedText(row.title, Qt::ElideRight, width);
  parts.subtitleText = subtitleMetrics.elidedText(row.subtitle, Qt::ElideRight, width);
  // The two lines are centred as one block: heights of 17 and 14 make 17 + 3 + 14 = 34, so with
  // the centre at 23 the title starts at 23 - 17 + 1 = 7.
  const int block = titleMetrics.height() + lineSpacing + subtitleMetrics.height();
  const int top = content.center().y() - block / 2 + 1;
  // Each text's rectangle is as wide as the text drawn in it.
  parts.title = QRect(textLeft, top, qMin(width, titleMetrics.horizontalAdvance(parts.titleText)),
                      titleMetrics.height());
  parts.subtitle = QRect(textLeft, top + titleMetrics.height() + lineSpacing,
                         qMin(width, subtitleMetrics.horizontalAdvance(parts.subtitleText)),
                         subtitleMetrics.height());
  return parts;
}

bool ContactRowDelegate::hitsDrawnPart(const QStyleOptionViewItem &option, const ContactRow &row,
                                       const QPoint &position) const {
  // The position must be in the same coordinates as option.rect. Without presence marks the logo
  // rectangle is empty and contains no point.
  const Layout parts = layout(option, row);
  return parts.avatar.contains(position) || parts.title.contains(position) ||
         parts.subtitle.contains(position) || parts.logo.contains(position);
}

void ContactRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
  const auto row = index.data(ContactRowModel::rowRole).value<ContactRow>();
  // The view uses one painter for many rows, so font, pen and opacity set here must not reach the
  // next one; both ways out restore it.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (row.kind == ContactRow::Kind::section) {
    paintSection(painter, option, row);
    painter->restore();
    return;
  }
  if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
    QColor hover = option.palette.color(QPalette::WindowText);
    // Selection wins over hover: a row that is both gets the stronger tint.
    hover.setAlphaF(option.state & QStyle::State_Selected ? 0.1f : 0.05f);
    painter->fillRect(option.rect, hover);
  }
  const bool enabled = option.state & QStyle::State_Enabled;
  if (!enabled)
    painter->setOpacity(0.5);
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const Layout parts = layout(option, row);
  painter->drawPixmap(parts.avatar.topLeft(), avatar(row, ratio));
  if (look_.presenceMarks) {
    const QPixmap mark = statusMark(row.isOnline, ratio);
    const QSizeF size = mark.deviceIndependentSize();
    // The mark's bottom right corner meets the avatar's: with the avatar's right() at 41, a
    // 12-point mark starts at 41 + 1 - 12 = 30.
    painter->drawPixmap(
        QPointF(parts.avatar.right() + 1 - size.width(), parts.avatar.bottom() + 1 - size.height()),
        mark);
    const QPixmap picture = logo(row.kind == ContactRow::Kind::jabber, ratio);
    // Centred by its own size, so a logo larger than its slot spills over evenly. A 32-point slot
    // at x 100 has its centre at 115; with the + 1, a 40-point logo starts at 116 - 20 = 96.
    const QSizeF logoSize = picture.deviceIndependentSize();
    painter->drawPixmap(QPointF(parts.logo.center().x() + 1 - logoSize.width() / 2,
                                parts.logo.center().y() + 1 - logoSize.height() / 2),
                        picture);
  }
  painter->setFont(parts.titleFont);
  painter->setPen(option.palette.color(QPalette::WindowText));
  painter->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    parts.titleText);
  painter->setFont(parts.subtitleFont);
  // ContactRow::jabber() leaves subtitleIsOnline false, so an online Jabber contact shows it by
  // the mark, not by this colour.
  painter->setPen(row.subtitleIsOnline ? SystemColors::green
                                       : option.palette.color(QPalette::PlaceholderText));
  painter->drawText(parts.subtitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    parts.subtitleText);
  painter->restore();
}
