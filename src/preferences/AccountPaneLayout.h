#pragma once

#include <utility>

class QFormLayout;
class QLayout;
class QString;
class QVBoxLayout;
class QWidget;

// How the account panes lay themselves out: one column in a vertical scroll area that fills the
// pane, the status card on top with its margins, then the sections.
namespace AccountPaneLayout {

inline constexpr int outerMargin = 22;
inline constexpr int sectionSpacing = 12;

// The column and the widget that holds it, inside a scroll area that fills pane.
std::pair<QVBoxLayout *, QWidget *> scrollingColumn(QWidget *pane);
// The card with 22 px on its left and right and above it.
void addStatusCard(QVBoxLayout *column, QWidget *card);
void addSection(QVBoxLayout *column, QWidget *section);
// A form row titled with a plain-text label named after the field ("<field name>Title").
void addFormRow(QFormLayout *form, const QString &title, QWidget *field);
void addFormRow(QFormLayout *form, const QString &title, QLayout *fields,
                const QString &objectName);

} // namespace AccountPaneLayout
