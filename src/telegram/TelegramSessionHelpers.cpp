/*
 * Reads TDLib's JSON objects leniently and sends low-priority requests through the function given
 * at construction. The file test and the initials depend on their argument alone, apart from a
 * look at the disk. Both requests carry the same background "@extra", and only the one for users
 * touches the shared session state, where it records what it has asked for.
 */
#include "telegram/TelegramSessionHelpers.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSessionState.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace {

using TdlibValues::object;

// Background files wait behind anything the user asked for (which goes at a higher priority).
constexpr int backgroundDownloadPriority = 1;

// Cuts at a grapheme boundary, so a letter with a combining mark or an emoji made of several code
// units stays whole.
QString firstCharacter(const QString &word) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = finder.toNextBoundary();
  return word.left(end < 0 ? word.size() : end);
}

} // namespace

TelegramSessionHelpers::TelegramSessionHelpers(TelegramSessionState &state, RequestFunction send)
    : state_(state), send_(std::move(send)) {}

std::optional<QString> TelegramSessionHelpers::completedPath(const QJsonObject &file) {
  const std::optional<QJsonObject> local = object(file.value(QLatin1String("local")));
  // A missing flag counts as not completed, because an empty optional differs from true.
  if (!local || TdlibValues::flag(local->value(QLatin1String("is_downloading_completed"))) != true)
    return std::nullopt;
  const std::optional<QString> path = TdlibValues::text(local->value(QLatin1String("path")));
  // The disk is checked too, since the file may have been removed after TDLib reported it
  // complete.
  if (!path || path->isEmpty() || !QFileInfo(*path).isFile())
    return std::nullopt;
  return path;
}

QString TelegramSessionHelpers::initials(const QString &text) {
  // Skipping empty parts keeps repeated spaces from using up a place: "ada  lovelace byron" gives
  // "AL", and blank text gives an empty string.
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  QString result;
  for (qsizetype i = 0; i < words.size() && i < 2; ++i)
    result += firstCharacter(words[i]);
  // QString::toUpper applies the full Unicode mapping and ignores the locale.
  return result.toUpper();
}

QJsonObject TelegramSessionHelpers::backgroundExtra() {
  return {{QStringLiteral("purpose"), backgroundPurpose}};
}

void TelegramSessionHelpers::downloadFile(qint64 fileID) {
  // An offset and limit of 0 ask for the whole file; without synchronous, TDLib answers before the
  // download ends.
  send_(QStringLiteral("downloadFile"),
        QJsonObject{{QStringLiteral("file_id"), fileID},
                    {QStringLiteral("priority"), backgroundDownloadPriority},
                    {QStringLiteral("offset"), 0},
                    {QStringLiteral("limit"), 0},
                    {QStringLiteral("synchronous"), false},
                    {QStringLiteral("@extra"), backgroundExtra()}});
}

void TelegramSessionHelpers::requestMissingUsers(const QList<QJsonObject> &messages) {
  for (const QJsonObject &message : messages) {
    const std::optional<QJsonObject> sender = object(message.value(QLatin1String("sender_id")));
    if (!sender || TdlibValues::typeOf(*sender) != QLatin1String("messageSenderUser"))
      continue;
    const std::optional<qint64> userID =
        TdlibValues::integer(sender->value(QLatin1String("user_id")));
    if (!userID || state_.telegramUsers.contains(*userID) ||
        state_.requestedUserIDs.contains(*userID))
      continue;
    // Recorded before sending, so ten messages from one unknown sender cost one request.
    state_.requestedUserIDs.insert(*userID);
    send_(QStringLiteral("getUser"), QJsonObject{{QStringLiteral("user_id"), *userID},
                                                 {QStringLiteral("@extra"), backgroundExtra()}});
  }
}
