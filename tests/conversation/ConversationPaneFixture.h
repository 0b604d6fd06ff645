/*
 * Builds an offline conversation pane around a real view model, then lets tests drive it and read
 * back what it did. Small builders make chats and messages, and show() loads them, selects one and
 * refreshes the pane. Callbacks set in the fixture's constructor record panels, alerts, deletions
 * and forwards in lists for the tests to check. Script helpers run JavaScript in the transcript
 * page, so a test calls settle() before using them.
 */
#pragma once

#include "conversation/AttachmentIntake.h"
#include "conversation/ConversationView.h"
#include "core/ChatViewModel.h"
#include "support/TestSupport.h"
#include "support/transcript/WebPageHarness.h"
#include "telegram/TelegramSession.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <gtest/gtest.h>
#include <memory>

namespace panetest {

// Sender and time are fixed so that tests differ only in id and text; every other field keeps its
// default.
inline Message message(const QString &id, const QString &text) {
  Message made;
  made.id = id;
  made.text = text;
  made.sender.name = QStringLiteral("Ada");
  made.sender.initials = QStringLiteral("A");
  made.timestamp = QStringLiteral("12:00");
  return made;
}

// Messages "1" … "count" saying "message <n>".
inline QList<Message> messages(int count) {
  QList<Message> made;
  // Ids start at 1, so messages(2) gives "1" and "2"; a count below 1 gives an empty list.
  for (int n = 1; n <= count; ++n)
    made << message(QString::number(n), QStringLiteral("message %1").arg(n));
  return made;
}

// The avatar text is the title's first character, "A" for "Ada", and stays empty for an empty
// title.
inline Chat chat(const QString &id, const QString &title, const QList<Message> &messages = {}) {
  Chat made;
  made.id = id;
  made.title = title;
  made.avatarText = title.left(1);
  made.messages = messages;
  return made;
}

// One open panel the pane asked for, and how to answer it.
struct PanelCall {
  AttachmentPanel::Request request;
  AttachmentPanel::Completion done;
};

// A pane as the window makes it, over a real view model, a real Telegram session (never started:
// offline), the real built-in transcript page under the test display, and panels, a save panel
// and an alert of the test's own.
class ConversationPaneTest : public ::testing::Test {
protected:
  ConversationPaneTest() {
    ConversationViewSeams seams;
    // The completion is kept, not called, so the pane gets no answer until a test calls
    // panels[n].done(...); an empty list stands for a cancelled panel.
    seams.choosePanel = [this](QWidget *, const AttachmentPanel::Request &request,
                               AttachmentPanel::Completion done) {
      panels.append({request, std::move(done)});
    };
    // Unlike the open panel this answers at once, with saveDestination as it is at that moment, so
    // a test sets it before starting the save. Left unset, it passes nullopt.
    seams.chooseSaveDestination = [this](const QString &name,
                                         const DocumentSaver::DestinationCompletion &done) {
      suggestedNames << name;
      done(saveDestination);
    };
    seams.saveAlert = [this](const QString &title, const QString &text) {
      alerts << title + QStringLiteral(": ") + text;
    };
    seams.pageWriter = BuiltInTranscriptPageWriter::writer();
    // seams is moved away here, so every callback has to be filled in before this call.
    pane = std::make_unique<ConversationView>(viewModel, session, emoticons,
                                              MessageViewStyle::nightShiftMoonstone, *preferences,
                                              std::move(seams));
    pane->resize(700, 600);
    // A child widget's isVisible() is false until its parents are shown, and the drop tests check
    // the overlay that way.
    pane->show();
    // Recorded as message@chat: deleting "7" in chat "100" adds "7@100".
    viewModel.liveDeleteHandler = [this](const QString &messageID, const QString &chatID) {
      deletions << messageID + QStringLiteral("@") + chatID;
    };
    // Recorded as message:source>target, for example "7:100>200".
    viewModel.liveForwardHandler = [this](const QString &messageID, const QString &source,
                                          const QString &target) {
      forwards << messageID + QStringLiteral(":") + source + QStringLiteral(">") + target;
    };
  }

