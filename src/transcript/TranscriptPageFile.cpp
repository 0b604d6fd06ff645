#include "transcript/TranscriptPageFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

TranscriptPageFile::TranscriptPageFile()
    : name_(QStringLiteral(".quorvex-transcript-%1.html")
                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())) {}

TranscriptPageFile::~TranscriptPageFile() {
  remove();
}

std::optional<QString> TranscriptPageFile::write(const QString &html,
                                                 const std::optional<QString> &folder) {
  remove();
  if (!folder && !privateFolder_.isValid())
    return std::nullopt;
  const QString target = QDir(folder.value_or(privateFolder_.path())).filePath(name_);
  // Written in place, not through a save file: the name is the view's own and the previous file
  // is already gone, so nothing reads it half-written, and a page the next load replaces needs
  // no flush to the disk (which would hold the event loop at every load).
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return std::nullopt;
  const QByteArray bytes = html.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.close();
    QFile::remove(target);
    return std::nullopt;
  }
  file.close();
  path_ = target;
  return target;
}

void TranscriptPageFile::remove() {
  if (path_)
    QFile::remove(*path_);
  path_.reset();
}
