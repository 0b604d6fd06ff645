#include "preferences/AccountPaneText.h"

#include "core/PlainLabel.h"
#include "core/SystemColors.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace AccountPaneText {

namespace {

// Button and group titles read "&" as a mnemonic marker.
QString literalTitle(const QString &text) {
  QString doubled = text;
  return doubled.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

QLabel *label(const QString &objectName, const QString &text, qreal sizeDelta, QWidget *parent) {
  QLabel *made = PlainLabel::inPoints(sizeDelta, parent);
  made->setObjectName(objectName);
  made->setWordWrap(true);
  made->setText(text);
  return made;
}

QLabel *errorLabel(const QString &objectName, QWidget *parent) {
  QLabel *made = label(objectName, {}, 0, parent);
  PlainLabel::setTextColour(made, SystemColors::accountErrorRed);
  made->setTextInteractionFlags(Qt::TextSelectableByMouse);
  made->hide();
  return made;
}

void showText(QLabel *label, const std::optional<QString> &text) {
  label->setText(text.value_or(QString()));
  label->setAccessibleName(text.value_or(QString()));
  label->setVisible(text.has_value());
}

QPushButton *prominentButton(const QString &objectName, const QString &text, QWidget *parent) {
  QPushButton *made = button(objectName, text, parent);
  QPalette prominent = made->palette();
  prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
  prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
  made->setPalette(prominent);
  return made;
}

QPushButton *button(const QString &objectName, const QString &text, QWidget *parent) {
  auto *made = new QPushButton(literalTitle(text), parent);
  made->setObjectName(objectName);
  made->setAccessibleName(text);
  // Return in a pane belongs to the field that has the focus, never to a button nearby.
  made->setAutoDefault(false);
  return made;
}

QLineEdit *field(const QString &objectName, const QString &title, QWidget *parent) {
  auto *made = new QLineEdit(parent);
  made->setObjectName(objectName);
  made->setAccessibleName(title);
  return made;
}

QGroupBox *group(const QString &objectName, const QString &title, QWidget *parent) {
  auto *made = new QGroupBox(literalTitle(title), parent);
  made->setObjectName(objectName);
  made->setAccessibleName(title);
  return made;
}

} // namespace AccountPaneText
