#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;

// Whether the user is looking at the window: the application is the active one and the
// watched window is not minimised. Announces each change of that answer. Tests may pin the
// answer instead of driving a window manager.
class AppActivity : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isActive READ isActive NOTIFY activeChanged)
public:
  explicit AppActivity(QObject *parent = nullptr);

  bool isActive() const;
  // The window whose minimising counts; without one only the application's state counts.
  void watchWindow(QWidget *window);
  // A pinned answer overrides the application's and the window's state; none releases it.
  void pin(std::optional<bool> active);

signals:
  void activeChanged(bool active);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void recheck();

  QPointer<QWidget> window_;
  std::optional<bool> pinned_;
  bool last_;
};
