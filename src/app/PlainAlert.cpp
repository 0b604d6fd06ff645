#include "app/PlainAlert.h"

#include <QLabel>
#include <QMessageBox>

QMessageBox *PlainAlert::make(QWidget *parent, const QString &objectName, const QString &title,
                              const QString &message) {
  auto *alert = new QMessageBox(parent);
  alert->setObjectName(objectName);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setIcon(QMessageBox::Warning);
  alert->setTextFormat(Qt::PlainText);
  alert->setText(title);
  alert->setInformativeText(message);
  // Qt gives the message a label of its own that guesses the format: it is told.
  if (auto *label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
  alert->setWindowModality(Qt::WindowModal);
  return alert;
}
