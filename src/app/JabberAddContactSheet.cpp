/*
 * Creates the sheet, prepares its line edits before it appears and returns without waiting for an
 * answer; the returned pointer is invalid once the sheet has closed.
 */
#include "app/JabberAddContactSheet.h"

#include "conversation/LineEditEmoji.h"
#include "jabber/JabberAddContactView.h"

#include <QLineEdit>

namespace JabberAddContactSheet {

JabberAddContactView *open(JabberSession &session, QWidget *parent) {
  auto *sheet = new JabberAddContactView(session, parent);
  for (QLineEdit *field : sheet->fields())
    LineEditEmoji::install(field);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  return sheet;
}

} // namespace JabberAddContactSheet
