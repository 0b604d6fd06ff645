#pragma once

#include <QMetaType>
#include <QString>

// The sign-in state of the Telegram session. Only the password step (its hint) and the
// unavailable step (the reason) carry text; the factories keep every other step's text empty,
// so equality is "same step and same payload". An unavailable step may offer signing in again
// (the database on disk cannot be opened with the key at hand).
class TelegramSessionStep {
public:
  enum class Kind { idle, starting, phoneNumber, verificationCode, password, ready, unavailable };

  TelegramSessionStep() = default;

  static TelegramSessionStep idle() { return {Kind::idle, {}}; }
  static TelegramSessionStep starting() { return {Kind::starting, {}}; }
  static TelegramSessionStep phoneNumber() { return {Kind::phoneNumber, {}}; }
  static TelegramSessionStep verificationCode() { return {Kind::verificationCode, {}}; }
  static TelegramSessionStep password(const QString &hint) { return {Kind::password, hint}; }
  static TelegramSessionStep ready() { return {Kind::ready, {}}; }
  static TelegramSessionStep unavailable(const QString &reason) {
    return {Kind::unavailable, reason};
  }
  static TelegramSessionStep unavailableUntilSignInAgain(const QString &reason) {
    return {Kind::unavailable, reason, true};
  }

  Kind kind() const { return kind_; }
  // The password hint (may be empty); empty for every other step.
  QString hint() const { return kind_ == Kind::password ? text_ : QString(); }
  // Why Telegram cannot be used in this run; empty for every other step.
  QString reason() const { return kind_ == Kind::unavailable ? text_ : QString(); }
  // Whether signing in again, with a fresh database, is the way out of this step.
  bool offersSignInAgain() const { return signInAgain_; }

  bool operator==(const TelegramSessionStep &) const = default;

private:
  TelegramSessionStep(Kind kind, const QString &text, bool signInAgain = false)
      : kind_(kind), text_(text), signInAgain_(signInAgain) {}

  Kind kind_ = Kind::idle;
  QString text_;
  bool signInAgain_ = false;
};

Q_DECLARE_METATYPE(TelegramSessionStep)
