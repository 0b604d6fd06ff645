#pragma once

#include "core/ChatModel.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/MessageViewStyle.h"
#include "transcript/TranscriptPageSource.h"

#include <QByteArray>
#include <QList>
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

// The messages of the container written last, for the next write of the same chat: a message
// that reads as it did, and whose files (pictures, stickers, media, avatars) say of themselves
// what they said, is not written again, so that a new message costs the writer one message, not
// the chat. Kept in the chat's order, where the next write finds each
// message at once.
struct BuiltInTranscriptWrittenMessages {
  QString chatID;
  qint64 emoticonRevision = -1;
  std::optional<QString> selectedSearchMessageID;
  QList<Message> messages;
  // One a message: its piece, what its files said of themselves (empty when it refers to none),
  // and the files it lets the page load.
  QList<TranscriptPagePiece> pieces;
  QList<QString> files;
  QList<LocalMediaAllowList> allowed;
};

// The transcript page of the built-in styles: a base style sheet, the chosen style's sheet in its
// light or dark look, one article per message and the script behind the action buttons. The
// earlier styles and the installed-style entry get the base sheet alone (an installed style that
// this page stands in for cannot be drawn here). Every value is escaped for where it goes,
// message ids included.
class BuiltInTranscriptPageWriter {
public:
  // written, when given, is what the previous container held, and takes what this one holds.
  explicit BuiltInTranscriptPageWriter(BuiltInTranscriptPageRequest request,
                                       BuiltInTranscriptWrittenMessages *written = nullptr);

  BuiltInTranscriptPage page();
  // The page around a container already written for the same request.
  BuiltInTranscriptPage page(const BuiltInTranscriptPage &container);
  // The message container alone, as the page holds it: what an update of the open page needs.
  BuiltInTranscriptPage messages();
  // The same as its pieces, html left empty: the container is then its start tag, the pieces
  // joined and its end tag.
  BuiltInTranscriptPage messagePieces();
  static QString containerStart();
  static QString containerEnd();

  QString messageHTML(const Message &message);
  QString themeCSS() const;
  QString avatarHTML(const User &user, bool outgoing);
  static QString linkify(const QString &text);
  QString mediaHTML(const Message &message);

  // The address the page loads the picture at path from (allowed), HTML-escaped: the scheme
  // serves a format the engine does not show converted. None when there is no file to show.
  std::optional<QString> pictureAddress(const QString &path);

  // The transcript view's page writer for the built-in page. An installed style's selection is
  // written as this page with its base style sheet only. The whole page asked for right after
  // the container of the same request (as the view does for each load and each change of chat)
  // takes that container rather than writing every message again.
  static TranscriptPageWriter writer();

private:
  // What the files the message's markup is written from say of themselves (whether each is
  // there, its size and its modification time): they may appear, change or go without the
  // message changing. Empty when it refers to none.
  QString filesState(const Message &message) const;

  BuiltInTranscriptPageRequest request_;
  BuiltInTranscriptWrittenMessages *written_ = nullptr;
  LocalMediaAllowList allowed_;
};
