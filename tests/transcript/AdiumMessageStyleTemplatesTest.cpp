/*
 * Expands message style templates into HTML and compares the result with exact strings. Most tests
 * write a small style into a temporary folder, build a chat in memory and call the expander, while
 * others call a single step directly: the message body, the id marking or the root span rewrite.
 * Tables of cases cover template choice, tokens, pictures and body parts, and each case carries
 * its own input and expected text. The emoticon pack and the preferences are shared by the whole
 * process, so tests that change them put them back before they end.
 */
#include "transcript/AdiumMessageStyleTemplates.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "core/DocumentAttachment.h"
#include "platform/Preferences.h"
#include "transcript/AdiumOutsideStyles.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleFiles.h"
#include "transcript/StickerPlaybackHTML.h"
#include "transcript/TranscriptReactions.h"
#include "transcript/TranscriptReply.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <map>

using AdiumMessageStyleTemplates::Fragment;

void PrintTo(const Fragment &fragment, std::ostream *out) {
  *out << "{" << (fragment.consecutive ? "consecutive " : "") << "\"" << fragment.html.toStdString()
       << "\"}";
}

namespace {

using TemplatesFiles = std::map<QString, QByteArray>;

// A style folder written by the test, with the templates it is given.
struct TemplatesTestStyle {
  // Removes the folder when the fixture goes out of scope, so the paths in the style are good only
  // as long as the fixture lives.
  QTemporaryDir dir;
  AdiumMessageStyle style;

