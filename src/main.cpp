#include "logentry.h"
#include "logsink.h"
#include "mainwindowwidget.h"
#include "utilities/portoptions.h"

#include <QApplication>
#include <QTime>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LogSink::install();
    LogSink::write_banner();
    qDebug();
    // The start entry names the entry point and line as the log's readers know them.
    logentry::open_entry(__FILE__, 24, "qMain") << "app start" << Qt::endl << "start time:" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));

    QString port_error;
    if (!PortOptions::apply(QCoreApplication::arguments(), &port_error))
        LOG_ENTRY() << port_error;

    Q_INIT_RESOURCE(pic);
    MainWindowWidget window;
    window.show();
    return app.exec();
}
