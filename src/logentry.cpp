/*
 * Starts log entries with a header of source path, line, function and time, and hands back the
 * open QDebug. Its copies share one stream and the message is sent when the last is destroyed, so
 * what the caller streams on joins the same entry.
 */
#include "logentry.h"

#include <QDateTime>
#include <cstring>

namespace logentry {

namespace {

const char kProjectPrefix[] = "../../K7Q2_upgrader/";
const char kSourceFolder[] = "/src/";

QDebug write_header(QDebug debug, const char *file, int line, const char *function)
{
    debug.noquote() << logentry::source_path(file);
    debug.quote() << ":" << line << ":" << function
                  << QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss:zzz"))
                  << "]" << Qt::endl;
    return debug;
}

}

QString source_path(const char *file)
{
    // The build hands us an absolute path; the log names files as the original
    // project tree did, relative to its build folder.
    const char *inside = file;
    // The last "/src/" wins: "/a/src/src/main.cpp" leaves "main.cpp" after the prefix. A path
    // without one is kept whole.
    for (const char *found = std::strstr(file, kSourceFolder); found;
         found = std::strstr(found + 1, kSourceFolder))
        inside = found + std::strlen(kSourceFolder);
    return QLatin1String(kProjectPrefix) + QString::fromUtf8(inside);
}

QDebug open_entry(const char *file, int line, const char *function)
{
    qDebug();
    QDebug debug = qDebug();
    debug << "[";
    return write_header(debug, file, line, function);
}

QDebug open_console_entry(const char *file, int line, const char *function)
{
    // LogSink::handle_message() keeps messages containing "console" out of the file. The leading
    // line break is part of this message, because a separate empty one would be written there.
    QDebug debug = qDebug();
    debug << Qt::endl << "console: [";
    return write_header(debug, file, line, function);
}

}
