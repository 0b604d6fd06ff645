/*
 * Checks the HTML link made for a message's document, comparing the whole string: class, message
 * id, title and visible name.
 */
#include "core/DocumentAttachment.h"

#include <gtest/gtest.h>

namespace {

// Sets only the id and the name; a nullopt name stands for a document that came without one.
Message documentMessage(const QString &id, std::optional<QString> name) {
  Message message;
  message.id = id;
  message.documentName = std::move(name);
  return message;
}

} // namespace

TEST(DocumentAttachment, LinkCarriesClassIdAndName) {
  EXPECT_EQ(DocumentAttachment::html(documentMessage("42", QStringLiteral("report.pdf")),
                                     QStringLiteral("document")),
            QStringLiteral("<a class='document' href='#' data-quorvex-document='42' "
                           "title='Save attachment as\u2026'>\U0001F4C4 report.pdf</a>"));
}

TEST(DocumentAttachment, MissingNameReadsDocument) {
  EXPECT_EQ(DocumentAttachment::html(documentMessage("7", std::nullopt),
                                     QStringLiteral("quorvex-document")),
            QStringLiteral("<a class='quorvex-document' href='#' data-quorvex-document='7' "
                           "title='Save attachment as\u2026'>\U0001F4C4 Document</a>"));
}

TEST(DocumentAttachment, EveryInsertedValueIsEscaped) {
  // The attributes are quoted with apostrophes, so an unescaped one in the class or id would end
  // the attribute early. The name holds "&amp;" already, and its ampersand is still escaped,
  // giving "&amp;amp;", so that the reader sees the name exactly as it was.
  const QString html = DocumentAttachment::html(
      documentMessage(QStringLiteral("1'><script>"), QStringLiteral("a&amp;b \"<i>it's</i>\"")),
      QStringLiteral("x' onclick='y"));
  EXPECT_EQ(html, QStringLiteral("<a class='x&#39; onclick=&#39;y' href='#' "
                                 "data-quorvex-document='1&#39;&gt;&lt;script&gt;' "
                                 "title='Save attachment as\u2026'>\U0001F4C4 "
                                 "a&amp;amp;b &quot;&lt;i&gt;it&#39;s&lt;/i&gt;&quot;</a>"));
}
