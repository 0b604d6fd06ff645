/*
 * The constructor fills the view model with the three chats, installs handlers that only record,
 * and then builds and shows the composer. A test acts on widgets found by object name and reads
 * the lists and counters afterwards. The handlers capture the fixture's own address, so it must
 * stay where it was built.
 */
#pragma once

// A composer over the real chat view model, the real emoticon pack manager (over a folder of
// the test's own) and a Telegram session whose requests are recorded, with one chat of each
// network.

#include "conversation/ComposerView.h"
#include "conversation/VoiceRecorder.h"
#include "core/ChatViewModel.h"
#include "support/TestSupport.h"
#include "telegram/TelegramSession.h"
#include "transcript/EmoticonPackManager.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

namespace composertest {

inline const QString telegramChat = QStringLiteral("42");
inline const QString jabberChat = QStringLiteral("jabber:me@example.org:ann@example.org");
inline const QString ircChat = QStringLiteral("irc:YWJj:#quorvex");

inline Chat chatWithID(const QString &id, bool readOnly = false) {
  Chat chat;
  chat.id = id;
  chat.title = id;
  chat.isReadOnly = readOnly;
  return chat;
}

// The id is the same for each message made here, so a test that needs to tell two apart by id must
// set its own.
inline Message messageFrom(const QString &sender, const QString &text) {
  Message message;
  message.id = QStringLiteral("m1");
  message.sender.name = sender;
  message.text = text;
  return message;
}

struct SessionRequest {
  QString type;
  QJsonObject fields;
};

struct ComposerFixture {
  static constexpr int draftDelayMs = 40;

  testsupport::TempPreferences preferences;
  QTemporaryDir packFolder;
  QTemporaryDir voiceFolder;
  ChatViewModel viewModel{std::make_shared<EmptyTelegramService>(true), *preferences, draftDelayMs};
  EmoticonPackManager packs{*preferences, packFolder.path(),
                            [](const QString &) { return std::nullopt; }};
  QList<SessionRequest> sessionRequests;
  // The list is declared before the session, so it is there for as long as the session can call
  // this.
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sessionRequests.append({type, fields});
  }};
  // Microphone access: counted, and granted or refused as the test says.
  int accessRequests = 0;
  bool grantAccess = true;
  // The answer comes before the request returns, and grantAccess is read at that moment, so a test
  // may change it after construction.
  VoiceRecorder recorder{[this](std::function<void(bool)> answer) {
                           ++accessRequests;
                           answer(grantAccess);
                         },
                         voiceFolder.filePath(QStringLiteral("voice"))};
  int photoChoosers = 0;
  // Declared after the view model, session, packs and recorder it is given, so it is destroyed
  // before them.
  std::unique_ptr<ComposerView> composer;

  // Every handler a send can reach, recorded.
  QStringList sentTexts;
  QStringList typingReports;
  QStringList savedDrafts;

  // Without a session the composer gets a null pointer in its place; the session member exists
  // either way.
  explicit ComposerFixture(bool withSession = true) {
    viewModel.replaceChats({chatWithID(telegramChat), chatWithID(jabberChat), chatWithID(ircChat)});
    viewModel.setSelectedChatID(telegramChat);
    viewModel.setCanSendMessages(true);
    viewModel.liveSendHandler = [this](const QString &text, const QString &, const auto &) {
      sentTexts.append(text);
    };
    // All three send handlers append to one list, so sentTexts keeps the order of the sends but
    // not the chat or network.
    const auto textOnlySend = [this](const QString &text, const QString &) {
      sentTexts.append(text);
      return true;
    };
    viewModel.jabberSendHandler = textOnlySend;
    viewModel.ircSendHandler = textOnlySend;
    viewModel.typingHandler = [this](bool typing, const QString &) {
      // The flag comes first, then the composer's text at the time of the call: "1:hel" while
      // typing "hel", "0:" when stopped with nothing written.
      typingReports.append(QStringLiteral("%1:%2").arg(typing).arg(viewModel.composerText()));
    };
    viewModel.draftHandler = [this](const QString &text, const QString &) {
      savedDrafts.append(text);
    };
    composer = std::make_unique<ComposerView>(viewModel, withSession ? &session : nullptr, packs,
                                              recorder, [this] { ++photoChoosers; });
    composer->resize(640, 200);
    composer->show();
  }

  // Searches the whole widget tree below the composer and gives null when no child has both the
  // type and the name.
  template <typename T> T *find(const char *name) const {
    return composer->findChild<T *>(QString::fromLatin1(name));
  }
};

} // namespace composertest
