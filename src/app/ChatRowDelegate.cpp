/*
 * Gives the rows of the chat list their heights and paints them. paint tells a header row from a
 * chat row by the model's roles. A chat row is painted in steps: the highlight, the avatar, the
 * right-hand column of marks, time and badge, then title and preview. The right-hand column has to
 * come before the text, as its left edge is where the text must stop. Fonts with their metrics are
 * kept between paints for one base font, and avatars, logos, symbols and picture previews come
 * from pictures_.
 */
#include "app/ChatRowDelegate.h"

#include "app/ChatActionRoutes.h"
#include "app/ChatListModel.h"
#include "app/WindowColors.h"
#include "conversation/EmojiTextLine.h"
#include "core/ChatModel.h"
#include "core/ProtocolIcon.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "transcript/EmoticonPreviewText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace {

// Text sizes of the row, in logical pixels.
constexpr int titleSize = 15;
constexpr int previewSize = 13;
constexpr int captionSize = 12;
constexpr int caption2Size = 11;
constexpr int titleLogoGap = 6;
constexpr int previewGap = 4;
constexpr int textLineGap = 7;
// Follows each mark, the last one too, which sets it off from the time.
constexpr int marksGap = 5;
constexpr int statusGap = 8;
constexpr int trailingSpace = 4;
constexpr qreal selectedAlpha = 0.13;
constexpr qreal selectionRadius = 14;
// The selected row of the list that has the keyboard: the highlight colour, stronger than the
// quiet tint of a selection elsewhere, and framed.
constexpr qreal activeSelectedAlpha = 0.3;
constexpr qreal focusFrameWidth = 2;
constexpr qreal selectedPreviewAlpha = 0.65;
using WindowColors::secondaryAlpha;
using WindowColors::withAlpha;

QFont sized(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal) {
  QFont font = base;
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

// The selected chat's tint, and the focused list's mark on the row its keys start from.
void paintHighlight(QPainter &painter, const QRectF &row, const QPalette &palette, bool selected,
                    bool keyboardMark) {
  QPainterPath highlight;
  highlight.addRoundedRect(row, selectionRadius, selectionRadius);
  if (!keyboardMark) {
    if (selected)
      painter.fillPath(highlight, withAlpha(SystemColors::blue, selectedAlpha));
    return;
  }
  const QColor active = palette.color(QPalette::Active, QPalette::Highlight);
  // When no listed chat is selected the keys start from the first chat, which gets the frame but
  // no fill.
  if (selected)
    painter.fillPath(highlight, withAlpha(active, activeSelectedAlpha));
  // A pen is centred on its path, so the frame moves in by half its width, 2 / 2 = 1, to stay
  // inside the row. The radius shrinks by as much, 14 - 1 = 13, so both curves run parallel.
  const qreal inset = focusFrameWidth / 2.0;
  QPainterPath frame;
  frame.addRoundedRect(row.adjusted(inset, inset, -inset, -inset), selectionRadius - inset,
                       selectionRadius - inset);
  painter.strokePath(frame, QPen(active, focusFrameWidth));
}

} // namespace

ChatRowDelegate::ChatRowDelegate(EmoticonPackManager &emoticons, QObject *parent)
    : QStyledItemDelegate(parent), pictures_(emoticons) {}

// A count wins over the unread mark. An empty string asks for a badge without a number, which
// differs from nullopt, no badge at all.
std::optional<QString> ChatRowDelegate::badgeText(const Chat &chat) {
  if (chat.unreadCount > 0)
    return QString::number(chat.unreadCount);
  if (chat.isMarkedUnread)
    return QString();
  return std::nullopt;
}

