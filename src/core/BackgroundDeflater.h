#pragma once

#include "platform/DataPieces.h"

#include <QByteArrayList>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <functional>

// Deflates the pieces a history holds for a long time on the thread pool, one batch at a time,
// and hands each batch back on the owner's thread with the pieces it was made of; the event
// loop never waits for it. Pieces queued while a batch is on its way go in the next one.
class BackgroundDeflater : public QObject {
  Q_OBJECT

public:
  using Done =
      std::function<void(const QByteArrayList &plain, const QList<DataPieces::Deflated> &deflated)>;
  explicit BackgroundDeflater(Done done, QObject *parent = nullptr);

  void deflate(const QByteArrayList &pieces);
  // Whether pieces are queued or on their way.
  bool isBusy() const { return !inFlight_.isEmpty() || !queued_.isEmpty(); }

private:
  void startNext();
  void finished();

  Done done_;
  QByteArrayList queued_;
  QByteArrayList inFlight_;
  QFutureWatcher<QList<DataPieces::Deflated>> watcher_;
};
