#include "transcript/HtmlClosingTag.h"

#include <QStringView>
#include <array>

namespace {

// Elements whose content the tokenizer reads as text up to their own end tag. Plain text never
// ends, so nothing after its start tag is markup.
constexpr std::array<const char *, 8> closingTagRawTextElements = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};
constexpr auto closingTagPlainText = "plaintext";
constexpr auto closingTagCommentStart = "<!--";
constexpr auto closingTagCommentEnd = "-->";

bool closingTagIsLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Space, tab, line feed, form feed and carriage return: what ends a tag's name.
bool closingTagIsSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

bool closingTagEndsName(QChar c) {
  return closingTagIsSpace(c) || c == u'/' || c == u'>';
}

// The tag name starting at from: up to white space, "/" or ">".
QStringView closingTagName(QStringView text, qsizetype from) {
  qsizetype end = from;
  while (end < text.size() && !closingTagEndsName(text.at(end)))
    ++end;
  return text.sliced(from, end - from);
}

// The offset just after the ">" that closes the tag whose attributes start at from, skipping
// quoted values (a quote opens one only right after "=" and white space); the end of the text when
// the tag never closes.
qsizetype closingTagAfterAttributes(QStringView text, qsizetype from) {
  QChar quote;
  bool valueMayStart = false;
  for (qsizetype at = from; at < text.size(); ++at) {
    const QChar c = text.at(at);
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
    } else if (c == u'>') {
      return at + 1;
    } else if (c == u'=') {
      valueMayStart = true;
    } else if (valueMayStart && (c == u'"' || c == u'\'')) {
      quote = c;
      valueMayStart = false;
    } else if (!closingTagIsSpace(c)) {
      valueMayStart = false;
    }
  }
  return text.size();
}

// The offset of the "<" of the end tag "</name" (followed by what ends a name) at or after from,
// or none.
std::optional<qsizetype> closingTagEndTag(QStringView text, qsizetype from, QStringView name) {
  for (qsizetype at = from; at + 2 + name.size() <= text.size(); ++at) {
    at = text.indexOf(QLatin1String("</"), at);
    if (at < 0 || at + 2 + name.size() > text.size())
      return std::nullopt;
    const qsizetype after = at + 2 + name.size();
    if (text.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
        (after == text.size() || closingTagEndsName(text.at(after))))
      return at;
  }
  return std::nullopt;
}

bool closingTagIsRawText(QStringView name) {
  for (const char *element : closingTagRawTextElements) {
    if (name.compare(QLatin1String(element), Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

} // namespace

namespace HtmlClosingTag {

std::optional<qsizetype> find(const QString &document, QLatin1String name) {
  const QStringView text(document);
  const QString wanted = QString(name);
  qsizetype at = 0;
  while (true) {
    at = text.indexOf(u'<', at);
    if (at < 0 || at + 1 >= text.size())
      return std::nullopt;
    const QChar next = text.at(at + 1);
    if (text.sliced(at).startsWith(QLatin1String(closingTagCommentStart))) {
      // "<!-->" and "<!--->" end at once, as in the parser.
      const qsizetype body = at + qsizetype(qstrlen(closingTagCommentStart));
      if (text.sliced(body).startsWith(u'>')) {
        at = body + 1;
        continue;
      }
      if (text.sliced(body).startsWith(QLatin1String("->"))) {
        at = body + 2;
        continue;
      }
      const qsizetype end = text.indexOf(QLatin1String(closingTagCommentEnd), body);
      if (end < 0)
        return std::nullopt;
      at = end + qsizetype(qstrlen(closingTagCommentEnd));
    } else if (next == u'!' || next == u'?') {
      // A declaration (the doctype) or a processing instruction, up to the next ">".
      const qsizetype end = text.indexOf(u'>', at + 2);
      if (end < 0)
        return std::nullopt;
      at = end + 1;
    } else if (next == u'/' && at + 2 < text.size() && closingTagIsLetter(text.at(at + 2))) {
      const QStringView tag = closingTagName(text, at + 2);
      if (tag.compare(wanted, Qt::CaseInsensitive) == 0)
        return at;
      const qsizetype end = text.indexOf(u'>', at + 2);
      if (end < 0)
        return std::nullopt;
      at = end + 1;
    } else if (closingTagIsLetter(next)) {
      const QStringView tag = closingTagName(text, at + 1);
      at = closingTagAfterAttributes(text, at + 1 + tag.size());
      if (tag.compare(QLatin1String(closingTagPlainText), Qt::CaseInsensitive) == 0)
        return std::nullopt;
      if (closingTagIsRawText(tag)) {
        const std::optional<qsizetype> end = closingTagEndTag(text, at, tag);
        if (!end)
          return std::nullopt;
        if (tag.compare(wanted, Qt::CaseInsensitive) == 0)
          return end;
        at = *end + 2;
      }
    } else {
      // A "<" that starts no tag is text.
      ++at;
    }
  }
}

QString inserting(const QString &document, const QString &block, QLatin1String name,
                  bool atStartWhenMissing) {
  const std::optional<qsizetype> at = find(document, name);
  if (!at)
    return atStartWhenMissing ? block + document : document + block;
  QString result = document;
  return result.insert(*at, block);
}

} // namespace HtmlClosingTag
