#pragma once

#include <QLoggingCategory>

// What an IRC connection and its session did with the lines they were given, step by step:
// connecting, joining, each message kept or dropped, each history save. Off unless asked for
// ("quorvex.irc.debug=true" in QT_LOGGING_RULES); it never carries a message's text.
Q_DECLARE_LOGGING_CATEGORY(ircLog)
