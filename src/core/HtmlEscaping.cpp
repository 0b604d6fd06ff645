#include "core/HtmlEscaping.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace HtmlEscaping {

QString html(const QString &text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
  return escaped;
}

QString scriptString(const QString &text) {
  // JSON's own escaping of quotes, backslashes and control characters, taken from a one-element
  // array so that the writer does the work.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
  literal.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
  literal.replace(QLatin1Char('>'), QLatin1String("\\u003e"));
  literal.replace(QLatin1Char('&'), QLatin1String("\\u0026"));
  literal.replace(QLatin1Char('\''), QLatin1String("\\u0027"));
  literal.replace(QChar(0x2028), QLatin1String("\\u2028"));
  literal.replace(QChar(0x2029), QLatin1String("\\u2029"));
  return literal;
}

} // namespace HtmlEscaping
