#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A centred notice for a place with nothing to show: a large symbol, a title and an optional
// description. The description may come from outside and is plain text.
//
// Over the window's own background the notice is drawn straight on it. Over what something else
// paints (a transcript page, whose colours a message style chooses) it stands on a rounded plate
// of the window's colour, so that its text in the window's text colour reads over any page.
class ContentUnavailableView : public QWidget {
  Q_OBJECT
public:
  enum class Backing { window, plate };
  static constexpr int symbolSide = 48;

  ContentUnavailableView(const QString &title, const QString &symbol,
                         Backing backing = Backing::window, QWidget *parent = nullptr);

  QString title() const;
  QString description() const;
  // An empty description hides its line.
  void setDescription(const QString &description);

protected:
  void changeEvent(QEvent *event) override;

private:
  void updateAppearance();

  QString symbol_;
  QLabel *symbolLabel_;
  QLabel *titleLabel_;
  QLabel *descriptionLabel_;
};
