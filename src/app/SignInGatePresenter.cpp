#include "app/SignInGatePresenter.h"

#include "app/AppRootView.h"
#include "app/ConnectingNotice.h"
#include "app/HistoryNotice.h"
#include "app/SignInGate.h"
#include "app/WindowSheets.h"
#include "preferences/JabberAccountSettingsView.h"

#include <QAction>
#include <QMainWindow>

namespace {

// The window's menu commands that stay at hand while the gate blocks the window.
constexpr const char *signInGateMenuCommands[] = {"quitAction", "preferencesAction", "aboutAction"};

} // namespace

SignInGatePresenter::SignInGatePresenter(AppRootView &root, QMainWindow &window)
    : root_(root), gate_(new SignInGate(root.preferences(), root.credentialStore(), root.session(),
                                        root.jabberCredentialStore(), &window)),
      connecting_(
          new ConnectingNotice(root.preferences(), root.credentialStore(), root.session(), &root)),
      history_(new HistoryNotice(root.jabberSession(), root.ircSession(), &root)),
      sheets_(new WindowSheets(window, this)) {
  sheets_->leaveOut(gate_);
  connect(sheets_, &WindowSheets::anyOpenChanged, this,
          [this] { gate_->setHeldBack(sheets_->anyOpen()); });
  holdJabberPane();
  followFlags();
  answerMenuCommands(window);
  connect(gate_, &SignInGate::telegramStartRequested, &root_, &AppRootView::startIfPossible);
}

SignInGatePresenter::~SignInGatePresenter() {
  delete gate_;
  delete connecting_;
  delete history_;
}

SignInGate &SignInGatePresenter::gate() const {
  return *gate_;
}

ConnectingNotice &SignInGatePresenter::connectingNotice() const {
  return *connecting_;
}

HistoryNotice &SignInGatePresenter::historyNotice() const {
  return *history_;
}

// The flags are the root's; the gate keeps a copy to show from. Each side takes the other's
// value only when it differs, so a change goes round once.
void SignInGatePresenter::followFlags() {
  gate_->setShowingJabberSetup(root_.showingJabberSetup());
  gate_->setChoosingAccount(root_.choosingAccount());
  connect(&root_, &AppRootView::choosingAccountChanged, gate_, [this] {
    if (gate_->choosingAccount() != root_.choosingAccount())
      gate_->setChoosingAccount(root_.choosingAccount());
  });
  connect(&root_, &AppRootView::showingJabberSetupChanged, gate_, [this] {
    if (gate_->showingJabberSetup() != root_.showingJabberSetup())
      gate_->setShowingJabberSetup(root_.showingJabberSetup());
  });
  connect(gate_, &SignInGate::choosingAccountChanged, &root_, [this] {
    if (root_.choosingAccount() != gate_->choosingAccount())
      root_.setChoosingAccount(gate_->choosingAccount());
  });
  connect(gate_, &SignInGate::showingJabberSetupChanged, &root_, [this] {
    if (root_.showingJabberSetup() != gate_->showingJabberSetup())
      root_.setShowingJabberSetup(gate_->showingJabberSetup());
  });
}

// A new form each time the setup opens, as the options make their panes: nothing typed earlier
// comes back.
void SignInGatePresenter::holdJabberPane() {
  connect(gate_, &SignInGate::showingJabberSetupChanged, this, [this] {
    gate_->setJabberAccountPane(
        gate_->showingJabberSetup()
            ? new JabberAccountSettingsView(root_.jabberCredentialStore(), root_.jabberSession())
            : nullptr);
  });
}

void SignInGatePresenter::answerMenuCommands(QMainWindow &window) {
  for (const char *name : signInGateMenuCommands)
    if (QAction *command = window.findChild<QAction *>(QLatin1String(name)))
      gate_->addAction(command);
}
