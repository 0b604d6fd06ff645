#pragma once

#include "irc/IRCChannelDraft.h"

#include <QList>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QPushButton;
class QVBoxLayout;

// The channel rows of an IRC account in the options: one field and one remove button per row,
// then "Add Channel". The pane that embeds it holds the truth: it gives the rows with setRows()
// when it loads an account and reads rows() when it saves; every keystroke, removal and
// addition changes rows() at once and announces it with rowsChanged(). The editor always shows
// at least one row once removal has run, so an account without channels has a row to type into.
class IRCChannelEditor : public QWidget {
  Q_OBJECT

public:
  static constexpr auto fieldLabel = "Channel";
  static constexpr auto fieldPrompt = "#channel";
  static constexpr auto removeLabel = "Remove channel";
  static constexpr auto addLabel = "Add Channel";

  explicit IRCChannelEditor(QWidget *parent = nullptr);

  QList<IRCChannelDraft> rows() const { return rows_; }
  void setRows(const QList<IRCChannelDraft> &rows);

  // The row widgets, in the order of rows(), for the pane's focus handling and for tests.
  QLineEdit *nameField(qsizetype row) const;
  QToolButton *removeButton(qsizetype row) const;
  QPushButton *addButton() const { return addButton_; }

  // Every row with this id goes; an emptied list becomes one fresh empty row.
  void removeRow(const QUuid &id);
  // A new empty row at the end, as "Add Channel" makes it: its field takes the keyboard at once.
  void addRow();

signals:
  void rowsChanged();

private:
  struct RowWidgets {
    QUuid id;
    QWidget *container = nullptr;
    QLineEdit *field = nullptr;
    QToolButton *remove = nullptr;
  };

  RowWidgets makeRow(const QUuid &id);
  // Brings the row widgets in line with rows_, keeping the widget (and so the focus and cursor)
  // of every row whose id is still there.
  void syncRows();
  void nameEdited(QWidget *container, const QString &text);

  QList<IRCChannelDraft> rows_;
  QList<RowWidgets> widgets_;
  QVBoxLayout *rowsLayout_ = nullptr;
  QPushButton *addButton_ = nullptr;
};
