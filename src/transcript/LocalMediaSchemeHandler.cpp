/*
 * Answers a page's requests for local files. requestStarted() turns the address into a path, asks
 * the allow list how the page reaches it and chooses the answer: files given by name are streamed,
 * converted to PNG or played through a sticker page, while files of a style's folder are first
 * flattened or weighed. Slow work runs on one shared pool and comes back through a QFutureWatcher
 * owned by the job, so a stopped request drops its result. What the style's folder supplies is
 * counted against totals for the page, which beginPage() sets back to zero.
 */
#include "transcript/LocalMediaSchemeHandler.h"

#include "transcript/AdiumMessageStyleSheets.h"
#include "transcript/ChatPictureConversion.h"
#include "transcript/PictureDrawnSize.h"
#include "transcript/StickerPlaybackHTML.h"
#include "transcript/SvgDocumentWeight.h"
#include "transcript/SvgOtherDocuments.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>
#include <QtConcurrent>

#include <array>
#include <utility>

namespace {

constexpr auto localMediaRangePrefix = "bytes=";
constexpr auto localMediaFallbackMimeType = "application/octet-stream";
constexpr auto localMediaHtmlMimeType = "text/html";
constexpr auto localMediaUtf8Parameter = "; charset=utf-8";

// A decimal number as the range header writes it: an optional sign and digits, nothing else,
// within 64 bits.
std::optional<qint64> localMediaDecimal(QStringView text) {
  // The sign is dropped only for the digit check. The conversion below reads the whole text, so
  // "-5" gives -5 and the caller must check the range.
  const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? text.sliced(1) : text;
  if (digits.isEmpty())
    return std::nullopt;
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The kind chooses a file's size cap, whether it is converted, flattened or weighed, and whether
// it counts toward the page's documents.
enum class LocalMediaKind {
  sheet,
  script,
  page,
  xmlDocument,
  vectorImage,
  image,
  font,
  media,
  other
};

// Kinds by the start of the MIME type the file's name gives; the first that fits.
constexpr std::array<std::pair<const char *, LocalMediaKind>, 17> localMediaKinds = {{
    {"text/css", LocalMediaKind::sheet},
    {"text/javascript", LocalMediaKind::script},
    {"application/javascript", LocalMediaKind::script},
    {"application/x-javascript", LocalMediaKind::script},
    {"text/html", LocalMediaKind::page},
    {"application/xhtml", LocalMediaKind::xmlDocument},
    {"application/xml", LocalMediaKind::xmlDocument},
    {"text/xml", LocalMediaKind::xmlDocument},
    {"image/svg", LocalMediaKind::vectorImage},
    {"image/", LocalMediaKind::image},
    {"font/", LocalMediaKind::font},
    {"application/font", LocalMediaKind::font},
    {"application/x-font", LocalMediaKind::font},
    {"application/vnd.ms-fontobject", LocalMediaKind::font},
    {"application/vnd.ms-opentype", LocalMediaKind::font},
    {"video/", LocalMediaKind::media},
    {"audio/", LocalMediaKind::media},
}};

// Goes by the name alone and never opens the file. Matching by prefix lets "text/html;
// charset=utf-8" count as a page, and "image/svg+xml" meets "image/svg" before the wider "image/".
// A type that fits no prefix, such as "application/pdf", is other.
LocalMediaKind localMediaKind(const QString &fileName) {
  const QByteArray type = LocalMediaSchemeHandler::contentType(fileName);
  for (const auto &[prefix, kind] : localMediaKinds)
    if (type.startsWith(prefix))
      return kind;
  return LocalMediaKind::other;
}

// The bytes a picture takes once the engine has drawn it: four a pixel.
constexpr qint64 localMediaBytesPerPixel = 4;
// What the engine looks at to take a file for a picture.
constexpr qint64 pictureSniffBytes = 64;

// These kinds count toward pageDocumentsCap as well as pageCap.
bool localMediaIsDocument(LocalMediaKind kind) {
  return kind == LocalMediaKind::sheet || kind == LocalMediaKind::script ||
         kind == LocalMediaKind::page || kind == LocalMediaKind::xmlDocument ||
         kind == LocalMediaKind::vectorImage;
}

} // namespace

LocalMediaSchemeHandler::LocalMediaSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent) {}

