/*
 * Builds a Telegram session that works without a network, primes it with a fixed set of updates
 * and then hands it the objects of one input. Each session is made anew, but the preferences,
 * sound manager and notification service behind it are shared by the whole process and are never
 * deleted. Pending Qt events are run after priming, after each received object and after the
 * teardown, so the application object must exist before a session is made.
 */
#include "TelegramFuzzSession.h"

#include "FuzzSupport.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>

namespace {

Preferences &preferences() {
  static Preferences *store =
      new Preferences(fuzzsupport::scratchFolder() + QStringLiteral("/telegram/prefs.conf"));
  return *store;
}

// The play callback does nothing, so the manager's own code runs without any sound being played.
SoundManager &silentSounds() {
  static SoundManager *sounds = new SoundManager(preferences(), [](const QString &) {});
  return *sounds;
}

// A connection that was never opened: notifications go nowhere.
NotificationService &unseenNotifications() {
  static NotificationService *service =
      new NotificationService(QDBusConnection(QStringLiteral("quorvex-fuzz-no-bus")));
  return *service;
}

// Text that does not parse gives an empty object and no error, so a mistake in a literal below
// would go unnoticed here.
QJsonObject json(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// What TDLib tells a signed-in client first, written to its schema.
constexpr const char *knownObjects[] = {
    R"({"@type":"updateOption","name":"my_id","value":{"@type":"optionValueInteger","value":"1"}})",
    R"({"@type":"updateUser","user":{"@type":"user","id":1,"first_name":"Me","last_name":"",
        "usernames":null,"phone_number":"","is_contact":false}})",
    R"({"@type":"updateUser","user":{"@type":"user","id":7,"first_name":"Ada","last_name":"Example",
        "is_contact":true}})",
    R"({"@type":"updateNewChat","chat":{"@type":"chat","id":100,"type":{"@type":"chatTypePrivate",
        "user_id":7},"title":"Ada","positions":[{"@type":"chatPosition","list":{"@type":"chatListMain"},
        "order":"9000","is_pinned":false}],"unread_count":1,"last_read_inbox_message_id":0}})",
    R"({"@type":"updateNewChat","chat":{"@type":"chat","id":-100,"type":{"@type":"chatTypeSupergroup",
        "supergroup_id":5,"is_channel":true},"title":"Harbour news","positions":[],"unread_count":0}})",
    R"({"@type":"updateAuthorizationState","authorization_state":{"@type":"authorizationStateReady"}})",
};

} // namespace

TelegramFuzzSession::TelegramFuzzSession()
    : session(std::make_unique<TelegramSession>([](const QString &, const QJsonObject &) {})) {
  // Set before the first object is handled, so that even the priming updates meet the silent
  // services.
  session->setAlertServices(&silentSounds(), &unseenNotifications());
  // The order of the array counts: user 7 is told before chat 100, which names that user, and the
  // ready state comes last.
  for (const char *text : knownObjects)
    session->handle(json(text));
  QCoreApplication::processEvents();
}

// The session is dropped here by hand, not left to the member's own destruction, so that it is
// already gone when the remaining events are run.
TelegramFuzzSession::~TelegramFuzzSession() {
  session.reset();
  QCoreApplication::processEvents();
}

void TelegramFuzzSession::receive(const QJsonObject &object) {
  session->handle(object);
  QCoreApplication::processEvents();
}

std::optional<QJsonObject> TelegramFuzzSession::object(const uint8_t *data, size_t size) {
  QJsonParseError error;
  // The raw bytes are wrapped without a copy, which is enough because they are only needed while
  // the parser reads them.
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
  // An array such as [1] parses without an error but is still refused; {} passes as an empty
  // object.
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return std::nullopt;
  return document.object();
}

// One session made and dropped before the first input, so that what Qt and the session set up
// once is not counted against that input's time.
void fuzzsupport::prepareTarget() {
  TelegramFuzzSession warmUp;
}
