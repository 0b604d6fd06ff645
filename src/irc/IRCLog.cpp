/*
 * Defines the logging category with debug messages disabled by default.
 */
#include "irc/IRCLog.h"

Q_LOGGING_CATEGORY(ircLog, "quorvex.irc", QtInfoMsg)
