#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A centred notice for a place with nothing to show: a large symbol, a title and an optional
// description. The description may come from outside and is plain text.
class ContentUnavailableView : public QWidget {
  Q_OBJECT
public:
  static constexpr int symbolSide = 48;

  ContentUnavailableView(const QString &title, const QString &symbol, QWidget *parent = nullptr);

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
