#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The test's side of the scripted stand-in TDLib (tests/support/tdjson): it opens the same
// libtdjson.so the session loads, so both share one script. Construction resets the script.
//
//   ScriptedTdjson tdlib;
//   session.setLibraryFolder(ScriptedTdjson::folder());
//   tdlib.queue(QJsonObject{{"@type", "updateOption"}, ...});  // what td_receive returns
//   session.start(1, "hash");
//   tdlib.sentRequests();  // what td_send got, parsed
class ScriptedTdjson {
public:
  // The folder of the stand-in library, and of its variants without one entry point.
  static QString folder();
  static QString folderWithoutExecute();
  static QString folderWithoutSend();

  ScriptedTdjson();
  ~ScriptedTdjson();
  ScriptedTdjson(const ScriptedTdjson &) = delete;
  ScriptedTdjson &operator=(const ScriptedTdjson &) = delete;

  void reset();
  // Queues one text for td_receive, as raw bytes (need not be JSON or UTF-8) or as an object.
  void queue(const QByteArray &bytes);
  void queue(const QJsonObject &object);
  int pending() const;

  // Every td_send text in order, as sent and parsed (a text that is no object parses empty).
  QStringList sentTexts() const;
  QList<QJsonObject> sentRequests() const;
  QList<int> sentClientIDs() const;
  QStringList executedTexts() const;
  int clientsCreated() const;
  int receiveCalls() const;
  // Whether a close request is answered with the closing and closed states (the default).
  void answerClose(bool enabled);

private:
  template <typename Function> Function entry(const char *name) const;
  QStringList texts(const char *countEntry, const char *textEntry) const;

  void *handle_ = nullptr;
};
