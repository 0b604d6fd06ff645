/*
 * Has SheetChrome build the warning box and gives it the caller's object name, by which it can be
 * looked up.
 */
#include "app/PlainAlert.h"

#include "core/SheetChrome.h"

#include <QMessageBox>

QMessageBox *PlainAlert::make(QWidget *parent, const QString &objectName, const QString &title,
                              const QString &message) {
  QMessageBox *alert = SheetChrome::plainAlert(parent, QMessageBox::Warning, title, message);
  alert->setObjectName(objectName);
  return alert;
}
