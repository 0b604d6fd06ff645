#pragma once

#include "core/RoundedPlate.h"

#include <QColor>
#include <QString>
#include <cstddef>

class QLabel;

// The tone of an account's status: the colour of its symbol, its tile and nothing else.
enum class AccountStatusTone { secondary, orange, green, red };

// What the status card of an account pane shows: a title, a second line, a tone and the name of
// a symbol. Worked out by each pane from its session's state.
struct AccountStatus {
  QString title;
  QString detail;
  AccountStatusTone tone = AccountStatusTone::secondary;
  QString symbol;
  bool operator==(const AccountStatus &) const = default;
};

// A pane's table of statuses, one row per kind of its session's state: the row of a kind, or
// the first row when the table has none for it.
template <typename Row, std::size_t count, typename Kind>
const Row &accountStatusRow(const Row (&rows)[count], Kind kind) {
  for (const Row &row : rows)
    if (row.kind == kind)
      return row;
  return rows[0];
}

// The card at the top of the Telegram, IRC and Jabber panes: the symbol on a tile tinted in the
// status's colour, the title and, under it, the second line. Both texts are plain text: the
// second line may carry a server's sentence.
class AccountStatusCard : public RoundedPlate {
  Q_OBJECT
public:
  explicit AccountStatusCard(QWidget *parent = nullptr);

  void setStatus(const AccountStatus &status);
  const AccountStatus &status() const { return status_; }

  // The colour of a tone in the widget's palette.
  static QColor toneColor(AccountStatusTone tone, const QWidget *widget);

  QLabel *titleLabel() const { return title_; }
  QLabel *detailLabel() const { return detail_; }

protected:
  void changeEvent(QEvent *event) override;

private:
  void paintSymbol();

  AccountStatus status_;
  QLabel *tile_ = nullptr;
  QLabel *title_ = nullptr;
  QLabel *detail_ = nullptr;
};