// Reads one "bytes=start-end" range, both ends inclusive; none means the whole file is sent. Of
// 1000 bytes, "bytes=200-299" gives 200 to 299, and "bytes=200-" gives 200 to 999. "bytes=-500"
// has no start and "bytes=1000-" starts past the end, so both give none, as does any range of an
// empty file.
std::optional<LocalMediaByteRange>
LocalMediaSchemeHandler::byteRange(const std::optional<QString> &header, qint64 fileSize) {
  if (!header || !header->startsWith(QLatin1String(localMediaRangePrefix)))
    return std::nullopt;
  const QStringView rest = QStringView(*header).sliced(qsizetype(strlen(localMediaRangePrefix)));
  const qsizetype dash = rest.indexOf(u'-');
  if (dash < 0)
    return std::nullopt;
  const std::optional<qint64> start = localMediaDecimal(rest.first(dash));
  if (!start || *start < 0 || *start >= fileSize)
    return std::nullopt;
  const std::optional<qint64> end = localMediaDecimal(rest.sliced(dash + 1));
  // An end before the start is raised to it and one past the file is cut to the last byte, so the
  // range holds at least one byte: of 1000 bytes, "bytes=300-100" gives byte 300 alone. An end
  // that is no number counts as left out.
  const qint64 last = end ? std::min(std::max(*end, *start), fileSize - 1) : fileSize - 1;
  return LocalMediaByteRange{*start, last};
}

// Builds the status, headers and span for a file of that size without touching the file. For
// "bytes=200-299" of 1000 bytes the offset is 200, the length 299 - 200 + 1 = 100 and
// Content-Range "bytes 200-299/1000". Without a usable range the status keeps its default and the
// length is the whole file.
LocalMediaResponse LocalMediaSchemeHandler::response(const std::optional<QString> &rangeHeader,
                                                     qint64 fileSize, const QString &fileName) {
  const std::optional<LocalMediaByteRange> range = byteRange(rangeHeader, fileSize);
  LocalMediaResponse answer;
  answer.offset = range ? range->first : 0;
  answer.length = range ? range->last - range->first + 1 : fileSize;
  answer.headers = {{"Content-Type", contentType(fileName)},
                    {"Content-Length", QByteArray::number(answer.length)},
                    {"Accept-Ranges", "bytes"}};
  if (range) {
    answer.status = 206;
    answer.headers.append({"Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                                QByteArray::number(range->last) + '/' +
                                                QByteArray::number(fileSize)});
  }
  return answer;
}

QByteArray LocalMediaSchemeHandler::contentType(const QString &fileName) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault())
    return localMediaFallbackMimeType;
  const QByteArray name = type.name().toUtf8();
  // weigh() decodes a page as UTF-8 too, so it counts the markup in the encoding declared here.
  return name == localMediaHtmlMimeType ? name + localMediaUtf8Parameter : name;
}

// None means no limit. Only pages and media given to the page by name go without one; the same
// kinds out of a style's folder are capped.
std::optional<qint64> LocalMediaSchemeHandler::sizeCap(const QString &fileName,
                                                       LocalMediaAllowList::Reach reach) {
  const bool given = reach == LocalMediaAllowList::Reach::file;
  switch (localMediaKind(fileName)) {
  case LocalMediaKind::sheet:
  case LocalMediaKind::script:
  case LocalMediaKind::xmlDocument:
  case LocalMediaKind::vectorImage:
    return sheetCap;
  case LocalMediaKind::page:
    return given ? std::nullopt : std::optional<qint64>(sheetCap);
  case LocalMediaKind::image:
    return imageCap;
  case LocalMediaKind::font:
    return fontCap;
  case LocalMediaKind::media:
    return given ? std::nullopt : std::optional<qint64>(otherCap);
  case LocalMediaKind::other:
    return otherCap;
  }
  return otherCap;
}

void LocalMediaSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
  // Qt WebEngine reads the device on a thread of its own, in chunks, and answers Range requests
  // from it by seeking; the job owns the file, which closes when the page stops the request.
  const std::optional<QString> path = LocalMediaUrls::servedFilePath(job->requestUrl());
  const LocalMediaAllowList::Reach reach =
      path ? allowList_.reach(*path) : LocalMediaAllowList::Reach::none;
  // reach() also accepts a directory inside an allowed folder, so isFile() is needed to turn those
  // away. The order matters: path may be unset, and then reach is none and *path is not read.
  if (reach == LocalMediaAllowList::Reach::none || !QFileInfo(*path).isFile()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // A sticker frame's page, for a sticker of the chat's alone: the style's own files are weighed
  // for what they are, never played.
  if (const std::optional<StickerFormat> sticker =
          StickerPlaybackHTML::frameFormat(job->requestUrl())) {
    if (reach == LocalMediaAllowList::Reach::file)
      replyStickerFrame(job, *path, *sticker);
    else
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto *file = new QFile(*path, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Measured on the open file, which is the one read.
  if (const std::optional<qint64> cap = sizeCap(*path, reach); cap && file->size() > *cap) {
    qWarning("The transcript page may not load %s: it has %lld bytes, more than the %lld its "
             "kind may have.",
             qUtf8Printable(*path), static_cast<long long>(file->size()),
             static_cast<long long>(*cap));
    // A file that is too large is denied, while one that is missing or none of the page's is
    // answered as not found.
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Files given by name are neither weighed nor counted toward the page's totals; those limits are
  // for the style's folder.
  if (reach != LocalMediaAllowList::Reach::folder) {
    // A chat's picture may be one the engine does not show, whatever its name says; its media
    // and documents are streamed as they are.
    const LocalMediaKind kind = localMediaKind(*path);
    if (kind == LocalMediaKind::image || kind == LocalMediaKind::other)
      replyShowable(job, file, *path);
    else
      job->reply(contentType(*path), file);
    return;
  }
  // Sheets part ways here because the page gets newly made bytes for them, not the open file.
  if (localMediaKind(*path) == LocalMediaKind::sheet) {
    replyWithFlattenedSheet(job, file, *path);
    return;
  }
  // Every file of the style's folder is weighed off the main thread: the engine may take any of
  // them for a picture, and a page or SVG for what it builds.
  replyWhenWeighed(job, file, *path,
                   [path = *path, url = job->requestUrl(), allowList = allowList_,
                    cancelled = SvgOtherDocuments::Cancelled(weighingFlag(job))] {
                     // Runs on a pool thread with copies of all it needs and without this, so a
                     // later change to the handler's allow list does not reach a weighing under
                     // way.
                     return weigh(path, url, allowList, cancelled);
                   });
}

// One pool for weighing, flattening, picture conversion and sticker pages, so no more than
// workThreads of them run at once. The application object owns it: it must exist at the first
// call, and the pool must not be used after it is gone.
QThreadPool *LocalMediaSchemeHandler::workPool() {
  static QThreadPool *pool = [] {
    auto *made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(workThreads);
    return made;
  }();
  return pool;
}

// Makes the flag that tells a weighing to stop, raised when the job is destroyed or beginPage()
// runs. The list and the signal hold it weakly, so it lives only as long as the caller's copies.
// Both callers call this in a lambda's capture list, which is evaluated before the work is handed
// to the pool, so weighings_ is not touched from a worker and needs no lock.
std::shared_ptr<std::atomic_bool> LocalMediaSchemeHandler::weighingFlag(QObject *job) {
  auto flag = std::make_shared<std::atomic_bool>(false);
  // The lambda holds the flag alone and not this, so the job may outlive the handler.
  connect(job, &QObject::destroyed, [weak = std::weak_ptr<std::atomic_bool>(flag)] {
    if (const auto held = weak.lock())
      *held = true;
  });
  // Dropping expired entries at each new weighing keeps finished ones from piling up until the
  // next beginPage().
  weighings_.removeIf([](const std::weak_ptr<std::atomic_bool> &each) { return each.expired(); });
  weighings_.append(flag);
  return flag;
}

// Zeroes all three totals and raises the flag of each weighing still alive. The flags are atomic
// because they are set here while pool threads may be reading them.
void LocalMediaSchemeHandler::beginPage() {
  pageLoaded_ = pageDocumentsLoaded_ = pageSvgElements_ = 0;
  for (const std::weak_ptr<std::atomic_bool> &each : std::as_const(weighings_)) {
    if (const auto held = each.lock())
      *held = true;
  }
  weighings_.clear();
}

// Gives either a refusal or what the file costs the page in bytes and SVG elements. It runs on a
// pool thread and opens the file for itself, leaving the job's own QFile to the reply.
LocalMediaWeight LocalMediaSchemeHandler::weigh(const QString &path, const QUrl &url,
                                                const LocalMediaAllowList &allowList,
                                                SvgOtherDocuments::Cancelled cancelled) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("it cannot be read"), 0};
  const qint64 size = file.size();
  // Mapped, the reading touches only the pages of the file it looks at.
  const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
  // An empty file is not mapped and goes on as an empty view; a null mapping is a failure only
  // when there are bytes to read.
  if (size > 0 && !mapped)
    return {QStringLiteral("it cannot be read"), 0};
  // The view points into the mapping, which ends with file when this returns, so nothing that
  // outlives the call may refer to it.
  const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), size);
  const LocalMediaKind kind = localMediaKind(path);
  // The engine takes a file for a picture by its first bytes, even one named otherwise; only an
  // SVG, which it knows by its type, is never one.
  if (const PictureDrawnSize::Reading picture = PictureDrawnSize::read(bytes);
      picture.format != PictureDrawnSize::Format::none && kind != LocalMediaKind::vectorImage) {
    if (!picture.pixels)
      return {QStringLiteral("the size of its picture cannot be read"), 0};
    // Past any cap's pixels, the product could not overflow.
    const qint64 drawn = std::min(*picture.pixels, imageCap + 1) * localMediaBytesPerPixel;
    // The clamp above cannot hide an oversized picture: imageCap + 1 pixels at four bytes each
    // still come to more than imageCap.
    if (drawn > imageCap)
      return {QStringLiteral("its picture takes more than the %1 bytes a picture may take drawn")
                  .arg(imageCap),
              0};
    // The larger figure counts: a picture of 500,000 pixels in a file of 80,000 bytes weighs
    // 500,000 * 4 = 2,000,000 bytes.
    return {{}, std::max(size, drawn)};
  }
  const SvgDocumentWeight::Context context = SvgOtherDocuments::context(
      url, allowList, SvgDocumentWeight::otherDocumentDepth, std::move(cancelled));
  // Starting at zero lets kinds that are not counted, such as scripts and fonts, pass with no
  // elements. Only a count below can make it none, which is a refusal.
  std::optional<qint64> elements = 0;
  if (kind == LocalMediaKind::vectorImage || kind == LocalMediaKind::xmlDocument) {
    elements = SvgOtherDocuments::xmlElements(bytes.toByteArray(), std::nullopt, context);
  } else if (kind == LocalMediaKind::page) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString markup = utf8.decode(bytes);
    elements = SvgDocumentWeight::weighMarkup(markup, svgElementCap, context);
  }
  if (!elements)
    return {QStringLiteral("it is no document of at most %1 SVG elements, every <use> counted "
                           "for what it repeats")
                .arg(svgElementCap),
            0};
  return {{}, size, *elements};
}

