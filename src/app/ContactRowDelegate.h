#pragma once

#include "core/StatusIconStyle.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

struct ContactRow;

// Paints a ContactRowModel row whole: the round avatar, the name over its subtitle (a green
// "Online", or the secondary text), and in the contacts directory the presence mark on the
// avatar and the network's logo at the trailing edge. A section row is its title. The avatars,
// marks and logos are drawn once and kept by what they show (a picture also by its file's
// modification time), so painting a row draws pixmaps and two lines of text.
class ContactRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  struct Look {
    int avatarSize = 36;
    int spacing = 12;           // between avatar, texts and logo
    int verticalPadding = 6;    // above and below the row's content
    int horizontalPadding = 6;  // before the avatar and after the last part
    bool presenceMarks = false; // the status mark on the avatar and the network logo
  };

  static constexpr int sectionHeight = 28;
  static constexpr int lineSpacing = 3;
  static constexpr int logoSlot = 32;

  explicit ContactRowDelegate(Look look, QObject *parent = nullptr);

  void setStatusIconStyle(StatusIconStyle style);
  StatusIconStyle statusIconStyle() const { return statusIconStyle_; }

  // Whether the position falls on what the row draws (its avatar, its texts, its logo) rather
  // than on the empty space between them.
  bool hitsDrawnPart(const QStyleOptionViewItem &option, const ContactRow &row,
                     const QPoint &position) const;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
  struct Layout {
    QRect avatar;
    QRect title;
    QRect subtitle;
    QRect logo; // empty without presence marks
    QFont titleFont;
    QFont subtitleFont;
    QString titleText; // elided to the room there is
    QString subtitleText;
  };
  Layout layout(const QStyleOptionViewItem &option, const ContactRow &row) const;
  QPixmap avatar(const ContactRow &row, qreal ratio) const;
  QPixmap statusMark(bool online, qreal ratio) const;
  QPixmap logo(bool jabber, qreal ratio) const;
  void paintSection(QPainter *painter, const QStyleOptionViewItem &option,
                    const ContactRow &row) const;

  Look look_;
  StatusIconStyle statusIconStyle_ = StatusIconStyle::aquaTabs;
  mutable QHash<QString, QPixmap> pictures_;
};
