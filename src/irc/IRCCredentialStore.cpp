/*
 * Converts accounts to and from JSON, checks what the user entered, and queues changes of the list
 * for the storage. Loading is a chain of answers: readLater() leads to takeCurrent(), which goes
 * on to takeOlder() when the current item is absent, and finishLoading() ends every path. save(),
 * remove() and removeChannels() only describe a change as a function; persistLater() queues it and
 * applies it to accounts_ when its turn comes. accounts_ is replaced only after the storage has
 * answered without an error, so readers see the last list read or written, not a change still
 * waiting.
 */
#include "irc/IRCCredentialStore.h"

#include "core/InputText.h"
#include "irc/IRCNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <cmath>

namespace {

// Two accounts with equal keys count as the same one. Username, password and TLS are left out, so
// accounts that differ only in those still collide. The server is lower-cased again because
// accounts from decode() have not passed through the normalising in save().
QString duplicateKey(const IRCCredentialStore::StoredAccount &details) {
  return details.server.toLower() + QLatin1Char(':') + QString::number(details.port) +
         QLatin1Char(':') + IRCNames::folded(details.nickname);
}

// The member names and JSON types must match detailsFromObject(), which requires all eight;
// renaming one here alone would make the next load fail.
QJsonObject encodeDetails(const IRCCredentialStore::StoredAccount &details) {
  return QJsonObject{
      {QStringLiteral("server"), details.server},
      {QStringLiteral("nickname"), details.nickname},
      {QStringLiteral("username"), details.username},
      {QStringLiteral("realName"), details.realName},
      {QStringLiteral("channels"), details.channels},
      {QStringLiteral("password"), details.password},
      {QStringLiteral("port"), details.port},
      {QStringLiteral("useTLS"), details.useTLS},
  };
}

// `expected` completes the sentence, as in: "port" of account 2 is missing or is not a whole
// number.
QString wrongMember(const QString &name, const QString &where, const char *expected) {
  return QStringLiteral("The saved IRC accounts are damaged: \"%1\" of %2 is missing or is not "
                        "%3.")
      .arg(name, where, QLatin1String(expected));
}

// Strict reading without defaults: the first missing or mistyped member ends it with a message in
// `error`, which must not be null. Only types are checked; the ranges and characters that save()
// tests are taken as stored.
std::optional<IRCCredentialStore::StoredAccount>
detailsFromObject(const QJsonObject &object, const QString &where, QString *error) {
  IRCCredentialStore::StoredAccount details;
  const std::pair<const char *, QString *> texts[] = {
      {"server", &details.server},     {"nickname", &details.nickname},
      {"username", &details.username}, {"realName", &details.realName},
      {"channels", &details.channels}, {"password", &details.password},
  };
  for (const auto &[name, field] : texts) {
    // A missing member comes back as an undefined value, which is not a string either, so both
    // cases share one message.
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString()) {
      *error = wrongMember(QLatin1String(name), where, "a string");
      return std::nullopt;
    }
    *field = value.toString();
  }
  const QJsonValue port = object.value(QLatin1String("port"));
  const double portNumber = port.toDouble();
  // JSON numbers are doubles: 6697 passes, 6697.5 differs from its floor and is refused. The 2e9
  // limit lies below the largest 32-bit int (2147483647), so the conversion to int below cannot
  // overflow.
  if (!port.isDouble() || portNumber != std::floor(portNumber) || std::fabs(portNumber) > 2e9) {
    *error = wrongMember(QStringLiteral("port"), where, "a whole number");
    return std::nullopt;
  }
  details.port = int(portNumber);
  const QJsonValue useTLS = object.value(QLatin1String("useTLS"));
  if (!useTLS.isBool()) {
    *error = wrongMember(QStringLiteral("useTLS"), where, "a boolean");
    return std::nullopt;
  }
  details.useTLS = useTLS.toBool();
  return details;
}

// Checks the syntax only; each caller tests for itself whether the root is an array or an object.
std::optional<QJsonDocument> parse(const QByteArray &bytes, QString *error) {
  QJsonParseError parseError;
  QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    *error = QStringLiteral("The saved IRC accounts are not valid JSON (%1 at offset %2).")
                 .arg(parseError.errorString())
                 .arg(parseError.offset);
    return std::nullopt;
  }
  return document;
}

} // namespace

IRCCredentialStore::IRCCredentialStore(bool loadSavedAccount,
                                       std::unique_ptr<IRCAccountStorage> storage, QObject *parent)
    : QObject(parent), revision_(QUuid::createUuid()), storage_(std::move(storage)) {
  if (!loadSavedAccount)
    return;
  // Set before the read is requested, so writes are refused from the start. No signal is sent, as
  // nothing can be connected during construction.
  isLoading_ = true;
  readLater(currentKey, &IRCCredentialStore::takeCurrent);
}

