#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// A warning alert whose title and message are shown as typed: they may quote a chat's title,
// a file name or a server's error, which must never be read as markup. Deletes itself when
// closed; the caller adds its buttons and shows it with open().
namespace PlainAlert {

QMessageBox *make(QWidget *parent, const QString &objectName, const QString &title,
                  const QString &message);

} // namespace PlainAlert
