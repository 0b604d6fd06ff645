#include "transcript/SvgDocumentWeight.h"
#include "support/MainThreadTurns.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/SvgOtherDocuments.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr auto svgWeightTestOpen =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>";

std::optional<qint64> svgWeightTestCount(const QByteArray &document, qint64 limit,
                                         const SvgDocumentWeight::Context &context = {}) {
  QByteArray bytes = document;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return SvgDocumentWeight::expandedElements(buffer, limit, context);
}

// `levels` groups, each holding `uses` <use> elements of the group before: uses^levels rects.
QByteArray svgWeightTestLaughs(int levels, int uses) {
  QByteArray document = QByteArray(svgWeightTestOpen) + "<defs><rect id='l0'/>";
  for (int level = 1; level <= levels; ++level) {
    document += "<g id='l" + QByteArray::number(level) + "'>";
    for (int i = 0; i < uses; ++i)
      document += "<use xlink:href='#l" + QByteArray::number(level - 1) + "'/>";
    document += "</g>";
  }
  return document + "</defs><use href='#l" + QByteArray::number(levels) + "'/></svg>";
}

TEST(SvgDocumentWeight, CountsEveryUseForWhatItRepeats) {
  const QByteArray deep = QByteArray(svgWeightTestOpen) + QByteArray("<g>").repeated(50'000) +
                          QByteArray("</g>").repeated(50'000) + "</svg>";
  const struct {
    const char *name;
    QByteArray document;
    qint64 limit;
    std::optional<qint64> expected;
  } cases[] = {
      {"shapes", QByteArray(svgWeightTestOpen) + "<rect/><g><circle/></g></svg>", 100, 4},
      // A group with two uses of the level before: 5, 13 and 29 elements. The svg, the defs with
      // the rect and the three groups, and a use of the last.
      {"a few uses nested", svgWeightTestLaughs(3, 2), 1000, 1 + (1 + 1 + 5 + 13 + 29) + (1 + 29)},
      {"uses nested past the limit", svgWeightTestLaughs(9, 10), 100'000, std::nullopt},
      {"a use of itself", QByteArray(svgWeightTestOpen) + "<g id='a'><use href='#a'/></g></svg>",
       100, std::nullopt},
      {"uses of each other",
       QByteArray(svgWeightTestOpen) +
           "<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g></svg>",
       100, std::nullopt},
      {"a use of nothing, and of another document",
       QByteArray(svgWeightTestOpen) + "<use href='#gone'/><use href='other.svg#a'/></svg>", 100,
       3},
      {"more elements than the limit",
       QByteArray(svgWeightTestOpen) + QByteArray("<rect/>").repeated(100) + "</svg>", 100,
       std::nullopt},
      {"nested as deep as it likes", deep, 100'000, 50'001},
      {"no XML", "<svg><g></svg>", 100, std::nullopt},
      {"entities that expand past the reader's bound",
       "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>"
       "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
       "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
       "]><svg xmlns='http://www.w3.org/2000/svg'><text>&e;&e;&e;&e;&e;</text></svg>",
       100, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(svgWeightTestCount(c.document, c.limit), c.expected) << c.name;
}

// Ids and references read as the engine reads them: the first element of an id in document
// order, "href" before "xlink:href", a reference to the document's own URL as one inside it, and
// another document's element counted for what it holds.
TEST(SvgDocumentWeight, ReadsReferencesAsTheEngineDoes) {
  // A group of 50 rectangles and a lone one; uses of one or the other.
  const QByteArray heavy = "<g id='a'>" + QByteArray("<rect/>").repeated(50) + "</g>";
  const QUrl here("quorvex-media://local/Zm9v/pictures/here.svg");
  QList<QUrl> asked;
  const SvgDocumentWeight::Context context{here,
                                           [&asked](const QUrl &url) -> std::optional<qint64> {
                                             asked.append(url);
                                             if (url.fileName() == "gone.svg")
                                               return std::nullopt;
                                             return 1000;
                                           }};
  const struct {
    const char *name;
    QByteArray body;
    std::optional<qint64> expected;
    SvgDocumentWeight::Context context;
  } cases[] = {
      {"an id twice: the first is the one used",
       heavy + "<rect id='a'/><use href='#a'/>",
       1 + 51 + 1 + (1 + 51),
       {}},
      {"href before xlink:href, in either order",
       heavy + "<rect id='b'/><use href='#a' xlink:href='#b'/><use xlink:href='#b' href='#a'/>",
       1 + 51 + 1 + 2 * (1 + 51),
       {}},
      {"xlink:href alone", heavy + "<use xlink:href='#a'/>", 1 + 51 + (1 + 51), {}},
      {"an href of another namespace is no reference",
       heavy + "<use xmlns:o='urn:other' o:href='#a'/>",
       1 + 51 + 1,
       {}},
      {"an escaped fragment", heavy + "<use href='#%61'/>", 1 + 51 + (1 + 51), {}},
      {"the document's own URL", heavy + "<use href='here.svg#a'/>", 1 + 51 + (1 + 51), context},
      {"another document's element, ten times",
       QByteArray("<use href='icons.svg#x'/>").repeated(10), 1 + 10 * (1 + 1000), context},
      {"another document past the limit", QByteArray("<use href='icons.svg#x'/>").repeated(11),
       std::nullopt, context},
      {"another document that cannot be weighed", "<use href='gone.svg#x'/>", std::nullopt,
       context},
  };
  for (const auto &c : cases)
    EXPECT_EQ(svgWeightTestCount(svgWeightTestOpen + c.body + "</svg>", 11'000, c.context),
              c.expected)
        << c.name;
  EXPECT_TRUE(asked.contains(QUrl("quorvex-media://local/Zm9v/pictures/icons.svg#x")));

  // What a use in another document repeats: the element of that id, its own uses counted.
  QByteArray icons = svgWeightTestOpen + heavy +
                     "<g id='b'><use href='#a'/><use href='#a'/></g>"
                     "</svg>";
  QBuffer buffer(&icons);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(SvgDocumentWeight::expandedElement(buffer, "b", 1000), 1 + 2 * (1 + 51));
  buffer.seek(0);
  EXPECT_EQ(SvgDocumentWeight::expandedElement(buffer, "none", 1000), 0);
}

// SVG written in HTML, as a template or a page has it, nested as the HTML parser nests it.
TEST(SvgDocumentWeight, WeighsTheSvgInHtmlMarkup) {
  const auto laughs = [](int levels, int uses, const char *attribute) {
    QString svg = "<svg><defs><rect id=l0 />";
    for (int level = 1; level <= levels; ++level)
      svg += QStringLiteral("<g id='l%1'>").arg(level) +
             QStringLiteral("<use %1=\"#l%2\"/>").arg(attribute).arg(level - 1).repeated(uses) +
             "</g>";
    return svg + QStringLiteral("</defs><use %1='#l%2'></use></svg>").arg(attribute).arg(levels);
  };
  const QUrl page("quorvex-media://local/Zm9v/");
  const SvgDocumentWeight::Context context{page, [](const QUrl &url) -> std::optional<qint64> {
                                             return url.fileName() == "icons.svg"
                                                        ? std::optional<qint64>(500)
                                                        : std::nullopt;
                                           }};
  const struct {
    const char *name;
    QString markup;
    std::optional<qint64> expected;
  } cases[] = {
      {"HTML alone counts for nothing", "<div><p>text<br><img src=x.png></div>", 0},
      {"a few uses nested", "<div class=icon>" + laughs(3, 2, "href") + "</div>",
       1 + (1 + 1 + 5 + 13 + 29) + (1 + 29)},
      {"uses nested past the limit, by xlink:href", laughs(9, 10, "xlink:href"), std::nullopt},
      {"in capitals", laughs(9, 10, "HREF").toUpper(), std::nullopt},
      {"two drawings", "<svg><rect/></svg><p>and</p><svg><circle></circle></svg>", 4},
      {"a script's text holds no elements",
       "<script>const s = '<svg>' + '<g>'.repeat(5);</script><svg></svg>", 1},
      {"a comment neither", "<!-- <svg><rect/></svg> --><svg/>", 1},
      {"nor text in CDATA inside SVG", "<svg><g><![CDATA[ <rect/><rect/></g> ]]><rect/></g></svg>",
       3},
      {"CDATA outside SVG a comment to its '>'", "<![CDATA[ x ><svg><rect/></svg> ]]>", 2},
      {"end tags of elements never opened close nothing",
       "<svg><g>" + QString("</x>").repeated(50) + "<rect/></g></svg>", 3},
      {"an escaped reference",
       "<svg><g id=a><rect/><rect/></g><use href='&#35;a'/>"
       "<use href='&num;a'/><use href=\"&#x23;a\"/></svg>",
       1 + 3 + 3 * 4},
      {"a reference of a character reference not read here",
       "<svg><g id=a></g><use href='&hash;a'/></svg>", std::nullopt},
      {"an id that two elements carry, used", "<svg><g id=a></g><g id=a></g><use href=#a /></svg>",
       std::nullopt},
      {"an id that two elements carry, unused", "<svg><g id=a></g><g id=a></g></svg>", 3},
      {"another document's element, by a relative reference",
       "<svg>" + QString("<use href='icons.svg#x'/>").repeated(4) + "</svg>", 1 + 4 * 501},
      {"another document that cannot be weighed", "<svg><use href='gone.svg#x'/></svg>",
       std::nullopt},
      {"a use that leads back to itself", "<svg><g id=a><use href=#a /></g></svg>", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SvgDocumentWeight::weighMarkup(c.markup, 100'000, context), c.expected) << c.name;
}

// Documents that each use the next many times over are read once each, not once a <use>: a
// document with 30 uses of one with 30 uses of one with 30 uses of a fourth took some 28,000
// readings, over a second of work, where now each takes one.
TEST(SvgDocumentWeight, AChainOfOtherDocumentsIsReadOnceADocument) {
  QTemporaryDir folder;
  const auto write = [&folder](const QString &name, const QByteArray &text) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  constexpr int uses = 30;
  // Each level's group uses the next level's group 30 times, beside a comment of a kilobyte; the
  // last level's group holds one rectangle.
  const auto level = [](const QByteArray &next) {
    return QByteArray(svgWeightTestOpen) + "<!--" + QByteArray(1024, 'x') + "--><g id='a'>" +
           QByteArray("<use href='" + next + "'/>").repeated(uses) + "</g></svg>";
  };
  write(QStringLiteral("l1.svg"), level("l2.svg#a"));
  write(QStringLiteral("l2.svg"), level("l3.svg#a"));
  write(QStringLiteral("l3.svg"), QByteArray(svgWeightTestOpen) + "<g id='a'><rect/></g></svg>");
  LocalMediaAllowList allowed;
  allowed.allowFolder(folder.path());
  const QUrl top = QUrl::fromLocalFile(folder.filePath(QStringLiteral("top.svg")));
  const auto at = [&folder](const char *name) {
    return QUrl(QUrl::fromLocalFile(folder.filePath(QLatin1String(name))).toString() +
                QStringLiteral("#a"));
  };

  const qint64 before = testsupport::threadWorkNs();
  // 1 + 30 × (1 + 2,761) elements: past the document's cap, found once every use is weighed.
  const std::optional<qint64> whole =
      svgWeightTestCount(level("l1.svg#a"), SvgDocumentWeight::documentElementCap,
                         SvgOtherDocuments::context(top, allowed));
  const double workMs = double(testsupport::threadWorkNs() - before) / 1e6;
  EXPECT_EQ(whole, std::nullopt);
  EXPECT_LT(workMs, 200) << "the chain was read again at every use";
  // What each level builds, a group and 30 times what the next builds.
  EXPECT_EQ(SvgOtherDocuments::elements(at("l2.svg"), allowed), 1 + uses * (1 + 2));
  EXPECT_EQ(SvgOtherDocuments::elements(at("l1.svg"), allowed), 1 + uses * (1 + 1 + uses * 3));
  // Followed only so many documents deep.
  EXPECT_EQ(SvgOtherDocuments::elements(at("l1.svg"), allowed, 2), std::nullopt);
}

// Files of a folder for the tests below.
void svgWeightTestWrite(const QTemporaryDir &folder, const QString &name, const QByteArray &text) {
  QFile file(folder.filePath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(text), text.size());
}

// A group "x" of `uses` uses of next's "x", each under a query of its own.
QByteArray svgWeightTestUsesUnderQueries(const QByteArray &next, int uses) {
  QByteArray group = QByteArray(svgWeightTestOpen) + "<g id='x'>";
  for (int i = 0; i < uses; ++i)
    group += "<use href='" + next + "?" + QByteArray::number(i) + "#x'/>";
  return group + "</g></svg>";
}

// A file is served the same under any query: a page's markup using b.svg under a thousand
// queries, b.svg using c.svg under a thousand others and c.svg d.svg, reads each file once, not
// once a query (a million uses read, seconds of work, before).
TEST(SvgDocumentWeight, AFileUnderManyQueriesIsReadOnce) {
  constexpr int uses = 1000;
  QTemporaryDir folder;
  svgWeightTestWrite(folder, "b.svg", svgWeightTestUsesUnderQueries("c.svg", uses));
  svgWeightTestWrite(folder, "c.svg", svgWeightTestUsesUnderQueries("d.svg", uses));
  svgWeightTestWrite(folder, "d.svg",
                     QByteArray(svgWeightTestOpen) + "<g id='x'><rect/></g></svg>");
  LocalMediaAllowList allowed;
  allowed.allowFolder(folder.path());
  QString markup = "<svg>";
  for (int i = 0; i < uses; ++i)
    markup += QStringLiteral("<use href='b.svg?%1#x'/>").arg(i);
  markup += "</svg>";
  // Each of c.svg's groups builds 1 + 1,000 × 3 elements, each of b.svg's a thousand times
  // that: past the cap, and found so only once every use is weighed.
  const auto reads = std::make_shared<SvgOtherDocuments::Reads>();
  const std::optional<qint64> weight = SvgDocumentWeight::weighMarkup(
      markup, SvgDocumentWeight::documentElementCap,
      SvgOtherDocuments::context(LocalMediaUrls::folderUrl(folder.path()), allowed,
                                 SvgDocumentWeight::otherDocumentDepth, {}, reads));
  EXPECT_EQ(weight, std::nullopt);
  EXPECT_EQ(reads->files, (QStringList{folder.filePath("b.svg"), folder.filePath("c.svg"),
                                       folder.filePath("d.svg")}));
  EXPECT_FALSE(reads->overBudget);
  // c.svg's group alone is within the cap, whichever query names it.
  const QUrl c = LocalMediaUrls::folderUrl(folder.path()).resolved(QUrl("c.svg?7#x"));
  EXPECT_EQ(SvgOtherDocuments::elements(c, allowed), 1 + uses * 3);
}

// One weighing does at most its budget of work on other documents together, each counted for
// its bytes (at least a small file's share), its elements and the uses that name it; past it the
// markup is refused, and the weighing says why.
TEST(SvgDocumentWeight, AWeighingStopsAtItsBudget) {
  using namespace SvgOtherDocuments;
  QTemporaryDir folder;
  // A small file of two elements, used once.
  constexpr qint64 smallFiles = workBudget / (documentWork + 2 * elementWork + referenceWork);
  for (int i = 0; i <= smallFiles; ++i)
    svgWeightTestWrite(folder, QStringLiteral("f%1.svg").arg(i),
                       QByteArray(svgWeightTestOpen) + "<g id='x'/></svg>");
  // Drawings at a document's cap: a comment fills each around one group.
  const QByteArray frame = QByteArray(svgWeightTestOpen) + "<g id='x'/><!----></svg>";
  const QByteArray big =
      QByteArray(frame).insert(frame.indexOf("-->"), QByteArray(documentCap - frame.size(), 'x'));
  for (const char *name : {"big1.svg", "big2.svg"})
    svgWeightTestWrite(folder, name, big);
  // Documents of as many elements as one may hold.
  for (const char *name : {"dense1.svg", "dense2.svg"})
    svgWeightTestWrite(
        folder, name,
        QByteArray(svgWeightTestOpen) + "<g id='x'/>" +
            QByteArray("<rect/>").repeated(SvgDocumentWeight::documentElementCap - 2) + "</svg>");
  LocalMediaAllowList allowed;
  allowed.allowFolder(folder.path());
  // A use of each name, the number i put for %1 in the i-th.
  const auto uses = [](int count, const char *name) {
    QString markup = "<svg>";
    for (int i = 0; i < count; ++i)
      markup +=
          QStringLiteral("<use href='%1#x'/>")
              .arg(QString::fromLatin1(name).replace(QLatin1String("%1"), QString::number(i)));
    return markup + "</svg>";
  };
  const struct {
    const char *name;
    QString markup;
    bool weighed;
  } cases[] = {
      {"as many small files as the budget holds", uses(int(smallFiles), "f%1.svg"), true},
      {"one more", uses(int(smallFiles) + 1, "f%1.svg"), false},
      {"a file at its cap, under many queries", uses(100, "big1.svg?%1"), true},
      {"two files at their cap", uses(1, "big1.svg") + uses(1, "big2.svg"), false},
      {"a file of many elements", uses(1, "dense1.svg"), true},
      {"two of them", uses(1, "dense1.svg") + uses(1, "dense2.svg"), false},
  };
  for (const auto &c : cases) {
    const auto reads = std::make_shared<SvgOtherDocuments::Reads>();
    const std::optional<qint64> weight = SvgDocumentWeight::weighMarkup(
        c.markup, SvgDocumentWeight::documentElementCap,
        SvgOtherDocuments::context(LocalMediaUrls::folderUrl(folder.path()), allowed,
                                   SvgDocumentWeight::otherDocumentDepth, {}, reads));
    EXPECT_EQ(weight.has_value(), c.weighed) << c.name;
    EXPECT_EQ(reads->overBudget, !c.weighed) << c.name;
  }
}

} // namespace
