/*
 * Keeps the choice being looked at, inspected_, apart from the one the manager has applied. The
 * picker, a new install request and the manager's selectionChanged all go through
 * setInspectedSelection, which stores the id and calls refresh to redraw the preview, the status
 * and the buttons. Apply and deletion are requests to the manager, and a refusal ends in an alert.
 * When the packs change, refreshChoices has to run before refresh, which looks for the inspected
 * id among the picker's entries.
 */
#include "preferences/EmoticonSettingsView.h"

#include "conversation/EmojiLineLabel.h"
#include "preferences/PreferencesLook.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/SmileyRenderer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int emoticonsPadding = 28;
constexpr int emoticonsSpacing = 22;
constexpr int emoticonsCellSpacing = 18;
constexpr int emoticonsCellInner = 8;
constexpr int emoticonsPreviewPadding = 14;
constexpr int emoticonsStatusSpacing = 3;
constexpr int emoticonsGlyphTextSize = 22;
// A preview picture is a small icon: anything that would decode larger is not one.
constexpr int emoticonsImageAllocationMegabytes = 16;
} // namespace

// The request present at construction is stored as already seen, so setInstallRequest reacts only
// to a different one. The pane starts by inspecting the applied choice.
EmoticonSettingsView::EmoticonSettingsView(const std::optional<QUuid> &installRequest,
                                           EmoticonPackManager &manager, QWidget *parent)
    : QWidget(parent), manager_(manager), installRequest_(installRequest),
      inspected_(manager.selection()) {
  setObjectName(QStringLiteral("emoticonsPane"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(emoticonsPadding, emoticonsPadding, emoticonsPadding,
                             emoticonsPadding);
  column->setSpacing(emoticonsSpacing);
  column->addWidget(PreferencesLook::plainLabel(tr("Emoticons"), PreferencesLook::TextStyle::title2,
                                                QFont::Bold, QStringLiteral("titleLabel")));
  column->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("Choose the artwork used for typed smileys in conversations."),
      PreferencesLook::TextStyle::body, QFont::Normal, QStringLiteral("introLabel"))));

  auto *pickerRow = new QHBoxLayout;
  auto *pickerTitle = PreferencesLook::plainLabel(tr("Emoticon pack"));
  picker_ = new QComboBox;
  picker_->setObjectName(QStringLiteral("packPicker"));
  picker_->setAccessibleName(tr("Emoticon pack"));
  pickerTitle->setBuddy(picker_);
  pickerRow->addWidget(pickerTitle);
  pickerRow->addWidget(picker_, 1);
  column->addLayout(pickerRow);

  auto *preview = new QGroupBox(tr("Preview"));
  preview->setObjectName(QStringLiteral("previewBox"));
  auto *cells = new QHBoxLayout(preview);
  cells->setContentsMargins(emoticonsPreviewPadding, emoticonsPreviewPadding,
                            emoticonsPreviewPadding, emoticonsPreviewPadding);
  cells->setSpacing(emoticonsCellSpacing);
  cells->addStretch();
  for (const QString &code : previewCodes()) {
    // The labels are collected in the order of previewCodes, and refresh pairs the two lists by
    // index.
    QLabel *glyph = nullptr;
    cells->addWidget(previewCell(code, &glyph));
    glyphs_.append(glyph);
  }
  cells->addStretch();
  column->addWidget(preview);

  auto *applyRow = new QHBoxLayout;
  auto *apply = new QPushButton(tr("Apply"));
  apply->setObjectName(QStringLiteral("applyButton"));
  apply->setAutoDefault(false);
  applyRow->addWidget(apply);
  auto *status = new QVBoxLayout;
  status->setSpacing(emoticonsStatusSpacing);
  applied_ = PreferencesLook::secondary(PreferencesLook::plainLabel(
      {}, PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("appliedLabel")));
  hint_ = PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("Preview — click Apply to use this pack"), PreferencesLook::TextStyle::caption,
      QFont::Normal, QStringLiteral("previewHint")));
  status->addWidget(applied_);
  status->addWidget(hint_);
  applyRow->addLayout(status, 1);
  column->addLayout(applyRow);

  delete_ = new QPushButton(tr("Delete Pack"));
  delete_->setObjectName(QStringLiteral("deletePackButton"));
  delete_->setAutoDefault(false);
  delete_->setToolTip(tr("Move the selected custom pack to Trash"));
  column->addWidget(delete_, 0, Qt::AlignLeft);
  column->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("Double-click a .QuorvexEmojis pack in the file manager to install and select it."),
      PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("installHint"))));
  column->addStretch();

  // The activated signal comes only from a choice by the user, so the index that refresh sets in
  // code does not return here.
  connect(picker_, &QComboBox::activated, this,
          [this](int index) { setInspectedSelection(picker_->itemData(index).toString()); });
  connect(apply, &QPushButton::clicked, this, &EmoticonSettingsView::apply);
  connect(delete_, &QPushButton::clicked, this, &EmoticonSettingsView::askToDelete);
  // A change of the applied choice replaces whatever was being previewed, even if it was not
  // applied yet.
  connect(&manager_, &EmoticonPackManager::selectionChanged, this,
          [this] { setInspectedSelection(manager_.selection()); });
  connect(&manager_, &EmoticonPackManager::packsChanged, this, [this] {
    refreshChoices();
    refresh();
  });
  refreshChoices();
  refresh();
}

