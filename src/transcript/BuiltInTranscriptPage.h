#pragma once

#include "core/ChatModel.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/MessageViewStyle.h"
#include "transcript/TranscriptPageSource.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the built-in page is written from.
struct BuiltInTranscriptPageRequest {
  Chat chat;
  MessageViewStyle style = MessageViewStyle::nightShiftMoonstone;
  bool dark = false;
  // The user's own picture, shown beside outgoing messages; empty when there is none.
  QString profileAvatarPath;
  std::optional<QString> selectedSearchMessageID;
};

// A written page and the local files it loads through the "quorvex-media" scheme (pictures,
// videos and audio). The view hands allowList to its scheme handler before it
// shows the page: in place of the old list for a full load, added to it for a DOM update.
struct BuiltInTranscriptPage {
  QString html;
  LocalMediaAllowList allowList;
  // The container's pieces, one a message.
  QList<TranscriptPagePiece> pieces;
};

// The transcript page of the built-in styles: a base style sheet, the chosen style's sheet in its
// light or dark look, one article per message and the script behind the action buttons. The
// earlier styles and the installed-style entry get the base sheet alone (an installed style that
// this page stands in for cannot be drawn here). Every value is escaped for where it goes,
// message ids included.
class BuiltInTranscriptPageWriter {
public:
  explicit BuiltInTranscriptPageWriter(BuiltInTranscriptPageRequest request);

  BuiltInTranscriptPage page();
  // The page around a container already written for the same request.
  BuiltInTranscriptPage page(const BuiltInTranscriptPage &container);
  // The message container alone, as the page holds it: what an update of the open page needs.
  BuiltInTranscriptPage messages();

  QString messageHTML(const Message &message);
  QString themeCSS() const;
  QString avatarHTML(const User &user, bool outgoing);
  static QString linkify(const QString &text);
  QString mediaHTML(const Message &message);

  // The address the page loads the picture at path from (allowed), HTML-escaped, or the picture
  // converted as a data address where the engine does not show its format; empty when it cannot
  // be shown, none when there is no file to show.
  std::optional<QString> pictureAddress(const QString &path);

  // The transcript view's page writer for the built-in page. An installed style's selection is
  // written as this page with its base style sheet only. The whole page asked for right after
  // the container of the same request (as the view does for each load and each change of chat)
  // takes that container rather than writing every message again.
  static TranscriptPageWriter writer();

private:
  BuiltInTranscriptPageRequest request_;
  LocalMediaAllowList allowed_;
};
