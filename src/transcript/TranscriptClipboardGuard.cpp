#include "transcript/TranscriptClipboardGuard.h"

#include "transcript/ViewWidgetEvents.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <memory>

namespace {

constexpr auto clipboardGuardDesktopless = "offscreen";

// What the clipboard held as the app last saw it: a copy of the data where the app held it,
// nothing where another program did (whose data the app never reads, which would wait on it).
struct ClipboardGuardMemory {
  std::unique_ptr<QMimeData> now;
  bool writing = false;
  QList<QPointer<TranscriptClipboardGuard>> guards;
  std::function<bool()> readersPlace;

  // The platform without a desktop (the tests') holds the data in the app alone, and says it
  // holds none.
  static bool ownerKnown() {
    return QGuiApplication::platformName() != QLatin1String(clipboardGuardDesktopless);
  }

  static ClipboardGuardMemory &shared() {
    static ClipboardGuardMemory memory = [] {
      ClipboardGuardMemory made;
      QClipboard *clipboard = QGuiApplication::clipboard();
      if (clipboard->ownsClipboard() || !ownerKnown())
        made.now = TranscriptClipboardGuard::copied(clipboard->mimeData());
      QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { shared().changed(); });
      return made;
    }();
    return memory;
  }

  void changed() {
    if (writing)
      return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Another program's data is none of a page's (where the platform tells who holds it).
    if (!clipboard->ownsClipboard() && ownerKnown()) {
      now.reset();
      return;
    }
    if (readersPlace && readersPlace()) {
      // A page's write: what was there before is put back.
      writing = true;
      if (now)
        clipboard->setMimeData(TranscriptClipboardGuard::copied(now.get()).release());
      else
        clipboard->clear();
      writing = false;
      return;
    }
    now = TranscriptClipboardGuard::copied(clipboard->mimeData());
  }

  void write(QMimeData *data) {
    std::unique_ptr<QMimeData> kept = TranscriptClipboardGuard::copied(data);
    writing = true;
    QGuiApplication::clipboard()->setMimeData(data);
    writing = false;
    now = std::move(kept);
  }
};

} // namespace

TranscriptClipboardGuard::TranscriptClipboardGuard(QWebEngineView &view, QObject *parent)
    : QObject(parent), view_(view) {
  ClipboardGuardMemory &memory = ClipboardGuardMemory::shared();
  memory.guards.removeAll(nullptr);
  memory.guards.append(this);
  if (!memory.readersPlace) {
    memory.readersPlace = [] {
      for (const QPointer<TranscriptClipboardGuard> &guard : ClipboardGuardMemory::shared().guards)
        if (guard && guard->readersPlace())
          return true;
      return false;
    };
  }
  ViewWidgetEvents::install(view, *this);
}

TranscriptClipboardGuard::~TranscriptClipboardGuard() {
  ClipboardGuardMemory::shared().guards.removeAll(this);
}

std::unique_ptr<QMimeData> TranscriptClipboardGuard::copied(const QMimeData *data) {
  if (!data)
    return nullptr;
  auto copy = std::make_unique<QMimeData>();
  for (const QString &format : data->formats())
    copy->setData(format, data->data(format));
  return copy;
}

void TranscriptClipboardGuard::write(QMimeData *data) {
  ClipboardGuardMemory::shared().write(data);
}

void TranscriptClipboardGuard::writeText(const QString &text) {
  auto *data = new QMimeData;
  data->setText(text);
  write(data);
}

bool TranscriptClipboardGuard::readersPlace() const {
  // The engine lets a page write only on the reader's click or key, for so long after it.
  if (!sinceInput_.isValid() || sinceInput_.elapsed() >= activationMs)
    return false;
  // Another widget of the app's that has the focus since writes for itself.
  const QWidget *focus = QApplication::focusWidget();
  return !focus || focus == &view_ || view_.isAncestorOf(focus);
}

bool TranscriptClipboardGuard::eventFilter(QObject *watched, QEvent *event) {
  if (ViewWidgetEvents::childAdded(view_, watched, event, *this))
    return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::KeyPress:
  case QEvent::TouchBegin:
    sinceInput_.start();
    break;
  default:
    break;
  }
  return false;
}