const QStringList &EmoticonSettingsView::previewCodes() {
  static const QStringList codes = {QStringLiteral(":)"), QStringLiteral(";)"),
                                    QStringLiteral(":D"), QStringLiteral(":P"),
                                    QStringLiteral(":(")};
  return codes;
}

QString EmoticonSettingsView::deleteMessage(const std::optional<QString> &packName) {
  return packName ? tr("Move “%1” to Trash? If it is the applied pack, chats will return to "
                       "System Emoji.")
                        .arg(*packName)
                  : tr("Move “this pack” to Trash? If it is the applied pack, chats will return "
                       "to System Emoji.");
}

// Returns the cell and hands its picture label back through glyph. The layout makes the label a
// child of the cell, so the caller must not delete it. The fixed size keeps the row from shifting
// when a cell changes between picture and text.
QWidget *EmoticonSettingsView::previewCell(const QString &code, QLabel **glyph) {
  auto *cell = new QWidget;
  cell->setObjectName(QStringLiteral("previewCell"));
  auto *layout = new QVBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(emoticonsCellInner);
  *glyph = new EmojiLineLabel;
  (*glyph)->setObjectName(QStringLiteral("glyph"));
  (*glyph)->setTextFormat(Qt::PlainText);
  (*glyph)->setFixedSize(glyphSide, glyphSide);
  (*glyph)->setAlignment(Qt::AlignCenter);
  // The pack's emoji in colour; a shortcut shown as typed has no character of the emoji font.
  QFont font = (*glyph)->font();
  font.setPixelSize(emoticonsGlyphTextSize);
  (*glyph)->setFont(font);
  layout->addWidget(*glyph, 0, Qt::AlignHCenter);
  layout->addWidget(
      PreferencesLook::secondary(PreferencesLook::plainLabel(
          code, PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("codeLabel"))),
      0, Qt::AlignHCenter);
  return cell;
}

// A repeated token does nothing. None is stored without changing the preview, so a token that
// comes again after none counts as new.
void EmoticonSettingsView::setInstallRequest(const std::optional<QUuid> &request) {
  if (request == installRequest_)
    return;
  installRequest_ = request;
  if (request)
    setInspectedSelection(manager_.selection());
}

// The id is not checked here. One that names no pack leaves previewPack empty, and the preview
// falls back to text.
void EmoticonSettingsView::setInspectedSelection(const QString &id) {
  inspected_ = id;
  refresh();
}

// Returns a copy, which stays usable after the manager's list changes. The result is empty when no
// installed pack has the inspected id.
std::optional<EmoticonPack> EmoticonSettingsView::previewPack() const {
  for (const EmoticonPack &pack : manager_.packs())
    if (pack.id == inspected_)
      return pack;
  return std::nullopt;
}

// Nothing is refreshed here on success, as the manager's selectionChanged does that. On failure
// the inspected choice stays as it was.
void EmoticonSettingsView::apply() {
  if (!manager_.apply(inspected_))
    showError(QString::fromUtf8(noLongerAvailable));
}

