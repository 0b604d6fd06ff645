/*
 * Checks that a typed channel list becomes draft rows, each with a name and an id, and that the
 * editor widget keeps its rows, visible fields and change signal in step. The plain tests call
 * IRCChannelDraft::rows directly. The fixture's tests mostly put its result on screen through
 * load, act with simulated clicks and keys, then compare the editor's rows with the text in its
 * fields. Ids are compared as well as names, because they tell a kept row from a replaced one.
 */
#include "irc/IRCChannelEditor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QStringList names(const QList<IRCChannelDraft> &rows) {
  QStringList result;
  for (const IRCChannelDraft &row : rows)
    result.append(row.name);
  return result;
}

QList<QUuid> ids(const QList<IRCChannelDraft> &rows) {
  QList<QUuid> result;
  for (const IRCChannelDraft &row : rows)
    result.append(row.id);
  return result;
}

// The set collapses repeated ids, so a result equal to the number of rows means no two rows share
// one.
qsizetype distinctIds(const QList<IRCChannelDraft> &rows) {
  const QList<QUuid> all = ids(rows);
  return QSet<QUuid>(all.begin(), all.end()).size();
}

TEST(IRCChannelDraft, RowsFollowTheChannelParserAndNeverComeOutEmpty) {
  const struct {
    const char *field;
    QStringList rows;
  } cases[] = {
      {"", {""}},
      {" ,\t, \n", {""}},
      {"foo, #Bar  &baz,#FOO", {"#foo", "#Bar", "&baz"}},
  };
  for (const auto &c : cases) {
    const QList<IRCChannelDraft> rows = IRCChannelDraft::rows(QString::fromUtf8(c.field));
    EXPECT_EQ(names(rows), c.rows) << c.field;
    EXPECT_EQ(distinctIds(rows), rows.size()) << c.field;
    EXPECT_FALSE(ids(rows).contains(QUuid())) << c.field;
  }
}

TEST(IRCChannelDraft, EachCallMakesNewIds) {
  const QList<QUuid> first = ids(IRCChannelDraft::rows(QStringLiteral("#a #b")));
  const QList<QUuid> second = ids(IRCChannelDraft::rows(QStringLiteral("#a #b")));
  for (const QUuid &id : second)
    EXPECT_FALSE(first.contains(id));
}

// An editor on screen with the rows an account with these channels loads with.
struct ChannelEditor : ::testing::Test {
  IRCChannelEditor editor;
  // Declared after editor, which must already be constructed when the spy attaches to it.
  QSignalSpy changes{&editor, &IRCChannelEditor::rowsChanged};

  void load(const QString &field) {
    editor.setRows(IRCChannelDraft::rows(field));
    editor.show();
    // A failed ASSERT here returns from load only; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Drops whatever was signalled during loading, so a test counts only its own changes.
    changes.clear();
  }
  void clickRemove(qsizetype row) {
    QToolButton *button = editor.removeButton(row);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QStringList shownNames() const {
    QStringList result;
    // Stops at the first index without a field, so it relies on nameField returning null past the
    // last row.
    for (qsizetype i = 0; editor.nameField(i); ++i)
      result.append(editor.nameField(i)->text());
    return result;
  }
};

TEST_F(ChannelEditor, ShowsEachRowWithItsFieldAndRemoveButton) {
  load(QStringLiteral("#a,#b"));
  EXPECT_EQ(shownNames(), (QStringList{"#a", "#b"}));
  EXPECT_EQ(editor.nameField(0)->placeholderText(), "#channel");
  EXPECT_EQ(editor.nameField(0)->accessibleName(), "Channel");
  EXPECT_EQ(editor.removeButton(1)->toolTip(), "Remove channel");
  EXPECT_EQ(editor.removeButton(1)->accessibleName(), "Remove channel");
  EXPECT_FALSE(editor.removeButton(1)->icon().isNull());
  EXPECT_EQ(editor.addButton()->text(), "Add Channel");
  EXPECT_FALSE(editor.addButton()->icon().isNull());
}

TEST_F(ChannelEditor, RemovingTheOnlyRowLeavesOneFreshEmptyRow) {
  load(QStringLiteral("#only"));
  const QUuid before = editor.rows().constFirst().id;
  clickRemove(0);
  ASSERT_EQ(editor.rows().size(), 1);
  EXPECT_EQ(editor.rows().constFirst().name, "");
  // A new id shows that the row was replaced, not just blanked.
  EXPECT_NE(editor.rows().constFirst().id, before);
  EXPECT_EQ(shownNames(), QStringList{""});
  EXPECT_EQ(changes.size(), 1);
}

TEST_F(ChannelEditor, RemovingAMiddleRowKeepsTheOthersInOrder) {
  load(QStringLiteral("#a #b #c #d"));
  const QList<IRCChannelDraft> before = editor.rows();
  clickRemove(1);
  EXPECT_EQ(names(editor.rows()), (QStringList{"#a", "#c", "#d"}));
  // Index 1 was the removed #b, so the old ids at 0, 2 and 3 must remain.
  EXPECT_EQ(ids(editor.rows()), (QList<QUuid>{before[0].id, before[2].id, before[3].id}));
  EXPECT_EQ(shownNames(), (QStringList{"#a", "#c", "#d"}));
  // The buttons now stand for the rows that moved up.
  clickRemove(1);
  EXPECT_EQ(names(editor.rows()), (QStringList{"#a", "#d"}));
}

TEST_F(ChannelEditor, RemovalTakesEveryRowWithThatId) {
  const IRCChannelDraft twice{QUuid::createUuid(), QStringLiteral("#x")};
  editor.setRows({twice, {QUuid::createUuid(), QStringLiteral("#y")}, twice});
  editor.removeRow(twice.id);
  EXPECT_EQ(names(editor.rows()), QStringList{"#y"});
}

TEST_F(ChannelEditor, AddChannelAppendsEmptyRows) {
  load(QStringLiteral("#a"));
  QTest::mouseClick(editor.addButton(), Qt::LeftButton);
  QTest::mouseClick(editor.addButton(), Qt::LeftButton);
  EXPECT_EQ(names(editor.rows()), (QStringList{"#a", "", ""}));
  // The two added rows are both unnamed, so only their ids tell them apart.
  EXPECT_EQ(distinctIds(editor.rows()), 3);
  EXPECT_EQ(shownNames(), (QStringList{"#a", "", ""}));
  EXPECT_EQ(changes.size(), 2);
}

TEST_F(ChannelEditor, TypingChangesOnlyThatRowsName) {
  load(QStringLiteral("#a #b #c"));
  const QList<IRCChannelDraft> before = editor.rows();
  QLineEdit *field = editor.nameField(1);
  field->setFocus();
  // Typing starts at position 2, after "#b", so "ee" gives "#bee" and leaves the cursor at 4.
  field->setCursorPosition(field->text().size());
  QTest::keyClicks(field, QStringLiteral("ee"));
  EXPECT_EQ(names(editor.rows()), (QStringList{"#a", "#bee", "#c"}));
  EXPECT_EQ(ids(editor.rows()), ids(before));
  EXPECT_EQ(changes.size(), 2); // one per keystroke

  // The pane writing the same rows back keeps the field and its cursor.
  editor.setRows(editor.rows());
  // Compares pointers: the same widget must survive, since a rebuilt field would lose the cursor
  // while the user types.
  EXPECT_EQ(editor.nameField(1), field);
  EXPECT_EQ(field->cursorPosition(), 4);
}

} // namespace
