#include "support/telegram/ScriptedTdjson.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <dlfcn.h>
#include <stdexcept>

namespace {

QString libraryIn(const QString &folder) {
  return QDir(folder).filePath(QStringLiteral("libtdjson.so"));
}

} // namespace

QString ScriptedTdjson::folder() {
  return QStringLiteral(QUORVEX_BINARY_DIR "/tests/tdjson/scripted");
}

QString ScriptedTdjson::folderWithoutExecute() {
  return QStringLiteral(QUORVEX_BINARY_DIR "/tests/tdjson/no-execute");
}

QString ScriptedTdjson::folderWithoutSend() {
  return QStringLiteral(QUORVEX_BINARY_DIR "/tests/tdjson/no-send");
}

ScriptedTdjson::ScriptedTdjson() {
  // RTLD_LOCAL keeps the library's symbols out of the global lookup, so they are reached through
  // this handle with dlsym.
  handle_ = dlopen(QFile::encodeName(libraryIn(folder())).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    throw std::runtime_error(std::string("stand-in TDLib not built: ") + dlerror());
  }
  reset();
}

ScriptedTdjson::~ScriptedTdjson() {
  // Gives up this object's reference only; the library stays loaded while another handle to it is
  // open.
  dlclose(handle_);
}

// The caller's Function must match the entry's C signature exactly, since the cast checks nothing.
// A missing name throws instead of giving a null pointer to call.
template <typename Function> Function ScriptedTdjson::entry(const char *name) const {
  void *symbol = dlsym(handle_, name);
  if (!symbol) {
    throw std::runtime_error(std::string("stand-in TDLib lacks ") + name);
  }
  return reinterpret_cast<Function>(symbol);
}

void ScriptedTdjson::reset() {
  entry<void (*)()>("scripted_td_reset")();
}

void ScriptedTdjson::queue(const QByteArray &bytes) {
  // Passed as a C string, so the text ends at its first zero byte: "a\0b" is queued as "a".
  entry<void (*)(const char *)>("scripted_td_queue")(bytes.constData());
}

void ScriptedTdjson::queue(const QJsonObject &object) {
  queue(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

int ScriptedTdjson::pending() const {
  return entry<int (*)()>("scripted_td_pending")();
}

QStringList ScriptedTdjson::texts(const char *countEntry, const char *textEntry) const {
  // The count bounds the index, as the library's at() throws for one past the end.
  const int count = entry<int (*)()>(countEntry)();
  const auto text = entry<const char *(*)(int)>(textEntry);
  QStringList texts;
  for (int i = 0; i < count; ++i) {
    texts.append(QString::fromUtf8(text(i)));
  }
  return texts;
}

QStringList ScriptedTdjson::sentTexts() const {
  return texts("scripted_td_sent_count", "scripted_td_sent");
}

QList<QJsonObject> ScriptedTdjson::sentRequests() const {
  QList<QJsonObject> requests;
  for (const QString &text : sentTexts()) {
    requests.append(QJsonDocument::fromJson(text.toUtf8()).object());
  }
  return requests;
}

// Entry i belongs to the same td_send call as entry i of sentTexts() and sentRequests().
QList<int> ScriptedTdjson::sentClientIDs() const {
  const int count = entry<int (*)()>("scripted_td_sent_count")();
  const auto client = entry<int (*)(int)>("scripted_td_sent_client");
  QList<int> ids;
  for (int i = 0; i < count; ++i) {
    ids.append(client(i));
  }
  return ids;
}

QStringList ScriptedTdjson::executedTexts() const {
  return texts("scripted_td_executed_count", "scripted_td_executed");
}

int ScriptedTdjson::clientsCreated() const {
  return entry<int (*)()>("scripted_td_clients_created")();
}

int ScriptedTdjson::receiveCalls() const {
  return entry<int (*)()>("scripted_td_receive_calls")();
}

void ScriptedTdjson::answerClose(bool enabled) {
  // reset() turns the answering on again, so switch it off after a reset.
  entry<void (*)(int)>("scripted_td_answer_close")(enabled ? 1 : 0);
}
