/*
 * Paints a channel's members as rows of equal height, each with a role mark and an elided
 * nickname. The row height follows the font and drives both the size hints and the choice of rows
 * to paint, so the two agree on where a row lies. Marks are rendered on first use and kept until
 * the palette, font or device pixel ratio changes.
 */
#include "irc/IRCMemberRows.h"

#include "core/SymbolIcon.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace {

constexpr int verticalPadding = 5;
constexpr int leadingPadding = 8;
constexpr int markWidth = 20;
constexpr int markSide = 13;
constexpr int markSpacing = 10;
// The accent blue of the role marks.
constexpr QColor roleBlue(0x1f, 0x6f, 0xe5);

struct RoleMark {
  IRCMember::Role role;
  const char *symbol;
};

constexpr RoleMark roleMarks[] = {
    {IRCMember::Role::owner, "crown.fill"},       {IRCMember::Role::administrator, "shield.fill"},
    {IRCMember::Role::operatorRole, "star.fill"}, {IRCMember::Role::voiced, "speaker.wave.2.fill"},
    {IRCMember::Role::member, "person.fill"},
};

} // namespace

QString IRCMemberRows::symbol(IRCMember::Role role) {
  for (const RoleMark &mark : roleMarks)
    if (mark.role == role)
      return QString::fromLatin1(mark.symbol);
  return QStringLiteral("person.fill");
}

QColor IRCMemberRows::colour(IRCMember::Role role, const QPalette &palette) {
  return role == IRCMember::Role::member ? palette.color(QPalette::PlaceholderText) : roleBlue;
}

IRCMemberRows::IRCMemberRows(QWidget *parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void IRCMemberRows::setMembers(const QList<IRCMember> &members) {
  // The comparison covers order, spelling and role, so a reordered list is repainted too.
  if (members == members_)
    return;
  const bool resized = members.size() != members_.size();
  members_ = members;
  // The height depends on the number of rows alone, so a change of names or roles needs only a
  // repaint.
  if (resized)
    updateGeometry();
  update();
}

int IRCMemberRows::rowHeight() const {
  return qMax(fontMetrics().height(), markSide) + 2 * verticalPadding;
}

QSize IRCMemberRows::sizeHint() const {
  return {leadingPadding + markWidth + markSpacing + 120, int(members_.size()) * rowHeight()};
}

// Leaves no width for nicknames, which are elided when space runs out, but keeps the full height
// of all rows.
QSize IRCMemberRows::minimumSizeHint() const {
  return {leadingPadding + markWidth + markSpacing, int(members_.size()) * rowHeight()};
}

void IRCMemberRows::changeEvent(QEvent *event) {
  // The kept marks carry the old palette's colours, and a new font can change the row height.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    marks_.clear();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

const QPixmap &IRCMemberRows::mark(IRCMember::Role role) {
  // The ratio starts at 0, so the first call always records the real one; moving to a screen with
  // another ratio drops pixmaps of the wrong resolution.
  if (marksRatio_ != devicePixelRatioF()) {
    marks_.clear();
    marksRatio_ = devicePixelRatioF();
  }
  auto it = marks_.find(role);
  if (it == marks_.end()) {
    const QIcon icon = SymbolIcon::icon(symbol(role), markSide, colour(role, palette()));
    it = marks_.insert(role, icon.pixmap(QSize(markSide, markSide), marksRatio_));
  }
  return *it;
}

void IRCMemberRows::paintEvent(QPaintEvent *event) {
  if (members_.isEmpty())
    return;
  QPainter painter(this);
  const int height = rowHeight();
  const qsizetype lastRow = members_.size() - 1;
  // With rows 27 pixels high, an exposed area from y 30 to 80 covers rows 1 to 2. Clamping keeps
  // the indexes valid when the area reaches below the last row.
  const qsizetype first = std::clamp<qsizetype>(event->rect().top() / height, 0, lastRow);
  const qsizetype last = std::clamp<qsizetype>(event->rect().bottom() / height, 0, lastRow);
  const int textLeft = leadingPadding + markWidth + markSpacing;
  const int textWidth = qMax(0, width() - textLeft);
  painter.setPen(palette().color(QPalette::WindowText));
  for (qsizetype i = first; i <= last; ++i) {
    const int top = int(i) * height;
    // The reference points into the hash, where a later insertion may move entries, so it is used
    // before the next call of mark().
    const QPixmap &pixmap = mark(members_[i].role);
    painter.drawPixmap(leadingPadding + (markWidth - markSide) / 2, top + (height - markSide) / 2,
                       pixmap);
    const QString nickname =
        fontMetrics().elidedText(members_[i].nickname, Qt::ElideRight, textWidth);
    painter.drawText(QRect(textLeft, top, textWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                     nickname);
  }
}
