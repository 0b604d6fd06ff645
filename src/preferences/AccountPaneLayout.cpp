#include "preferences/AccountPaneLayout.h"

#include "preferences/AccountPaneText.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace AccountPaneLayout {

std::pair<QVBoxLayout *, QWidget *> scrollingColumn(QWidget *pane) {
  auto *paneLayout = new QVBoxLayout(pane);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(pane);
  scroll->setObjectName(pane->objectName() + QStringLiteral("Scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *content = new QWidget(scroll);
  content->setObjectName(pane->objectName() + QStringLiteral("Content"));
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, outerMargin);
  column->setSpacing(sectionSpacing);
  scroll->setWidget(content);
  paneLayout->addWidget(scroll);
  return {column, content};
}

void addStatusCard(QVBoxLayout *column, QWidget *card) {
  column->addSpacing(outerMargin);
  addSection(column, card);
}

void addSection(QVBoxLayout *column, QWidget *section) {
  auto *row = new QVBoxLayout;
  row->setContentsMargins(outerMargin, 0, outerMargin, 0);
  row->addWidget(section);
  column->addLayout(row);
}

void addFormRow(QFormLayout *form, const QString &title, QWidget *field) {
  QLabel *label = AccountPaneText::label(field->objectName() + QStringLiteral("Title"), title);
  label->setWordWrap(false);
  label->setBuddy(field);
  form->addRow(label, field);
}

void addFormRow(QFormLayout *form, const QString &title, QLayout *fields,
                const QString &objectName) {
  QLabel *label = AccountPaneText::label(objectName + QStringLiteral("Title"), title);
  label->setWordWrap(false);
  form->addRow(label, fields);
}

} // namespace AccountPaneLayout
