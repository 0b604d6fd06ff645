/*
 * Gathers the real services for the options window and provides the file panel for the avatar. The
 * panel is opened without blocking, and its outcome reaches the caller later through a callback.
 */
#include "preferences/PreferencesServices.h"

#include "core/SoundManager.h"
#include "core/StatusIconStyle.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QFileDialog>

// Filled by position, so the order must follow the struct's fields. The managers are held by
// reference and must outlive the returned value.
PreferencesServices PreferencesServices::shared() {
  return {Preferences::shared(),
          AdiumMessageStyleManager::shared(),
          EmoticonPackManager::shared(),
          SoundManager::shared(),
          &PreferencesServices::chooseImageWithPanel,
          defaultAvatarFolder(),
          defaultResourcesRoot,
          NightShift::Clock::system()};
}

QString PreferencesServices::defaultAvatarFolder() {
  return AppPaths::quorvexSupport() + QStringLiteral("/Profile");
}

void PreferencesServices::chooseImageWithPanel(
    QWidget *parent, std::function<void(const std::optional<QString> &)> done) {
  auto *panel = new QFileDialog(parent, QObject::tr("Choose Your Avatar"));
  panel->setObjectName(QStringLiteral("avatarPanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setLabelText(QFileDialog::Accept, QObject::tr("Choose"));
  panel->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                             QStringLiteral("image/heic"), QStringLiteral("image/tiff"),
                             QStringLiteral("image/gif")});
  // Any of the five at once, as the panel offers them together.
  QStringList patterns;
  // Takes the patterns out of each filter's brackets: "PNG image (*.png)" gives "*.png". A filter
  // without a bracket is skipped.
  for (const QString &filter : panel->nameFilters()) {
    const qsizetype open = filter.indexOf(QLatin1Char('('));
    if (open >= 0)
      patterns.append(filter.mid(open + 1).chopped(1));
  }
  panel->setNameFilter(QObject::tr("Images") + QStringLiteral(" (") +
                       patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  // Shared by both handlers, as each holds its own copy of the captures. A choice is signalled
  // before the dialog finishes, so the flag stops finished from reporting a cancellation as well.
  auto chosen = std::make_shared<bool>(false);
  QObject::connect(panel, &QFileDialog::fileSelected, panel, [done, chosen](const QString &path) {
    *chosen = true;
    done(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
  });
  QObject::connect(panel, &QDialog::finished, panel, [done, chosen] {
    if (!*chosen)
      done(std::nullopt);
  });
  // Returns at once, so done runs after this function has ended.
  panel->open();
}
