#ifndef LOGSINK_H
#define LOGSINK_H

#include <QString>
#include <QtGlobal>
#include <cstdio>

// The process-wide message handler: every diagnostic message of the program
// and of Qt is echoed (GBK) and appended to "debuglog.log" in the working
// directory, one message at a time under one lock.
class LogSink
{
public:
    static void install();

    // The start-up banner entry: banner block, build stamp and maker notice.
    static void write_banner();

    // The echo goes to standard output; the command-line tool moves it to
    // standard error (or turns it off with nullptr) so that its results stay
    // readable on standard output.
    static void set_echo_stream(FILE *stream);

    static const char *banner_block();
    static const char *maker_notice();

    static void handle_message(QtMsgType type, const QMessageLogContext &context, const QString &message);
};

#endif
