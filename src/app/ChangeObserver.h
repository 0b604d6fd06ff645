#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

// Watches published values and acts on real changes only. A change signal schedules a look at
// the value once the current event has been handled (the action that changed it has finished);
// the handler runs when the value differs from the one seen last. The value present when the
// watch begins is the first one seen, so it triggers nothing. Several signals in one turn lead to
// one look.
//
// Main thread only. Tests run the scheduled looks at once with runPending().
class ChangeObserver : public QObject {
  Q_OBJECT
public:
  explicit ChangeObserver(QObject *parent = nullptr);

  // Watches the value read() gives whenever `source` emits `signal`; onChange gets the new value.
  template <typename Source, typename Signal, typename Read, typename OnChange>
  void observe(Source *source, Signal signal, Read read, OnChange onChange) {
    using Value = std::decay_t<decltype(read())>;
    auto last = std::make_shared<Value>(read());
    const qsizetype index = looks_.size();
    looks_.append({false, [last, read, onChange] {
                     Value current = read();
                     if (current == *last)
                       return;
                     *last = current;
                     onChange(*last);
                   }});
    connect(source, signal, this, [this, index] { schedule(index); });
  }

  // Runs every scheduled look now; what they schedule in turn runs too.
  void runPending();
  bool hasPending() const { return pending_ > 0; }

private:
  struct Look {
    bool scheduled;
    std::function<void()> run;
  };
  void schedule(qsizetype index);

  QList<Look> looks_;
  qsizetype pending_ = 0;
  bool turnQueued_ = false;
};
