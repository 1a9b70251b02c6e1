#include "logentry.h"
#include "logsink.h"

#include <QCoreApplication>
#include <QTime>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LogSink::install();
    LogSink::write_banner();
    qDebug();
    // The start entry names the entry point and line as the log's readers know them.
    logentry::open_entry(__FILE__, 24, "qMain") << "app start" << Qt::endl << "start time:" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    return 0;
}
