#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

// The logo of the network a chat belongs to (Telegram, Jabber or IRC) in a 32-point slot, with
// the network's name as its tooltip and accessible name. When no logo picture can be read, a
// symbol stands in for it.
class ProtocolIcon : public QWidget {
  Q_OBJECT
public:
  static constexpr int slotSide = 32;
  // The Jabber artwork leaves a wide margin around its shape, so it is drawn larger.
  static constexpr int jabberLogoSide = 46;

  // Where the logos are looked for: the application's resources first, then
  // "<sourceRoot>/resources/ProtocolIcons" so a build run from its source tree finds them.
  // An empty text stands for a folder that does not exist.
  struct Locations {
    QString resourcesRoot;
    QString sourceRoot;
  };
  static Locations defaultLocations();

  explicit ProtocolIcon(bool jabber, bool irc, QWidget *parent = nullptr,
                        Locations locations = defaultLocations());

  bool jabber() const { return jabber_; }
  void setJabber(bool jabber);
  bool irc() const { return irc_; }
  void setIrc(bool irc);

  // "IRC" when irc is set (also together with jabber), else "Jabber" when jabber is set,
  // else "Telegram".
  static QString protocolName(bool jabber, bool irc);
  // "number" for IRC, "lightbulb" for Jabber, "paperplane" for Telegram.
  static QString fallbackSymbol(bool jabber, bool irc);
  // The logo file for a protocol name, read at every call; nothing when neither location has
  // a readable picture.
  static std::optional<QImage> loadLogo(const QString &protocolName, const Locations &locations);

  QString protocolName() const { return protocolName(jabber_, irc_); }
  // The logo as read at the last rebuild; nothing means the symbol is drawn.
  const std::optional<QImage> &logo() const { return logo_; }
  // The side of the square the logo is fitted into.
  int logoSide() const { return jabber_ ? jabberLogoSide : slotSide; }

  QSize sizeHint() const override { return {slotSide, slotSide}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void rebuild();

  bool jabber_;
  bool irc_;
  Locations locations_;
  std::optional<QImage> logo_;
};
