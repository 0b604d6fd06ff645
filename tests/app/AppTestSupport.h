#pragma once

#include "xmpp/XmlElement.h"

#include <QAbstractItemView>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

// Helpers the window tests share: finding a view's parts by object name and clicking list rows.
namespace apptest {

template <typename T> T *child(const QObject &parent, const char *name) {
  T *found = parent.findChild<T *>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Shown to whoever looks at the window it is in.
inline bool shown(const QWidget *widget) {
  return widget && widget->isVisibleTo(widget->window()) && widget->window()->isVisible();
}

// Clicks a row of the list, as the mouse would: in its middle, or this far from its left edge.
inline void clickRow(QAbstractItemView *list, int row, std::optional<int> fromLeft = std::nullopt) {
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  const QRect rect = list->visualRect(index);
  const QPoint at = fromLeft ? QPoint(rect.left() + *fromLeft, rect.center().y()) : rect.center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Whether a peer's stream received a chat message with this body.
inline bool receivedBody(const QList<XmlElement> &received, const QString &body) {
  return std::any_of(received.begin(), received.end(), [&](const XmlElement &stanza) {
    const XmlElement *text = stanza.name == "message" ? stanza.child("body") : nullptr;
    return text && text->text == body;
  });
}

// Saves what the window of the widget shows as "<build>/screenshots/app/<name>.png", so that a
// person can look at each step of a scenario.
inline void screenshot(QWidget *widget, const QString &name) {
  const QString folder = QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/app");
  QDir().mkpath(folder);
  widget->window()->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

// Saves each step of one scenario as "<build>/screenshots/scenarios/<scenario>/NN-<step>.png",
// numbered in the order taken; the shots of an earlier run are removed first.
class ScenarioShots {
public:
  // How long a shot lets the window catch up with what the step changed: the chat list refreshes
  // on a later turn, and a web view paints a changed page a little after the change.
  static constexpr int paintMs = 300;

  explicit ScenarioShots(const QString &scenario)
      : folder_(QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/scenarios/") + scenario) {
    QDir(folder_).removeRecursively();
    QDir().mkpath(folder_);
  }
  // What the window of the widget shows now.
  void take(QWidget *widget, const QString &step) {
    QTest::qWait(paintMs);
    take(widget->window()->grab().toImage(), step);
  }
  // A picture taken elsewhere (another process's window on the display).
  void take(const QImage &picture, const QString &step) {
    const QString number = QStringLiteral("%1").arg(++taken_, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(picture.save(folder_ + u'/' + number + u'-' + step + QStringLiteral(".png")))
        << step.toStdString();
  }

private:
  QString folder_;
  int taken_ = 0;
};

} // namespace apptest
