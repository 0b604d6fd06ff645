/*
 * Decides the gate's panel from a snapshot of inputs. current() gathers the snapshot, panel()
 * picks by precedence with choosing first, and showsConnectingNotice() tests the starting step,
 * which is not among the waiting steps, so the same inputs never ask for both notice and sign-in
 * card.
 */
#include "app/SignInGateRule.h"

#include "platform/Preferences.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramSession.h"

#include <algorithm>
#include <iterator>

namespace {

using StepKind = TelegramSessionStep::Kind;

// The steps in which the Telegram session waits for the user.
constexpr StepKind signInGateWaitingSteps[] = {StepKind::phoneNumber, StepKind::verificationCode,
                                               StepKind::password, StepKind::unavailable};

bool signInGateTelegramActive(const SignInGateRule::Inputs &inputs) {
  return inputs.telegramEnabled && !inputs.requiresSetup;
}

} // namespace

namespace SignInGateRule {

Inputs current(const Preferences &preferences, const CredentialStore &credentials,
               const TelegramSession &session, bool choosingAccount, bool showingJabberSetup) {
  // Filled by position, so the order must match Inputs; jabberAccountKnown is left at true for the
  // caller to correct.
  return {choosingAccount, showingJabberSetup,
          preferences.boolValue(QLatin1String(PreferenceKeys::telegramEnabled), false),
          credentials.requiresSetup(), session.step()};
}

Panel panel(const Inputs &inputs) {
  // Must come before the next test: choosing with the account unknown hides even when Telegram
  // waits for a password.
  if (inputs.choosingAccount && !inputs.jabberAccountKnown)
    return Panel::hidden;
  if (inputs.choosingAccount)
    return inputs.showingJabberSetup ? Panel::jabberSetup : Panel::welcome;
  if (!signInGateTelegramActive(inputs))
    return Panel::hidden;
  const bool waiting =
      std::find(std::begin(signInGateWaitingSteps), std::end(signInGateWaitingSteps),
                inputs.step.kind()) != std::end(signInGateWaitingSteps);
  return waiting ? Panel::telegramSignIn : Panel::hidden;
}

bool showsConnectingNotice(const Inputs &inputs) {
  return signInGateTelegramActive(inputs) && inputs.step.kind() == StepKind::starting;
}

} // namespace SignInGateRule