  void show(const QList<Chat> &chats, const QString &selectedID) {
    viewModel.replaceChats(chats);
    viewModel.setSelectedChatID(selectedID);
    pane->refreshNow();
  }
  // The transcript view may not exist yet, hence the null check before asking whether it is
  // settled. Returns false when the time runs out, so callers assert on it.
  bool settle(int timeoutMs = 20000) {
    return testsupport::waitUntil(
        [this] {
          return pane->transcriptView() && pane->transcriptView()->isSettled() &&
                 pane->attachmentIntake().isIdle();
        },
        timeoutMs);
  }
  // Dereferences the transcript view unchecked, so it must exist by now.
  QVariant run(const QString &script) { return runInPage(pane->transcriptView()->page(), script); }
  // Takes the elements whose id starts with "m-" in document order and cuts those two characters:
  // "m-1" and "m-2" give "1,2".
  QString shownMessageIDs() {
    return run(QStringLiteral("[...document.querySelectorAll('[id^=\"m-\"]')]"
                              ".map(e => e.id.slice(2)).join(',')"))
        .toString();
  }
  // Posts to the page's bridge as the page's own scripts can.
  void post(const QString &body) {
    // body is pasted in as a JavaScript expression, so it is an object literal such as {action:
    // 'noop'}, not a quoted string.
    run(QStringLiteral("window.webkit.messageHandlers.pulse.postMessage(%1)").arg(body));
  }
  // Runs the loop until the page's posts so far have arrived (the channel keeps their order):
  // a reply to the chat's first message comes last.
  bool postAndWait(const QString &body) {
    const std::optional<Chat> selected = viewModel.selectedChat();
    // Without a first message there is nothing to reply to, and the wait below could not end by
    // it.
    if (!selected || selected->messages.isEmpty())
      return false;
    // A reply left from an earlier call would satisfy the wait at once, before the new posts
    // arrived.
    viewModel.setReplyToMessage(std::nullopt);
    post(body);
    post(QStringLiteral("{action: 'reply', id: '%1'}").arg(selected->messages.first().id));
    return testsupport::waitUntil([this] { return viewModel.replyToMessage().has_value(); });
  }
  // Describes each pending attachment as kind:file name, in queue order, such as
  // "photo:photo.png". The folder is dropped because temporary paths differ from run to run.
  QStringList queued() const {
    QStringList described;
    for (const ComposerAttachment &attachment : viewModel.pendingAttachments()) {
      QString kind = std::visit(
          [](const auto &value) -> QString {
            using Kind = std::decay_t<decltype(value)>;
            // if constexpr discards the branches that do not fit the current alternative, so
            // mediaKind is compiled for Media alone. Media that is not audio reads as "video", and
            // whatever alternative remains reads as "sticker".
            if constexpr (std::is_same_v<Kind, ComposerAttachment::Photo>)
              return QStringLiteral("photo");
            else if constexpr (std::is_same_v<Kind, ComposerAttachment::Document>)
              return QStringLiteral("document");
            else if constexpr (std::is_same_v<Kind, ComposerAttachment::Media>)
              return value.mediaKind == MessageMediaKind::audio ? QStringLiteral("audio")
                                                                : QStringLiteral("video");
            else
              return QStringLiteral("sticker");
          },
          attachment.kind);
      described << kind + QStringLiteral(":") + QFileInfo(attachment.path).fileName();
    }
    return described;
  }

  // Members are built in declaration order: emoticons needs preferences and emoticonFolder, and
  // viewModel needs preferences, so these must stay above them.
  testsupport::TempPreferences preferences;
  QTemporaryDir emoticonFolder;
  EmoticonPackManager emoticons{*preferences, emoticonFolder.path()};
  ChatViewModel viewModel{std::make_shared<EmptyTelegramService>(true), *preferences, 10};
  TelegramSession session;
  QList<PanelCall> panels;
  QStringList suggestedNames;
  std::optional<QString> saveDestination;
  QStringList alerts;
  QStringList deletions;
  QStringList forwards;
  // Declared last so that it is destroyed first, while the objects it was given and the lists its
  // callbacks write to still exist.
  std::unique_ptr<ConversationView> pane;
};

} // namespace panetest