  // The keys of the map are paths below Contents/Resources, such as "Incoming/Content.html". An
  // empty map still gives a style with a resources folder, just without templates.
  explicit TemplatesTestStyle(const std::map<QString, QByteArray> &files = {},
                              const QString &id = "test.templates.style") {
    style.id = id;
    // The bundle is a folder inside the temporary one and not the temporary folder itself. That
    // leaves room for files beside the bundle, which the case with the outside link needs.
    style.url = dir.filePath("Test.quorvexview");
    style.resourcesURL = style.url + "/Contents/Resources";
    // Made here even when no files follow, because a link can only be placed in a folder that
    // exists.
    QDir().mkpath(style.resourcesURL);
    for (const auto &[path, text] : files)
      write(style.resourcesURL + "/" + path, text);
  }
  // Creates the parent folders and replaces a file that is already there, so a test can write the
  // same path again with other text. If the file can't be opened, the assertion ends only this
  // function: the test is marked as failed, but the caller runs on.
  static void write(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
};

// Each call makes a new random sender id, so two messages from "Alice" share a name but not an id.
// Expected text must therefore not depend on the id. The time is fixed text that the templates
// show as it is.
Message templatesTestMessage(const QString &id, const QString &sender, bool outgoing,
                             const QString &text = "a") {
  Message message;
  message.id = id;
  message.sender.id = QUuid::createUuid();
  message.sender.name = sender;
  message.isOutgoing = outgoing;
  message.text = text;
  message.timestamp = "12:30";
  return message;
}

Chat templatesTestChat(const QList<Message> &messages) {
  Chat chat;
  chat.id = "chat";
  chat.messages = messages;
  return chat;
}

// Gives the URL in the form the page's attributes hold, fully encoded, so a space in a file name
// doesn't show up raw in the expected text.
QString templatesTestUrl(const QString &path) {
  return LocalMediaUrls::url(path).toString(QUrl::FullyEncoded);
}

// Each template names itself, so the expected text shows which one was chosen.
const std::map<QString, QByteArray> templatesTestAllFour = {
    {"Incoming/Content.html", "<div class=\"%messageClasses%\">IC %message%</div>"},
    {"Incoming/NextContent.html", "<div class=\"%messageClasses%\">IN %message%</div>"},
    {"Outgoing/Content.html", "<div class=\"%messageClasses%\">OC %message%</div>"},
    {"Outgoing/NextContent.html", "<div class=\"%messageClasses%\">ON %message%</div>"},
};

// One style, one list of senders and the fragments they must give. The cases fill the fields by
// position, so a new field belongs at the end with a default value, or the existing rows shift.
struct TemplatesChoiceCase {
  std::string name;
  std::map<QString, QByteArray> files;
  QList<std::pair<QString, bool>> senders; // name, outgoing
  // One entry for each sender, in the same order. Both the HTML and the run flag are compared,
  // since the flag can't be told from the classes alone.
  QList<Fragment> expected;
  QString id = "test.templates.style";
  bool linkOutside = false; // "Content.html" is a link to a file beside the bundle
};

// GoogleTest finds this overload because it sits in the same namespace as the type. A failing case
// is then shown by its name instead of by the raw bytes of the struct.
void PrintTo(const TemplatesChoiceCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleTemplatesChoice : public testing::TestWithParam<TemplatesChoiceCase> {};

// Compares the whole list at once, so a missing, extra or reordered fragment fails as well as a
// wrong one. The empty profile path means no picture of one's own, and the null variant leaves the
// variant empty rather than reading it from the preferences.
TEST_P(AdiumMessageStyleTemplatesChoice, PicksTheTemplateAndRun) {
  // The pack is one setting for the whole process. Choosing it here keeps the result the same
  // whichever test ran before.
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
  const TemplatesChoiceCase &c = GetParam();
  TemplatesTestStyle fixture(c.files, c.id);
  if (c.linkOutside) {
    // The link would be the only template in the style. Were it followed, the word "secret" would
    // appear in the result; the case expects the built-in template instead.
    TemplatesTestStyle::write(fixture.dir.filePath("secret.html"), "<p>secret %message%</p>");
    ASSERT_TRUE(QFile::link(fixture.dir.filePath("secret.html"),
                            fixture.style.resourcesURL + "/Content.html"));
  }
  // Ids count from the list's size before the append: the first message finds 0 entries and
  // becomes "1", which the expected text shows as "m-1".
  QList<Message> messages;
  for (const auto &[sender, outgoing] : c.senders)
    messages.append(templatesTestMessage(QString::number(messages.size() + 1), sender, outgoing));
  EXPECT_EQ(AdiumMessageStyleTemplates::fragments(fixture.style, templatesTestChat(messages), "",
                                                  std::nullopt),
            c.expected);
}

// Together the rows fix the order of choice. A continuing message takes NextContent, then Content
// of the same direction. An outgoing one borrows the Incoming templates if Outgoing has none, but
// an Outgoing folder without templates goes to the top Content.html first when there is one.
// Incoming never borrows from Outgoing and ends at the built-in template. The default picture
// follows the folder the template came from. For the Renkoo id, the second message keeps the
// "consecutive" class, yet uses Content and has a false flag. Bytes 93 and 94 are curly quotes in
// Windows-1252 and no valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Templates, AdiumMessageStyleTemplatesChoice,
    testing::Values(
        TemplatesChoiceCase{
            "same_sender_continues_the_run",
            templatesTestAllFour,
            {{"Alice", false}, {"Alice", false}, {"Bob", false}},
            {{"<div id=\"m-1\" class=\"incoming message\">IC a</div>", false},
             {"<div id=\"m-2\" class=\"consecutive incoming message\">IN a</div>", true},
             {"<div id=\"m-3\" class=\"incoming message\">IC a</div>", false}}},
        TemplatesChoiceCase{"direction_change_starts_a_run",
                            templatesTestAllFour,
                            {{"Alice", true}, {"Alice", false}},
                            {{"<div id=\"m-1\" class=\"outgoing message\">OC a</div>", false},
                             {"<div id=\"m-2\" class=\"incoming message\">IC a</div>", false}}},
        TemplatesChoiceCase{
            "outgoing_run",
            templatesTestAllFour,
            {{"Me", true}, {"Me", true}},
            {{"<div id=\"m-1\" class=\"outgoing message\">OC a</div>", false},
             {"<div id=\"m-2\" class=\"consecutive outgoing message\">ON a</div>", true}}},
        TemplatesChoiceCase{
            "renkoo_has_no_next_content",
            templatesTestAllFour,
            {{"Alice", false}, {"Alice", false}},
            {{"<div id=\"m-1\" class=\"incoming message\">IC a</div>", false},
             {"<div id=\"m-2\" class=\"consecutive incoming message\">IC a</div>", false}},
            AdiumOutsideStyles::renkooIds[1]},
        TemplatesChoiceCase{"top_content_serves_every_message",
                            {{"Content.html", "<p class=\"%messageClasses%\">T %message%</p>"}},
                            {{"Alice", false}, {"Alice", false}, {"Me", true}},
                            {{"<p id=\"m-1\" class=\"incoming message\">T a</p>", false},
                             {"<p id=\"m-2\" class=\"consecutive incoming message\">T a</p>", true},
                             {"<p id=\"m-3\" class=\"outgoing message\">T a</p>", false}}},
        TemplatesChoiceCase{"empty_next_content_counts_as_missing",
                            {{"Outgoing/Content.html", "<p>OC %message%</p>"},
                             {"Outgoing/NextContent.html", ""},
                             {"Content.html", "<p>T</p>"}},
                            {{"Me", true}, {"Me", true}},
                            {{"<p id=\"m-1\">OC a</p>", false}, {"<p id=\"m-2\">OC a</p>", true}}},
        TemplatesChoiceCase{
            "without_an_outgoing_folder_outgoing_takes_the_incoming_ones",
            {{"Incoming/Content.html", "<p class=\"%messageClasses%\">IC %userIconPath%</p>"},
             {"Incoming/NextContent.html", "<p class=\"%messageClasses%\">IN</p>"},
             {"Content.html", "<p>T</p>"}},
            {{"Me", true}, {"Me", true}, {"Alice", false}},
            {{"<p id=\"m-1\" class=\"outgoing message\">IC Incoming/buddy_icon.png</p>", false},
             {"<p id=\"m-2\" class=\"consecutive outgoing message\">IN</p>", true},
             {"<p id=\"m-3\" class=\"incoming message\">IC Incoming/buddy_icon.png</p>", false}}},
        TemplatesChoiceCase{"an_outgoing_folder_with_only_a_picture_takes_the_incoming_ones",
                            {{"Incoming/Content.html", "<p>IC %userIconPath%</p>"},
                             {"Incoming/NextContent.html", "<p>IN %userIconPath%</p>"},
                             {"Outgoing/buddy_icon.png", "png"}},
                            {{"Me", true}, {"Me", true}},
                            {{"<p id=\"m-1\">IC Incoming/buddy_icon.png</p>", false},
                             {"<p id=\"m-2\">IN Incoming/buddy_icon.png</p>", true}}},
        TemplatesChoiceCase{"an_outgoing_next_content_alone_still_serves_the_run",
                            {{"Incoming/Content.html", "<p>IC %userIconPath%</p>"},
                             {"Outgoing/NextContent.html", "<p>ON %userIconPath%</p>"}},
                            {{"Me", true}, {"Me", true}},
                            {{"<p id=\"m-1\">IC Incoming/buddy_icon.png</p>", false},
                             {"<p id=\"m-2\">ON Outgoing/buddy_icon.png</p>", true}}},
        TemplatesChoiceCase{"an_outgoing_folder_without_templates_falls_to_the_top_one",
                            {{"Incoming/Content.html", "<p>IC</p>"},
                             {"Outgoing/buddy_icon.png", "png"},
                             {"Content.html", "<p>T</p>"}},
                            {{"Me", true}, {"Me", true}},
                            {{"<p id=\"m-1\">T</p>", false}, {"<p id=\"m-2\">T</p>", true}}},
        TemplatesChoiceCase{
            "no_usable_template_gives_the_built_in_one",
            {{"Outgoing/Content.html", "<p>OC %message%</p>"}, {"Incoming/buddy_icon.png", "png"}},
            {{"Alice", false}, {"Me", true}},
            {{"<div id=\"m-1\" class='message incoming message'><b>Alice</b>: a"
              "<span id='insert'></span></div>",
              false},
             {"<p id=\"m-2\">OC a</p>", false}}},
        TemplatesChoiceCase{"windows_1252_template",
                            {{"Content.html", "<p>\x93%message%\x94</p>"}},
                            {{"Alice", false}},
                            {{QString::fromUtf8("<p id=\"m-1\">“a”</p>"), false}}},
        TemplatesChoiceCase{"template_linked_from_outside_is_not_read",
                            {},
                            {{"Alice", false}},
                            {{"<div id=\"m-1\" class='message incoming message'><b>Alice</b>: a"
                              "<span id='insert'></span></div>",
                              false}},
                            "test.templates.style",
                            true}),
    [](const testing::TestParamInfo<TemplatesChoiceCase> &row) { return row.param.name; });

// A per-message template that is no usable file gives way to the next candidate, as a missing
// one does; so does one over the cap, since every message expands it again.
TEST(AdiumMessageStyleTemplates, RefusedTemplatesGiveWayToTheNextCandidate) {
  const qint64 cap = MessageStyleFiles::messageTemplateCap;
  // The markup around the padding is 16 bytes: 3 for the opening tag, 9 for the keyword and 4 for
  // the closing tag. With cap minus 16 spaces added, the file is exactly as long as the cap.
  const QByteArray padding = QByteArray(cap - QByteArray("<p>%message%</p>").size(), ' ');
  // This top template is the next candidate. Its "T" in the result shows that the Incoming one was
  // passed over.
  TemplatesTestStyle fixture(TemplatesFiles{{"Content.html", "<p>T %message%</p>"}});
  const QString incoming = fixture.style.resourcesURL + "/Incoming/Content.html";
  const Chat chat = templatesTestChat({templatesTestMessage("1", "Alice", false)});
  // Expands the style anew at each call, so the test can swap the file between calls and see the
  // effect. If the list were empty, value(0) would give an empty fragment and the comparison would
  // fail without reading past the end.
  const auto fragment = [&] {
    return AdiumMessageStyleTemplates::fragments(fixture.style, chat, "", std::nullopt)
        .value(0)
        .html;
  };

  TemplatesTestStyle::write(incoming, "<p>" + padding + "%message%</p>");
  EXPECT_EQ(fragment(), "<p id=\"m-1\">" + padding + "a</p>") << "at the cap";
  // The one extra space takes the file to cap plus one byte, the smallest size that must be
  // refused.
  TemplatesTestStyle::write(incoming, "<p> " + padding + "%message%</p>");
  EXPECT_EQ(fragment(), "<p id=\"m-1\">T a</p>") << "one byte over the cap";
  for (const auto &[kind, name] : messagestylefixture::hostileKinds()) {
    // The kinds share one loop and one path, so the trace is what tells which of them failed.
    SCOPED_TRACE(name);
    messagestylefixture::placeHostile(incoming, kind);
    // Has to exist before the expansion below, which gives the warning, and is made anew for each
    // kind so that one round can't vouch for the next. The warning must name the refused file.
    messagestylefixture::WarningLog warnings;
    EXPECT_EQ(fragment(), "<p id=\"m-1\">T a</p>");
    EXPECT_TRUE(warnings.has({incoming}));
  }
}

// Runs go by the name that is shown and not by the sender's id: two senders who are both called
// "Sam" form one run.
TEST(AdiumMessageStyleTemplates, SameDisplayNameIsOneSender) {
  TemplatesTestStyle fixture(templatesTestAllFour);
  const Message first = templatesTestMessage("1", "Sam", false);
  Message second = templatesTestMessage("2", "Sam", false);
  // Guards the premise. With equal ids the test would pass even if runs were decided by id.
  ASSERT_NE(first.sender.id, second.sender.id);
  const auto result = AdiumMessageStyleTemplates::fragments(
      fixture.style, templatesTestChat({first, second}), "", std::nullopt);
  // Stops here on a wrong size, since the next line indexes the second fragment.
  ASSERT_EQ(result.size(), 2);
  EXPECT_TRUE(result[1].consecutive);
}

// The bars split the result into numbered fields, counted from 0, so an empty value still shows as
// two bars side by side. %sender% stands both near the start and at the end, to show that a
// repeated keyword is filled each time, and %unknown% must come through untouched.
TEST(AdiumMessageStyleTemplates, FillsEveryKeywordWithItsEscapedValue) {
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
  TemplatesTestStyle fixture(TemplatesFiles{
      {"Content.html",
       "<div>%message%|%sender%|%senderScreenName%|%senderPrefix%|%time%|%shortTime%|"
       "%userIconPath%|%messageClasses%|%messageDirection%|%senderColor%|%senderStatusIcon%|"
       "%service%|%serviceIconPath%|%status%|%userIcons%|%variant%|%unknown%|%sender%</div>"}});
  fixture.style.showsUserIcons = false;
  // The name and text hold characters that HTML would read as markup, and each must come out as an
  // entity. The ":)" turns into an emoji span, so the body must be escaped without losing the
  // markup that the emoticon step adds.
  Message message = templatesTestMessage("1", "Ann & <Bob>", false, "x < y :)");
  message.timestamp = "10:05 \"am\"";
  // The variant is changed as well as escaped: spaces become underscores and the quotes become
  // entities, so "Blue Steel 'x'" gives "Blue_Steel_&#39;x&#39;". The colour is a fixed value
  // although the sender's id is random, so it can't come from the id.
  EXPECT_EQ(AdiumMessageStyleTemplates::fragments(fixture.style, templatesTestChat({message}), "",
                                                  QString("Blue Steel 'x'"))
                .value(0)
                .html,
            QString::fromUtf8("<div id=\"m-1\">x &lt; y <span class=\"quorvex-emoji\">"
                              "\U0001F642</span>|Ann &amp; &lt;Bob&gt;|"
                              "Ann &amp; &lt;Bob&gt;||10:05 &quot;am&quot;|10:05 &quot;am&quot;|"
                              "Incoming/buddy_icon.png|incoming message|ltr|#5b78b2||Quorvex|||"
                              "hideIcons|Blue_Steel_&#39;x&#39;|%unknown%|Ann &amp; &lt;Bob&gt;"
                              "</div>"));
  // Only the fields that differ are read this time: field 14 is %userIcons% and field 15 is
  // %variant%. The null variant leaves field 15 empty, hence the bar at the end of the expected
  // text.
  fixture.style.showsUserIcons = true;
  EXPECT_EQ(AdiumMessageStyleTemplates::fragments(fixture.style, templatesTestChat({message}), "",
                                                  std::nullopt)
                .value(0)
                .html.section('|', 14, 15),
            "showIcons|");
}

// A message's id comes from the peer and goes into the template before the values do: whatever
// it holds, it is the element's id and nothing else.
TEST(AdiumMessageStyleTemplates, AnIdHoldingWhatStandsForAValueIsWrittenAsItIs) {
  TemplatesTestStyle fixture(TemplatesFiles{{"Content.html", "<div>%message%</div>"}});
  // The noncharacters must survive here, though they are dropped when the template itself holds
  // them. The ampersand and the quote are escaped, since a bare quote would end the attribute
  // early.
  const QString id = QString::fromUtf8("a\uFDD0\uFDD1\uFDD0\uFDD2&\"b");
  EXPECT_EQ(AdiumMessageStyleTemplates::fragments(
                fixture.style, templatesTestChat({templatesTestMessage(id, "Ann", false, "hi")}),
                "", std::nullopt)
                .value(0)
                .html,
            QString::fromUtf8("<div id=\"m-a\uFDD0\uFDD1\uFDD0\uFDD2&amp;&quot;b\">hi</div>"));
}

// The fourth argument is left out, and this makes the expander look up the variant in the
// preferences. The stored "Dark Blue" comes out as "Dark_Blue".
TEST(AdiumMessageStyleTemplates, TakesTheVariantTheStyleSelects) {
  TemplatesTestStyle fixture(TemplatesFiles{{"Content.html", "<p>%variant%</p>"},
                                            {"Variants/Dark Blue.css", ""},
                                            {"Variants/Light.css", ""}});
  // The key ends in the style's id, so the choice belongs to this style. Other fixtures use the
  // same default id, which is why the key has to be removed again.
  Preferences::shared().setString("messageViewVariant." + fixture.style.id, "Dark Blue");
  const auto result = AdiumMessageStyleTemplates::fragments(
      fixture.style, templatesTestChat({templatesTestMessage("1", "A", false)}), "");
  // Done before the check, so the stored choice is gone whatever the comparison gives.
  Preferences::shared().remove("messageViewVariant." + fixture.style.id);
  EXPECT_EQ(result.value(0).html, "<p id=\"m-1\">Dark_Blue</p>");
}

// The template text is kept as bytes, since it is written to a file and one case needs an exact
// UTF-8 sequence.
struct TemplatesTokenCase {
  std::string name;
  QByteArray templateText;
  QString expected;
};

void PrintTo(const TemplatesTokenCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleTemplatesTokens : public testing::TestWithParam<TemplatesTokenCase> {};

// The message is "x" from "Al" at "9:05 <b>"; its values never pass for keywords or tokens.
TEST_P(AdiumMessageStyleTemplatesTokens, ExpandTheTemplateOnly) {
  // The plain pack keeps emoticon markup out of the expected text. The last line of the test goes
  // back to "unicode"; the comparison in between doesn't leave the test when it fails, so that
  // line is still reached.
  ASSERT_TRUE(EmoticonPackManager::shared().apply("plain"));
  const TemplatesTokenCase &c = GetParam();
  TemplatesTestStyle fixture(TemplatesFiles{{"Content.html", c.templateText}});
  Message message = templatesTestMessage("1", "Al", false, "x");
  message.timestamp = "9:05 <b>";
  // The case's name decides the input: one that starts with "values_" gets the message below
  // instead of the plain one. Renaming such a case changes what it tests.
  const bool hostile = c.name.starts_with("values_");
  if (hostile) {
    // The values refer to each other: the text names the sender and the time, the sender names the
    // text. A second pass over the filled-in result would expand them, so each must appear exactly
    // as written here.
    message.text = "%time% %localized{x}% %@ %sender% \uFDD0\uFDD1 %%";
    message.sender.name = "%message%";
    message.timestamp = "%status%%textcolor{red}%";
  }
  EXPECT_EQ(AdiumMessageStyleTemplates::fragments(fixture.style, templatesTestChat({message}), "",
                                                  std::nullopt)
                .value(0)
                .html,
            c.expected);
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
}

// A token runs to the closing "}%", so a format such as "{%H:%M}" may hold percent signs of its
// own. The colour tokens give "inherit" and "transparent" whatever colour they name. A keyword
// inside %localized{...}% is still filled, so "%localized{%sender%}%" gives "Al", while a token
// that is never closed stays as text. The bytes ef b7 90 and ef b7 91 are U+FDD0 and U+FDD1 in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Templates, AdiumMessageStyleTemplatesTokens,
    testing::Values(
        TemplatesTokenCase{"time_token_ignores_its_format", "<p>%time{%H:%M}% %time%</p>",
                           "<p id=\"m-1\">9:05 &lt;b&gt; 9:05 &lt;b&gt;</p>"},
        TemplatesTokenCase{
            "localized_and_colours",
            "<p style=\"color:%textcolor{#fff}%;background:%textbackgroundcolor{"
            "red}%\">%localized{Reply}% %localized{%sender%}%</p>",
            "<p id=\"m-1\" style=\"color:inherit;background:transparent\">Reply Al</p>"},
        TemplatesTokenCase{"unclosed_token_stays", "<p>%localized{a}% %localized{b</p>",
                           "<p id=\"m-1\">a %localized{b</p>"},
        TemplatesTokenCase{"noncharacters_in_a_template_are_dropped",
                           "<p>\xef\xb7\x90\xef\xb7\x91%message%</p>", "<p id=\"m-1\">x</p>"},
        TemplatesTokenCase{
            "values_holding_keywords_and_tokens_stay_as_written",
            "<p>%sender%: %message% (%time{%H}%)</p>",
            "<p id=\"m-1\">%message%: %time% %localized{x}% %@ %sender% \uFDD0\uFDD1 %% "
            "(%status%%textcolor{red}%)</p>"}),
    [](const testing::TestParamInfo<TemplatesTokenCase> &row) { return row.param.name; });

// An empty profile means that no picture is set, which is not the same as "gone", where a path is
// set but leads to no file. The two lead to different pictures for outgoing messages.
struct TemplatesPictureCase {
  std::string name;
  bool outgoing;
  QString profile;               // "file": a readable file, "gone": a path with no file
  std::optional<QString> avatar; // the same for the sender's picture
  QString expected;              // "profile", "avatar" or the text itself
};

void PrintTo(const TemplatesPictureCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleTemplatesPicture : public testing::TestWithParam<TemplatesPictureCase> {};

// Checks two things that must agree: the picture the HTML names and the files the page is allowed
// to load.
TEST_P(AdiumMessageStyleTemplatesPicture, NamesTheMessagesPicture) {
  const TemplatesPictureCase &c = GetParam();
  TemplatesTestStyle fixture(TemplatesFiles{{"Content.html", "<img src=\"%userIconPath%\">"}});
  const QString profilePath = fixture.dir.filePath("me's.png");
  const QString avatarPath = fixture.dir.filePath("them.png");
  // Turns a case's word into a path. "file" also writes the file, "gone" gives the same path
  // without writing it, and an empty word gives an empty path.
  const auto pathFor = [&](const QString &kind, const QString &file) {
    if (kind == "file")
      TemplatesTestStyle::write(file, "png");
    return kind.isEmpty() ? QString() : file;
  };
  Message message = templatesTestMessage("1", "A", c.outgoing);
  const QString profile = pathFor(c.profile, profilePath);
  // Without a value the sender's picture path is left as the message had it, instead of being set
  // to an empty string.
  if (c.avatar)
    message.sender.avatarPath = pathFor(*c.avatar, avatarPath);
  LocalMediaAllowList allowed;
  const QString html =
      AdiumMessageStyleTemplates::fragments(fixture.style, templatesTestChat({message}), profile,
                                            std::nullopt, &allowed)
          .value(0)
          .html;
  // The words "profile" and "avatar" become URLs only here, because the temporary folder's path
  // isn't known when the table is built. Any other text is taken as the literal source.
  const QString expected = c.expected == "profile"  ? templatesTestUrl(profilePath)
                           : c.expected == "avatar" ? templatesTestUrl(avatarPath)
                                                    : c.expected;
  EXPECT_EQ(html, "<img id=\"m-1\" src=\"" + expected + "\">");
  // Both files are checked in both directions: the one that is named must be permitted, and the
  // one passed over must not be, even if it exists and can be read.
  EXPECT_EQ(allowed.permits(profilePath), c.expected == "profile");
  EXPECT_EQ(allowed.permits(avatarPath), c.expected == "avatar");
}

// An outgoing message takes the profile picture, and the sender's only if no profile path is set.
// A profile path that leads nowhere goes straight to the style's own picture, even with a good
// sender's picture at hand. An incoming message looks at the sender's picture alone.
INSTANTIATE_TEST_SUITE_P(
    Templates, AdiumMessageStyleTemplatesPicture,
    testing::Values(
        TemplatesPictureCase{"outgoing_takes_the_profile_picture", true, "file", "file", "profile"},
        TemplatesPictureCase{"outgoing_without_profile_takes_the_senders", true, "", "file",
                             "avatar"},
        TemplatesPictureCase{"outgoing_without_any", true, "", std::nullopt,
                             "Outgoing/buddy_icon.png"},
        TemplatesPictureCase{"unreadable_profile_does_not_fall_back", true, "gone", "file",
                             "Outgoing/buddy_icon.png"},
        TemplatesPictureCase{"incoming_ignores_the_profile", false, "file", "file", "avatar"},
        TemplatesPictureCase{"incoming_picture_gone", false, "", "gone",
                             "Incoming/buddy_icon.png"}),
    [](const testing::TestParamInfo<TemplatesPictureCase> &row) { return row.param.name; });

// The expected text is a function because parts of it are built from the message, which is
// complete only after setUp has run.
struct TemplatesBodyCase {
  std::string name;
  std::function<void(Message &, const QString &folder)> setUp;
  // "{url}" stands for the media file's URL text.
  std::function<QString(const Message &)> expected;
};

void PrintTo(const TemplatesBodyCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleTemplatesBody : public testing::TestWithParam<TemplatesBodyCase> {};

// Calls the body step directly, without a template, so the expected text is just what would stand
// in for %message%. The order matters: setUp fills the message, then expected reads it.
TEST_P(AdiumMessageStyleTemplatesBody, JoinsThePartsWithBreaks) {
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
  const TemplatesBodyCase &c = GetParam();
  QTemporaryDir dir;
  Message message = templatesTestMessage("7", "A", false, "");
  c.setUp(message, dir.path());
  LocalMediaAllowList allowed;
  QString expected = c.expected(message);
  // The URL depends on the temporary folder, so the table writes a placeholder, filled in here for
  // messages that have media.
  if (message.mediaPath)
    expected.replace("{url}", templatesTestUrl(*message.mediaPath));
  EXPECT_EQ(AdiumMessageStyleTemplates::messageHTML(message, &allowed), expected);
  // What the page may load is what it names.
  if (message.mediaPath && QFileInfo::exists(*message.mediaPath)) {
    // The check works both ways: a file whose URL is in the HTML must be permitted, and one whose
    // URL is not there must not be. Media that doesn't exist is left out of it.
    EXPECT_EQ(allowed.permits(*message.mediaPath),
              expected.contains(templatesTestUrl(*message.mediaPath)));
  }
}

// Sets the path in either case but writes the file only if it should exist, so a case can have
// media that is set yet gone. The default name has a space in it, which makes the URL's encoding
// count.
void templatesTestMedia(Message &message, const QString &folder, MessageMediaKind kind, bool exists,
                        const QString &name = "media file.bin") {
  message.mediaPath = folder + "/" + name;
  message.mediaKind = kind;
  if (exists)
    TemplatesTestStyle::write(*message.mediaPath, "data");
}

const QList<MessageReaction> templatesTestReactions = {{"\U0001F44D", 2, true}};

// The parts that are present are joined with one break each, and a missing part leaves no stray
// break behind. Reactions follow the text without a break.
INSTANTIATE_TEST_SUITE_P(
    Templates, AdiumMessageStyleTemplatesBody,
    testing::Values(
        TemplatesBodyCase{"photo_and_two_lines",
                          [](Message &m, const QString &f) {
                            templatesTestMedia(m, f, MessageMediaKind::photo, true);
                            // The newline becomes a break, the tag is escaped and the ":)" becomes
                            // an emoji span, all in one text, so the three steps have to work
                            // together.
                            m.text = "a\nb <i> :)";
                            m.reactions = templatesTestReactions;
                          },
                          [](const Message &m) {
                            return "<img class=\"quorvex-media quorvex-image\" src=\"{url}\" "
                                   "alt=\"Attachment\"><br>a<br>b &lt;i&gt; <span "
                                   "class=\"quorvex-emoji\">\U0001F642</span>" +
                                   TranscriptReactions::badges(m);
                          }},
        TemplatesBodyCase{"photo_gone_leaves_the_text",
                          [](Message &m, const QString &f) {
                            // A photo that is gone drops out together with its break and leaves
                            // just "a". The next case differs: a missing video still gets its tag.
                            templatesTestMedia(m, f, MessageMediaKind::photo, false);
                            m.text = "a";
                          },
                          [](const Message &) { return QString("a"); }},
        TemplatesBodyCase{"video_gone_is_still_written",
                          [](Message &m, const QString &f) {
                            templatesTestMedia(m, f, MessageMediaKind::animation, false);
                          },
                          [](const Message &) {
                            return QString("<video class=\"quorvex-media quorvex-video\" "
                                           "controls src=\"{url}\"></video>");
                          }},
        TemplatesBodyCase{"voice",
                          [](Message &m, const QString &f) {
                            templatesTestMedia(m, f, MessageMediaKind::voice, true);
                          },
                          [](const Message &) {
                            return QString("<audio class=\"quorvex-media quorvex-audio\" "
                                           "controls src=\"{url}\"></audio>");
                          }},
        TemplatesBodyCase{"webp_sticker_is_an_image",
                          [](Message &m, const QString &f) {
                            // The sticker format isn't set here, and the ".webp" file is written
                            // as a plain image.
                            templatesTestMedia(m, f, MessageMediaKind::sticker, true, "s.webp");
                          },
                          [](const Message &) {
                            return QString("<img class=\"quorvex-media quorvex-image\" "
                                           "src=\"{url}\" alt=\"Attachment\">");
                          }},
        TemplatesBodyCase{"video_sticker_plays_in_its_frame",
                          [](Message &m, const QString &f) {
                            templatesTestMedia(m, f, MessageMediaKind::sticker, true, "s.webm");
                            // The expected text comes from StickerPlaybackHTML itself. The case
                            // shows that the body hands the sticker over and adds nothing, and
                            // doesn't pin the frame's markup.
                            m.stickerFormat = StickerFormat::video;
                          },
                          [](const Message &m) { return StickerPlaybackHTML::frame(m, nullptr); }},
        TemplatesBodyCase{"reply_document_and_text",
                          [](Message &m, const QString &) {
                            m.reply = MessageReply{"Bo", "hi"};
                            m.documentName = "report.pdf";
                            m.text = "see";
                          },
                          [](const Message &m) {
                            // Pins the order of reply, document and text and the breaks between
                            // them. The markup of the first two comes from their own functions, so
                            // a change there doesn't break this case.
                            return TranscriptReply::html(m) + "<br>" +
                                   DocumentAttachment::html(m, "quorvex-document") + "<br>see";
                          }},
        TemplatesBodyCase{"reactions_alone",
                          [](Message &m, const QString &) { m.reactions = templatesTestReactions; },
                          [](const Message &m) { return TranscriptReactions::badges(m); }}),
    [](const testing::TestParamInfo<TemplatesBodyCase> &row) { return row.param.name; });

struct TemplatesMarkCase {
  std::string name;
  QString html;
  QString id;
  QString expected;
};

void PrintTo(const TemplatesMarkCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleTemplatesMark : public testing::TestWithParam<TemplatesMarkCase> {};

// Calls the marking step on bare HTML, since the cases turn on where the first tag is found and
// not on templates.
TEST_P(AdiumMessageStyleTemplatesMark, PutsTheIdOnTheFirstStartTag) {
  const TemplatesMarkCase &c = GetParam();
  EXPECT_EQ(AdiumMessageStyleTemplates::markingFirstElement(c.html, c.id), c.expected);
}

// The id goes to the first "<" that is followed by a letter, right after the tag's name. Comments
// aren't skipped as a whole: a tag inside one is taken, as the first case shows. Doctypes, end
// tags and the "<" in "text < 3" don't count, and HTML without a start tag comes back unchanged.
// In the id, "&" and the double quote are escaped while "<" stays.
INSTANTIATE_TEST_SUITE_P(
    Templates, AdiumMessageStyleTemplatesMark,
    testing::Values(
        TemplatesMarkCase{"after_comment_doctype_and_end_tag",
                          "<!-- <p> --><!doctype html></b>\n<div class=\"x\" id=\"own\">", "5",
                          "<!-- <p id=\"m-5\"> --><!doctype html></b>\n<div class=\"x\" "
                          "id=\"own\">"},
        TemplatesMarkCase{"comment_without_tag_inside", "<!-- c --><div class=\"x\">", "5",
                          "<!-- c --><div id=\"m-5\" class=\"x\">"},
        TemplatesMarkCase{"id_with_quote_and_ampersand", "<x-bubble:a>", "a\"&b<",
                          "<x-bubble:a id=\"m-a&quot;&amp;b<\">"},
        TemplatesMarkCase{"no_element", "text < 3 </p>", "5", "text < 3 </p>"}),
    [](const testing::TestParamInfo<TemplatesMarkCase> &row) { return row.param.name; });

struct TemplatesBubblingCase {
  std::string name;
  QString html;
  QString direction;
  QString expected;
};

void PrintTo(const TemplatesBubblingCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleTemplatesBubbling : public testing::TestWithParam<TemplatesBubblingCase> {};

// The direction is passed in beside the HTML, because the root is recognised by the class that
// bears its name.
TEST_P(AdiumMessageStyleTemplatesBubbling, TurnsTheRootSpanIntoADiv) {
  const TemplatesBubblingCase &c = GetParam();
  EXPECT_EQ(AdiumMessageStyleTemplates::normalizingModernBubblingRoot(c.html, c.direction),
            c.expected);
}

// The root must be written exactly as a span with the direction as its class, in double quotes.
// Its end is the last closing span, so the inner one around "x" stays a span. If the only closing
// span stands before the root, nothing changes, as a div without an end would be worse than the
// span.
INSTANTIATE_TEST_SUITE_P(
    Templates, AdiumMessageStyleTemplatesBubbling,
    testing::Values(
        TemplatesBubblingCase{"outgoing_root", "<span class=\"outgoing\"><span>x</span>y</span>\n",
                              "outgoing", "<div class=\"outgoing\"><span>x</span>y</div>\n"},
        TemplatesBubblingCase{"other_direction", "<span class=\"outgoing\">y</span>", "incoming",
                              "<span class=\"outgoing\">y</span>"},
        TemplatesBubblingCase{"single_quotes", "<span class='incoming'>y</span>", "incoming",
                              "<span class='incoming'>y</span>"},
        TemplatesBubblingCase{"no_end_after_the_root", "</span><span class=\"incoming\">y",
                              "incoming", "</span><span class=\"incoming\">y"}),
    [](const testing::TestParamInfo<TemplatesBubblingCase> &row) { return row.param.name; });

// The fix sees the template only: a span in the message cannot become the root's end.
TEST(AdiumMessageStyleTemplates, ModernBubblingFixesTheTemplateNotTheMessage) {
  ASSERT_TRUE(EmoticonPackManager::shared().apply("plain"));
  TemplatesTestStyle fixture(
      TemplatesFiles{
          {"Outgoing/Content.html", "<span class=\"outgoing\"><p>%message%</p></span>%sender%"}},
      AdiumOutsideStyles::modernBubblingId);
  // Both values hold a closing span, one inside the root and one after it. In the result they are
  // escaped text, and the template's own closing tag is the one that became a div.
  Message message = templatesTestMessage("1", "</span>", true, "</span>");
  EXPECT_EQ(AdiumMessageStyleTemplates::fragments(fixture.style, templatesTestChat({message}), "",
                                                  std::nullopt)
                .value(0)
                .html,
            "<div id=\"m-1\" class=\"outgoing\"><p>&lt;/span&gt;</p></div>&lt;/span&gt;");
  // With the same files and another id the span stays, which shows that the rewrite is tied to the
  // style's id and not to the look of its template.
  fixture.style.id = "test.templates.style";
  EXPECT_TRUE(AdiumMessageStyleTemplates::fragments(fixture.style, templatesTestChat({message}), "",
                                                    std::nullopt)
                  .value(0)
                  .html.startsWith("<span id=\"m-1\" class=\"outgoing\">"));
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
}

} // namespace

namespace {

// A style published for other programs: every piece gets its id on the template's own first
// element, and no keyword or token is left over.
TEST(AdiumMessageStyleTemplates, ExpandsAPublishedStyle) {
  // Again the plain pack, put back at the end, so that the message text is compared without
  // emoticon markup.
  ASSERT_TRUE(EmoticonPackManager::shared().apply("plain"));
  AdiumMessageStyle style;
  style.id = "com.github.burlog.breeze-like-ktelepathy-message-style";
  // The style is read from the source tree and not from a temporary folder. The macro must expand
  // to a string literal, since it is joined to the path by placing the two side by side.
  style.url = QUORVEX_SOURCE_DIR "/tests/transcript/fixtures/styles/BreezeLike.AdiumMessageStyle";
  style.resourcesURL = style.url + "/Contents/Resources";
  // Two messages from each of two senders give a first and a continuing message in each direction,
  // so all four kinds of template choice come up.
  const Chat chat = templatesTestChat(
      {templatesTestMessage("1", "Alice", false, "hi"), templatesTestMessage("2", "Alice", false),
       templatesTestMessage("3", "Me", true), templatesTestMessage("4", "Me", true)});
  const auto result = AdiumMessageStyleTemplates::fragments(style, chat, "", std::nullopt);
  // The checks below index up to the fourth fragment, so a shorter list has to end the test here.
  ASSERT_EQ(result.size(), 4);
  // This template opens with a comment, and the id must land on the element after it.
  EXPECT_TRUE(result[0].html.contains("-->\n<p id=\"m-1\" class=\"incoming\">"));
  EXPECT_TRUE(result[0].html.contains("<span class=\"time\">12:30 </span>"));
  EXPECT_TRUE(result[0].html.contains("<span class=\"message\">hi </span>"));
  EXPECT_TRUE(result[0].html.contains("src=\"Incoming/buddy_icon.png\""));
  EXPECT_TRUE(result[1].html.contains("-->\n<span id=\"m-2\" class=\"message nextmessage\">a<"));
  EXPECT_EQ(QList<bool>({result[0].consecutive, result[1].consecutive, result[2].consecutive,
                         result[3].consecutive}),
            QList<bool>({false, true, false, true}));
  // Matches a percent sign, letters, and then a percent sign or an opening brace, so it catches
  // both "%sender%" and "%time{". A lone percent sign followed by a space doesn't match.
  const QRegularExpression leftover("%[A-Za-z]+[%{]");
  for (const Fragment &fragment : result) {
    EXPECT_FALSE(fragment.html.contains(leftover)) << fragment.html.toStdString();
    // Exactly one mark is allowed: none would leave the message without its id, and two would give
    // the page the same id twice.
    EXPECT_EQ(fragment.html.count(" id=\"m-"), 1) << fragment.html.toStdString();
  }
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
}

} // namespace
