#include "transcript/MessageStyleDateTokens.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// The process's time zone set for one test; dates are written in local time.
struct DateTokensTimeZone {
  QByteArray saved = qgetenv("TZ");
  bool hadValue = qEnvironmentVariableIsSet("TZ");
  explicit DateTokensTimeZone(const char *zone) {
    qputenv("TZ", zone);
    tzset();
  }
  ~DateTokensTimeZone() {
    if (hadValue)
      qputenv("TZ", saved);
    else
      qunsetenv("TZ");
    tzset();
  }
};

struct DateTokensCase {
  std::string name;
  QString locale;
  QString text;
  QString expected;
};

void PrintTo(const DateTokensCase &c, std::ostream *out) {
  *out << c.name;
}

class MessageStyleDateTokensCases : public testing::TestWithParam<DateTokensCase> {};

// 20:05:09 UTC on Saturday 7 March 2026 is 01:35:09 on Sunday 8 March in India (UTC+5:30).
TEST_P(MessageStyleDateTokensCases, WriteTheDateInTheLocaleAndZone) {
  const DateTokensCase &c = GetParam();
  DateTokensTimeZone zone("Asia/Kolkata");
  const QDateTime date(QDate(2026, 3, 7), QTime(20, 5, 9), QTimeZone::utc());
  EXPECT_EQ(MessageStyleDateTokens::replaceFormattedDateTokens(c.text, "%timeOpened{", date,
                                                               QLocale(c.locale)),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, MessageStyleDateTokensCases,
    testing::Values(
        DateTokensCase{"hours_and_minutes", "en_US", "<p>%timeOpened{%H:%M}%</p>", "<p>01:35</p>"},
        DateTokensCase{"long_date", "en_US", "%timeOpened{%A, %e %B %Y}%", "Sunday, 8 March 2026"},
        DateTokensCase{"short_names_and_numbers", "en_US", "%timeOpened{%a %b %d/%m/%y %S}%",
                       "Sun Mar 08/03/26 09"},
        DateTokensCase{"twelve_hour_clock", "en_US", "%timeOpened{%I:%M %p}% %timeOpened{%I}%",
                       "01:35 AM 01"},
        DateTokensCase{"german_names", "de_DE", "%timeOpened{%A, %e. %B %Y}%",
                       QString::fromUtf8("Sonntag, 8. März 2026")},
        DateTokensCase{"other_text_is_kept", "en_US", "%timeOpened{at %H h %Q %%}%",
                       "at 01 h %Q %%"},
        DateTokensCase{"other_prefix_untouched", "en_US", "%dateOpened{%Y}% %timeOpened{%Y}%",
                       "%dateOpened{%Y}% 2026"},
        DateTokensCase{"unclosed_token_stays", "en_US", "%timeOpened{%H}% %timeOpened{%H",
                       "01 %timeOpened{%H"},
        DateTokensCase{"format_holding_the_prefix_is_written_once", "en_US",
                       "%timeOpened{%timeOpened{}%}%", "%timeOpened{}%"}),
    [](const testing::TestParamInfo<DateTokensCase> &row) { return row.param.name; });

} // namespace
