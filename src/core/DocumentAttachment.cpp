#include "core/DocumentAttachment.h"

namespace {

// Ampersands go first so that no entity we insert is escaped a second time; an entity that
// was already in the input is escaped again, so the page shows the input's own characters.
QString escaped(QString text) {
  text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  text.replace(QLatin1Char('\''), QLatin1String("&#39;"));
  text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return text;
}

} // namespace

namespace DocumentAttachment {

QString html(const Message &message, const QString &cssClass) {
  const QString name = message.documentName.value_or(QStringLiteral("Document"));
  return QStringLiteral("<a class='") + escaped(cssClass) + QStringLiteral("' href='#' ") +
         QLatin1String(documentAttribute) + QStringLiteral("='") + escaped(message.id) +
         QStringLiteral("' title='Save attachment as\u2026'>\U0001F4C4 ") + escaped(name) +
         QStringLiteral("</a>");
}

} // namespace DocumentAttachment
