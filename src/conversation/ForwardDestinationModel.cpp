/*
 * Keeps the list of chats a message can go to and paints each one as a row. Each new chat list or
 * search text is stored whole and followed by a refilter, which rebuilds the visible rows from the
 * full list, so clearing the search brings back what it had hidden. The delegate knows nothing of
 * the chats themselves: it reads text, preview and avatar parts through the model's roles, and
 * keeps the avatars it has drawn for later paints.
 */
#include "conversation/ForwardDestinationModel.h"

#include "conversation/ConversationViewSupport.h"
#include "core/AvatarView.h"

#include <QApplication>
#include <QPainter>

using namespace ConversationViewSupport;

ForwardDestinationModel::ForwardDestinationModel(QString sourceChatID, QObject *parent)
    : QAbstractListModel(parent), sourceChatID_(std::move(sourceChatID)) {}

QList<Chat> ForwardDestinationModel::destinations(const QList<Chat> &chats,
                                                  const QString &sourceChatID,
                                                  const QString &searchText) {
  QList<Chat> kept;
  for (const Chat &chat : chats) {
    if (!ChatIds::isTelegram(chat.id) || chat.id == sourceChatID)
      continue;
    // Not trimmed: a text of spaces keeps the titles that hold one.
    if (!searchText.isEmpty() && !chat.title.contains(searchText, Qt::CaseInsensitive))
      continue;
    kept.append(chat);
  }
  return kept;
}

void ForwardDestinationModel::setChats(const QList<Chat> &chats) {
  chats_ = chats;
  refilter();
}

void ForwardDestinationModel::setSearchText(const QString &text) {
  searchText_ = text;
  refilter();
}

void ForwardDestinationModel::refilter() {
  // Rows move, come and go as a layout change, not a reset: the chosen row (the view's current
  // index) follows its chat across every update of the chat list.
  emit layoutAboutToBeChanged();
  // The held indexes still name rows of the old list here, so their ids must be read before
  // destinations_ is replaced. A row out of range gives a default chat's id instead of reading
  // past the end.
  const QModelIndexList held = persistentIndexList();
  QStringList heldIDs;
  heldIDs.reserve(held.size());
  for (const QModelIndex &index : held)
    heldIDs << destinations_.value(index.row()).id;
  destinations_ = destinations(chats_, sourceChatID_, searchText_);
  // Where each chat stands now. Should an id occur twice, its later row wins, as insert
  // overwrites.
  QHash<QString, int> rows;
  rows.reserve(destinations_.size());
  for (int row = 0; row < destinations_.size(); ++row)
    rows.insert(destinations_[row].id, row);
  QModelIndexList moved;
  moved.reserve(held.size());
  // The new indexes must match held entry for entry, as Qt pairs the two lists by position. If the
  // held row 2 was chat c and the filter now leaves a and c, rows maps c to 1 and the index moves
  // there; if c was filtered out, -1 turns it into an invalid index and the choice is dropped.
  for (const QString &id : std::as_const(heldIDs)) {
    const int row = rows.value(id, -1);
    moved << (row >= 0 ? index(row) : QModelIndex());
  }
  changePersistentIndexList(held, moved);
  emit layoutChanged();
}

int ForwardDestinationModel::rowCount(const QModelIndex &parent) const {
  // Only the root has rows: a valid parent is itself a row of this flat list and has no children.
  return parent.isValid() ? 0 : int(destinations_.size());
}

QVariant ForwardDestinationModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= destinations_.size())
    return {};
  const Chat &chat = destinations_.at(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return chat.title;
  case chatIDRole:
    return chat.id;
  case previewRole:
    return chat.preview;
  case avatarTextRole:
    return chat.avatarText;
  // A missing symbol or path goes out as an invalid variant, not as an empty string, so that the
  // delegate can turn it back into nullopt.
  case avatarSymbolRole:
    return chat.avatarSymbol ? QVariant(*chat.avatarSymbol) : QVariant();
  case avatarPathRole:
    return chat.avatarPath ? QVariant(*chat.avatarPath) : QVariant();
  default:
    return {};
  }
}

QSize ForwardDestinationDelegate::sizeHint(const QStyleOptionViewItem &option,
                                           const QModelIndex &) const {
  // With the present constants this is 42 + 2 * 6 = 54 for every row, whatever its font or
  // content; the sheet's list relies on that when it asks for uniform item sizes.
  return {option.rect.width(), avatarSize + 2 * verticalPadding};
}

