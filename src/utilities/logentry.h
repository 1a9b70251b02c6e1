#ifndef LOGENTRY_H
#define LOGENTRY_H

#include <QDebug>
#include <QStringList>

// Every class writes its log lines as entries of one shape: an empty message
// (an empty line in the log file), then one message that starts with a header
//   [ ../../K7Q2_upgrader/<path inside src> : <line> : <function> "<time>" ]
// followed by a line break and the entry's own items. Use Qt::endl for further
// line breaks inside an entry; it adds no space after itself.
//
//   LOG_ENTRY() << "port" << name << "open succeed";
//
// Console entries (raw frame dumps) carry the word "console" and so never reach
// the log file; they are shown on the echo only.
namespace logentry {

QDebug open_entry(const char *file, int line, const char *function);
QDebug open_console_entry(const char *file, int line, const char *function);

// A list as entries show it: each entry quoted as a text, separated by ", ",
// the whole in parentheses. Log it with noquote(); written out here so that the
// line reads the same whatever way Qt prints a list.
QString quoted_list(const QStringList &entries);

// "../../K7Q2_upgrader/" followed by the file's path inside src/.
QString source_path(const char *file);

}

#define LOG_ENTRY() ::logentry::open_entry(__FILE__, __LINE__, __func__)
#define LOG_CONSOLE() ::logentry::open_console_entry(__FILE__, __LINE__, __func__)

#endif
