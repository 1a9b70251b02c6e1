/*
 * Takes Qt log messages once install() has run, echoes each to a stream and appends it to a log
 * file that is opened when the first message arrives. handle_message drives the path: echo,
 * severity prefix, opening, rotation, write, flush. The file, stream, mutex and chosen path are
 * function-local statics, so they are ready even for a message logged during static
 * initialisation. Helpers that touch this shared state take no lock themselves; their caller must
 * already hold sink_mutex().
 */
#include "utilities/logsink.h"

#include "utilities/installationfolder.h"
#include "utilities/utf8text.h"
#include "utilities/terminaltext.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>
#include <QTextStream>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Past this size the log is kept as "<name>.1" (replacing an older one) and
// a new log begins with the banner.
constexpr qint64 kRotateAfterBytes = 10 * 1024 * 1024;
const char kRotatedSuffix[] = ".1";

// The banner entry is recognised by this text and keeps its own line breaks.
const char kMakerNotice[] = " -- built by the K7Q2 upgrader developers --";

// Carries its own CR LF line ends, because the file is opened without text translation and
// handle_message leaves a banner's breaks alone.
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

// The file named with --log; empty: the installation's places.
QString &chosen_log_file()
{
    static QString path;
    return path;
}

QFile &log_file()
{
    static QFile file;
    return file;
}

QTextStream &log_stream()
{
    static QTextStream stream;
    return stream;
}

// Only the file gets these prefixes: a warning "port busy" is echoed as it is and logged as
// "Warning: port busy".
QString file_text_for(QtMsgType type, const QString &message)
{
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
    TerminalText::write(echo_stream, message + QLatin1Char('\n'));
}

// Returned as text rather than logged, because rotation needs it while handle_message is still
// busy with another message and puts it straight into the stream.
QString banner_entry()
{
    QString text;
    QDebug(&text) << kBannerBlock << "app build  time is " << __DATE__ << __TIME__ << kMakerNotice << Qt::endl;
    return text;
}

// The first place that opens wins, and its name stays in `file`, where rotation reads it back.
// Append mode keeps what earlier runs wrote. A folder that could not be made shows up as a failed
// open, so mkpath's result is not looked at.
bool open_first_writable(QFile &file, const QStringList &places, bool make_folders)
{
    for (const QString &place : places) {
        if (make_folders)
            QDir().mkpath(QFileInfo(place).absolutePath());
        file.setFileName(place);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            return true;
    }
    InstallationFolder::report_unwritable(InstallationFolder::Writing::kLog, places);
    return false;
}

bool open_log_file()
{
    // A chosen file is tried alone: its folder is not made, and there is no fallback to the
    // installation's places.
    if (!chosen_log_file().isEmpty())
        return open_first_writable(log_file(), {chosen_log_file()}, false);
    return open_first_writable(log_file(), InstallationFolder::log_files(), true);
}

// Whether the open log is still the file its name leads to. Another run
// sharing the log may have rotated it; writing on would go to the old file,
// and rotating it again would throw away the log that run just kept.
bool still_under_its_name(const QFile &file)
{
    struct stat open_file {};
    struct stat named {};
    // Inode numbers are unique only within one device, so both must match. A name that no longer
    // exists fails stat() and also counts as not ours.
    return ::fstat(file.handle(), &open_file) == 0 && ::stat(QFile::encodeName(file.fileName()).constData(), &named) == 0
           && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// False when the log could not be opened again after the rotation.
bool rotate_when_full()
{
    QFile &file = log_file();
    if (!still_under_its_name(file)) {
        file.close();
        // Opening the same name again joins the log the other run began, so no banner is added
        // here.
        return file.open(QIODevice::WriteOnly | QIODevice::Append) || open_log_file();
    }
    // Checked before the write, so the log can pass the limit by one message: at exactly 10485760
    // bytes it still grows, one byte more rotates it.
    if (file.size() <= kRotateAfterBytes)
        return true;
    const QString name = file.fileName();
    const QString rotated = name + QLatin1String(kRotatedSuffix);
    file.close();
    // QFile::rename does not overwrite, so the older kept log has to go first.
    QFile::remove(rotated);
    const bool renamed = QFile::rename(name, rotated);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) && !open_log_file())
        return false;
    // After a failed rename the old log was reopened and simply goes on, so it needs no second
    // banner; the next message tries the rotation again.
    if (renamed)
        log_stream() << banner_entry() << '\n';
    return true;
}

// A log the disk no longer takes (full, gone) is told once on standard
// error with the system's reason; the run goes on without it.
void report_refused_write()
{
    QFile &file = log_file();
    if (file.error() == QFileDevice::NoError)
        return;
    InstallationFolder::report_unwritable(InstallationFolder::Writing::kLog,
                                          {QFileInfo(file.fileName()).absoluteFilePath()}, file.errorString());
    // Cleared so that the next message is judged by its own write.
    file.unsetError();
}

bool ensure_log_file_open()
{
    // log_file() is called before log_stream(), so the stream is constructed later and destroyed
    // first, while its device still exists.
    QFile &file = log_file();
    if (!file.isOpen() && !open_log_file())
        return false;
    QTextStream &stream = log_stream();
    if (stream.device() != &file) {
        stream.setDevice(&file);
        Utf8Text::use_for(stream);
    }
    return true;
}

}

void LogSink::install()
{
    qInstallMessageHandler(&LogSink::handle_message);
}

void LogSink::set_log_file(const QString &path)
{
    // The mutex is not recursive: nothing may be logged while it is held here. Closing the file
    // makes the next message open the new path, and an empty path returns to the installation's
    // places.
    QMutexLocker lock(&sink_mutex());
    chosen_log_file() = path;
    log_file().close();
}

void LogSink::set_echo_stream(FILE *stream)
{
    // Null turns the echo off. The stream is borrowed and never closed here, so it must outlive
    // its use.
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
    // Without noquote() the text would be put in quotes, with its backslashes and line breaks
    // escaped.
    qDebug().noquote() << banner_entry();
}

void LogSink::handle_message(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&sink_mutex());
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Comes before any file work, so a message still shows when no log can be opened.
    echo(message);

    QString text = file_text_for(type, message);
    const bool file_ready = ensure_log_file_open();
    if (file_ready && !message.contains(QLatin1String("console"))) {
        // Indents continuation lines under their entry: "a\nb" reaches the file as "a\r\n\tb".
        if (!message.contains(QLatin1String(kMakerNotice)))
            text.replace(QLatin1Char('\n'), QLatin1String("\r\n\t"));
        if (rotate_when_full()) {
            QTextStream &stream = log_stream();
            stream << text << '\n';
            stream.flush();
            report_refused_write();
        }
    }
    // Stands after the flush, so the fatal message is handed to the system before the process
    // ends.
    if (type == QtFatalMsg)
        std::abort();
}
