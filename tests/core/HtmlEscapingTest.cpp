#include "core/HtmlEscaping.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(HtmlEscaping, HtmlEscapesTheFiveCharactersOnce) {
  EXPECT_EQ(HtmlEscaping::html(QStringLiteral("<a href=\"x\" title='y'>&amp;</a>")),
            QStringLiteral("&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;"));
  EXPECT_EQ(HtmlEscaping::html(QStringLiteral("plain é")), QStringLiteral("plain é"));
}

// A script string reads back as the original text, and nothing in it can end the script element,
// the string or an attribute around it.
TEST(HtmlEscaping, ScriptStringsRoundTripAndCannotBreakOut) {
  const QString hostile =
      QStringLiteral("</script><b>\"'\\\n\t&amp;") + QChar(0x2028) + QChar(0x2029) + u'\x01';
  const QString literal = HtmlEscaping::scriptString(hostile);
  for (const char *forbidden : {"<", ">", "&", "'", "\n"})
    EXPECT_FALSE(literal.contains(QLatin1String(forbidden))) << forbidden;
  EXPECT_FALSE(literal.contains(QChar(0x2028)));
  EXPECT_TRUE(literal.startsWith(u'"') && literal.endsWith(u'"'));
  const QJsonDocument parsed = QJsonDocument::fromJson(("[" + literal + "]").toUtf8());
  ASSERT_TRUE(parsed.isArray());
  EXPECT_EQ(parsed.array().first().toString(), hostile);
}

// Pairs pass as they are; a lone half of one keeps its unit as an escape.
TEST(HtmlEscaping, ScriptStringsKeepSurrogates) {
  const QString text = QStringLiteral("\U0001F600") + QChar(0xD83D) + u'x' + QChar(0xDE00);
  EXPECT_EQ(HtmlEscaping::scriptString(text), QStringLiteral("\"\U0001F600\\ud83dx\\ude00\""));
}
