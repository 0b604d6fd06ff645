#include "transcript/TranscriptPageFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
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
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly))
    return std::nullopt;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(html.toUtf8());
  if (!file.commit())
    return std::nullopt;
  path_ = target;
  return target;
}

void TranscriptPageFile::remove() {
  if (path_)
    QFile::remove(*path_);
  path_.reset();
}
