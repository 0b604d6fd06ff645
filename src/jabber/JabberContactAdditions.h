#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class JabberRoster;

// The user's side of the roster: adding a contact (a roster entry, then a request to see its
// presence) and answering other people's requests to see the user's. Works on the roster it is
// given and reaches the server through that roster's link; errors of answering go to the
// roster's requestError, those of adding to contactError here.
//
// The session uses it like this:
//   address changed:     forgetAccount()
//   connection stopped:  connectionStopped() (after the open requests failed)
//   add-contact sheet:   clearAddOutcome() each time it is shown
class JabberContactAdditions : public QObject {
  Q_OBJECT
public:
  static constexpr qsizetype nameLimit = 256;
  static constexpr auto notReadyText =
      "Connect to Jabber and wait for your contacts to load first.";
  static constexpr auto invalidAddressText =
      "Enter another person's complete Jabber address, such as someone@example.org.";
  static constexpr auto nameTooLongText = "Use a display name of at most 256 characters.";
  static constexpr auto subscribeFailedPrefix =
      "Contact saved, but the request could not be sent. Try again. ";
  static constexpr auto respondNotReadyText =
      "Reconnect to Jabber and wait for contacts to load before responding.";
  static constexpr auto returnRequestFailedPrefix =
      "Request confirmed, but the return request failed: ";

  explicit JabberContactAdditions(JabberRoster &roster, QObject *parent = nullptr);

  // Published values.
  const std::optional<QString> &contactError() const { return contactError_; }
  bool addingContact() const { return addingContact_; }
  const QSet<QString> &respondingJIDs() const { return respondingJIDs_; }
  const std::optional<QString> &lastAddedJID() const { return lastAddedJID_; }

  // The address and name as typed.
  void addContact(const QString &jid, const QString &name);
  // Confirms (accept) or denies the request of this bare address.
  void respond(const QString &jid, bool accept);

  void clearAddOutcome();
  void forgetAccount();
  void connectionStopped();

signals:
  void contactErrorChanged();
  void addingContactChanged();
  void respondingJIDsChanged();
  void lastAddedJIDChanged();

private:
  using Done = std::function<void(const std::optional<QString> &error)>;

  void setContactError(const std::optional<QString> &error);
  void setAddingContact(bool adding);
  void setResponding(const QString &jid, bool responding);
  void setLastAddedJID(const std::optional<QString> &jid);

  bool ready() const;
  void sendPresence(const QString &jid, const QString &type, Done done);
  void subscribeIfNeeded(const QString &jid, Done done);
  void saveRosterContact(const QString &jid, const QString &name, Done done);
  void answer(const QString &jid, bool accept);

  JabberRoster &roster_;
  std::optional<QString> contactError_;
  bool addingContact_ = false;
  QSet<QString> respondingJIDs_;
  std::optional<QString> lastAddedJID_;
};
