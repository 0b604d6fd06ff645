#pragma once

// Readers for the members of decoded TDLib objects. A member of an unexpected JSON kind counts as
// missing, so every reader answers with an optional (or the caller's default).

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace TdlibValues {

// The member that names the class of a TDLib object.
inline const QString typeKey = QStringLiteral("@type");

// A chat or message id as the window hands it over: decimal text.
std::optional<qint64> idFromText(const QString &text);

// TDLib writes some 64-bit members as decimal text: a JSON integer, or a text that is wholly a
// decimal integer with an optional sign and fits in 64 bits.
std::optional<qint64> int64(const QJsonValue &value);

// A JSON number that holds an integer exactly; no text form.
std::optional<qint64> integer(const QJsonValue &value);

std::optional<QString> text(const QJsonValue &value);
std::optional<bool> flag(const QJsonValue &value);
std::optional<QJsonObject> object(const QJsonValue &value);
std::optional<QJsonArray> list(const QJsonValue &value);

// The "@type" text of an object member, empty when missing.
QString typeOf(const QJsonValue &value);

// TDLib's code for an error meant for the program alone: its text is never shown or sounded.
inline constexpr int silentErrorCode = 406;
// Whether an object is an "error" with that code.
bool isSilentError(const QJsonObject &object);

} // namespace TdlibValues
