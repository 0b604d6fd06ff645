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

// A written page and the local files it loads through the "quorvex-media" scheme (videos and
// audio; pictures are embedded). The view hands allowList to its scheme handler before it
// shows the page: in place of the old list for a full load, added to it for a DOM update.
struct BuiltInTranscriptPage {
  QString html;
  LocalMediaAllowList allowList;
};

// A picture file read for embedding into a page.
struct BuiltInTranscriptPicture {
  enum class Kind {
    missing,       // unreadable or empty: nothing is shown
    undisplayable, // a format the web view cannot show and that could not be converted
    image,         // dataUrl holds it
  };
  Kind kind = Kind::missing;
  QString dataUrl;
  bool operator==(const BuiltInTranscriptPicture &) const = default;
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
  QString avatarHTML(const User &user, bool outgoing) const;
  static QString linkify(const QString &text);
  QString mediaHTML(const Message &message);

  // The MIME type the first bytes of a picture show ("image/jpeg" when none matches).
  static QByteArray sniffedImageType(const QByteArray &data);
  // The picture as a data URL. TIFF and HEIC, which the web view does not show, are converted
  // to PNG where an image plugin reads them.
  static BuiltInTranscriptPicture embeddedImage(const QString &path);

  // The transcript view's page writer for the built-in page. An installed style's selection is
  // written as this page with its base style sheet only. The whole page asked for right after
  // the container of the same request (as the view does for each load and each change of chat)
  // takes that container rather than writing every message again.
  static TranscriptPageWriter writer();

private:
  QString containerHTML();

  BuiltInTranscriptPageRequest request_;
  LocalMediaAllowList allowed_;
};
