#include "MessageStyleFixture.h"
#include "PreferencesFixture.h"
#include "preferences/BuiltInStyleCard.h"
#include "preferences/ChatViewsPane.h"
#include "preferences/InstalledStyleRow.h"
#include "preferences/MessageViewSelection.h"
#include "preferences/StylePreview.h"
#include "transcript/AdiumOutsideStyles.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace preferencesfixture;

namespace {

// An installed style in home's styles folder: its variants are the given ".css" file names.
void writeStyle(OptionsHome &home, const QString &folder, const QString &id, const QString &name,
                const QStringList &variantFiles = {}, const QString &defaultVariant = {}) {
  QByteArray dict = messagestylefixture::identified(id, name);
  if (!defaultVariant.isEmpty())
    dict += "<key>DefaultVariant</key><string>" + defaultVariant.toUtf8() + "</string>";
  messagestylefixture::writeBundle(home.stylesFolder() + "/" + folder,
                                   {.dictBody = dict, .variantFiles = variantFiles});
}

struct ChatViewsWindow : PaneWindow<ChatViewsPane> {
  explicit ChatViewsWindow(OptionsHome &h) : PaneWindow(h, "Chat Views") {}
  QString header() const {
    return pane()->findChild<QLabel *>("selectedLabel")->text() + " / " +
           pane()->findChild<QLabel *>("selectionNote")->text();
  }
  BuiltInStyleCard *card(const QString &raw) const {
    return pane()->findChild<BuiltInStyleCard *>("styleCard-" + raw);
  }
  InstalledStyleRow *row(const QString &name) const {
    for (InstalledStyleRow *row : pane()->rows())
      if (row->style().name == name)
        return row;
    ADD_FAILURE() << "no row " << name.toStdString();
    return nullptr;
  }
  QString applied() const { return home.preferences->stringValue("messageViewStyle"); }
  // The selections of the cards and rows that show the mark.
  QStringList marked(const std::function<bool(CardButton *)> &shows) const {
    QStringList names;
    for (BuiltInStyleCard *card : pane()->cards())
      if (shows(card))
        names << card->selection();
    for (InstalledStyleRow *row : pane()->rows())
      if (shows(row))
        names << row->selection();
    return names;
  }
  QStringList active() const {
    return marked([](CardButton *card) {
      auto *builtIn = qobject_cast<BuiltInStyleCard *>(card);
      return builtIn ? builtIn->isActive() : qobject_cast<InstalledStyleRow *>(card)->isActive();
    });
  }
  QStringList outlined() const {
    return marked([](CardButton *card) { return card->highlighted(); });
  }
  QStringList menu(InstalledStyleRow *row) const {
    QStringList items;
    for (QAction *action : row->optionsMenu()->actions())
      items << (action->isSeparator() ? "[" + action->text() + "]"
                                      : action->text() + (action->isChecked() ? " ✓" : ""));
    return items;
  }
};

// Inspecting only outlines; Apply writes the preference and moves "Active".
TEST(ChatViews, InspectingACardThenApplyingIt) {
  OptionsHome home;
  ChatViewsWindow views(home);
  ASSERT_NE(views.pane(), nullptr);
  EXPECT_EQ(views.pane()->cards().size(), 6);
  EXPECT_TRUE(views.pane()->findChild<QWidget *>("installedStyles")->isHidden());
  EXPECT_EQ(views.header(), "Selected: Moonstone / This is the active message style.");
  EXPECT_FALSE(views.pane()->applyButton()->isEnabled());
  EXPECT_EQ(views.active(), QStringList{"nightShiftMoonstone"});

  click(views.card("nightShiftEmber"));
  EXPECT_EQ(views.outlined(), QStringList{"nightShiftEmber"});
  EXPECT_EQ(views.active(), QStringList{"nightShiftMoonstone"});
  EXPECT_EQ(views.header(),
            "Selected: Ember / Review your selection, then activate it when ready.");
  EXPECT_FALSE(home.preferences->contains("messageViewStyle"));

  click(views.pane()->applyButton());
  EXPECT_EQ(views.applied(), "nightShiftEmber");
  EXPECT_EQ(views.active(), QStringList{"nightShiftEmber"});
  EXPECT_FALSE(views.pane()->applyButton()->isEnabled());
  // Written anywhere else, the applied style is shown at once.
  home.preferences->setString("messageViewStyle", "nightShiftSage");
  EXPECT_EQ(views.active(), QStringList{"nightShiftSage"});
}

// The header's name for whatever the selections hold, stale installed ids included.
TEST(ChatViews, TheHeaderNamesEverySelection) {
  const struct {
    const char *stored;
    const char *header;
  } cases[] = {{"adium:missing", "Selected: Message Style"},
               {"adiumMessageStyle", "Selected: Adium Message Style"},
               {"terminal", "Selected: Legacy"},
               {"NightShiftSage", "Selected: Message Style"},
               {"nightShiftDeepSea", "Selected: Deep Sea"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    OptionsHome home;
    home.preferences->setString("messageViewStyle", c.stored);
    ChatViewsWindow views(home);
    EXPECT_EQ(views.pane()->findChild<QLabel *>("selectedLabel")->text(), c.header);
    EXPECT_FALSE(views.pane()->applyButton()->isEnabled());
  }
}

TEST(ChatViews, InstalledStylesWithTheirVariants) {
  OptionsHome home;
  writeStyle(home, "Mixed.quorvexview", "org.example.mixed", "Mixed <b>&</b> Case",
             {"Dark.CSS", "light.css", "Blue.css", "Black & White.css", "notes.txt"}, "Blue");
  writeStyle(home, "Bare.quorvexview", "org.example.bare", "Bare");
  writeStyle(home, "Juice.quorvexview", AdiumOutsideStyles::evenMoreJuiceId, "Juicy",
             {"Orange.css"});
  // A stored variant that is gone falls back to the default one.
  home.preferences->setString("messageViewVariant.org.example.mixed", "Gone");
  home.styles->reload();
  ChatViewsWindow views(home);

  InstalledStyleRow *mixed = views.row("Mixed <b>&</b> Case");
  InstalledStyleRow *bare = views.row("Bare");
  ASSERT_TRUE(mixed && bare);
  auto *name = mixed->findChild<QLabel *>("nameLabel");
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(mixed->findChild<QLabel *>("captionLabel")->text(), "Quorvex MessageView · Blue");
  EXPECT_EQ(views.menu(mixed),
            (QStringList{"[Variation]", "Black && White", "Blue ✓", "Dark", "light"}));
  EXPECT_EQ(mixed->optionsButton()->toolTip(),
            "<span>Options for Mixed &lt;b&gt;&amp;&lt;/b&gt; Case</span>");
  EXPECT_EQ(bare->findChild<QLabel *>("captionLabel")->text(), "Quorvex MessageView");
  EXPECT_EQ(views.menu(bare), QStringList{"No variations"});
  EXPECT_EQ(views.menu(views.row("Juicy")), (QStringList{"[Background]", "Orange ✓"}));

  // A variant of a style that is not applied: stored, shown, inspected, not applied.
  for (QAction *action : mixed->optionsMenu()->actions())
    if (action->text() == "Dark")
      action->trigger();
  EXPECT_EQ(home.preferences->stringValue("messageViewVariant.org.example.mixed"), "Dark");
  EXPECT_EQ(mixed->findChild<QLabel *>("captionLabel")->text(), "Quorvex MessageView · Dark");
  EXPECT_EQ(views.outlined(), QStringList{"adium:org.example.mixed"});
  EXPECT_EQ(views.active(), QStringList{"nightShiftMoonstone"});
  EXPECT_EQ(views.header(),
            "Selected: Mixed <b>&</b> Case / Review your selection, then activate it when ready.");

  // A row's Apply inspects and applies it at once.
  EXPECT_EQ(bare->applyButton()->toolTip(), "Apply Bare");
  click(bare->applyButton());
  EXPECT_EQ(views.applied(), "adium:org.example.bare");
  EXPECT_EQ(views.active(), QStringList{"adium:org.example.bare"});
  EXPECT_EQ(views.outlined(), QStringList{"adium:org.example.bare"});
  EXPECT_FALSE(bare->applyButton()->isEnabled());
  EXPECT_EQ(bare->applyButton()->toolTip(), "Bare is active");
  EXPECT_EQ(views.header(), "Selected: Bare / This is the active message style.");

  // The header's Apply does for an inspected row what the row's Apply does.
  click(mixed);
  click(views.pane()->applyButton());
  EXPECT_EQ(views.active(), QStringList{"adium:org.example.mixed"});
}

// An installed row's symbol buttons, hovered after a switch to the dark look, draw their plate in
// the dark look (a style sheet that set their padding kept the light look's white plate), at the
// size that padding gave them.
TEST(ChatViews, AnInstalledRowsButtonsFollowTheLookInForce) {
  OptionsHome home;
  writeStyle(home, "Bare.quorvexview", "org.example.bare", "Bare");
  ChatViewsWindow views(home);
  InstalledStyleRow *row = views.row("Bare");
  ASSERT_TRUE(row);
  const QPalette light = QApplication::palette();
  struct LightAgain {
    QPalette palette;
    ~LightAgain() { QApplication::setPalette(palette); }
  } lightAgain{light};
  const QColor darkWindow(30, 30, 32);
  QApplication::setPalette(QPalette(QColor(58, 58, 60), darkWindow));
  QCoreApplication::processEvents();
  constexpr int plateDistance = 48;
  QScrollArea *scroll = views.pane();
  for (QToolButton *button : {row->optionsButton(), row->deleteButton()}) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_EQ(button->size(), QSize(35, 35));
    scroll->ensureWidgetVisible(button);
    QCoreApplication::processEvents();
    button->setAttribute(Qt::WA_UnderMouse, true);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    const QImage shown =
        views.window->grab(QRect(button->mapTo(views.window.get(), QPoint()), button->size()))
            .toImage();
    qint64 sum = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        sum += qGray(shown.pixel(x, y));
    EXPECT_LE(std::abs(int(sum / (shown.width() * shown.height())) - qGray(darkWindow.rgb())),
              plateDistance);
  }
}

// The sample conversation's bubbles in the style's colours, and the card's background,
// repainted when the window's appearance flips.
TEST(StylePreviews, BubblesFollowTheStyleAndTheAppearance) {
  const auto pixel = [](StylePreview &preview, bool outgoing) {
    const QImage image = preview.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Inside the first bubble's leading edge, and the second bubble's trailing edge.
    const QPoint at = outgoing ? QPoint(preview.width() - 15, 84) : QPoint(15, 46);
    return image.pixelColor(at * ratio);
  };
  const auto near = [](const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 &&
           qAbs(a.blue() - b.blue()) <= 3;
  };
  QWidget window;
  window.resize(300, 130);
  StylePreview moonstone(MessageViewStyle::nightShiftMoonstone, &window);
  StylePreview inkberry(MessageViewStyle::nightShiftInkberry, &window);
  StylePreview other(MessageViewStyle::terminal, &window);
  for (StylePreview *preview : {&moonstone, &inkberry, &other})
    preview->resize(300, StylePreview::minimumHeight);
  EXPECT_GE(moonstone.sizeHint().height(), 130);

  const QPalette light = window.palette();
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(30, 30, 32));
  dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
  for (const bool isDark : {false, true}) {
    SCOPED_TRACE(isDark ? "dark" : "light");
    window.setPalette(isDark ? dark : light);
    EXPECT_TRUE(near(pixel(moonstone, false), isDark ? QColor::fromRgbF(0.16f, 0.18f, 0.25f)
                                                     : QColor::fromRgbF(0.95f, 0.95f, 0.98f)));
    EXPECT_TRUE(near(pixel(moonstone, true), isDark ? QColor::fromRgbF(0.34f, 0.31f, 0.55f)
                                                    : QColor::fromRgbF(0.89f, 0.87f, 0.98f)));
    EXPECT_EQ(pixel(inkberry, false), pixel(inkberry, true));
    EXPECT_TRUE(near(pixel(inkberry, true), isDark ? QColor::fromRgbF(0.04f, 0.48f, 0.72f)
                                                   : QColor::fromRgbF(0.08f, 0.68f, 0.92f)));
    // No bubble: the card's own background shows where a bubble would be.
    const QImage background = other.grab().toImage();
    EXPECT_TRUE(near(pixel(other, false),
                     background.pixelColor(QPoint(15, 8) * background.devicePixelRatio())));
  }
}

} // namespace
