#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <chrono>

// What one XMPP client stream connects with.
struct XmppClientSettings {
  static constexpr quint16 kDirectTlsPort = 5223;
  static constexpr std::chrono::milliseconds kConnectTimeout{30000};
  static constexpr std::chrono::milliseconds kKeepAliveInterval{60000};
  // Longer than a busy server's pause (a minute and a half of reading nothing and saying
  // nothing, then reading on), shorter than the two minutes within which a server that stopped
  // for good fails what waits on it.
  static constexpr std::chrono::milliseconds kAnswerTimeout{100000};
  // The most bytes one stanza may take where the server announces no limit: what the common
  // servers take from a client by default (256 KiB), less room for what a server adds to a
  // stanza it passes on.
  static constexpr qint64 kDefaultStanzaBytes = 256 * 1024 - 4 * 1024;

  QString jid;      // the account's bare address, "local@domain"
  QString resource; // the resource this stream binds
  QString host;     // empty: found through the domain's SRV record
  quint16 port = 5222;
  // TLS right after the TCP connect instead of STARTTLS; forAccount() sets it for port 5223.
  bool directTls = false;
  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  // How often a quiet stream is probed (a single space before sign-in, an acknowledgement request
  // or a ping after), and how long a request for confirmation may go unanswered before the
  // stream is taken for dead and ended.
  std::chrono::milliseconds keepAliveInterval = kKeepAliveInterval;
  std::chrono::milliseconds answerTimeout = kAnswerTimeout;
  // Trusted in addition to the system's certificate authorities.
  QList<QSslCertificate> caCertificates;

  bool operator==(const XmppClientSettings &) const = default;

  // Settings for an account, with a resource of its own for this attempt.
  static XmppClientSettings forAccount(const QString &bareJid, const QString &host, quint16 port);
  // "Quorvex-" and the first eight characters of a new UUID.
  static QString newResource();
};
