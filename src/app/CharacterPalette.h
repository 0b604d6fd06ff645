#pragma once

#include <QFrame>
#include <QPointer>

class QListWidget;

// A small floating palette of emoji, our stand-in for a desktop's character palette: it stays
// beside its window without taking the keyboard, and a picked emoji is typed into the field
// that has the focus, at its insertion point, as an input method would type it.
class CharacterPalette : public QFrame {
  Q_OBJECT
public:
  explicit CharacterPalette(QWidget *window);

  // Shows the palette (again) and raises it; the field with the focus receives the picks.
  void orderFront();
  // Types the emoji into the field that had the focus last outside the palette.
  void type(const QString &emoji);

  QListWidget *list() const { return list_; }

private:
  QListWidget *list_ = nullptr;
  QPointer<QWidget> target_;
};
