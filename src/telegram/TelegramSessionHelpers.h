#pragma once

// Small operations nearly every part of the Telegram session uses: the downloaded-file test,
// initials, the background file download and the request for senders not yet known.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct TelegramSessionState;

class TelegramSessionHelpers {
public:
  using RequestFunction = std::function<void(const QString &type, const QJsonObject &fields)>;

  TelegramSessionHelpers(TelegramSessionState &state, RequestFunction send);

  // The "@extra" of a request the user never asked for (avatar and preview downloads, users and
  // chats fetched behind the scenes, read receipts): its errors are neither shown nor sounded.
  static inline const QString backgroundPurpose = QStringLiteral("background");
  static QJsonObject backgroundExtra();

  // The local path of a TDLib file whose download TDLib reports complete and which exists.
  static std::optional<QString> completedPath(const QJsonObject &file);
  // The first letters of the first two space-separated words, upper-cased.
  static QString initials(const QString &text);

  void downloadFile(qint64 fileID);
  void requestMissingUsers(const QList<QJsonObject> &messages);

private:
  TelegramSessionState &state_;
  RequestFunction send_;
};
