// Every view draws its symbols and separators in the look in force: with the window and the
// options window open, night shift switched on and off again (and the app started in either
// look), each listed control stands out from what is behind it (an empty check box by its
// indicator), a button's face follows the look, and a disabled symbol stands apart from an
// enabled one.
#include "AppRootFixture.h"
#include "app/AppPalettes.h"
#include "jabber/JabberContact.h"
#include "jabber/JabberRoster.h"
#include "preferences/MessageStyleSettingsView.h"
#include "preferences/NightShift.h"
#include "preferences/PreferencesServices.h"
#include "preferences/TelegramConnectionSettingsView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// How a control is measured against what is behind it: its strongest pixel against its own
// corner or against the window's colour; a check box's indicator alone against the control's
// corner; or the control's mean grey, which stays near the window's in either look.
enum class LookGround { corner, window, indicator, face };

struct LookControl {
  const char *objectName;
  LookGround ground;
  // The least difference in grey (0 to 255) between the control's strongest pixel and its
  // background; for a face, the greatest difference between its mean grey and the window's.
  int contrast;
};

// Symbols stand out as text does; separators are hairlines, quiet but there.
constexpr int lookSymbolContrast = 64;
constexpr int lookSeparatorContrast = 16;
// An enabled symbol is this much stronger than a disabled one.
constexpr int lookEnabledAboveDisabled = 30;
// The edge of an empty check box stands out as the light look's does.
constexpr int lookIndicatorContrast = 40;
// A button's face is drawn in the look in force: its text on a plate of about the window's grey.
constexpr int lookFaceDistance = 48;

const LookControl lookWindowControls[] = {
    {"jabberRequestsActionButton", LookGround::corner, lookSymbolContrast},
    {"sideDrawerActionButton", LookGround::corner, lookSymbolContrast},
    {"newChatMenu", LookGround::corner, lookSymbolContrast},
    {"chatSearchSymbol", LookGround::corner, lookSymbolContrast},
    {"bannerCloseButton", LookGround::corner, lookSymbolContrast},
    {"searchButton", LookGround::corner, lookSymbolContrast},
    {"sideDrawerDivider", LookGround::window, lookSeparatorContrast},
    {"denyButton", LookGround::face, lookFaceDistance},
};

const LookControl lookOptionsControls[] = {
    {"alwaysOnToggle", LookGround::indicator, lookIndicatorContrast},
};

// The strongest difference in grey between a pixel of the picture and the ground.
int lookContrast(const QImage &picture, QRgb ground) {
  int strongest = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      strongest = std::max(strongest, std::abs(qGray(picture.pixel(x, y)) - qGray(ground)));
  return strongest;
}

