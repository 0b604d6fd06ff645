#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// The parts the window's list columns (chats, contacts, IRC rooms) share: the search bar at the
// top of the column and the placeholder that stands in for an empty list.

// A search field on a faint rounded plate, 40 points tall, with 12 points free at the sides and
// 16 above; the magnifying glass leads, and a column may add controls after the field.
class ListSearchBar : public QWidget {
public:
  static constexpr int topPadding = 16;
  static constexpr int outerPadding = 12;
  static constexpr int innerPadding = 12;
  static constexpr int itemSpacing = 9;
  static constexpr int barHeight = 40;
  static constexpr qreal cornerRadius = 13;
  static constexpr qreal fillOpacity = 0.055;
  static constexpr qreal symbolSide = 15;

  explicit ListSearchBar(const QString &prompt, QWidget *parent = nullptr);

  QLineEdit *field() const { return field_; }
  // Appends a control after the field, inside the bar.
  void addTrailing(QWidget *control);

private:
  QLineEdit *field_ = nullptr;
  QHBoxLayout *row_ = nullptr;
};

// A symbol, a bold title and a description, centred in whatever room the list leaves.
class EmptyListState : public QWidget {
public:
  static constexpr qreal symbolSide = 44;
  static constexpr qreal titleSizeDelta = 4;

  EmptyListState(const QString &symbol, const QString &title, QWidget *parent = nullptr);

  QLabel *titleLabel() const { return title_; }
  // Plain text: a description may quote a server.
  QLabel *descriptionLabel() const { return description_; }

private:
  QLabel *title_ = nullptr;
  QLabel *description_ = nullptr;
};
