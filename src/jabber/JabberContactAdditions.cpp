#include "jabber/JabberContactAdditions.h"

#include "core/InputText.h"
#include "jabber/JabberAddress.h"
#include "jabber/JabberRoster.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberText.h"

#include <QPointer>

namespace {

const QString kAdditionSubscribe = QStringLiteral("subscribe");
const QString kAdditionSubscribed = QStringLiteral("subscribed");
const QString kAdditionUnsubscribed = QStringLiteral("unsubscribed");

std::optional<QString> additionErrorText(const JabberResult &result) {
  if (const auto *error = std::get_if<JabberError>(&result))
    return error->message;
  return std::nullopt;
}

} // namespace

JabberContactAdditions::JabberContactAdditions(JabberRoster &roster, QObject *parent)
    : QObject(parent), roster_(roster) {}

void JabberContactAdditions::setContactError(const std::optional<QString> &error) {
  contactError_ = error;
  emit contactErrorChanged();
}

void JabberContactAdditions::setAddingContact(bool adding) {
  addingContact_ = adding;
  emit addingContactChanged();
}

void JabberContactAdditions::setResponding(const QString &jid, bool responding) {
  if (responding)
    respondingJIDs_.insert(jid);
  else
    respondingJIDs_.remove(jid);
  emit respondingJIDsChanged();
}

void JabberContactAdditions::setLastAddedJID(const std::optional<QString> &jid) {
  lastAddedJID_ = jid;
  emit lastAddedJIDChanged();
}

void JabberContactAdditions::clearAddOutcome() {
  setContactError(std::nullopt);
  setLastAddedJID(std::nullopt);
}

void JabberContactAdditions::forgetAccount() {
  setContactError(std::nullopt);
}

void JabberContactAdditions::connectionStopped() {
  setAddingContact(false);
  respondingJIDs_.clear();
  emit respondingJIDsChanged();
}

bool JabberContactAdditions::ready() const {
  return roster_.link().isConnected() && roster_.rosterLoaded();
}

void JabberContactAdditions::sendPresence(const QString &jid, const QString &type, Done done) {
  const XmlElement presence =
      XmlElement::make(QStringLiteral("presence"))
          .withAttribute(QStringLiteral("to"), jid)
          .withAttribute(QStringLiteral("type"), type)
          .withAttribute(QStringLiteral("id"), JabberSession::newStanzaID());
  roster_.link().sendTracked(presence, [done = std::move(done)](const JabberResult &result) {
    done(additionErrorText(result));
  });
}

void JabberContactAdditions::subscribeIfNeeded(const QString &jid, Done done) {
  if (const JabberContact *existing = roster_.contact(jid))
    if (existing->subscription == QLatin1String("to") ||
        existing->subscription == QLatin1String("both") || existing->subscriptionPending) {
      done(std::nullopt);
      return;
    }
  QPointer<JabberContactAdditions> self(this);
  sendPresence(jid, kAdditionSubscribe,
               [self, jid, done = std::move(done)](const std::optional<QString> &error) {
                 if (!self)
                   return;
                 if (!error)
                   self->roster_.markSubscriptionPending(jid);
                 done(error);
               });
}

void JabberContactAdditions::saveRosterContact(const QString &jid, const QString &name, Done done) {
  const JabberContact *existing = roster_.contact(jid);
  const QString sentName = !name.isEmpty() ? name : existing ? existing->displayName : jid;
  XmlElement item = XmlElement::make(QStringLiteral("item"))
                        .withAttribute(QStringLiteral("jid"), jid)
                        .withAttribute(QStringLiteral("name"), sentName);
  if (existing)
    for (const QString &group : existing->groups)
      item = std::move(item).withChild(XmlElement::make(QStringLiteral("group")).withText(group));
  const XmlElement query =
      JabberSession::namespacedElement(QStringLiteral("query"),
                                       QLatin1String(JabberRoster::rosterNamespace))
          .withChild(std::move(item));
  QPointer<JabberContactAdditions> self(this);
  roster_.link().sendIQ(QStringLiteral("set"), query,
                        [self, jid, sentName, done = std::move(done)](const JabberResult &result) {
                          if (!self)
                            return;
                          const std::optional<QString> error = additionErrorText(result);
                          // The server's push that follows is what gets saved.
                          if (!error)
                            self->roster_.nameContact(jid, sentName);
                          done(error);
                        });
}

void JabberContactAdditions::addContact(const QString &jid, const QString &name) {
  if (addingContact_)
    return;
  clearAddOutcome();
  if (!ready()) {
    setContactError(QLatin1String(notReadyText));
    return;
  }
  const std::optional<QString> bare = JabberAddress::normalized(jid, false);
  if (!bare || roster_.isOwnAddress(*bare)) {
    setContactError(QLatin1String(invalidAddressText));
    return;
  }
  // A character XML cannot carry would break the stream the roster entry travels on.
  const QString trimmedName = InputText::trimmed(JabberText::withoutForbiddenXmlCharacters(name));
  if (JabberText::characterCount(trimmedName) > nameLimit) {
    setContactError(QLatin1String(nameTooLongText));
    return;
  }

  setAddingContact(true);
  QPointer<JabberContactAdditions> self(this);
  const QString address = *bare;
  saveRosterContact(address, trimmedName, [self, address](const std::optional<QString> &error) {
    if (error) {
      self->setAddingContact(false);
      self->setContactError(error);
      return;
    }
    self->subscribeIfNeeded(address, [self, address](const std::optional<QString> &failure) {
      if (!self)
        return;
      self->setAddingContact(false);
      if (failure)
        self->setContactError(QLatin1String(subscribeFailedPrefix) + *failure);
      else
        self->setLastAddedJID(address);
    });
  });
}

void JabberContactAdditions::respond(const QString &jid, bool accept) {
  if (!roster_.hasRequest(jid) || respondingJIDs_.contains(jid))
    return;
  if (!ready()) {
    roster_.setRequestError(QLatin1String(respondNotReadyText));
    return;
  }
  roster_.setRequestError(std::nullopt);
  setResponding(jid, true);
  if (!accept || roster_.contact(jid)) {
    answer(jid, accept);
    return;
  }
  QPointer<JabberContactAdditions> self(this);
  saveRosterContact(jid, {}, [self, jid](const std::optional<QString> &error) {
    if (error) {
      self->setResponding(jid, false);
      self->roster_.setRequestError(error);
      return;
    }
    self->answer(jid, true);
  });
}

void JabberContactAdditions::answer(const QString &jid, bool accept) {
  QPointer<JabberContactAdditions> self(this);
  sendPresence(jid, accept ? kAdditionSubscribed : kAdditionUnsubscribed,
               [self, jid, accept](const std::optional<QString> &error) {
                 if (!self)
                   return;
                 self->setResponding(jid, false);
                 if (error) {
                   self->roster_.setRequestError(error);
                   return;
                 }
                 self->roster_.removeRequests(jid);
                 if (!accept)
                   return;
                 self->subscribeIfNeeded(jid, [self](const std::optional<QString> &failure) {
                   if (self && failure)
                     self->roster_.setRequestError(QLatin1String(returnRequestFailedPrefix) +
                                                   *failure);
                 });
               });
}
