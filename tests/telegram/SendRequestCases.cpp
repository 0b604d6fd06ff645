/*
 * Lists what the message sender should ask of Telegram, as pairs of an action on a session and the
 * requests expected from it. Small functions nest to write the JSON: text goes into a content, and
 * the content into a send request. File paths hold the marker $DIR until expectedRequests fills in
 * the test's directory and parses the result. A case with an empty list expects no request at all,
 * which is how bad chat or message ids and absent files are covered.
 */
#include "SendRequestCases.h"
#include "telegram/TelegramMessageSender.h"

namespace sendcases {

namespace {

// Building blocks of the expected JSON, spelled out once so the cases stay readable.
QString text(const QString &value) {
  // The value goes between the quotes as it is, so it must hold no quote, backslash or line break.
  // The cases therefore pass the text as it should come out, such as "hello" for " \n hello \n ".
  return QStringLiteral(R"({"@type":"formattedText","text":"%1","entities":[]})").arg(value);
}

QString local(const QString &name) {
  // The directory is not known when the cases are built, so the marker stays in the path. With the
  // directory /tmp/x, "photo.jpg" ends up as /tmp/x/photo.jpg.
  return QStringLiteral(R"({"@type":"inputFileLocal","path":"$DIR/%1"})").arg(name);
}

QString send(const QString &chat, const QString &content) {
  // The chat id stands without quotes, so it is a JSON number although the sender is given text.
  // The content must be a whole JSON object.
  return QStringLiteral(R"({"chat_id":%1,"input_message_content":%2})").arg(chat, content);
}

QString textContent(const QString &value) {
  // Edits use this content too, but there " new " keeps its spaces and an empty text is still
  // sent, whereas sendText trims and sends nothing for white space alone.
  return QStringLiteral(R"({"@type":"inputMessageText","text":%1,"clear_draft":true})")
      .arg(text(value));
}

QString replyTo(const QString &id) {
  // The id is written as a JSON number, which may start with a minus but not a plus. The case that
  // replies to "+5" therefore expects 5.
  return QStringLiteral(R"({"@type":"inputMessageReplyToMessage","message_id":%1,"quote":null,)"
                        R"("checklist_task_id":0,"poll_option_id":""})")
      .arg(id);
}

QString textReply(const QString &chat, const QString &value, const QString &replyID) {
  // Separate from send because reply_to is present just when there is a reply; without one the key
  // is left out, not set to null.
  return QStringLiteral(R"({"chat_id":%1,"input_message_content":%2,"reply_to":%3})")
      .arg(chat, textContent(value), replyTo(replyID));
}

QString photo(const QString &caption) {
  // The file name is fixed, so a case using this must send photo.jpg from the test's directory.
  // Width and height are expected as 0: the sender is given no size for a file.
  return QStringLiteral(
             R"({"@type":"inputMessagePhoto","photo":{"@type":"inputPhoto","photo":%1,)"
             R"("thumbnail":null,"video":null,"added_sticker_file_ids":[],"width":0,"height":0},)"
             R"("caption":%2,"show_caption_above_media":false,"has_spoiler":false})")
      .arg(local("photo.jpg"), text(caption));
}

QString document(const QString &caption) {
  // Tied to report.pdf in the same way. The content type detection stays on, as the flag that
  // disables it is false.
  return QStringLiteral(R"({"@type":"inputMessageDocument","document":{"@type":"inputDocument",)"
                        R"("document":%1,"thumbnail":null,"disable_content_type_detection":false},)"
                        R"("caption":%2})")
      .arg(local("report.pdf"), text(caption));
}

QString stickerFile() {
  // This content has no caption field, which is why a caption given with a sticker file is
  // expected as a text message of its own.
  return QStringLiteral(R"({"@type":"inputMessageSticker","sticker":%1,"thumbnail":null,)"
                        R"("width":0,"height":0,"emoji":""})")
      .arg(local("sticker.webp"));
}

QString audio(const QString &file, const QString &title) {
  // The title is passed apart from the file name so that a case states the result of cutting the
  // extension, rather than working it out as the sender does.
  return QStringLiteral(R"({"@type":"inputMessageAudio","audio":{"@type":"inputAudio","audio":%1,)"
                        R"("album_cover_thumbnail":null,"duration":0,"title":"%2","performer":""},)"
                        R"("caption":%3})")
      .arg(local(file), title, text(""));
}

QString reaction(const QString &emoji) {
  // Adding and removing share this object. The flag given to setReaction tells whether the emoji
  // is already chosen: false leads to addMessageReaction, true to removeMessageReaction.
  return QStringLiteral(R"({"@type":"reactionTypeEmoji","emoji":"%1"})").arg(emoji);
}

// The expected request carries 4242 as the file id, 512 and 384 as the size, and the emoji. The 7
// and the path do not appear in it, so this sticker needs no file on disk.
const StickerChoice chosenSticker{7, 4242, "/stickers/7.webp", "🐱", 512, 384, StickerFormat::webp};

} // namespace

// Keeps the order of the case's list, which matters where one action leads to two requests.
QList<Request> expectedRequests(const Case &sendCase, const QString &dir) {
  QList<Request> requests;
  for (const auto &[type, json] : sendCase.expected) {
    // Works on a copy, so the same case can be filled again for another directory.
    QString filled = json;
    // Done before parsing, so the directory becomes part of a JSON string and must hold no quote
    // or backslash.
    filled.replace("$DIR", dir);
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(filled.toUtf8(), &error);
    // Malformed JSON is a mistake in the case, not in the sender. Stopping the run with the case's
    // name keeps it from passing on as an empty object.
    if (error.error != QJsonParseError::NoError)
      qFatal("Bad expected JSON in case %s: %s", sendCase.name, qPrintable(error.errorString()));
    requests << Request{type, document.object()};
  }
  return requests;
}

// Builds the whole list anew on each call; the actions run later, when a test hands them a session
// and its directory. For edits, deletions and forwards one bad id is enough to send nothing: "5x"
// or an empty message id, or "2oo" as the destination.
QList<Case> cases() {
  using S = TelegramSession;
  return {
      // Text.
      {"text_is_trimmed",
       [](S &s, const QString &) {
         // White space goes from both ends, line breaks included, and no reply is given, so
         // reply_to is absent.
         s.messageSender().sendText(" \n hello \n ", "100", std::nullopt);
       },
       {{"sendMessage", send("100", textContent("hello"))}}},
      {"text_of_white_space_sends_nothing",
       [](S &s, const QString &) { s.messageSender().sendText(" \n\t ", "100", std::nullopt); },
       {}},
      {"text_with_reply",
       [](S &s, const QString &) {
         // This chat id does not fit in 32 bits, so the case also covers the full width of the
         // conversion from text. In the cases that follow, a reply id of "abc" costs just the
         // reply: the text itself is still sent.
         s.messageSender().sendText("hi", "-1001234567890", QString("42"));
       },
       {{"sendMessage", textReply("-1001234567890", "hi", "42")}}},
      {"reply_id_with_minus_sign",
       [](S &s, const QString &) { s.messageSender().sendText("hi", "100", QString("-5")); },
       {{"sendMessage", textReply("100", "hi", "-5")}}},
      {"reply_id_with_plus_sign",
       [](S &s, const QString &) { s.messageSender().sendText("hi", "100", QString("+5")); },
       {{"sendMessage", textReply("100", "hi", "5")}}},
      {"reply_id_that_is_no_number_is_dropped",
       [](S &s, const QString &) { s.messageSender().sendText("hi", "100", QString("abc")); },
       {{"sendMessage", send("100", textContent("hi"))}}},

      // Edit, delete, forward.
      {"edit_keeps_text_unchanged",
       [](S &s, const QString &) { s.messageSender().editText("5", " new ", "100"); },
       {{"editMessageText", QStringLiteral(R"({"chat_id":100,"message_id":5,"reply_markup":null,)"
                                           R"("input_message_content":%1})")
                                .arg(textContent(" new "))}}},
      {"edit_with_empty_text_is_sent",
       [](S &s, const QString &) { s.messageSender().editText("5", "", "100"); },
       {{"editMessageText", QStringLiteral(R"({"chat_id":100,"message_id":5,"reply_markup":null,)"
                                           R"("input_message_content":%1})")
                                .arg(textContent(""))}}},
      {"edit_of_bad_message_id_sends_nothing",
       [](S &s, const QString &) { s.messageSender().editText("5x", "new", "100"); },
       {}},
      {"delete_revokes_for_everyone",
       [](S &s, const QString &) { s.messageSender().deleteMessage("5", "100"); },
       {{"deleteMessages", R"({"chat_id":100,"message_ids":[5],"revoke":true})"}}},
      {"delete_of_bad_message_id_sends_nothing",
       [](S &s, const QString &) { s.messageSender().deleteMessage("", "100"); },
       {}},
      {"forward_names_destination_in_chat_id",
       [](S &s, const QString &) { s.messageSender().forwardMessage("5", "100", "200"); },
       {{"forwardMessages",
         R"({"chat_id":200,"topic_id":null,"from_chat_id":100,"message_ids":[5],)"
         R"("options":null,"send_copy":false,"remove_caption":false,)"
         R"("@extra":{"purpose":"forward_message"}})"}}},
      {"forward_without_message_id_sends_nothing",
       [](S &s, const QString &) { s.messageSender().forwardMessage("", "100", "200"); },
       {}},
      {"forward_to_bad_destination_sends_nothing",
       [](S &s, const QString &) { s.messageSender().forwardMessage("5", "100", "2oo"); },
       {}},

      // Photos and documents.
      {"photo_with_trimmed_caption",
       [](S &s, const QString &dir) {
         // The file must exist in the directory, since a photo that is not there is not sent.
         s.messageSender().sendPhoto(dir + "/photo.jpg", " look ", "100");
       },
       {{"sendMessage", send("100", photo("look"))}}},
      {"photo_with_blank_caption",
       [](S &s, const QString &dir) {
         // A caption of spaces becomes a formattedText with an empty text, not a null caption.
         s.messageSender().sendPhoto(dir + "/photo.jpg", "  ", "100");
       },
       {{"sendMessage", send("100", photo(""))}}},
      {"missing_photo_sends_nothing",
       [](S &s, const QString &dir) {
         // No file called gone.jpg may be put in the test's directory, or this case loses its
         // point. The caption is not sent as a text in its place.
         s.messageSender().sendPhoto(dir + "/gone.jpg", "look", "100");
       },
       {}},
      {"document_with_caption",
       [](S &s, const QString &dir) {
         // Line breaks around a caption are trimmed like spaces, so "\nQ3\n" arrives as "Q3".
         s.messageSender().sendDocument(dir + "/report.pdf", "\nQ3\n", "100");
       },
       {{"sendMessage", send("100", document("Q3"))}}},
      {"document_to_bad_chat_sends_nothing",
       [](S &s, const QString &dir) {
         // A sign without digits is no chat id. The document is the one the case above sends, so
         // the chat id alone holds the request back.
         s.messageSender().sendDocument(dir + "/report.pdf", "", "+");
       },
       {}},

      // Other media from a file.
      {"media_photo_goes_out_as_a_photo",
       [](S &s, const QString &dir) {
         // Expects the very JSON of sendPhoto, so both ways of sending a photo must stay in step.
         s.messageSender().sendRichMedia(dir + "/photo.jpg", MessageMediaKind::photo, " look ",
                                         "100");
       },
       {{"sendMessage", send("100", photo("look"))}}},
      {"video",
       [](S &s, const QString &dir) {
         // The caption " cap " is trimmed here as well. Duration and size are expected as 0, while
         // streaming support is set to true.
         s.messageSender().sendRichMedia(dir + "/clip.mp4", MessageMediaKind::video, " cap ",
                                         "100");
       },
       {{"sendMessage",
         send(
             "100",
             QStringLiteral(
                 R"({"@type":"inputMessageVideo","video":{"@type":"inputVideo","video":%1,)"
                 R"("thumbnail":null,"cover":null,"start_timestamp":0,"added_sticker_file_ids":[],)"
                 R"("duration":0,"width":0,"height":0,"supports_streaming":true},"caption":%2,)"
                 R"("show_caption_above_media":false,"self_destruct_type":null,)"
                 R"("has_spoiler":false})")
                 .arg(local("clip.mp4"), text("cap")))}}},
      {"animation_goes_out_as_an_animation",
       [](S &s, const QString &dir) {
         // The kind passed in decides the request, so the GIF is expected as an animation rather
         // than a photo or document.
         s.messageSender().sendRichMedia(dir + "/cat.gif", MessageMediaKind::animation, "", "100");
       },
       {{"sendMessage",
         send("100",
              QStringLiteral(
                  R"({"@type":"inputMessageAnimation","animation":{"@type":"inputAnimation",)"
                  R"("animation":%1,"thumbnail":null,"added_sticker_file_ids":[],"duration":0,)"
                  R"("width":0,"height":0},"caption":%2,"show_caption_above_media":false,)"
                  R"("has_spoiler":false})")
                  .arg(local("cat.gif"), text("")))}}},
      {"voice_note_carries_its_file_directly",
       [](S &s, const QString &dir) {
         // Unlike video or audio, whose file sits inside an object of its own, voice_note holds
         // the inputFileLocal itself. The blank caption becomes an empty text.
         s.messageSender().sendRichMedia(dir + "/voice.ogg", MessageMediaKind::voice, " ", "100");
       },
       {{"sendMessage",
         send("100", QStringLiteral(R"({"@type":"inputMessageVoiceNote","voice_note":%1,)"
                                    R"("duration":0,"waveform":"","caption":%2,)"
                                    R"("self_destruct_type":null})")
                         .arg(local("voice.ogg"), text("")))}}},
      {"audio_titled_by_name_without_extension",
       [](S &s, const QString &dir) {
         s.messageSender().sendRichMedia(dir + "/song.mp3", MessageMediaKind::audio, "", "100");
       },
       {{"sendMessage", send("100", audio("song.mp3", "song"))}}},
      {"audio_loses_only_the_last_extension",
       [](S &s, const QString &dir) {
         // The cut is made at the last dot: "take.1.m4a" gives "take.1", where cutting at the
         // first would give "take".
         s.messageSender().sendRichMedia(dir + "/take.1.m4a", MessageMediaKind::audio, "", "100");
       },
       {{"sendMessage", send("100", audio("take.1.m4a", "take.1"))}}},
      {"sticker_file_carries_its_file_directly",
       [](S &s, const QString &dir) {
         // A caption of spaces counts as none, so no text message goes ahead of the sticker.
         s.messageSender().sendRichMedia(dir + "/sticker.webp", MessageMediaKind::sticker, "  ",
                                         "100");
       },
       {{"sendMessage", send("100", stickerFile())}}},
      {"sticker_file_caption_goes_first_as_text",
       [](S &s, const QString &dir) {
         // Two requests in this order: the trimmed caption as a text message, then the sticker.
         s.messageSender().sendRichMedia(dir + "/sticker.webp", MessageMediaKind::sticker, " hi ",
                                         "100");
       },
       {{"sendMessage", send("100", textContent("hi"))},
        {"sendMessage", send("100", stickerFile())}}},
      {"missing_media_file_sends_nothing_not_even_its_caption",
       [](S &s, const QString &dir) {
         // The caption would go out first, so the sender has to check the file before it sends
         // anything; otherwise the text would arrive without its sticker.
         s.messageSender().sendRichMedia(dir + "/gone.webp", MessageMediaKind::sticker, "hi",
                                         "100");
       },
       {}},
      {"media_to_bad_chat_sends_nothing",
       [](S &s, const QString &dir) {
         // An empty chat id is no number either. The clip is the same one the video case sends, so
         // the id is what stops it.
         s.messageSender().sendRichMedia(dir + "/clip.mp4", MessageMediaKind::video, "", "");
       },
       {}},

      // Stickers from the picker.
      {"chosen_sticker_by_file_id_with_its_size",
       [](S &s, const QString &) { s.messageSender().sendSticker(chosenSticker, "100"); },
       {{"sendMessage",
         send("100", R"({"@type":"inputMessageSticker","sticker":{"@type":"inputFileId",)"
                     R"("id":4242},"thumbnail":null,"width":512,"height":384,"emoji":"🐱"})")}}},
      {"chosen_sticker_to_bad_chat_sends_nothing",
       [](S &s, const QString &) { s.messageSender().sendSticker(chosenSticker, "12a"); },
       {}},

      // Reactions.
      {"reaction_not_yet_chosen_is_added",
       [](S &s, const QString &) { s.messageSender().setReaction("👍", false, "5", "100"); },
       {{"addMessageReaction",
         QStringLiteral(R"({"chat_id":100,"message_id":5,"reaction_type":%1,"is_big":false,)"
                        R"("update_recent_reactions":true})")
             .arg(reaction("👍"))}}},
      {"reaction_already_chosen_is_removed",
       [](S &s, const QString &) { s.messageSender().setReaction("👍", true, "5", "100"); },
       {{"removeMessageReaction",
         QStringLiteral(R"({"chat_id":100,"message_id":5,"reaction_type":%1})")
             .arg(reaction("👍"))}}},
      {"reaction_on_bad_message_id_sends_nothing",
       [](S &s, const QString &) { s.messageSender().setReaction("👍", false, "five", "100"); },
       {}},
  };
}

} // namespace sendcases
