#include "telegram/TelegramSession.h"

#include <gtest/gtest.h>

TEST(TelegramSessionTest, StartsIdleAndNotReady) {
  TelegramSession session;
  EXPECT_EQ(session.step(), TelegramSession::Step::idle());
  EXPECT_FALSE(session.isReady());
}
