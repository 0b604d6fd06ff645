#pragma once

#include <QUrl>

// What a frame inside a transcript page may go to. The engine shows a frame's document only when
// it is of a type it renders; anything else it takes for a download, which a transcript never
// makes. So a frame goes only to an empty document of its own (about:) or to a document or a
// picture that a data URL, a style's file or a file the media scheme serves holds,
// by the type it is served with, or to the page the media scheme plays a chat's sticker in.
// Page-made data of a type that is not known before it is read
// (blob: and filesystem: URLs) and every other scheme is refused.
namespace TranscriptFrameDocuments {

bool shows(const QUrl &url);

} // namespace TranscriptFrameDocuments
