#pragma once

#include "irc/IRCMember.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QWidget>

// The member rows under one room of the rooms list: a role mark and the nickname per row.
// Drawn rather than built from child widgets, and only the rows in view are painted, so a
// channel of thousands of members costs one widget and redraws as fast as a short one.
// Nicknames are drawn as the text they are; nothing in them is read as markup.
class IRCMemberRows : public QWidget {
  Q_OBJECT

public:
  // The symbol of each role's mark.
  static QString symbol(IRCMember::Role role);
  // The mark's colour: the accent blue for the roles, the secondary text colour for members.
  static QColor colour(IRCMember::Role role, const QPalette &palette);

  explicit IRCMemberRows(QWidget *parent = nullptr);

  QList<IRCMember> members() const { return members_; }
  // Relayouts and repaints only when the members differ from those shown.
  void setMembers(const QList<IRCMember> &members);

  int rowHeight() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  const QPixmap &mark(IRCMember::Role role);

  QList<IRCMember> members_;
  // Each role's mark is drawn once per palette and device ratio, not once per row.
  QHash<IRCMember::Role, QPixmap> marks_;
  qreal marksRatio_ = 0;
};
