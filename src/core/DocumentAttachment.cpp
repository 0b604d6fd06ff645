/*
 * Builds a document's link as one HTML string, escaping the class, id and name it inserts.
 */
#include "core/DocumentAttachment.h"

#include "core/HtmlEscaping.h"

namespace DocumentAttachment {

QString html(const Message &message, const QString &cssClass) {
  // Only an absent name becomes "Document"; an empty one stays empty.
  const QString name = message.documentName.value_or(QStringLiteral("Document"));
  return QStringLiteral("<a class='") + HtmlEscaping::html(cssClass) +
         QStringLiteral("' href='#' ") + QLatin1String(documentAttribute) + QStringLiteral("='") +
         HtmlEscaping::html(message.id) +
         QStringLiteral("' title='Save attachment as\u2026'>\U0001F4C4 ") +
         HtmlEscaping::html(name) + QStringLiteral("</a>");
}

} // namespace DocumentAttachment
