#pragma once

#include "telegram/TelegramSessionStep.h"

class CredentialStore;
class Preferences;
class TelegramSession;

// What the welcome and sign-in gate shows, and whether the "Connecting to Telegram…" notice
// shows, as a function of its inputs at this moment; nothing here keeps state.
namespace SignInGateRule {

enum class Panel { hidden, welcome, jabberSetup, telegramSignIn };

struct Inputs {
  bool choosingAccount = false;    // a first service must be picked
  bool showingJabberSetup = false; // while choosing: the Jabber form instead of the welcome
  bool telegramEnabled = false;    // the preference "telegramEnabled"
  bool requiresSetup = false;      // no usable Telegram API credentials
  TelegramSessionStep step;
  bool jabberAccountKnown = true; // the keyring has answered whether a Jabber account is stored
};

// The inputs as the preferences, the credential store and the session hold them now.
Inputs current(const Preferences &preferences, const CredentialStore &credentials,
               const TelegramSession &session, bool choosingAccount = false,
               bool showingJabberSetup = false);

// Choosing wins, once it is known whether a Jabber account is stored (until then nothing shows);
// otherwise an enabled, set-up Telegram that waits for the user (a sign-in step or unavailable)
// shows its card, and everything else shows nothing.
Panel panel(const Inputs &inputs);
// Shown while an enabled, set-up Telegram session starts, beside whatever the gate shows.
bool showsConnectingNotice(const Inputs &inputs);

} // namespace SignInGateRule