void LocalMediaSchemeHandler::replyWhenWeighed(QWebEngineUrlRequestJob *job, QFile *file,
                                               const QString &path,
                                               std::function<LocalMediaWeight()> weigh) {
  // Weighed off the main thread; the watcher goes with the job when the page stops the request.
  auto *watcher = new QFutureWatcher<LocalMediaWeight>(job);
  // The job is the parent of both the watcher and the file, so both pointers are still good when
  // this runs. With this as the context, the reply and the totals are handled on the handler's
  // thread.
  connect(watcher, &QFutureWatcher<LocalMediaWeight>::finished, this,
          [this, watcher, job, file, path] {
            const LocalMediaWeight weight = watcher->result();
            // Deleted later, not at once, because this runs inside the watcher's own signal.
            watcher->deleteLater();
            replyWeighed(job, file, path, weight);
          });
  // Set only after the connection is made, since work that ends quickly could otherwise signal
  // before anything listens.
  watcher->setFuture(QtConcurrent::run(workPool(), std::move(weigh)));
}

// Answers the job with the original file or denies it. withinPageTotals() adds to the totals when
// it agrees, so it must be asked once per answer, and only after the refusal has been ruled out.
void LocalMediaSchemeHandler::replyWeighed(QWebEngineUrlRequestJob *job, QFile *file,
                                           const QString &path, const LocalMediaWeight &weight) {
  if (!weight.refusal.isEmpty()) {
    qWarning("The transcript page may not load %s: %s.", qUtf8Printable(path),
             qUtf8Printable(weight.refusal));
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
  } else if (withinPageTotals(path, weight)) {
    job->reply(contentType(path), file);
  } else {
    // No warning here, as withinPageTotals() has already logged which total was reached.
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
  }
}

