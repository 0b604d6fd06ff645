#pragma once

#include "app/ChatRowPictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStyledItemDelegate>
#include <optional>

class EmoticonPackManager;
struct Chat;

// Draws one row of the chat list from its Chat alone: the avatar, the title with the logo of
// its network, the draft or the last message's preview, the pin and mute marks with the time,
// the unread badge, and the highlight of the selected chat. While the list has the keyboard, the
// row its Up and Down keys start from (the selected chat's, else the first chat's) is marked:
// the active highlight and a frame in the highlight colour. Also the archived group's header.
// Keeps nothing per row; pictures and previews come prepared from ChatRowPictures.
class ChatRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  // Sizes in logical pixels.
  static constexpr int avatarSide = 52;
  static constexpr int horizontalPadding = 12;
  static constexpr int verticalPadding = 11;
  static constexpr int rowGap = 3;
  static constexpr int rowHeight = avatarSide + 2 * verticalPadding + rowGap;
  static constexpr int headerHeight = 35;
  static constexpr int logoSlot = 32;
  static constexpr int badgeHeight = 20;
  static constexpr int badgePadding = 7;
  static constexpr auto draftLabel = "Draft:";

  explicit ChatRowDelegate(EmoticonPackManager &emoticons, QObject *parent = nullptr);

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  // The badge's text: the count in full when above zero, empty for a chat only marked unread;
  // nothing when there is no badge.
  static std::optional<QString> badgeText(const Chat &chat);
  // The most UTF-16 units of a draft or a last message the preview line takes.
  static constexpr qsizetype previewLength = 300;

  // The text on the preview line (its start, for a long text), and whether it is a draft.
  static std::pair<QString, bool> previewLine(const Chat &chat);
  // The protocol name of a chat's network, for its logo.
  static QString networkName(const QString &chatID);

  ChatRowPictures &pictures() const { return pictures_; }

private:
  // The row's fonts and their metrics, made once per base font.
  struct Fonts {
    QString baseKey;
    QFont title, preview, time, badge, header;
    QFontMetricsF titleMetrics{title}, previewMetrics{preview}, timeMetrics{time},
        badgeMetrics{badge};
  };
  const Fonts &fontsFor(const QFont &base) const;
  // keyboardMark: the list has the keyboard and this is the row its Up and Down start from.
  void paintChat(QPainter &painter, const QStyleOptionViewItem &option, const Chat &chat,
                 bool selected, bool keyboardMark) const;
  void paintHeader(QPainter &painter, const QStyleOptionViewItem &option) const;
  // Draws the marks, time and badge at the row's trailing edge; answers their left edge.
  qreal paintStatus(QPainter &painter, const QRectF &content, const Chat &chat,
                    const QPalette &palette, const Fonts &fonts) const;
  void paintPreview(QPainter &painter, const QRectF &line, const Chat &chat, const QColor &color,
                    const Fonts &fonts) const;

  mutable ChatRowPictures pictures_;
  mutable std::optional<Fonts> fonts_;
};
