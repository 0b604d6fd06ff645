#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The open panels through which the pane queues attachments. The pane asks through a chooser
// function, so tests put their own choice in place of the desktop's file dialog.
namespace AttachmentPanel {

// Which files a panel offers.
enum class Types { any, audio, movie };

struct Request {
  QString title;
  Types types = Types::any;
};

// Must call the completion at most once, on the main thread, with the chosen files in the
// panel's order; a cancelled panel calls it with nothing or not at all.
using Completion = std::function<void(const QList<QUrl> &files)>;
using Chooser = std::function<void(QWidget *parent, const Request &request, Completion done)>;

inline constexpr auto prompt = "Attach";

// The desktop's file dialog, window-modal over parent's window and shown with open(): several
// existing files, no folders, the "Attach" prompt.
void chooseWithDialog(QWidget *parent, const Request &request, Completion done);

// The dialog's name filter for a kind of files: every pattern of the MIME types below
// "audio/" or "video/"; empty for any file.
QString nameFilter(Types types);

} // namespace AttachmentPanel
