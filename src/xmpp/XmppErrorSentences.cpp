/*
 * Turns the error elements of a failed sign-in or an ended stream into one line of text for the
 * user. Both sentence functions hand their own namespace, table and fallback to a shared helper,
 * which finds the condition, looks up its sentence and appends the details. The condition lookup
 * also serves on its own, here to recognise a stream error about an oversized stanza. Nothing is
 * kept between calls.
 */
#include "xmpp/XmppErrorSentences.h"

#include <iterator>

namespace {

const QString kErrorSentencesSaslNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-sasl");
const QString kErrorSentencesStreamNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-streams");
const QString kErrorSentencesAppErrorsNs = QStringLiteral("urn:xmpp:errors");

struct ErrorConditionSentence {
  const char *condition;
  const char *sentence;
};

constexpr ErrorConditionSentence kSaslFailureSentences[] = {
    {"not-authorized", "The address or the password is wrong."},
    {"account-disabled", "The account is disabled."},
    {"credentials-expired", "The password has expired."},
    {"temporary-auth-failure", "The server could not check the password just now."},
    {"encryption-required", "The server wants this sign-in method only over encryption."},
    {"mechanism-too-weak", "The server refuses this sign-in method."},
    {"invalid-mechanism", "The server refuses this sign-in method."},
    {"aborted", "The sign-in was aborted."},
};

constexpr ErrorConditionSentence kStreamErrorSentences[] = {
    {"conflict", "Another client signed in with the same resource."},
    {"host-unknown", "The server does not serve this domain."},
    {"system-shutdown", "The server is shutting down."},
    {"connection-timeout", "The server closed the idle connection."},
    {"not-authorized", "The server refused the stream before sign-in."},
    {"policy-violation", "The server ended the stream for breaking its rules."},
    {"reset", "The server reset the stream."},
};

// A SASL failure holding <not-authorized/> and the text "Try again" gives "The address or the
// password is wrong. (not-authorized): Try again". A condition missing from the table keeps the
// fallback sentence, but its name still shows in the brackets.
QString describeErrorCondition(const XmlElement &error, const QString &ns,
                               const ErrorConditionSentence *table, qsizetype tableSize,
                               const QString &otherwise) {
  const QString condition = XmppErrorSentences::condition(error, ns);
  QString sentence = otherwise;
  for (qsizetype i = 0; i < tableSize; ++i)
    if (condition == QLatin1String(table[i].condition))
      sentence = QLatin1String(table[i].sentence);
  sentence += QStringLiteral(" (%1)").arg(condition);
  // Joined on after arg() has run, so a "%1" in the server's text is not taken for a placeholder.
  if (const XmlElement *text = error.child(QStringLiteral("text")); text && !text->text.isEmpty())
    sentence += QStringLiteral(": ") + text->text;
  return sentence;
}

} // namespace

namespace XmppErrorSentences {

// A child without a namespace counts as well. <text> is skipped by name in whatever namespace,
// since it may come before the condition.
QString condition(const XmlElement &error, const QString &ns) {
  for (const XmlElement &child : error.children)
    if (child.name != QLatin1String("text") && (child.ns.isEmpty() || child.ns == ns))
      return child.name;
  return QStringLiteral("undefined-condition");
}

QString saslFailure(const XmlElement &failure) {
  return describeErrorCondition(failure, kErrorSentencesSaslNs, kSaslFailureSentences,
                                std::size(kSaslFailureSentences),
                                QStringLiteral("The server refused the sign-in."));
}

QString streamError(const XmlElement &error) {
  return describeErrorCondition(error, kErrorSentencesStreamNs, kStreamErrorSentences,
                                std::size(kStreamErrorSentences),
                                QStringLiteral("The server ended the stream."));
}

// A policy violation alone is not enough, as it covers other broken rules too: its text must also
// contain "too big", in upper or lower case.
bool isStanzaTooLarge(const XmlElement &error) {
  if (error.child(QStringLiteral("stanza-too-big"), kErrorSentencesAppErrorsNs))
    return true;
  const XmlElement *text = error.child(QStringLiteral("text"));
  return condition(error, kErrorSentencesStreamNs) == QLatin1String("policy-violation") && text &&
         text->text.contains(QLatin1String("too big"), Qt::CaseInsensitive);
}

} // namespace XmppErrorSentences
