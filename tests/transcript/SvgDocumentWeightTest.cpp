#include "transcript/SvgDocumentWeight.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

constexpr auto svgWeightTestOpen =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>";

std::optional<qint64> svgWeightTestCount(const QByteArray &document, qint64 limit) {
  QByteArray bytes = document;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return SvgDocumentWeight::expandedElements(buffer, limit);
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
      {"a few uses nested", svgWeightTestLaughs(3, 2), 1000,
       1 + (1 + 1 + 5 + 13 + 29) + (1 + 29)},
      {"uses nested past the limit", svgWeightTestLaughs(9, 10), 100'000, std::nullopt},
      {"a use of itself",
       QByteArray(svgWeightTestOpen) + "<g id='a'><use href='#a'/></g></svg>", 100, std::nullopt},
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

} // namespace