namespace {

// A sheet of the style's folder as the page gets it: flattened, or, when its first bytes make
// it a picture (which the engine draws whatever its name), weighed as one.
struct ServedSheet {
  // None, with no picture either, means no sheet could be made, and the request is denied.
  std::optional<QByteArray> sheet;
  // When set, sheet is none and the original file is what may be sent.
  std::optional<LocalMediaWeight> picture;
};

} // namespace

// Streams the file unchanged unless its first bytes show that it needs converting, and then sends
// a PNG made on the pool. A conversion that fails is answered as not found.
void LocalMediaSchemeHandler::replyShowable(QWebEngineUrlRequestJob *job, QFile *file,
                                            const QString &path) {
  // None: the file as it is; empty: a picture that cannot be made one the engine shows.
  using Showable = std::optional<QByteArray>;
  auto *watcher = new QFutureWatcher<Showable>(job);
  connect(watcher, &QFutureWatcher<Showable>::finished, this, [watcher, job, file, path] {
    const Showable converted = watcher->result();
    watcher->deleteLater();
    if (!converted) {
      job->reply(contentType(path), file);
    } else if (converted->isEmpty()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    } else {
      auto *buffer = new QBuffer(job);
      buffer->setData(*converted);
      buffer->open(QIODevice::ReadOnly);
      // The type is fixed, because the bytes are now PNG whatever the file's name says.
      job->reply(QByteArrayLiteral("image/png"), buffer);
    }
  });
  watcher->setFuture(QtConcurrent::run(workPool(), [path]() -> Showable {
    QFile read(path);
    // Only the head is read to decide. If this second opening fails, the result is none and the
    // file already open is streamed.
    if (!read.open(QIODevice::ReadOnly) ||
        !ChatPictureConversion::needed(read.read(ChatPictureConversion::headBytes)))
      return std::nullopt;
    // A failed conversion becomes an empty array, which keeps it apart from none, meaning no
    // conversion was needed.
    return ChatPictureConversion::png(path).value_or(QByteArray());
  }));
}

// The page is generated from the sticker's path and the format read from the address, and is sent
// from memory, so the sticker file is not opened here.
void LocalMediaSchemeHandler::replyStickerFrame(QWebEngineUrlRequestJob *job, const QString &path,
                                                StickerFormat format) {
  auto *watcher = new QFutureWatcher<QByteArray>(job);
  connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [watcher, job] {
    auto *buffer = new QBuffer(job);
    buffer->setData(watcher->result());
    watcher->deleteLater();
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray(localMediaHtmlMimeType) + localMediaUtf8Parameter, buffer);
  });
  watcher->setFuture(QtConcurrent::run(
      workPool(), [path, format] { return StickerPlaybackHTML::framePage(path, format); }));
}

