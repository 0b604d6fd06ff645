#pragma once

// Every outgoing action of the message sender with the exact requests it must produce. The
// request tests compare against these; the schema check sends what the actions really produce
// to TDLib, so each request shape the sender can build is proven against the library.

#include "telegram/TelegramSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <ostream>

namespace sendcases {

struct Request {
  QString type;
  QJsonObject fields;
  bool operator==(const Request &) const = default;
};

inline void PrintTo(const Request &request, std::ostream *out) {
  *out << request.type.toStdString() << ' '
       << QJsonDocument(request.fields).toJson(QJsonDocument::Compact).toStdString();
}

// Files the cases send live in dir; "$DIR" in an expected request stands for it.
struct Case {
  const char *name;
  std::function<void(TelegramSession &, const QString &dir)> action;
  // Pairs of type and JSON fields, in the order they must go out.
  QList<std::pair<QString, QString>> expected;
};

// The files the cases refer to, created empty: nothing is ever read from them.
inline const QStringList fixtureFiles = {"photo.jpg", "report.pdf", "clip.mp4",   "cat.gif",
                                         "voice.ogg", "song.mp3",   "take.1.m4a", "sticker.webp"};

// Test listings show the case by its name.
inline void PrintTo(const Case &sendCase, std::ostream *out) {
  *out << sendCase.name;
}

QList<Case> cases();

// What the case sends, with "$DIR" replaced.
QList<Request> expectedRequests(const Case &sendCase, const QString &dir);

} // namespace sendcases
