/*
 * Checks the sign-in card by driving a real session object and reading the card's widgets back.
 * Steps and error messages set on the session must show up in the card, while typed or clicked
 * input must travel from the card through the session into a list of recorded requests. Two tables
 * run the same checks over many steps and over the input fields. The remaining tests follow one
 * card through several steps to see what it keeps, hides or erases, and measure its layout. Each
 * fixture has to be shown on creation, because visibility is part of nearly every expectation.
 */
#include "SendRequestCases.h"
#include "TelegramCaseName.h"
#include "telegram/TelegramLoginView.h"
#include "telegram/TelegramSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using SignInCardStep = TelegramSessionStep;

// The card on screen over a session whose requests are recorded instead of reaching TDLib.
struct SignInCardFixture {
  // Declared before the session, so the list exists before the recording lambda can run and
  // outlives the session that holds that lambda.
  QList<sendcases::Request> sent;
  // The lambda captures this, so a copied or moved fixture would still record into the old object;
  // tests build it in place.
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent << sendcases::Request{type, fields};
  }};
  // Built from the session and declared after it, so the card is destroyed first and does not
  // outlast what it shows.
  TelegramLoginView view{session};

  // The card already exists when this body runs, so the step reaches it through the session and
  // not through its constructor.
  explicit SignInCardFixture(const SignInCardStep &step) {
    session.setStep(step);
    view.resize(700, 600);
    // isVisible() is true only when a widget and its parents are shown. Without this call the
    // checks for a visible field would fail whatever the step.
    view.show();
  }

  // The one request sent since the last look, as its type and the value of its key.
  std::pair<QString, QString> takeOnly(const char *key) {
    // An ASSERT cannot be used in a function that returns a value, so the count is only expected
    // here and the empty list is handled separately before takeFirst().
    EXPECT_EQ(sent.size(), 1);
    if (sent.isEmpty())
      return {};
    const sendcases::Request request = sent.takeFirst();
    // Surplus requests already failed the count above; dropping them keeps that failure from
    // spreading to the next call.
    sent.clear();
    return {request.type, request.fields.value(QLatin1String(key)).toString()};
  }
};

// Compares against limits instead of one exact shade, so a theme may vary the red: (200, 40, 40)
// passes, black fails on its red part and white on its green part.
bool isRed(const QLabel *label) {
  const QColor colour = label->palette().color(QPalette::WindowText);
  return colour.red() > 150 && colour.green() < 100 && colour.blue() < 100;
}

// ---- what each step shows ----

enum class SignInCardInput { none, progress, phoneNumber, verificationCode, password, reason };

