#include "preferences/AccountStatusCard.h"
#include "core/SymbolIcon.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Every symbol the account panes' status cards and rows show is drawn, also on a desktop
// without an icon theme: a card must never show an empty tile.
TEST(AccountStatusCard, EverySymbolOfTheAccountPanesCanBeDrawn) {
  const char *symbols[] = {
      "pause.circle",
      "arrow.triangle.2.circlepath",
      "person.crop.circle.badge.questionmark",
      "checkmark.circle.fill",
      "exclamationmark.triangle.fill",
      "exclamationmark.triangle",
      "wifi.slash",
      "checkmark.seal.fill",
      "key.fill",
      "lock.shield.fill",
      "internaldrive.fill",
  };
  for (const char *symbol : symbols) {
    EXPECT_TRUE(SymbolIcon::hasOwnDrawing(QLatin1String(symbol))) << symbol;
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_TRUE(SymbolIcon::paint(painter, QRectF(0, 0, 48, 48), QLatin1String(symbol), 24,
                                  QFont::DemiBold, Qt::black))
        << symbol;
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(24, 24)) + qAlpha(image.pixel(14, 24)) +
                  qAlpha(image.pixel(24, 14)) + qAlpha(image.pixel(34, 24)),
              0)
        << symbol << " draws nothing";
  }
}

TEST(AccountStatusCard, ShowsTheStatusAsPlainText) {
  AccountStatusCard card;
  card.setStatus({"Connection Failed", "<b>Closing Link</b>: refused", AccountStatusTone::red,
                  "exclamationmark.triangle.fill"});
  EXPECT_EQ(card.titleLabel()->text(), "Connection Failed");
  EXPECT_EQ(card.detailLabel()->text(), "<b>Closing Link</b>: refused");
  EXPECT_EQ(card.detailLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(card.titleLabel()->textFormat(), Qt::PlainText);
}

} // namespace
