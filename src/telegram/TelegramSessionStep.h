#pragma once

#include <QMetaType>
#include <QString>

// The sign-in state of the Telegram session. Only the password step (its hint) and the
// unavailable step (the reason) carry text; the factories keep every other step's text empty,
// so equality is "same step and same payload".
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

  Kind kind() const { return kind_; }
  // The password hint (may be empty); empty for every other step.
  QString hint() const { return kind_ == Kind::password ? text_ : QString(); }
  // Why Telegram cannot be used in this run; empty for every other step.
  QString reason() const { return kind_ == Kind::unavailable ? text_ : QString(); }

  bool operator==(const TelegramSessionStep &) const = default;

private:
  TelegramSessionStep(Kind kind, const QString &text) : kind_(kind), text_(text) {}

  Kind kind_ = Kind::idle;
  QString text_;
};

Q_DECLARE_METATYPE(TelegramSessionStep)
