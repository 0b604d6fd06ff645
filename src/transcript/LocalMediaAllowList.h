#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

// The local files one transcript page may load through the "quorvex-media" scheme: the files the
// page writer put into it (media, avatars, documents, stickers, emoticon images, the page file
// itself) and everything inside the folder of the message style being shown. A page can ask for
// any path in a URL it makes up; whatever is not on this list is answered as not found.
//
// The page writer starts a fresh list for every page it writes and takes each URL from allow():
//
//   LocalMediaAllowList allowed;
//   allowed.allowFolder(style.resourcesFolder);
//   html += "<img src='" + allowed.allow(avatarPath).toString() + "'>";
//   handler.setAllowList(allowed);
//   page.load(LocalMediaUrls::folderUrl(style.resourcesFolder).resolved(pageFile));
//
// A page loaded under its style folder's URL reaches the style's own files by relative references.
// Paths are compared after "." and ".." are resolved and symbolic links followed, so neither a
// made-up "folder/../other" nor a link inside the style folder reaches a file elsewhere.
class LocalMediaAllowList {
public:
  // Lets the page load the file at path and returns its "quorvex-media" URL. A file that does
  // not exist yet is allowed under its cleaned absolute path.
  QUrl allow(const QString &path);
  // Lets the page load every file inside folder, at any depth.
  void allowFolder(const QString &folder);
  // Adds everything other allows: what a DOM update brings joins what the open page shows.
  void unite(const LocalMediaAllowList &other);

  // Notes a frame the page writer put into the page, by its address: the frame is the app's own,
  // whatever the page does with it.
  void noteFrame(const QUrl &address);
  // Whether the page writer put a frame of that address into the page.
  bool wroteFrame(const QUrl &address) const;

  // How the page reaches the file at path: as a file it was given by name, through a folder it
  // was given, or not at all (it does not exist or is none of the page's).
  enum class Reach { none, file, folder };
  Reach reach(const QString &path) const;
  // The folder (canonical, without its final "/") through which the page reaches the file at
  // path; none when it reaches it otherwise or not at all.
  std::optional<QString> folderHolding(const QString &path) const;
  // Whether a request for path may be answered: the file exists and is one the page was given.
  bool permits(const QString &path) const { return reach(path) != Reach::none; }

  bool operator==(const LocalMediaAllowList &) const = default;

private:
  // Cleaned absolute paths as given, and their canonical forms where the file existed.
  QSet<QString> files_;
  // Canonical folder paths, each ending in "/".
  QSet<QString> folders_;
  // The addresses of the frames written, encoded.
  QSet<QString> frames_;
};