// A draft takes the place of the preview; the flag tells paintPreview to put the draft label
// before it.
std::pair<QString, bool> ChatRowDelegate::previewLine(const Chat &chat) {
  const bool isDraft = !chat.draftText.isEmpty();
  const QString &text = isDraft ? chat.draftText : chat.preview;
  if (text.size() <= previewLength)
    return {text, isDraft};
  // Far more than a row shows: a text of megabytes is never laid out whole at each paint. Cut
  // after a whole character.
  qsizetype end = previewLength;
  // text[end] is the first unit left out, and it exists because the text is longer than the limit.
  // If it is the second half of a surrogate pair, the first half is left out too.
  if (QChar::isLowSurrogate(text[end].unicode()))
    --end;
  return {text.first(end), isDraft};
}

QString ChatRowDelegate::networkName(const QString &chatID) {
  const ChatActionRoutes::Network network = ChatActionRoutes::networkOf(chatID);
  return ProtocolIcon::protocolName(network == ChatActionRoutes::Network::jabber,
                                    network == ChatActionRoutes::Network::irc);
}

// Keeps the set for one base font and replaces it whole when another comes, so a returned
// reference holds only until a call with a different font.
const ChatRowDelegate::Fonts &ChatRowDelegate::fontsFor(const QFont &base) const {
  const QString key = base.key();
  if (!fonts_ || fonts_->baseKey != key) {
    const QFont title = sized(base, titleSize, QFont::DemiBold);
    const QFont preview = sized(base, previewSize);
    const QFont time = sized(base, captionSize);
    const QFont badge = sized(base, caption2Size, QFont::Bold);
    fonts_.emplace(Fonts{key, title, preview, time, badge, sized(base, captionSize, QFont::Bold),
                         QFontMetricsF(title), QFontMetricsF(preview), QFontMetricsF(time),
                         QFontMetricsF(badge)});
  }
  return *fonts_;
}

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
  const int height = index.data(ChatListModel::headerRole).toBool() ? headerHeight : rowHeight;
  return {option.rect.width(), height};
}

void ChatRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::TextAntialiasing);
  if (index.data(ChatListModel::headerRole).toBool()) {
    paintHeader(*painter, option);
  } else {
    const QVariant chat = index.data(ChatListModel::chatRole);
    // Null for a model of another class; its rows are still painted, without the keyboard mark.
    const auto *rows = qobject_cast<const ChatListModel *>(index.model());
    const bool keyboardMark =
        option.widget && option.widget->hasFocus() && rows && rows->keyboardRow() == index.row();
    if (chat.isValid())
      paintChat(*painter, option, chat.value<Chat>(),
                index.data(ChatListModel::selectedRole).toBool(), keyboardMark);
  }
  painter->restore();
}

