#include "platform/AppEvents.h"

AppEvents &AppEvents::shared() {
  static AppEvents *instance = new AppEvents();
  return *instance;
}
