#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <optional>

class QWebEngineView;

// The links the reader clicked. A page's scripts can start navigations of their own
// (window.open, a scripted click on a link, a form, an assignment to location) that the engine
// reports just as it reports the reader's clicks. A link counts as clicked only when a left or
// middle mouse button was released while the pointer was on it, less than clickWindow ago, and
// each such release lets that one link through once. A link the reader picks from the context
// menu counts as well.
class TranscriptLinkClicks : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds clickWindow{1000};

  explicit TranscriptLinkClicks(QObject *parent = nullptr);

  // Watches the mouse on view's render widget, and on the one that replaces it when the page's
  // renderer starts anew.
  void watch(QWebEngineView &view);
  // The link under the pointer as the page reports it (QWebEnginePage::linkHovered); empty
  // when there is none.
  void setHoveredLink(const QString &url) { hoveredLink_ = QUrl(url); }
  // The link of the view's last context menu, whose open action the reader just chose.
  void grantContextMenuLink();

  // Whether the reader asked for any link within the window.
  bool hasClick() const;
  // The link the reader asked for within the window, if any.
  std::optional<QUrl> clickedLink() const;
  // Whether url is the link the reader just clicked; true once per click.
  bool take(const QUrl &url);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void grant(const QUrl &url);

  QPointer<QWebEngineView> view_;
  QUrl hoveredLink_;
  QUrl clickedLink_;
  QElapsedTimer sinceClick_;
};
