#include "app/ChangeObserver.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A published value with a signal on every assignment, equal or not, as the models have.
class Published : public QObject {
  Q_OBJECT
public:
  int value = 0;
  void set(int newValue) {
    value = newValue;
    emit valueChanged();
  }
signals:
  void valueChanged();
};

struct ObservedValue : ::testing::Test {
  Published source;
  ChangeObserver observer;
  QList<int> seen;
  void watch() {
    observer.observe(
        &source, &Published::valueChanged, [this] { return source.value; },
        [this](int value) { seen.append(value); });
  }
};

} // namespace

TEST_F(ObservedValue, ActsAfterTheChangingActionOnRealChangesOnly) {
  source.value = 5;
  watch();
  // The value present at the start triggers nothing, also when it is assigned again.
  source.set(5);
  observer.runPending();
  EXPECT_TRUE(seen.isEmpty());

  // Not inside the action that changed it: only once the event loop turns.
  source.set(6);
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_TRUE(observer.hasPending());
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, QList<int>{6});

  // Several assignments in one turn: one look at the value they leave.
  source.set(7);
  source.set(8);
  source.set(9);
  observer.runPending();
  EXPECT_EQ(seen, (QList<int>{6, 9}));

  // A change and its undoing within one turn is no change.
  source.set(1);
  source.set(9);
  observer.runPending();
  EXPECT_EQ(seen, (QList<int>{6, 9}));
  EXPECT_FALSE(observer.hasPending());
}

TEST_F(ObservedValue, ChangesMadeByAHandlerAreSeenInTheSamePass) {
  Published second;
  QList<int> secondSeen;
  observer.observe(
      &second, &Published::valueChanged, [&] { return second.value; },
      [&](int value) { secondSeen.append(value); });
  observer.observe(
      &source, &Published::valueChanged, [this] { return source.value; },
      [&](int value) { second.set(value * 10); });
  source.set(2);
  observer.runPending();
  EXPECT_EQ(secondSeen, QList<int>{20});
  EXPECT_FALSE(observer.hasPending());
}

#include "ChangeObserverTest.moc"