void EmoticonSettingsView::askToDelete() {
  // The pack is remembered when the question is asked, because the inspected choice can change
  // while the confirmation is open. The pack deleted is then still the one named in the message.
  packToDelete_ = previewPack();
  if (!packToDelete_)
    return;
  confirmation_ = PreferencesLook::openConfirmation(
      this, tr("Delete emoticon pack?"), deleteMessage(packToDelete_->name),
      QStringLiteral("deletePackConfirmation"), tr("Delete Pack"), [this](bool confirmed) {
        // Cleared before the answer is acted on, so that deleteConfirmation no longer returns the
        // answered dialog while an error alert may be opening.
        confirmation_ = nullptr;
        if (confirmed)
          confirmDeletion();
        packToDelete_.reset();
      });
}

void EmoticonSettingsView::confirmDeletion() {
  if (!packToDelete_)
    return;
  // Copied before the reset, which destroys the stored pack whose id is needed next.
  const EmoticonPack pack = *packToDelete_;
  packToDelete_.reset();
  if (const std::optional<EmoticonPackError> failure = manager_.deletePack(pack.id)) {
    showError(failure->text());
    return;
  }
  // The deleted pack can no longer be previewed, so the pane returns to the choice the manager now
  // has applied.
  setInspectedSelection(manager_.selection());
}

void EmoticonSettingsView::showError(const QString &message) {
  // The earlier alert is closed before the new one is stored, because its finished handler sets
  // errorAlert_ to null and would otherwise wipe out the new pointer.
  if (errorAlert_)
    errorAlert_->close();
  errorAlert_ = PreferencesLook::openAlert(this, QString::fromUtf8(alertTitle), message,
                                           QStringLiteral("emoticonsError"));
  connect(errorAlert_, &QMessageBox::finished, this, [this] { errorAlert_ = nullptr; });
}

// Refilling leaves the picker on its first entry rather than the inspected one, so callers follow
// it with refresh.
void EmoticonSettingsView::refreshChoices() {
  const QSignalBlocker block(picker_);
  picker_->clear();
  for (const EmoticonPackManager::Choice &choice : manager_.choices())
    picker_->addItem(choice.name, choice.id);
}

void EmoticonSettingsView::refresh() {
  {
    const QSignalBlocker block(picker_);
    // An id that names no installed pack has no entry: the picker then shows none.
    picker_->setCurrentIndex(picker_->findData(inspected_));
  }
  const std::optional<EmoticonPack> pack = previewPack();
  const bool plain = inspected_ == QLatin1String(EmoticonPackManager::plainSelection);
  const QStringList &codes = previewCodes();
  for (qsizetype i = 0; i < codes.size(); ++i) {
    QLabel *glyph = glyphs_[i];
    const QString &code = codes[i];
    QImage image;
    // A missing, unreadable or too large picture leaves the image null, and the cell then shows
    // text just as if the pack had no picture for this code.
    if (pack && pack->images.contains(code)) {
      QImageReader reader(pack->images.value(code).toLocalFile());
      reader.setAllocationLimit(emoticonsImageAllocationMegabytes);
      image = reader.read();
    }
    if (!image.isNull()) {
      // Scaled in device pixels and then marked with the ratio: at a ratio of 2 the picture is
      // made up to 48 pixels wide and still takes 24 in the layout. Without the ratio it would
      // appear twice as large.
      const qreal ratio = devicePixelRatioF();
      QPixmap picture = QPixmap::fromImage(image.scaled(
          QSize(glyphSide, glyphSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      picture.setDevicePixelRatio(ratio);
      glyph->setPixmap(picture);
      glyph->setProperty("shows", QStringLiteral("image"));
      glyph->setAccessibleName(code);
      continue;
    }
    QString text = code;
    // The plain choice keeps the code as typed. Others, including a pack without a usable picture
    // for this code, show the emoji of the first matching alias, or the code itself when none
    // matches.
    if (!plain) {
      for (const auto &[alias, emoji] : SmileyRenderer::aliases())
        if (alias == code) {
          text = emoji;
          break;
        }
    }
    // Setting text also drops a picture that the label showed for the previous choice.
    glyph->setText(text);
    glyph->setProperty("shows", QStringLiteral("text"));
    glyph->setAccessibleName(text);
  }
  applied_->setText(tr("Applied: ") + manager_.appliedName());
  hint_->setVisible(inspected_ != manager_.selection());
  // Only an installed pack can be deleted, so the button is disabled when the inspected choice
  // names none.
  delete_->setEnabled(pack.has_value());
}
