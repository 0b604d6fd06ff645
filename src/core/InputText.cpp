#include "core/InputText.h"

#include <QChar>

namespace InputText {

bool isBlank(char32_t scalar) {
  if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85)
    return true;
  switch (QChar::category(scalar)) {
  case QChar::Separator_Space:
  case QChar::Separator_Line:
  case QChar::Separator_Paragraph:
    return true;
  default:
    return false;
  }
}

// Every blank is a single UTF-16 unit, so the ends can be trimmed unit by unit.
QString trimmed(const QString &text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isBlank(text[start].unicode()))
    ++start;
  while (end > start && isBlank(text[end - 1].unicode()))
    --end;
  return text.mid(start, end - start);
}

bool containsBlank(const QString &text) {
  for (const char32_t scalar : text.toUcs4())
    if (isBlank(scalar))
      return true;
  return false;
}

std::optional<qint64> decimalInteger(const QString &text) {
  qsizetype index = 0;
  if (index < text.size() && (text[index] == u'+' || text[index] == u'-'))
    ++index;
  if (index == text.size())
    return std::nullopt;
  for (; index < text.size(); ++index)
    if (text[index] < u'0' || text[index] > u'9')
      return std::nullopt;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace InputText
