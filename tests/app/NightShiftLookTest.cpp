// Every view draws its symbols and separators in the look in force: with the window and the
// options window open, night shift switched on and off again (and the app started in either
// look), each listed control stands out from what is behind it, and a disabled symbol from an
// enabled one.
#include "AppRootFixture.h"
#include "app/AppPalettes.h"
#include "preferences/MessageStyleSettingsView.h"
#include "preferences/PreferencesServices.h"
#include "preferences/TelegramConnectionSettingsView.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Where a control's background is read: its own corner, or the window's colour.
enum class LookGround { corner, window };

struct LookControl {
  const char *objectName;
  LookGround ground;
  // The least difference in grey (0 to 255) between the control's strongest pixel and its
  // background.
  int contrast;
};

// Symbols stand out as text does; separators are hairlines, quiet but there.
constexpr int lookSymbolContrast = 64;
constexpr int lookSeparatorContrast = 16;
// An enabled symbol is this much stronger than a disabled one.
constexpr int lookEnabledAboveDisabled = 30;

const LookControl lookWindowControls[] = {
    {"jabberRequestsActionButton", LookGround::corner, lookSymbolContrast},
    {"sideDrawerActionButton", LookGround::corner, lookSymbolContrast},
    {"newChatMenu", LookGround::corner, lookSymbolContrast},
    {"chatSearchSymbol", LookGround::corner, lookSymbolContrast},
    {"bannerCloseButton", LookGround::corner, lookSymbolContrast},
    {"searchButton", LookGround::corner, lookSymbolContrast},
    {"sideDrawerDivider", LookGround::window, lookSeparatorContrast},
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

int lookContrastOf(QWidget *control, LookGround ground) {
  const QImage picture = lookPicture(control);
  const QRgb behind = ground == LookGround::corner
                          ? picture.pixel(0, 0)
                          : control->window()->palette().color(QPalette::Window).rgb();
  return lookContrast(picture, behind);
}

int lookMeanGrey(QWidget *control) {
  const QImage picture = lookPicture(control);
  qint64 sum = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      sum += qGray(picture.pixel(x, y));
  return int(sum / std::max(1, picture.width() * picture.height()));
}

struct NightShiftLook : approot::RecordingRoot {
  QWidget window;
  std::unique_ptr<MessageStyleSettingsView> options;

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
    for (const LookControl &c : lookWindowControls) {
      SCOPED_TRACE(c.objectName);
      if (QWidget *shown = control(window, c.objectName))
        EXPECT_GE(lookContrastOf(shown, c.ground), c.contrast);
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
}