void LocalMediaSchemeHandler::replyWithFlattenedSheet(QWebEngineUrlRequestJob *job, QFile *file,
                                                      const QString &path) {
  // The engine would resolve the sheet's imports itself, past the bounds of the page's own
  // flattened sheets: it gets the sheet flattened within them, flattened off the main thread.
  auto *watcher = new QFutureWatcher<ServedSheet>(job);
  connect(watcher, &QFutureWatcher<ServedSheet>::finished, this, [this, watcher, job, file, path] {
    const ServedSheet served = watcher->result();
    watcher->deleteLater();
    // A picture named as a sheet is answered like any weighed file, with its own bytes and the
    // type its name gives.
    if (served.picture) {
      replyWeighed(job, file, path, *served.picture);
      return;
    }
    // The flattened size is what counts: a sheet of 2,000 bytes that grows to 30,000 adds 30,000.
    // A missing sheet is denied before the totals are asked, so it adds nothing.
    if (!served.sheet || !withinPageTotals(path, LocalMediaWeight{{}, served.sheet->size()})) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(*served.sheet);
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentType(path), buffer);
  });
  // The captures are worked out before the pool takes over. folderHolding() looks at the file
  // system again, so a file that has gone since leaves the folder empty.
  watcher->setFuture(
      QtConcurrent::run(workPool(), [sheet = QFileInfo(path).canonicalFilePath(),
                                     folder = allowList_.folderHolding(path).value_or(QString()),
                                     url = job->requestUrl(), allowList = allowList_,
                                     cancelled = SvgOtherDocuments::Cancelled(weighingFlag(job))] {
        QFile read(sheet);
        // peek() takes just enough to recognise a picture; weigh() then opens the file anew to
        // measure it. A file that cannot be opened here is left to servedSheet().
        if (read.open(QIODevice::ReadOnly) &&
            PictureDrawnSize::read(read.peek(pictureSniffBytes)).format !=
                PictureDrawnSize::Format::none)
          return ServedSheet{std::nullopt, weigh(sheet, url, allowList, cancelled)};
        return ServedSheet{AdiumMessageStyleSheets::servedSheet(sheet, folder), std::nullopt};
      }));
}

// Both checks and adds, for files of the style's folder only. Weighings finish in no fixed order,
// so near a cap the one that finishes first gets the room that is left.
bool LocalMediaSchemeHandler::withinPageTotals(const QString &path,
                                               const LocalMediaWeight &weight) {
  const qint64 size = weight.bytes;
  const bool document = localMediaIsDocument(localMediaKind(path));
  // Comparing with what is left avoids a sum that could overflow. With a cap of 100 and 70 loaded,
  // a size of 30 fits and 31 does not.
  const bool pastDocuments = document && size > pageDocumentsCap - pageDocumentsLoaded_;
  if (pastDocuments || size > pageCap - pageLoaded_) {
    qWarning("The transcript page may not load %s: its %lld bytes would take what the page loads "
             "of its style's %s to more than the %lld bytes it may load in all.",
             qUtf8Printable(path), static_cast<long long>(size),
             pastDocuments ? "documents" : "files",
             static_cast<long long>(pastDocuments ? pageDocumentsCap : pageCap));
    return false;
  }
  if (weight.svgElements > pageSvgElementsCap - pageSvgElements_) {
    qWarning("The transcript page may not load %s: its %lld SVG elements would take what the page "
             "builds of its style's SVG to more than the %lld elements it may build in all.",
             qUtf8Printable(path), static_cast<long long>(weight.svgElements),
             static_cast<long long>(pageSvgElementsCap));
    return false;
  }
  // Added only once every check has passed, so a refused file uses up none of the page's room.
  pageLoaded_ += size;
  pageSvgElements_ += weight.svgElements;
  if (document)
    pageDocumentsLoaded_ += size;
  return true;
}
