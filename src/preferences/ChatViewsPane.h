#pragma once

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QString>

class BuiltInStyleCard;
class CardButton;
class InstalledStyleRow;
class MessageViewSelection;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The Chat Views pane: a header naming the inspected style with "Apply", the six built-in
// styles as preview cards, the installed message styles as rows and the line on installing
// more. Inspecting and applying are the window's selection; the pane keeps no state of its own.
// A change of inspection or application only re-marks the cards and rows; the rows are built
// again when the installed styles change, and re-read their variants when one is chosen.
class ChatViewsPane : public QScrollArea {
  Q_OBJECT
public:
  explicit ChatViewsPane(MessageViewSelection &selection, QWidget *parent = nullptr);

  const QList<BuiltInStyleCard *> &cards() const { return cards_; }
  const QList<InstalledStyleRow *> &rows() const { return rows_; }
  QPushButton *applyButton() const { return apply_; }

private:
  QWidget *buildHeader();
  QWidget *buildCardGrid();
  void rebuildRows();
  void refreshRows();
  // The header, and the marks of the cards and rows whose state may have changed: those of the
  // selections before and now, so that a switch costs the same with any number of styles.
  void refreshMarks();
  void markAll();
  void mark(const QString &selection, const QString &inspected, const QString &selected);

  MessageViewSelection &selection_;
  QLabel *headerTitle_ = nullptr;
  QLabel *headerNote_ = nullptr;
  QPushButton *apply_ = nullptr;
  QList<BuiltInStyleCard *> cards_;
  QWidget *installed_ = nullptr;
  QVBoxLayout *rowsLayout_ = nullptr;
  QList<InstalledStyleRow *> rows_;
  // Cards and rows by their selection string.
  QHash<QString, CardButton *> marked_;
  QString markedInspected_;
  QString markedSelected_;
};
