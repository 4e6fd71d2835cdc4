#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// The category of the start-up's own messages ("velmora.app"); the other
// layers have theirs in core/logging.h.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// Set once by main when the first argument is "--debug" (any case), before
// the application object exists; every message is then also appended to the
// daily file "yyyyMMdd.txt" in the configuration folder.
extern bool appDebuggingToDisk;

// True when argv[1] equals "--debug" ignoring case.
bool IsDebugSwitch(int argc, char** argv);

// The level tag of a message type: "DBUG", "WRNG", "CRIT", "FATL", "INFO", or empty.
QString LogLevelTag(QtMsgType type);

// One line of the daily log: time stamp, tab, tag, tab, message (up to its first NUL).
QString FormatLogLine(QtMsgType type, const QDateTime& when, const QString& message);

// The daily log file for a date.
QString DailyLogPath(const QDate& date);

// The process-wide message handler. Safe to call from several threads.
void SyslogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