// One row of the step table. The input member names the single widget group expected on the card;
// the test turns it into a yes or no for each widget, so a field left over from another step fails
// too.
struct SignInCardStepCase {
  const char *name;
  SignInCardStep step;
  const char *symbol;
  const char *title;
  const char *instruction;
  SignInCardInput input;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. It makes a failure print the row's name instead of the raw bytes of the struct.
void PrintTo(const SignInCardStepCase &c, std::ostream *out) {
  *out << c.name;
}

// Ends in a character outside Latin-1, which is why titles and instructions are converted with
// fromUtf8; fromLatin1 would turn its three bytes into three characters.
constexpr auto signInCardPreparing = "Starting the secure TDLib connection…";

// Idle, starting and ready share one title and text, and only starting shows progress. The rows
// are built before main() runs, so they may hold strings and steps but nothing that needs a
// running QApplication.
const SignInCardStepCase signInCardStepCases[] = {
    {"Idle", SignInCardStep::idle(), "paperplane.fill", "Preparing Telegram", signInCardPreparing,
     SignInCardInput::none},
    {"Starting", SignInCardStep::starting(), "paperplane.fill", "Preparing Telegram",
     signInCardPreparing, SignInCardInput::progress},
    {"PhoneNumber", SignInCardStep::phoneNumber(), "paperplane.fill", "Sign in to Telegram",
     "Enter the telephone number associated with your Telegram account, including its "
     "international country code.",
     SignInCardInput::phoneNumber},
    {"VerificationCode", SignInCardStep::verificationCode(), "number.square.fill",
     "Enter your verification code",
     "Telegram sent a code to one of your existing Telegram sessions or by another supported "
     "method.",
     SignInCardInput::verificationCode},
    {"Password", SignInCardStep::password("pet"), "lock.fill", "Two-step verification",
     "Your account uses an additional password. Enter it to complete sign-in.",
     SignInCardInput::password},
    {"Ready", SignInCardStep::ready(), "paperplane.fill", "Preparing Telegram", signInCardPreparing,
     SignInCardInput::none},
    {"Unavailable", SignInCardStep::unavailable("The Telegram session closed."),
     "exclamationmark.triangle.fill", "Telegram is unavailable",
     "The app could not start its Telegram connection.", SignInCardInput::reason},
    {"DatabaseCannotBeOpened",
     SignInCardStep::unavailableUntilSignInAgain(
         "The key in the system keyring does not open the Telegram database on this computer."),
     "exclamationmark.triangle.fill", "Telegram is unavailable",
     "The app could not start its Telegram connection.", SignInCardInput::reason},
    {"UnsupportedSignInStep",
     SignInCardStep::unavailable("This sign-in step is not supported yet."),
     "exclamationmark.triangle.fill", "Telegram is unavailable",
     "The app could not start its Telegram connection.", SignInCardInput::reason},
};

class SignInCardSteps : public testing::TestWithParam<SignInCardStepCase> {};

TEST_P(SignInCardSteps, ShowTheStepsSymbolTextsAndInput) {
  const SignInCardStepCase &c = GetParam();
  SignInCardFixture card(SignInCardStep::idle());
  // Reached from another step, as in a real sign-in.
  card.session.setStep(c.step);
  const TelegramLoginView &view = card.view;

  EXPECT_EQ(view.symbol(), QString::fromLatin1(c.symbol));
  EXPECT_FALSE(view.iconLabel()->pixmap().isNull()) << "the symbol cannot be drawn";
  EXPECT_EQ(view.titleLabel()->text(), QString::fromUtf8(c.title));
  EXPECT_EQ(view.instructionLabel()->text(), QString::fromUtf8(c.instruction));
  // Each widget is compared in both directions. For the VerificationCode row the code field must
  // be visible, while progress, telephone field, password field, hint and reason must all be
  // hidden.
  EXPECT_EQ(view.progressIndicator()->isVisible(), c.input == SignInCardInput::progress);
  EXPECT_EQ(view.phoneNumberField()->isVisible(), c.input == SignInCardInput::phoneNumber);
  EXPECT_EQ(view.verificationCodeField()->isVisible(),
            c.input == SignInCardInput::verificationCode);
  EXPECT_EQ(view.passwordField()->isVisible(), c.input == SignInCardInput::password);
  // Holds because the Password row carries the hint "pet"; a password step with an empty hint
  // hides this line and has its own test.
  EXPECT_EQ(view.hintLabel()->isVisible(), c.input == SignInCardInput::password);
  EXPECT_EQ(view.unavailableLabel()->isVisible(), c.input == SignInCardInput::reason);
  if (c.input == SignInCardInput::reason) {
    // Compared only in the reason rows, since the text of a hidden reason label is left open for
    // the other steps.
    EXPECT_EQ(view.unavailableLabel()->text(), c.step.reason());
    EXPECT_TRUE(isRed(view.unavailableLabel()));
  }
  const bool asks = c.input == SignInCardInput::phoneNumber ||
                    c.input == SignInCardInput::verificationCode ||
                    c.input == SignInCardInput::password;
  EXPECT_EQ(view.continueButton()->isVisible(), asks);
  EXPECT_EQ(view.continueButton()->text(), "Continue");
  // The expectation comes from the step itself, so the table needs no column for it and the card
  // must follow whatever the step reports.
  EXPECT_EQ(view.signInAgainButton()->isVisible(), c.step.offersSignInAgain());
  EXPECT_EQ(view.signInAgainButton()->text(), "Sign In Again");
  EXPECT_FALSE(view.errorLabel()->isVisible());
  EXPECT_TRUE(view.noteLabel()->isVisible());
  EXPECT_EQ(view.noteLabel()->text(), "Verification codes and passwords are sent directly to "
                                      "TDLib and are never saved by this app.");
}

// The last argument supplies the test name suffix, so names in the table must be unique and usable
// as GoogleTest names.
INSTANTIATE_TEST_SUITE_P(TelegramLoginView, SignInCardSteps, testing::ValuesIn(signInCardStepCases),
                         conversiontest::CaseName{});

// Tries both ways of submitting, Return in a field and the button, because each could reach the
// session without the other.
TEST(TelegramLoginView, StepsWithoutAnInputSendNothing) {
  for (const SignInCardStep &step :
       {SignInCardStep::idle(), SignInCardStep::starting(), SignInCardStep::ready(),
        SignInCardStep::unavailable("The Telegram session closed.")}) {
    SignInCardFixture card(step);
    // These fields are hidden in the steps tested here, but keyClick hands the event directly to
    // the widget, so Return is still delivered.
    for (QLineEdit *field : {card.view.phoneNumberField(), card.view.verificationCodeField(),
                             card.view.passwordField()}) {
      // The text is not blank, so an absent request is due to the step and not to an empty field.
      field->setText("123");
      QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_FALSE(card.view.continueButton()->isEnabled());
    // click() does nothing on a disabled button, so this follows from the check before it as long
    // as the button really is disabled.
    card.view.continueButton()->click();
    EXPECT_TRUE(card.sent.isEmpty()) << "step " << static_cast<int>(step.kind());
  }
}

// ---- typing and submitting ----

struct SignInCardSubmitCase {
  const char *name;
  SignInCardStep step;
  // Pointer to the accessor that returns the row's field, which lets one test body serve all three
  // inputs.
  QLineEdit *(TelegramLoginView::*field)() const;
  // The telephone number is readable while typing; the code and the password are masked.
  QLineEdit::EchoMode echo;
  const char *request;
  const char *key;
};

void PrintTo(const SignInCardSubmitCase &c, std::ostream *out) {
  *out << c.name;
}

class SignInCardSubmissions : public testing::TestWithParam<SignInCardSubmitCase> {};

// Submits four times: Return on an empty field, Return on blanks, a click, then Return again.
// takeOnly() empties the list after each, so a gesture that sends two requests fails at its own
// check.
TEST_P(SignInCardSubmissions, SendTheTextExactlyAsTyped) {
  const SignInCardSubmitCase &c = GetParam();
  SignInCardFixture card(c.step);
  // The first pair of parentheses is required, because a call binds more tightly than the member
  // pointer operator.
  QLineEdit *field = (card.view.*c.field)();
  QPushButton *button = card.view.continueButton();
  const QString type = QString::fromLatin1(c.request);
  EXPECT_EQ(field->echoMode(), c.echo);

  // Empty: the button waits, Return sends the empty text and the session's answer decides.
  EXPECT_FALSE(button->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(card.takeOnly(c.key), std::pair(type, QString()));

  // Blank text counts as empty for the button only. The request sent by Return still carries all
  // three spaces, so trimming must not leak into what is sent.
  QTest::keyClicks(field, "   ");
  EXPECT_FALSE(button->isEnabled()) << "white space alone";
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(card.takeOnly(c.key), std::pair(type, QString("   ")));

  // Submitting leaves the text in place, so without clearing, the new keys would be added after
  // the three spaces.
  field->clear();
  QTest::keyClicks(field, " 123 ");
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(card.takeOnly(c.key), std::pair(type, QString(" 123 ")));
  // Sends again without typing, which shows that the click neither emptied the field nor changed
  // its text.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(card.takeOnly(c.key), std::pair(type, QString(" 123 ")));
}

const SignInCardSubmitCase signInCardSubmitCases[] = {
    {"PhoneNumber", SignInCardStep::phoneNumber(), &TelegramLoginView::phoneNumberField,
     QLineEdit::Normal, "setAuthenticationPhoneNumber", "phone_number"},
    {"VerificationCode", SignInCardStep::verificationCode(),
     &TelegramLoginView::verificationCodeField, QLineEdit::Password, "checkAuthenticationCode",
     "code"},
    {"Password", SignInCardStep::password(""), &TelegramLoginView::passwordField,
     QLineEdit::Password, "checkAuthenticationPassword", "password"},
};

INSTANTIATE_TEST_SUITE_P(TelegramLoginView, SignInCardSubmissions,
                         testing::ValuesIn(signInCardSubmitCases), conversiontest::CaseName{});

// The button depends on the step as well as on the text: it must be worked out again when the step
// changes, even though no field was edited at that moment.
TEST(TelegramLoginView, TheButtonFollowsTheFieldOfTheCurrentStep) {
  SignInCardFixture card(SignInCardStep::phoneNumber());
  card.view.phoneNumberField()->setText("+44 20");
  EXPECT_TRUE(card.view.continueButton()->isEnabled());
  // The code step asks its own, still empty, field.
  card.session.setStep(SignInCardStep::verificationCode());
  EXPECT_FALSE(card.view.continueButton()->isEnabled());
  card.view.verificationCodeField()->setText("12345");
  EXPECT_TRUE(card.view.continueButton()->isEnabled());
}

// ---- texts from the session ----

TEST(TelegramLoginView, TheHintLineShowsOnlyWithAHint) {
  // Goes from no hint to a hint and back, so a label that appears correctly but stays afterwards
  // is caught as well.
  SignInCardFixture card(SignInCardStep::password(""));
  EXPECT_FALSE(card.view.hintLabel()->isVisible());
  card.session.setStep(SignInCardStep::password("pet"));
  EXPECT_TRUE(card.view.hintLabel()->isVisible());
  EXPECT_EQ(card.view.hintLabel()->text(), "Hint: pet");
  card.session.setStep(SignInCardStep::password(""));
  EXPECT_FALSE(card.view.hintLabel()->isVisible());
}

TEST(TelegramLoginView, TheErrorShowsInRedBesideTheReasonAndGoesWithTheNextSubmission) {
  SignInCardFixture card(SignInCardStep::unavailable("TDLib could not be loaded: gone"));
  // The reason belongs to the step and the error to the session, so both labels can be visible at
  // the same time.
  card.session.setErrorMessage(QString("PHONE_NUMBER_INVALID"));
  EXPECT_TRUE(card.view.unavailableLabel()->isVisible());
  EXPECT_TRUE(card.view.errorLabel()->isVisible());
  EXPECT_EQ(card.view.errorLabel()->text(), "PHONE_NUMBER_INVALID");
  EXPECT_TRUE(isRed(card.view.errorLabel()));
  EXPECT_TRUE(isRed(card.view.unavailableLabel()));

  // A step change alone does not remove the error; it stays readable on the next card until the
  // user submits something.
  card.session.setStep(SignInCardStep::phoneNumber());
  EXPECT_TRUE(card.view.errorLabel()->isVisible());
  card.view.phoneNumberField()->setText("+1 555");
  card.view.continueButton()->click();
  EXPECT_FALSE(card.view.errorLabel()->isVisible()) << "the session clears it on submitting";
}

TEST(TelegramLoginView, TextFromOutsideIsShownAsTyped) {
  // Contains tags and an entity, so a label that guesses its format would treat it as rich text.
  const QString markup = "<b>pet</b> &amp; <img src=x>";
  SignInCardFixture card(SignInCardStep::password(markup));
  card.session.setErrorMessage(markup);
  EXPECT_EQ(card.view.hintLabel()->text(), "Hint: " + markup);
  card.session.setStep(SignInCardStep::unavailable(markup));
  // text() returns the source string under either format, so comparing texts alone would not prove
  // that tags are drawn literally. The format can be read from hidden labels too, which lets all
  // three be checked in this step.
  for (const QLabel *label :
       {card.view.hintLabel(), card.view.errorLabel(), card.view.unavailableLabel()})
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(card.view.unavailableLabel()->text(), markup);
  EXPECT_EQ(card.view.errorLabel()->text(), markup);
}

// ---- secrets do not linger ----

TEST(TelegramLoginView, CodeAndPasswordAreForgottenOnceTheirStepIsOver) {
  SignInCardFixture card(SignInCardStep::phoneNumber());
  TelegramLoginView &view = card.view;
  view.phoneNumberField()->setText("+44 20 7946 0958");
  card.session.setStep(SignInCardStep::verificationCode());
  // Typed key by key on purpose: setText() clears the undo history of a QLineEdit, and the undo
  // check further down would then prove nothing.
  QTest::keyClicks(view.verificationCodeField(), "12345");

  // A refused code: the error comes, the step is announced again, the code stays to correct.
  card.session.setErrorMessage(QString("PHONE_CODE_INVALID"));
  card.session.setStep(SignInCardStep::verificationCode());
  EXPECT_EQ(view.verificationCodeField()->text(), "12345");

  card.session.setStep(SignInCardStep::password("pet"));
  EXPECT_EQ(view.verificationCodeField()->text(), "");
  // Emptying the field by an ordinary edit would leave the code in the undo history, so the
  // erasure has to drop that history too.
  view.verificationCodeField()->undo();
  EXPECT_EQ(view.verificationCodeField()->text(), "") << "undo brought the code back";

  QTest::keyClicks(view.passwordField(), "hunter2");
  // The step value differs by its hint but is still a password step. Erasing must follow the kind
  // of step, or a repeated step would delete what the user is typing.
  card.session.setStep(SignInCardStep::password("another hint"));
  EXPECT_EQ(view.passwordField()->text(), "hunter2") << "still the password step";
  card.session.setStep(SignInCardStep::ready());
  EXPECT_EQ(view.passwordField()->text(), "");
  view.passwordField()->undo();
  EXPECT_EQ(view.passwordField()->text(), "");

  // The number is not handled as a secret and survives every step above, so the user need not type
  // it again.
  EXPECT_EQ(view.phoneNumberField()->text(), "+44 20 7946 0958");
}

TEST(TelegramLoginView, HidingOrClosingTheCardForgetsCodeAndPasswordButNotTheNumber) {
  // Both ways of leaving the screen are tried with a new card each time.
  for (const bool closing : {false, true}) {
    SignInCardFixture card(SignInCardStep::phoneNumber());
    TelegramLoginView &view = card.view;
    view.phoneNumberField()->setText("+1 555 0100");
    card.session.setStep(SignInCardStep::verificationCode());
    view.verificationCodeField()->setText("12345");
    // Filled while the code step is current, so the password field is hidden. Forgetting has to
    // cover both fields, not only the one on screen.
    view.passwordField()->setText("hunter2");
    if (closing)
      view.close();
    else
      view.hide();
    EXPECT_EQ(view.verificationCodeField()->text(), "") << (closing ? "close" : "hide");
    EXPECT_EQ(view.passwordField()->text(), "") << (closing ? "close" : "hide");
    EXPECT_EQ(view.phoneNumberField()->text(), "+1 555 0100") << (closing ? "close" : "hide");
  }
}

// ---- layout ----

TEST(TelegramLoginView, LaysOutOneCentredColumnWithinItsWidths) {
  // The password step with a hint and an error shows the longest column, so the order of all its
  // parts can be measured at once.
  SignInCardFixture card(SignInCardStep::password("pet"));
  card.session.setErrorMessage(QString(
      "A long error sentence from TDLib that certainly needs more than one line in the card, "
      "so that its width is limited by the card and not by the text."));
  TelegramLoginView &view = card.view;
  EXPECT_EQ(view.minimumSize(), QSize(560, 530));
  // Wider than any limit checked below, so the widths come from the column's own maximums and not
  // from the window.
  view.resize(900, 700);
  // Lets pending layout events run; before that the widgets may still report their old geometry.
  QTest::qWait(0);

  EXPECT_EQ(view.passwordField()->width(), 370);
  EXPECT_LE(view.instructionLabel()->width(), 430);
  // Expected exactly, because this text is long enough to fill the column; the shorter labels may
  // be narrower than their limits.
  EXPECT_EQ(view.errorLabel()->width(), 430);
  EXPECT_LE(view.noteLabel()->width(), 410);
  // Wrapped texts get every line they need at the width they were given.
  for (const QLabel *text : {view.instructionLabel(), view.errorLabel(), view.noteLabel()})
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
  // Top to bottom, each centred on the card.
  const QList<QWidget *> column{view.iconLabel(),      view.titleLabel(), view.instructionLabel(),
                                view.passwordField(),  view.hintLabel(),  view.errorLabel(),
                                view.continueButton(), view.noteLabel()};
  int previousBottom = 0;
  for (const QWidget *part : column) {
    const QRect place(part->mapTo(&view, QPoint()), part->size());
    // bottom() is the last row inside the rectangle, so parts may touch but not overlap: one with
    // top 100 and height 20 has bottom 119, and the next may start at 120.
    EXPECT_GT(place.top(), previousBottom) << part->metaObject()->className();
    previousBottom = place.bottom();
    // The field is checked by itself after the loop, and the hint follows the field's left edge
    // instead of the centre. The tolerance of 2 absorbs whole-pixel rounding: a field of 370 in a
    // card of 900 starts at 265 and has its centre at 449, not 450.
    if (part != view.passwordField() && part != view.hintLabel()) {
      EXPECT_NEAR(place.center().x(), view.width() / 2, 2) << part->metaObject()->className();
    }
  }
  const QRect field(view.passwordField()->mapTo(&view, QPoint()), view.passwordField()->size());
  EXPECT_NEAR(field.center().x(), view.width() / 2, 2);
  EXPECT_EQ(view.hintLabel()->mapTo(&view, QPoint()).x(), field.left()) << "left-aligned hint";
}

} // namespace
