#include "app/ContactRowDelegate.h"

#include "app/ContactRowModel.h"
#include "core/AvatarView.h"
#include "core/ContactStatusIcon.h"
#include "core/ProtocolIcon.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>

namespace {

const QColor contactRowOnlineGreen(52, 199, 89);
constexpr int contactRowMarkPadding = 1;
constexpr int contactRowCaptionDelta = 2; // the caption is this much smaller than the body

// The widget drawn once into a pixmap of its own size at the ratio given.
QPixmap contactRowSnapshot(QWidget &widget, qreal ratio) {
  QPixmap pixmap(widget.size() * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  widget.render(&pixmap, {}, {}, QWidget::DrawChildren);
  return pixmap;
}

} // namespace

ContactRowDelegate::ContactRowDelegate(Look look, QObject *parent)
    : QStyledItemDelegate(parent), look_(look) {}

void ContactRowDelegate::setStatusIconStyle(StatusIconStyle style) {
  statusIconStyle_ = style;
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
  const auto row = index.data(ContactRowModel::rowRole).value<ContactRow>();
  if (row.kind == ContactRow::Kind::section)
    return {option.rect.width(), sectionHeight};
  const QFontMetrics body(option.font);
  const int texts = 2 * body.height() + lineSpacing;
  return {option.rect.width(), qMax(look_.avatarSize, texts) + 2 * look_.verticalPadding};
}

QPixmap ContactRowDelegate::avatar(const ContactRow &row, qreal ratio) const {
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

void ContactRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
  const auto row = index.data(ContactRowModel::rowRole).value<ContactRow>();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (row.kind == ContactRow::Kind::section) {
    paintSection(painter, option, row);
    painter->restore();
    return;
  }
  if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
    QColor hover = option.palette.color(QPalette::WindowText);
    hover.setAlphaF(option.state & QStyle::State_Selected ? 0.1f : 0.05f);
    painter->fillRect(option.rect, hover);
  }
  const bool enabled = option.state & QStyle::State_Enabled;
  if (!enabled)
    painter->setOpacity(0.5);
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QRect content = option.rect.adjusted(look_.horizontalPadding, look_.verticalPadding,
                                             -look_.horizontalPadding, -look_.verticalPadding);
  const QRect avatarRect(content.left(), content.center().y() - look_.avatarSize / 2 + 1,
                         look_.avatarSize, look_.avatarSize);
  painter->drawPixmap(avatarRect.topLeft(), avatar(row, ratio));
  if (look_.presenceMarks) {
    const QPixmap mark = statusMark(row.isOnline, ratio);
    const QSizeF size = mark.deviceIndependentSize();
    painter->drawPixmap(
        QPointF(avatarRect.right() + 1 - size.width(), avatarRect.bottom() + 1 - size.height()),
        mark);
  }

  int textRight = content.right();
  if (look_.presenceMarks) {
    const QRect slot(content.right() + 1 - logoSlot, content.center().y() - logoSlot / 2 + 1,
                     logoSlot, logoSlot);
    const QPixmap picture = logo(row.kind == ContactRow::Kind::jabber, ratio);
    const QSizeF size = picture.deviceIndependentSize();
    painter->drawPixmap(QPointF(slot.center().x() + 1 - size.width() / 2,
                                slot.center().y() + 1 - size.height() / 2),
                        picture);
    textRight = slot.left() - look_.spacing;
  }

  const int textLeft = avatarRect.right() + 1 + look_.spacing;
  const int width = qMax(0, textRight - textLeft);
  QFont titleFont = option.font;
  titleFont.setWeight(QFont::Medium);
  QFont captionFont = option.font;
  captionFont.setPointSizeF(qMax(1.0, captionFont.pointSizeF() - contactRowCaptionDelta));
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics captionMetrics(captionFont);
  const int block = titleMetrics.height() + lineSpacing + captionMetrics.height();
  const int top = content.center().y() - block / 2 + 1;
  painter->setFont(titleFont);
  painter->setPen(option.palette.color(QPalette::WindowText));
  painter->drawText(QRect(textLeft, top, width, titleMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    titleMetrics.elidedText(row.title, Qt::ElideRight, width));
  painter->setFont(captionFont);
  painter->setPen(row.subtitleIsOnline ? contactRowOnlineGreen
                                       : option.palette.color(QPalette::PlaceholderText));
  painter->drawText(
      QRect(textLeft, top + titleMetrics.height() + lineSpacing, width, captionMetrics.height()),
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      captionMetrics.elidedText(row.subtitle, Qt::ElideRight, width));
  painter->restore();
}