IRCCredentialStore::~IRCCredentialStore() = default;

void IRCCredentialStore::setAccounts(const QList<Account> &accounts) {
  accounts_ = accounts;
  emit accountsChanged();
}

void IRCCredentialStore::setRevision(const QUuid &revision) {
  revision_ = revision;
  emit revisionChanged();
}

void IRCCredentialStore::setIsLoading(bool loading) {
  isLoading_ = loading;
  emit isLoadingChanged();
}

void IRCCredentialStore::setStorageError(const std::optional<QString> &error) {
  storageError_ = error;
  emit storageErrorChanged();
}

// The id is written without braces, which gives the 36 characters decode() insists on; with braces
// it would be 38 and the whole list would be refused.
QByteArray IRCCredentialStore::encode(const QList<Account> &accounts) {
  QJsonArray array;
  for (const Account &account : accounts)
    array.append(QJsonObject{
        {QStringLiteral("id"), account.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("details"), encodeDetails(account.details)},
    });
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: one damaged entry rejects the whole list. A shortened list would otherwise be
// published, and the next write would drop the skipped accounts for good. An empty array is valid
// and gives an empty list.
std::optional<QList<IRCCredentialStore::Account>>
IRCCredentialStore::decode(const QByteArray &bytes, QString *error) {
  QString ignored;
  if (!error)
    error = &ignored;
  const std::optional<QJsonDocument> document = parse(bytes, error);
  if (!document)
    return std::nullopt;
  if (!document->isArray()) {
    *error = QStringLiteral("The saved IRC accounts are not a JSON array.");
    return std::nullopt;
  }
  QList<Account> accounts;
  const QJsonArray array = document->array();
  for (qsizetype index = 0; index < array.size(); ++index) {
    // Messages count from 1, so index 0 is reported as "account 1".
    const QString where = QStringLiteral("account %1").arg(index + 1);
    if (!array[index].isObject()) {
      *error =
          QStringLiteral("The saved IRC accounts are damaged: %1 is not an object.").arg(where);
      return std::nullopt;
    }
    const QJsonObject object = array[index].toObject();
    const QJsonValue idText = object.value(QLatin1String("id"));
    // Only the standard 36-character form counts as an id.
    const QUuid id = QUuid::fromString(idText.toString());
    // fromString() returns a null id for text it cannot read, so isNull() catches 36 characters
    // that are not a UUID, while the length test refuses the braced form.
    if (!idText.isString() || idText.toString().size() != 36 || id.isNull()) {
      *error = wrongMember(QStringLiteral("id"), where, "a UUID");
      return std::nullopt;
    }
    const QJsonValue details = object.value(QLatin1String("details"));
    if (!details.isObject()) {
      *error = wrongMember(QStringLiteral("details"), where, "an object");
      return std::nullopt;
    }
    const std::optional<StoredAccount> stored = detailsFromObject(details.toObject(), where, error);
    if (!stored)
      return std::nullopt;
    accounts.append(Account{id, *stored});
  }
  return accounts;
}

// Reads the older form: one bare object with no id around it. takeOlder() supplies the id.
std::optional<IRCCredentialStore::StoredAccount>
IRCCredentialStore::decodeDetails(const QByteArray &bytes, QString *error) {
  QString ignored;
  if (!error)
    error = &ignored;
  const std::optional<QJsonDocument> document = parse(bytes, error);
  if (!document)
    return std::nullopt;
  if (!document->isObject()) {
    *error = QStringLiteral("The saved IRC account is not a JSON object.");
    return std::nullopt;
  }
  return detailsFromObject(document->object(), QStringLiteral("the account"), error);
}

void IRCCredentialStore::readLater(
    const char *key, void (IRCCredentialStore::*take)(const IRCAccountStorage::ReadResult &)) {
  storage_->readLater(QLatin1String(key), [store = QPointer<IRCCredentialStore>(this),
                                           take](const IRCAccountStorage::ReadResult &result) {
    // The QPointer turns null when the store is destroyed, so a late answer is dropped instead of
    // calling into a deleted object.
    if (store)
      (store->*take)(result);
  });
}

void IRCCredentialStore::takeCurrent(const IRCAccountStorage::ReadResult &current) {
  // The error is tested before the missing data: a failed read taken for an absent item would
  // start the migration and write over accounts that may still be there.
  if (current.error) {
    finishLoading(current.error->text());
    return;
  }
  if (!current.data) {
    // isLoading_ stays true during this second read, so writes are still refused.
    readLater(olderKey, &IRCCredentialStore::takeOlder);
    return;
  }
  QString error;
  const std::optional<QList<Account>> decoded = decode(*current.data, &error);
  if (!decoded) {
    finishLoading(error);
    return;
  }
  // Published before loading ends, so whoever reacts to isLoadingChanged already finds the
  // accounts. The revision stays as the constructor made it; only a completed write takes a new
  // one.
  setAccounts(*decoded);
  finishLoading(std::nullopt);
}

void IRCCredentialStore::takeOlder(const IRCAccountStorage::ReadResult &older) {
  if (older.error) {
    finishLoading(older.error->text());
    return;
  }
  // Neither item exists: loading ends with an empty list and no error, and accounts can be saved
  // from then on.
  if (!older.data) {
    finishLoading(std::nullopt);
    return;
  }
  QString error;
  const std::optional<StoredAccount> details = decodeDetails(*older.data, &error);
  if (!details) {
    finishLoading(error);
    return;
  }
  // The older item stays as it is; the current one is found first from now on.
  const QList<Account> migrated{Account{QUuid::createUuid(), *details}};
  // Goes straight to the storage rather than through writes_; isLoading_ is still set, so no
  // queued write can come between. The new id is made once and captured, so the stored and the
  // published account carry the same one.
  storage_->writeLater(encode(migrated), QLatin1String(currentKey),
                       [this, migrated](const std::optional<IRCAccountError> &failed) {
                         if (failed) {
                           // The list stays empty and the error blocks later writes. The older
                           // item is untouched, so a later start can try again while the current
                           // item is absent.
                           finishLoading(failed->text());
                           return;
                         }
                         setAccounts(migrated);
                         finishLoading(std::nullopt);
                       });
}

// The error is set before the flag is cleared: persistLater() checks both, and in the other order
// a handler of isLoadingChanged could get a write accepted over unreadable accounts. Nothing here
// resets the error, so it lasts as long as the store.
void IRCCredentialStore::finishLoading(const std::optional<QString> &error) {
  if (error)
    setStorageError(error);
  setIsLoading(false);
}

// The checks run in a fixed order and the first failure is the one reported. An id in the result
// means that the write was queued; whether it was stored is told through `done`.
IRCCredentialStore::SaveResult
IRCCredentialStore::save(const std::optional<QUuid> &id, const QString &server,
                         const QString &portText, const QString &nickname, const QString &username,
                         const QString &realName, const QString &channels, const QString &password,
                         bool useTLS, WriteDone done) {
  auto failure = [](IRCAccountError::Kind kind) {
    return SaveResult{std::nullopt, IRCAccountError::of(kind)};
  };
  const QString normalServer = InputText::trimmed(server).toLower();
  const QString normalNickname = InputText::trimmed(nickname);
  if (normalServer.isEmpty())
    return failure(IRCAccountError::Kind::missingServer);
  if (normalNickname.isEmpty() || !IRCNames::safe(normalNickname) ||
      InputText::containsBlank(normalNickname))
    return failure(IRCAccountError::Kind::invalidNickname);
  const std::optional<qint64> port = InputText::decimalInteger(portText);
  // Compared as a 64-bit number before it is narrowed to int: 70000 is refused here.
  if (!port || *port < 1 || *port > 65535)
    return failure(IRCAccountError::Kind::invalidPort);

  const QStringList channelList = IRCNames::channels(channels);
  // all_of is true for an empty list, so an account without channels is accepted.
  const bool channelsValid =
      std::all_of(channelList.cbegin(), channelList.cend(),
                  [](const QString &name) { return IRCNames::validChannel(name); });
  // Spaces are refused in the server and the username, but not in the real name or the password.
  if (!IRCNames::safe(normalServer) || normalServer.contains(u' ') || !IRCNames::safe(username) ||
      username.contains(u' ') || !IRCNames::safe(realName) || !IRCNames::safe(password) ||
      !channelsValid)
    return failure(IRCAccountError::Kind::invalidFields);

  StoredAccount details;
  details.server = normalServer;
  details.nickname = normalNickname;
  // A blank username or real name falls back to the nickname. A real name that is not blank is
  // kept as typed, without trimming.
  details.username =
      InputText::trimmed(username).isEmpty() ? normalNickname : InputText::trimmed(username);
  details.realName = InputText::trimmed(realName).isEmpty() ? normalNickname : realName;
  details.channels = channelList.join(QStringLiteral(", "));
  details.password = password;
  details.port = int(*port);
  details.useTLS = useTLS;

  const QString key = duplicateKey(details);
  for (const Account &account : accounts_) {
    // The account being edited is skipped; otherwise saving it with the same server, port and
    // nickname would report it as a duplicate of itself.
    if (id && account.id == *id)
      continue;
    if (duplicateKey(account.details) == key)
      return failure(IRCAccountError::Kind::duplicateAccount);
  }

  // The id is settled before queuing, so the caller gets the same id that the change will store
  // later.
  const Account saved{id ? *id : QUuid::createUuid(), details};
  const auto change = [saved](QList<Account> list) -> std::optional<QList<Account>> {
    const auto existing = std::find_if(
        list.begin(), list.end(), [&](const Account &account) { return account.id == saved.id; });
    // An edit keeps the account's place in the list. If an earlier queued write has removed the
    // account, the edit appends it again under its old id.
    if (existing != list.end())
      existing->details = saved.details;
    else
      list.append(saved);
    return list;
  };
  if (const std::optional<IRCAccountError> error = persistLater(change, std::move(done)))
    return {std::nullopt, error};
  return {saved.id, std::nullopt};
}

std::optional<IRCCredentialStore::StoredAccount>
IRCCredentialStore::accountDetails(const QUuid &id) const {
  for (const Account &account : accounts_)
    if (account.id == id)
      return account.details;
  return std::nullopt;
}

std::optional<IRCAccountError> IRCCredentialStore::remove(const QUuid &id, WriteDone done) {
  return persistLater(
      [id](QList<Account> list) -> std::optional<QList<Account>> {
        // An unknown id removes nothing, yet the list is still returned, so it is written and a
        // new revision follows.
        list.removeIf([&](const Account &account) { return account.id == id; });
        return list;
      },
      std::move(done));
}

std::optional<IRCAccountError> IRCCredentialStore::removeChannels(const QStringList &names,
                                                                  const QUuid &accountID,
                                                                  WriteDone done) {
  QSet<QString> removed;
  for (const QString &name : names)
    removed.insert(IRCNames::folded(name));
  // The account is looked up when the change runs, not now, so the names are taken out of the
  // channel text that earlier writes left.
  return persistLater(
      [removed, accountID](QList<Account> list) -> std::optional<QList<Account>> {
        const auto account = std::find_if(
            list.begin(), list.end(), [&](const Account &entry) { return entry.id == accountID; });
        if (account == list.end())
          return std::nullopt;
        // For example, "#a, #b, #c" without "#b" becomes "#a, #c". Order and spelling of the
        // remaining entries are kept.
        QStringList kept;
        for (const QString &entry : IRCNames::channels(account->details.channels))
          if (!removed.contains(IRCNames::folded(entry)))
            kept.append(entry);
        account->details.channels = kept.join(QStringLiteral(", "));
        return list;
      },
      std::move(done));
}

std::optional<IRCAccountError> IRCCredentialStore::persistLater(Change change, WriteDone done) {
  // Written over accounts not read yet, or not readable, they would be lost.
  if (storageError_ || isLoading_)
    return IRCAccountError::of(IRCAccountError::Kind::unavailableStorage);
  // The change is applied when its turn comes, not when it is requested. With A stored and B and C
  // added in quick succession, the second change receives A, B and writes A, B, C; built at the
  // time of the call it would write A, C and lose B.
  writes_.add([this, change = std::move(change), done = std::move(done)] {
    const std::optional<QList<Account>> accounts = change(accounts_);
    if (!accounts) {
      // Nothing to write: answered from the event loop all the same.
      QTimer::singleShot(0, this, [this, done] {
        writes_.answered();
        if (done)
          done(std::nullopt);
      });
      return std::unique_ptr<SecretStore::PendingCall>();
    }
    storage_->writeLater(
        encode(*accounts), QLatin1String(currentKey),
        [this, accounts = *accounts, done](const std::optional<IRCAccountError> &error) {
          // After a failed write accounts_ keeps its previous list, and the next queued change
          // builds on that.
          if (!error) {
            // The list must be in place before answered() is called, because the next change
            // starts from accounts_. It also precedes the revision, so a handler of
            // revisionChanged reads the new accounts.
            setAccounts(accounts);
            setRevision(QUuid::createUuid());
          }
          writes_.answered();
          if (done)
            done(error);
        });
    // The storage keeps the call.
    return std::unique_ptr<SecretStore::PendingCall>();
  });
  // None means only that the write was accepted into the queue.
  return std::nullopt;
}