QPixmap ForwardDestinationDelegate::avatar(const QModelIndex &index, qreal devicePixelRatio) const {
  const QString text = index.data(ForwardDestinationModel::avatarTextRole).toString();
  const QVariant symbol = index.data(ForwardDestinationModel::avatarSymbolRole);
  const QVariant path = index.data(ForwardDestinationModel::avatarPathRole);
  // The zero character keeps the parts apart: without it "a" with "bc" and "ab" with "c" would
  // share one key. The pixel ratio belongs to the key because a picture drawn for one screen has
  // the wrong number of pixels for another.
  const QString key =
      QStringList{text, symbol.toString(), path.toString(), QString::number(devicePixelRatio)}.join(
          QChar(0));
  if (const auto found = avatars_.constFind(key); found != avatars_.constEnd())
    return *found;
  // Drawn with the avatar's own painter: a widget that is never shown renders nothing through
  // its shadow effect.
  QPixmap picture(QSize(avatarSize, avatarSize) * devicePixelRatio);
  // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it holds
  // 84 by 84 pixels, while the painter below still draws into a square of 42.
  picture.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap holds undefined pixels, which would show wherever the avatar does not cover its
  // square.
  picture.fill(Qt::transparent);
  {
    // The inner block ends the painter, so the drawing is finished before the picture is copied
    // into the cache.
    QPainter painter(&picture);
    QFont font;
    font.setPixelSize(qMax(1, qRound(avatarSize * AvatarView::textScale)));
    font.setWeight(QFont::DemiBold);
    AvatarView::paint(
        painter, QRectF(0, 0, avatarSize, avatarSize), text,
        symbol.isValid() ? std::optional(symbol.toString()) : std::nullopt,
        AvatarView::readPicture(path.isValid() ? std::optional(path.toString()) : std::nullopt),
        font);
  }
  avatars_.insert(key, picture);
  return picture;
}

void ForwardDestinationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // Cleared only after initStyleOption, which fills both in from the model. The style then draws
  // just the row's background and selection, and the texts below are not drawn twice.
  background.text.clear();
  background.icon = QIcon();
  const QWidget *widget = option.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  painter->save();
  const QRect row = option.rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding,
                                         -verticalPadding);
  const QPixmap picture = avatar(index, painter->device()->devicePixelRatioF());
  painter->drawPixmap(QPoint(row.left(), row.top() + (row.height() - avatarSize) / 2), picture);

  // For a row 480 wide that starts at 0, the text starts at 10 + 42 + 12 = 64 and gets 469 - 64 =
  // 405, as right() is the last pixel inside the padding.
  const int textLeft = row.left() + avatarSize + spacing;
  const int textWidth = row.right() - textLeft;
  QFont titleFont = option.font;
  titleFont.setWeight(QFont::Medium);
  const QFont previewFont = captionFont(option.font);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics previewMetrics(previewFont);
  const QString title = index.data(Qt::DisplayRole).toString();
  const QString preview = index.data(ForwardDestinationModel::previewRole).toString();
  // Title and preview are centred as one block, so a chat with no preview has its title in the
  // middle of the row.
  const int height =
      titleMetrics.height() + (preview.isEmpty() ? 0 : lineSpacing + previewMetrics.height());
  int top = row.top() + (row.height() - height) / 2;

  const bool selected = option.state & QStyle::State_Selected;
  const QPalette &palette = option.palette;
  const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  painter->setFont(titleFont);
  painter->setPen(ink);
  // drawText with a plain string never interprets markup; only line breaks need flattening.
  const auto oneLine = [](QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QChar::LineSeparator, QLatin1Char(' '));
  };
  painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    titleMetrics.elidedText(oneLine(title), Qt::ElideRight, textWidth));
  if (!preview.isEmpty()) {
    top += titleMetrics.height() + lineSpacing;
    // Derived from the title's colour, so it follows the selection too; a selected row keeps more
    // of it to stay readable on the highlight.
    QColor secondary = ink;
    secondary.setAlphaF(selected ? 0.8f : 0.55f);
    painter->setFont(previewFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, top, textWidth, previewMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      previewMetrics.elidedText(oneLine(preview), Qt::ElideRight, textWidth));
  }
  painter->restore();
}