void ChatRowDelegate::paintHeader(QPainter &painter, const QStyleOptionViewItem &option) const {
  constexpr int topPadding = 14;
  constexpr int bottomPadding = 5;
  constexpr int symbolGap = 8;
  const QColor color = withAlpha(option.palette.color(QPalette::WindowText), secondaryAlpha);
  const QRectF line =
      QRectF(option.rect)
          .adjusted(horizontalPadding, topPadding, -horizontalPadding, -bottomPadding);
  // The symbol's slot is 12 + 2 = 14 wide, so the text starts 14 + 8 = 22 from the left of the
  // line.
  const QRectF symbol(line.left(), line.top(), captionSize + 2, line.height());
  SymbolIcon::paint(painter, symbol, QStringLiteral("archivebox.fill"), captionSize, QFont::Medium,
                    color);
  painter.setFont(fontsFor(option.font).header);
  painter.setPen(color);
  painter.drawText(line.adjusted(symbol.width() + symbolGap, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(ChatListModel::archivedHeaderText));
}

void ChatRowDelegate::paintChat(QPainter &painter, const QStyleOptionViewItem &option,
                                const Chat &chat, bool selected, bool keyboardMark) const {
  const QRectF row = QRectF(option.rect).adjusted(0, 0, 0, -rowGap);
  paintHighlight(painter, row, option.palette, selected, keyboardMark);
  const QRectF content =
      row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The avatar's pixmap holds its shadow around the disc.
  constexpr qreal shadow = ChatRowPictures::avatarShadowMargin;
  // Moved left and up by the shadow's margin, so the disc and not the shadow starts at the
  // content's edge.
  painter.drawPixmap(
      QPointF(content.left() - shadow, content.center().y() - avatarSide / 2.0 - shadow),
      pictures_.avatar(chat.avatarText, chat.avatarSymbol, chat.avatarPath, avatarSide, ratio));

  const QPalette &palette = option.palette;
  const qreal statusLeft = paintStatus(painter, content, chat, palette, fontsFor(option.font));

  const Fonts &fonts = fontsFor(option.font);
  const QFont &titleFont = fonts.title;
  const QFontMetricsF &titleMetrics = fonts.titleMetrics;
  const QFontMetricsF &previewMetrics = fonts.previewMetrics;
  const qreal textLeft = content.left() + avatarSide + horizontalPadding;
  const qreal textRight = statusLeft - trailingSpace;
  const qreal columnHeight = titleMetrics.height() + textLineGap + previewMetrics.height();
  const qreal top = content.center().y() - columnHeight / 2;

  // Title, cut off at its end, with the logo right after it.
  const qreal titleRoom = qMax<qreal>(0, textRight - textLeft - titleLogoGap - logoSlot);
  // The room already leaves out the gap and the logo's slot, so a long title cannot push the logo
  // into the time; a row too narrow gives 0 instead of a negative width.
  const QString title = titleMetrics.elidedText(chat.title, Qt::ElideRight, titleRoom);
  // paintStatus has left its own font and pen on the painter.
  painter.setFont(titleFont);
  painter.setPen(palette.color(QPalette::WindowText));
  const QRectF titleRect(textLeft, top, titleRoom, titleMetrics.height());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  const ChatActionRoutes::Network network = ChatActionRoutes::networkOf(chat.id);
  const QPixmap logo = pictures_.logo(network == ChatActionRoutes::Network::jabber,
                                      network == ChatActionRoutes::Network::irc, ratio,
                                      palette.color(QPalette::WindowText));
  // Centred on its slot after the title; the Jabber artwork overhangs it.
  const QSizeF logoSize = QSizeF(logo.size()) / logo.devicePixelRatio();
  // Measured from the shortened title, so the logo follows the text shown and not the end of the
  // title's room.
  const QPointF slotCentre(textLeft + titleMetrics.horizontalAdvance(title) + titleLogoGap +
                               logoSlot / 2.0,
                           titleRect.center().y());
  // logoSize is in logical pixels: a logo of 32 pixels at a ratio of 2 is 16 wide, so half of
  // that, 8, goes to either side of the centre.
  painter.drawPixmap(slotCentre - QPointF(logoSize.width() / 2, logoSize.height() / 2), logo);

  const QColor previewColor =
      selected ? withAlpha(palette.color(QPalette::WindowText), selectedPreviewAlpha)
               : withAlpha(palette.color(QPalette::WindowText), secondaryAlpha);
  paintPreview(painter,
               QRectF(textLeft, top + titleMetrics.height() + textLineGap, textRight - textLeft,
                      previewMetrics.height()),
               chat, previewColor, fonts);
}

// Tries three ways in turn: a document with pictures, a line with colour emoji, then plain text.
// The first that applies paints the line and ends the call.
void ChatRowDelegate::paintPreview(QPainter &painter, const QRectF &line, const Chat &chat,
                                   const QColor &color, const Fonts &fonts) const {
  const auto [text, isDraft] = previewLine(chat);
  const QFont &font = fonts.preview;
  const QFontMetricsF &metrics = fonts.previewMetrics;
  painter.setFont(font);
  QRectF rest = line;
  if (isDraft) {
    const QString label = QString::fromLatin1(draftLabel);
    painter.setPen(SystemColors::red);
    painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    rest.setLeft(rest.left() + metrics.horizontalAdvance(label) + previewGap);
  }
  // One line: line breaks in the text show as spaces.
  QString single = text;
  single.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  // Pictures take the room they take; text alone is cut off with an ellipsis.
  std::shared_ptr<QTextDocument> document = pictures_.preview(single, font);
  if (document) {
    painter.save();
    // The document draws from its own origin, so the painter is moved to the line's start; the
    // restore below undoes this and the clip.
    painter.translate(rest.topLeft());
    // Cuts a long line off at the right without an ellipsis; the 4 extra pixels below leave room
    // for what is taller than the text.
    const QRectF clip(0, 0, rest.width(), rest.height() + 4);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout takes its text colour from this palette, not from the painter's pen.
    context.palette.setColor(QPalette::Text, color);
    context.clip = clip;
    document->documentLayout()->draw(&painter, context);
    painter.restore();
    return;
  }
  if (const auto emojiLine = pictures_.colourEmoji(single, font, rest.width())) {
    emojiLine->paint(painter, {rest.left(), rest.center().y() - metrics.height() / 2}, color);
    return;
  }
  const QString elided = metrics.elidedText(single, Qt::ElideRight, rest.width());
  painter.setPen(color);
  painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

// Returns the left edge of the wider of its two lines, the marks with the time and the badge;
// paintChat ends the text a little before it.
qreal ChatRowDelegate::paintStatus(QPainter &painter, const QRectF &content, const Chat &chat,
                                   const QPalette &palette, const Fonts &fonts) const {
  const QColor secondary = withAlpha(palette.color(QPalette::WindowText), secondaryAlpha);
  const QFont &timeFont = fonts.time;
  const QFont &badgeFont = fonts.badge;
  const QFontMetricsF &timeMetrics = fonts.timeMetrics;
  const QFontMetricsF &badgeMetrics = fonts.badgeMetrics;

  QStringList marks;
  if (chat.isPinned)
    marks.append(QStringLiteral("pin.fill"));
  if (chat.isMuted)
    marks.append(QStringLiteral("bell.slash.fill"));
  const qreal timeWidth = timeMetrics.horizontalAdvance(chat.timestamp);
  // With a pin and a bell and a time 40 wide this is 2 * (11 + 5) + 40 = 72.
  const qreal marksWidth = marks.size() * (caption2Size + marksGap) + timeWidth;

  const std::optional<QString> badge = badgeText(chat);
  // A count's badge is at least as wide as it is high, so a single digit does not get a pill
  // narrower than a circle; a badge without a number is two paddings wide.
  const qreal badgeWidth =
      badge ? qMax<qreal>(badgeMetrics.horizontalAdvance(*badge) + 2 * badgePadding,
                          badge->isEmpty() ? 2 * badgePadding : badgeHeight)
            : 0;
  const qreal lineHeight = timeMetrics.height();
  // Without a badge the time line alone is centred, so it sits lower than in a row with one.
  const qreal columnHeight = badge ? lineHeight + statusGap + badgeHeight : lineHeight;
  const qreal top = content.center().y() - columnHeight / 2;
  const qreal right = content.right();

  // Marks line, right-aligned: pin, slashed bell, then the time.
  qreal x = right - marksWidth;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  for (const QString &mark : std::as_const(marks)) {
    painter.drawPixmap(QPointF(x, top + (lineHeight - caption2Size) / 2),
                       pictures_.symbol(mark, caption2Size, secondary, ratio));
    x += caption2Size + marksGap;
  }
  painter.setFont(timeFont);
  painter.setPen(secondary);
  // The extra pixel keeps a rounded width from cutting the last character.
  painter.drawText(QRectF(x, top, timeWidth + 1, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, chat.timestamp);

  if (badge) {
    const QRectF pill(right - badgeWidth, top + lineHeight + statusGap, badgeWidth, badgeHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, badgeHeight / 2.0, badgeHeight / 2.0);
    painter.fillPath(capsule, SystemColors::blue);
    painter.setFont(badgeFont);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, *badge);
  }
  // A row with 72 of marks and time and a badge of 20 gives right - 72.
  return right - qMax(marksWidth, badgeWidth);
}
