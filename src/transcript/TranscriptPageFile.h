#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

// The file a transcript page is loaded from: pages outgrow what a web page accepts as a string,
// and a page loaded from a file keeps the origin its relative references need. One hidden name
// (".quorvex-transcript-" and a UUID) for the life of the view; the file is readable by the
// user alone and removed when it is replaced and when the view goes.
class TranscriptPageFile {
public:
  TranscriptPageFile();
  ~TranscriptPageFile();
  TranscriptPageFile(const TranscriptPageFile &) = delete;
  TranscriptPageFile &operator=(const TranscriptPageFile &) = delete;

  const QString &name() const { return name_; }
  // Removes the previous file, then writes html into folder, or into a private folder
  // of the view's own when none is given. The written file's path, or none when writing failed.
  std::optional<QString> write(const QString &html, const std::optional<QString> &folder);
  // Removes the current file; a failure is ignored.
  void remove();
  // Removes every page file in folder, whichever view wrote it, in this run or an earlier one:
  // a folder that goes elsewhere (a style's, to the Trash) takes no chat's messages with it.
  // Failures are ignored.
  static void removeAllIn(const QString &folder);
  const std::optional<QString> &path() const { return path_; }

private:
  QTemporaryDir privateFolder_;
  QString name_;
  std::optional<QString> path_;
};
