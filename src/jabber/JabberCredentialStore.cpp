/*
 * Keeps one Jabber account record in the keyring as JSON and publishes its address, server and
 * port, but not the password, through change signals. The constructor starts a read whose answer
 * fills the published fields. A save or removal goes through writes_ and changes those fields only
 * once the keyring reports success, so a failed write leaves them as they were. Whoever needs the
 * password asks for the details, which reads the keyring again and joins the stored password to
 * the published fields.
 */
#include "jabber/JabberCredentialStore.h"

#include "core/InputText.h"
#include "jabber/JabberAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

constexpr qint64 lowestPort = 1;
constexpr qint64 highestPort = 65535;

// encode() and decode() share these names. Renaming one makes records already stored undecodable,
// as decode() refuses a record that lacks any of the four.
const QString jidKey = QStringLiteral("jid");
const QString serverKey = QStringLiteral("server");
const QString portKey = QStringLiteral("port");
const QString passwordKey = QStringLiteral("password");

} // namespace

JabberCredentialStore::JabberCredentialStore(SecretStore keyring, QObject *parent)
    : QObject(parent), keyring_(std::move(keyring)), revision_(QUuid::createUuid()) {
  loadCall_ =
      keyring_.readLater(QLatin1String(itemAccount),
                         [this](const SecretStore::ReadResult &result) { takeStored(result); });
}

void JabberCredentialStore::takeStored(const SecretStore::ReadResult &result) {
  // A failed read, an absent secret and an undecodable record all end the same way: the published
  // fields keep their values, yet loading still finishes.
  const std::optional<JabberAccount> stored =
      result.error || !result.secret ? std::nullopt : decode(*result.secret);
  if (stored) {
    setJid(stored->jid);
    setServer(stored->server);
    setPort(stored->port);
    // A record without a password still fills the fields but does not count as configured.
    setIsConfigured(!stored->jid.isEmpty() && !stored->password.isEmpty());
  }
  finishLoading();
}

void JabberCredentialStore::finishLoading() {
  loadCall_.reset();
  if (isLoading_)
    setIsLoading(false);
}

void JabberCredentialStore::setJid(const QString &jid) {
  jid_ = jid;
  emit jidChanged();
}

void JabberCredentialStore::setServer(const QString &server) {
  server_ = server;
  emit serverChanged();
}

void JabberCredentialStore::setPort(int port) {
  port_ = port;
  emit portChanged();
}

void JabberCredentialStore::setIsConfigured(bool configured) {
  isConfigured_ = configured;
  emit isConfiguredChanged();
}

void JabberCredentialStore::setRevision(const QUuid &revision) {
  revision_ = revision;
  emit revisionChanged();
}

void JabberCredentialStore::setIsLoading(bool loading) {
  isLoading_ = loading;
  emit isLoadingChanged();
}

QByteArray JabberCredentialStore::encode(const JabberAccount &record) {
  return QJsonDocument(QJsonObject{{jidKey, record.jid},
                                   {serverKey, record.server},
                                   {portKey, record.port},
                                   {passwordKey, record.password}})
      .toJson(QJsonDocument::Compact);
}

std::optional<JabberAccount> JabberCredentialStore::decode(const QByteArray &bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return std::nullopt;
  const QJsonObject object = document.object();
  const QJsonValue jid = object.value(jidKey);
  const QJsonValue server = object.value(serverKey);
  const QJsonValue port = object.value(portKey);
  const QJsonValue password = object.value(passwordKey);
  if (!jid.isString() || !server.isString() || !password.isString() || !port.isDouble())
    return std::nullopt;
  // A whole number that an int holds; the port's range is the connecting side's to check.
  const double portNumber = port.toDouble();
  // JSON numbers are doubles: 5222.5 differs from its floor 5222 and is refused, while 70000
  // passes. The 2e9 bound stays below the largest 32-bit int, 2147483647, so the cast below is
  // well defined.
  if (portNumber != std::floor(portNumber) || std::fabs(portNumber) > 2e9)
    return std::nullopt;
  return JabberAccount{jid.toString(), server.toString(), int(portNumber), password.toString()};
}

std::optional<JabberAccount>
JabberCredentialStore::details(const SecretStore::ReadResult &result) const {
  // Checked when the keyring answers, not when the details were asked for, so an account removed
  // in between yields none.
  if (!isConfigured_ || result.error || !result.secret)
    return std::nullopt;
  const std::optional<JabberAccount> stored = decode(*result.secret);
  if (!stored)
    return std::nullopt;
  return JabberAccount{jid_, server_, port_, stored->password};
}

// Reports the first input that fails, in the order address, password, port. An empty result means
// only that the write was handed to writes_; its outcome arrives through done. The server is not
// checked and may be empty.
std::optional<JabberAccountError>
JabberCredentialStore::save(const QString &jid, const QString &server, const QString &portText,
                            const QString &password, WriteDone done) {
  using Kind = JabberAccountError::Kind;
  // The record keeps the address as typed (trimmed, lower-cased); normalising only tests it.
  const QString address = InputText::trimmed(jid).toLower();
  const QString host = InputText::trimmed(server).toLower();
  if (!JabberAddress::normalized(address, false))
    return JabberAccountError::of(Kind::invalidJID);
  if (password.isEmpty())
    return JabberAccountError::of(Kind::missingPassword);
  const std::optional<qint64> port = InputText::decimalInteger(portText);
  // Refuses 0 and 65536 alike, which also keeps the narrowing to int below lossless.
  if (!port || *port < lowestPort || *port > highestPort)
    return JabberAccountError::of(Kind::invalidPort);

  const JabberAccount record{address, host, int(*port), password};
  // The record and done are captured by value because the callbacks may run after save() has
  // returned.
  writes_.add([this, record, done = std::move(done)] {
    return keyring_.writeLater(
        QLatin1String(itemAccount), encode(record),
        [this, record, done](const std::optional<SecretStore::Error> &error) {
          if (!error)
            publishWritten(record, true);
          finishWrite(error, done);
        });
  });
  return std::nullopt;
}

void JabberCredentialStore::remove(WriteDone done) {
  writes_.add([this, done = std::move(done)] {
    return keyring_.removeLater(QLatin1String(itemAccount),
                                [this, done](const SecretStore::RemoveResult &result) {
                                  if (!result.error)
                                    publishWritten({QString(), QString(), defaultPort, {}}, false);
                                  finishWrite(result.error, done);
                                });
  });
}

// The new revision comes last, so whoever reacts to its signal already finds the other fields
// updated. It is random, so saving identical details again still shows as a change.
void JabberCredentialStore::publishWritten(const JabberAccount &account, bool configured) {
  setJid(account.jid);
  setServer(account.server);
  setPort(account.port);
  setIsConfigured(configured);
  finishLoading();
  setRevision(QUuid::createUuid());
}

void JabberCredentialStore::finishWrite(const std::optional<SecretStore::Error> &error,
                                        const WriteDone &done) {
  // Called on success and failure alike, and before done, so a done that starts another write
  // finds this one already answered.
  writes_.answered();
  if (done)
    done(error ? std::optional(JabberAccountError::keychain(error->code)) : std::nullopt);
}

std::unique_ptr<SecretStore::PendingCall>
JabberCredentialStore::accountDetailsLater(AccountDetailsDone done) const {
  return keyring_.readLater(QLatin1String(itemAccount),
                            [this, done = std::move(done)](const SecretStore::ReadResult &result) {
                              done(details(result));
                            });
}
