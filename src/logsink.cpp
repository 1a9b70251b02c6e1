/*
 * Receives Qt's messages once install() has run, and passes each one first to the echo stream and
 * then to the log file. handle_message() does both under one mutex, which also guards the echo
 * stream pointer, the file and its text stream. The file is opened by the first message that
 * arrives. The wording of a message steers its treatment: "console" keeps it out of the file, and
 * the maker notice keeps its line breaks unchanged.
 */
#include "logsink.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>
#include <QTextStream>
#include <cstdlib>

namespace {

const char kLogFileName[] = "debuglog.log";

// The banner entry is recognised by this text and keeps its own line breaks.
const char kMakerNotice[] = " -- built by the K7Q2 upgrader developers --";

const char kBannerBlock[] =
    "+----------------------------------------------------------+\r\n"
    "|                                                          |\r\n"
    "|   ##    ##  ########   #######    #######                |\r\n"
    "|   ##   ##   ##    ##  ##     ##  ##     ##               |\r\n"
    "|   ##  ##        ##    ##     ##         ##               |\r\n"
    "|   #####        ##     ##     ##   #######                |\r\n"
    "|   ##  ##      ##      ##  ## ##  ##                      |\r\n"
    "|   ##   ##     ##      ##   ####  ##                      |\r\n"
    "|   ##    ##    ##       ##### ##  #########               |\r\n"
    "|                                                          |\r\n"
    "|    u p g r a d e r   f o r   t h e   k i t               |\r\n"
    "|                                                          |\r\n"
    "|         TX1 )))   ((( RX )))   ((( TX2                   |\r\n"
    "|             \\          |          /                      |\r\n"
    "|              \\_________|_________/                       |\r\n"
    "|              |      [ BOX ]      |                       |\r\n"
    "|              |___________________|                       |\r\n"
    "|                                                          |\r\n"
    "|       firmware upgrade over a USB serial port            |\r\n"
    "|                                                          |\r\n"
    "|                                                          |\r\n"
    "|                                                          |\r\n"
    "+----------------------------------------------------------+\r\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n"
    "\r\n"
    "K7Q2 upgrader: firmware upgrades for the entire kit.\r\n";

QMutex &sink_mutex()
{
    static QMutex mutex;
    return mutex;
}

FILE *echo_stream = stdout;

QFile &log_file()
{
    // The name is relative, so the working directory at the moment of opening decides where the
    // log lies.
    static QFile file(QString::fromLatin1(kLogFileName));
    return file;
}

QTextStream &log_stream()
{
    static QTextStream stream;
    return stream;
}

QString file_text_for(QtMsgType type, const QString &message)
{
    // The prefix goes to the file only; the echo gets the bare message. Debug and info messages
    // stay as they are.
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("Warning: %1").arg(message);
    case QtCriticalMsg:
        return QStringLiteral("Critical: %1").arg(message);
    case QtFatalMsg:
        return QStringLiteral("Fatal: %1").arg(message);
    default:
        return message;
    }
}

void echo(const QString &message)
{
    if (!echo_stream)
        return;
    // The lookup gives null where Qt has no GBK codec; the echo is then UTF-8.
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    const QByteArray bytes = gbk ? gbk->fromUnicode(message) : message.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), echo_stream);
    std::fputc('\n', echo_stream);
    std::fflush(echo_stream);
}

bool ensure_log_file_open()
{
    QFile &file = log_file();
    // A failed open is tried again with the next message; until one succeeds, messages are echoed
    // but not kept.
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QTextStream &stream = log_stream();
    if (stream.device() != &file) {
        stream.setDevice(&file);
        stream.setCodec("UTF-8");
    }
    return true;
}

}

void LogSink::install()
{
    qInstallMessageHandler(&LogSink::handle_message);
}

void LogSink::set_echo_stream(FILE *stream)
{
    QMutexLocker lock(&sink_mutex());
    echo_stream = stream;
}

const char *LogSink::banner_block()
{
    return kBannerBlock;
}

const char *LogSink::maker_notice()
{
    return kMakerNotice;
}

void LogSink::write_banner()
{
    // The notice must stay in this entry: without it handle_message() would turn each "\r\n" of
    // the block into "\r\r\n\t".
    qDebug() << kBannerBlock << "app build  time is " << __DATE__ << __TIME__ << kMakerNotice << Qt::endl;
}

void LogSink::handle_message(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // QMutex is not recursive by default, so nothing called from here may take this lock again,
    // set_echo_stream() included.
    QMutexLocker lock(&sink_mutex());
    // This holds for the whole process: from the first message on, QString's local 8-bit
    // conversions use UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    echo(message);

    QString text = file_text_for(type, message);
    const bool file_ready = ensure_log_file_open();
    if (file_ready && !message.contains(QLatin1String("console"))) {
        // Indents continuation lines under their entry: "a\nb" is written as "a\r\n\tb".
        if (!message.contains(QLatin1String(kMakerNotice)))
            text.replace(QLatin1Char('\n'), QLatin1String("\r\n\t"));
        QTextStream &stream = log_stream();
        stream << text << '\n';
        stream.flush();
    }
    // Comes last so that the fatal message is already echoed and flushed; abort() runs no
    // destructors that could still write it.
    if (type == QtFatalMsg)
        std::abort();
}
