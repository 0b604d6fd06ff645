#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The bar under the header that searches the shown conversation: the query field, the count
// of matches and the buttons that step through them and close the bar. It keeps no search
// state: the pane tells it what to show and hears what the user does.
class ConversationSearchBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int height = 42;
  static constexpr int horizontalInset = 20;
  static constexpr int countMinimumWidth = 68;

  explicit ConversationSearchBar(QWidget *parent = nullptr);

  // The query shown in the field (set without reporting it back as typed).
  void setText(const QString &text);
  // The count label's text, and whether there is anything to step through.
  void showCount(const QString &text, bool hasMatches);
  void focusField();

  QLineEdit *field() const { return field_; }
  QLabel *countLabel() const { return countLabel_; }
  QToolButton *previousButton() const { return previousButton_; }
  QToolButton *nextButton() const { return nextButton_; }
  QToolButton *closeButton() const { return closeButton_; }

signals:
  void textEdited(const QString &text);
  void submitted();
  void previousClicked();
  void nextClicked();
  void closeClicked();

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void updateAppearance();

  QLabel *symbolLabel_;
  QLineEdit *field_;
  QLabel *countLabel_;
  QToolButton *previousButton_;
  QToolButton *nextButton_;
  QToolButton *closeButton_;
};
