#pragma once

#include <QList>

// The moments the application marks with an interface sound.
enum class QuorvexSoundEvent { messageSent, newMessage, attachmentSent, connected, failure };

inline QList<QuorvexSoundEvent> allSoundEvents() {
  return {QuorvexSoundEvent::messageSent, QuorvexSoundEvent::newMessage,
          QuorvexSoundEvent::attachmentSent, QuorvexSoundEvent::connected,
          QuorvexSoundEvent::failure};
}
