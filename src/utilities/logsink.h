#ifndef LOGSINK_H
#define LOGSINK_H

#include <QString>
#include <QtGlobal>
#include <cstdio>

// The process-wide message handler: every diagnostic message of the program
// and of Qt is echoed (in the encoding of the user's locale) and appended to "debuglog.log", one message at a
// time under one lock. The log lies in the installation folder, or in the
// per-user state folder where that may not be written (InstallationFolder);
// past 10 MiB it is kept as "debuglog.log.1" and a new one begins.
class LogSink
{
public:
    static void install();

    // The start-up banner entry: banner block, build stamp and maker notice.
    static void write_banner();

    // Writes the log to this file instead (k7q2tool --log); empty: back to
    // the installation's places. Takes effect with the next message.
    static void set_log_file(const QString &path);

    // The echo goes to standard output; the command-line tool moves it to
    // standard error (or turns it off with nullptr) so that its results stay
    // readable on standard output.
    static void set_echo_stream(FILE *stream);

    static const char *banner_block();
    static const char *maker_notice();

    static void handle_message(QtMsgType type, const QMessageLogContext &context, const QString &message);
};

#endif