// What the control's window shows where the control lies, with whatever is painted behind it.
QImage lookPicture(QWidget *control) {
  QWidget *window = control->window();
  return window->grab(QRect(control->mapTo(window, QPoint()), control->size()))
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

int lookMeanGrey(const QImage &picture) {
  qint64 sum = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      sum += qGray(picture.pixel(x, y));
  return int(sum / std::max(1, picture.width() * picture.height()));
}

int lookMeanGrey(QWidget *control) {
  return lookMeanGrey(lookPicture(control));
}

// Where the style draws a check box's indicator within the control.
QRect lookIndicatorRect(QWidget *control) {
  auto *box = qobject_cast<QCheckBox *>(control);
  EXPECT_TRUE(box) << control->objectName().toStdString();
  if (!box)
    return control->rect();
  QStyleOptionButton option;
  option.initFrom(box);
  return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
}

// The difference the table asks about (see LookControl).
int lookContrastOf(QWidget *control, LookGround ground) {
  const QImage picture = lookPicture(control);
  const QRgb window = control->window()->palette().color(QPalette::Window).rgb();
  switch (ground) {
  case LookGround::corner:
    return lookContrast(picture, picture.pixel(0, 0));
  case LookGround::window:
    return lookContrast(picture, window);
  case LookGround::indicator:
    return lookContrast(picture.copy(lookIndicatorRect(control)), picture.pixel(0, 0));
  case LookGround::face:
    return std::abs(lookMeanGrey(picture) - qGray(window));
  }
  return 0;
}

// Whether the control passes its row of the table.
void expectLook(QWidget *control, const LookControl &c) {
  SCOPED_TRACE(c.objectName);
  const int measured = lookContrastOf(control, c.ground);
  if (c.ground == LookGround::face)
    EXPECT_LE(measured, c.contrast);
  else
    EXPECT_GE(measured, c.contrast);
}

struct NightShiftLook : approot::RecordingRoot {
  QWidget window;
  std::unique_ptr<MessageStyleSettingsView> options;

  // A stored subscription request puts the request banner, with its buttons, over the window.
  void adjust(AppRootParts &parts) override {
    const JabberSubscriptionRequest request{QStringLiteral("carol@quorvex.test"),
                                            QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC),
                                            {}};
    parts.preferences->setBytes(QLatin1String(JabberRoster::requestsKeyPrefix) +
                                    QLatin1String("alice@quorvex.test"),
                                JabberRosterCodec::encodeRequests({request}));
  }

  void showAll() {
    root->setParent(&window);
    window.resize(1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    model().setSelectedChatID(jabberChat);
    settle();
    Message quoted;
    quoted.id = QStringLiteral("m1");
    quoted.text = QStringLiteral("quoted");
    model().setReplyToMessage(quoted);
    const PreferencesServices shared = PreferencesServices::shared();
    options =
        std::make_unique<MessageStyleSettingsView>(std::nullopt,
                                                   PreferencesServices{root->preferences(),
                                                                       shared.adiumStyles,
                                                                       shared.emoticons,
                                                                       shared.sounds,
                                                                       {},
                                                                       shared.avatarFolder,
                                                                       shared.statusIconResources,
                                                                       shared.clock},
                                                   &window);
    options->setPaneFactory(SettingsSection::telegram, [this] {
      return new TelegramConnectionSettingsView(root->session(), root->credentialStore(),
                                                root->preferences());
    });
    options->selectSection(SettingsSection::telegram);
    options->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options.get()));
    settle();
  }
  void TearDown() override {
    options.reset();
    root.reset();
    AppPalettes::apply(false);
  }
  template <typename T = QWidget> T *control(const QWidget &in, const char *name) {
    T *found = in.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
};

} // namespace

TEST_F(NightShiftLook, EveryListedControlStandsOutInBothLooks) {
  // Started dark, then light, then dark again: whichever look a view was made in.
  AppPalettes::apply(true);
  showAll();
  for (const bool dark : {true, false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppPalettes::apply(dark);
    settle();
    for (const LookControl &c : lookWindowControls)
      if (QWidget *shown = control(window, c.objectName)) {
        EXPECT_TRUE(shown->isVisible()) << c.objectName;
        expectLook(shown, c);
      }
    // The header's search is enabled; a Jabber chat's audio and video are not, and look so.
    QWidget *search = control(window, "searchButton");
    for (const char *disabled : {"audioButton", "videoButton"}) {
      SCOPED_TRACE(disabled);
      QWidget *button = control(window, disabled);
      ASSERT_TRUE(search && button);
      ASSERT_FALSE(button->isEnabled());
      EXPECT_GE(lookContrastOf(search, LookGround::corner) -
                    lookContrastOf(button, LookGround::corner),
                lookEnabledAboveDisabled);
    }
    // The profile picker's chosen segment is told apart from the others.
    auto *chosen = control<QAbstractButton>(*options, "telegramProfile-automatic");
    auto *other = control<QAbstractButton>(*options, "telegramProfile-wifi");
    ASSERT_TRUE(chosen && other);
    ASSERT_TRUE(chosen->isChecked());
    EXPECT_GE(std::abs(lookMeanGrey(chosen) - lookMeanGrey(other)), lookSeparatorContrast);
  }
  // The Night Shift pane, switched on and with "Always On" unchecked.
  root->preferences().setBool(QLatin1String(NightShift::enabledKey), true);
  options->selectSection(SettingsSection::nightShift);
  settle();
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppPalettes::apply(dark);
    settle();
    for (const LookControl &c : lookOptionsControls)
      if (QWidget *shown = control(*options, c.objectName)) {
        ASSERT_FALSE(qobject_cast<QCheckBox *>(shown)->isChecked());
        expectLook(shown, c);
      }
  }
}
