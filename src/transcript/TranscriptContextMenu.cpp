#include "transcript/TranscriptContextMenu.h"

#include "transcript/TranscriptClipboardGuard.h"
#include "transcript/TranscriptWebPage.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace {

QAction *transcriptMenuAction(QMenu &menu, const QString &text, const char *name) {
  QAction *action = menu.addAction(text);
  action->setObjectName(QLatin1String(name));
  return action;
}

void transcriptMenuCopyLink(const QUrl &url) {
  // As a browser copies a link: the address as text and as a URL, the text exactly as the URL
  // list writes it. Decoded, escapes and a punycode host could paste as other text than the link
  // (a space and ";" where "%20;" stood, a right-to-left override, a look-alike letter).
  auto *data = new QMimeData;
  data->setUrls({url});
  data->setText(QString::fromLatin1(url.toEncoded()));
  TranscriptClipboardGuard::write(data);
}

} // namespace

TranscriptContextMenu::TranscriptContextMenu(QWebEngineView &view) : QObject(&view), view_(view) {
  view_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&view_, &QWidget::customContextMenuRequested, this, &TranscriptContextMenu::show);
}

QMenu *TranscriptContextMenu::create() {
  auto *menu = new QMenu(&view_);
  menu->setObjectName(QLatin1String(menuName));
  menu->setAccessibleName(tr("Transcript"));
  const QWebEngineContextMenuRequest *request = view_.lastContextMenuRequest();
  QWebEnginePage *page = view_.page();
  // Copy copies what the reader's own gesture selected, whatever the page has selected since.
  if (const auto *transcriptPage = qobject_cast<TranscriptWebPage *>(page);
      transcriptPage && transcriptPage->hasReadersSelection()) {
    connect(transcriptMenuAction(*menu, tr("Copy"), copyName), &QAction::triggered, page,
            [page] { page->triggerAction(QWebEnginePage::Copy); });
  }
  // Only a link the transcript would open: other addresses are the page's own internals.
  if (request && request->linkUrl().isValid() &&
      TranscriptWebPage::opensExternally(request->linkUrl())) {
    const QUrl link = request->linkUrl();
    connect(transcriptMenuAction(*menu, tr("Copy Link"), copyLinkName), &QAction::triggered, menu,
            [link] { transcriptMenuCopyLink(link); });
  }
  connect(transcriptMenuAction(*menu, tr("Select All"), selectAllName), &QAction::triggered, page,
          [page] { page->triggerAction(QWebEnginePage::SelectAll); });
  return menu;
}

void TranscriptContextMenu::show(const QPoint &position) {
  QMenu *menu = create();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(view_.mapToGlobal(position));
}
