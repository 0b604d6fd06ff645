#include "irc/IRCChannelEditor.h"

#include "core/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qreal buttonSymbolSide = 16;

} // namespace

IRCChannelEditor::IRCChannelEditor(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  // The pane's form decides the margins around the editor.
  layout->setContentsMargins(0, 0, 0, 0);
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(rowsLayout_);

  addButton_ = new QPushButton(QString::fromLatin1(addLabel), this);
  addButton_->setIcon(SymbolIcon::icon(QStringLiteral("plus.circle"), buttonSymbolSide,
                                       palette().color(QPalette::ButtonText)));
  connect(addButton_, &QPushButton::clicked, this, &IRCChannelEditor::addRow);
  layout->addWidget(addButton_, 0, Qt::AlignLeft);
}

void IRCChannelEditor::setRows(const QList<IRCChannelDraft> &rows) {
  rows_ = rows;
  syncRows();
  emit rowsChanged();
}

QLineEdit *IRCChannelEditor::nameField(qsizetype row) const {
  return row >= 0 && row < widgets_.size() ? widgets_[row].field : nullptr;
}

QToolButton *IRCChannelEditor::removeButton(qsizetype row) const {
  return row >= 0 && row < widgets_.size() ? widgets_[row].remove : nullptr;
}

void IRCChannelEditor::removeRow(const QUuid &id) {
  QList<IRCChannelDraft> remaining = rows_;
  remaining.removeIf([&](const IRCChannelDraft &row) { return row.id == id; });
  if (remaining.isEmpty())
    remaining.append(IRCChannelDraft{});
  setRows(remaining);
}

void IRCChannelEditor::addRow() {
  QList<IRCChannelDraft> more = rows_;
  more.append(IRCChannelDraft{});
  setRows(more);
  // What the user types next is the new channel's name: its field takes the keyboard now, in
  // the turn of the click (it is shown already, see syncRows), so no key typed at once is lost.
  widgets_.constLast().field->setFocus(Qt::OtherFocusReason);
}

IRCChannelEditor::RowWidgets IRCChannelEditor::makeRow(const QUuid &id) {
  RowWidgets row;
  row.id = id;
  row.container = new QWidget(this);
  auto *layout = new QHBoxLayout(row.container);
  layout->setContentsMargins(0, 0, 0, 0);

  auto *label = new QLabel(QString::fromLatin1(fieldLabel), row.container);
  row.field = new QLineEdit(row.container);
  row.field->setPlaceholderText(QString::fromLatin1(fieldPrompt));
  row.field->setAccessibleName(QString::fromLatin1(fieldLabel));
  label->setBuddy(row.field);

  row.remove = new QToolButton(row.container);
  row.remove->setAutoRaise(true);
  row.remove->setIcon(SymbolIcon::icon(QStringLiteral("minus.circle"), buttonSymbolSide,
                                       palette().color(QPalette::ButtonText)));
  row.remove->setToolTip(QString::fromLatin1(removeLabel));
  row.remove->setAccessibleName(QString::fromLatin1(removeLabel));

  layout->addWidget(label);
  layout->addWidget(row.field, 1);
  layout->addWidget(row.remove);

  // The row is found again by its widget when it is used: its place in the list can change
  // under it, and a removal goes by the id the row shows at that moment.
  QWidget *container = row.container;
  connect(row.field, &QLineEdit::textEdited, this,
          [this, container](const QString &text) { nameEdited(container, text); });
  connect(row.remove, &QToolButton::clicked, this, [this, container] {
    for (const RowWidgets &shown : std::as_const(widgets_))
      if (shown.container == container) {
        removeRow(shown.id);
        return;
      }
  });
  return row;
}

void IRCChannelEditor::nameEdited(QWidget *container, const QString &text) {
  for (qsizetype i = 0; i < widgets_.size(); ++i)
    if (widgets_[i].container == container) {
      rows_[i].name = text;
      emit rowsChanged();
      return;
    }
}

void IRCChannelEditor::syncRows() {
  QList<RowWidgets> previous = widgets_;
  widgets_.clear();
  for (const IRCChannelDraft &row : std::as_const(rows_)) {
    const auto reusable = std::find_if(previous.begin(), previous.end(),
                                       [&](const RowWidgets &w) { return w.id == row.id; });
    if (reusable != previous.end()) {
      widgets_.append(*reusable);
      previous.erase(reusable);
    } else {
      widgets_.append(makeRow(row.id));
    }
    const RowWidgets &shown = widgets_.constLast();
    // Only a real difference is written, so the cursor of the row being typed in stays put.
    if (shown.field->text() != row.name)
      shown.field->setText(row.name);
  }
  // A row may go from inside its own remove button's click, so its widgets go later.
  for (const RowWidgets &gone : std::as_const(previous)) {
    rowsLayout_->removeWidget(gone.container);
    gone.container->hide();
    gone.container->deleteLater();
  }
  for (const RowWidgets &shown : std::as_const(widgets_))
    rowsLayout_->removeWidget(shown.container);
  // A layout shows a widget added to a shown parent only in a later turn of the event loop, and
  // until then its field cannot take the keyboard: a new row is shown at once.
  for (const RowWidgets &shown : std::as_const(widgets_)) {
    rowsLayout_->addWidget(shown.container);
    shown.container->show();
  }
}
