#include "utilities/logentry.h"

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

QString quoted_list(const QStringList &entries)
{
    QStringList quoted;
    for (const QString &entry : entries) {
        QString text;
        QDebug(&text).nospace() << entry;
        quoted << text;
    }
    return QLatin1Char('(') + quoted.join(QLatin1String(", ")) + QLatin1Char(')');
}

QString source_path(const char *file)
{
    // The build hands us absolute paths; the log names files as the project
    // tree does, relative to the build folder: sources by their path inside
    // src/, files beside src/ (the simulator, tests) from the project root.
    QString path = QString::fromUtf8(file);
    const QString root = QString::fromUtf8(K7_SOURCE_ROOT);
    // A compiler cache shared between work trees hands paths relative to
    // the build folder instead; from a build folder inside the tree,
    // climbing out of it leads to the root.
    if (path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1String("./"))) {
        while (path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1String("./")))
            path = path.mid(path.indexOf(QLatin1Char('/')) + 1);
        path.prepend(root);
    }
    QString inside = path;
    if (path.startsWith(root + QLatin1String("src/")))
        inside = path.mid(root.size() + 4);
    else if (path.startsWith(root))
        inside = path.mid(root.size());
    else if (path.contains(QLatin1String(kSourceFolder)))
        inside = path.mid(path.lastIndexOf(QLatin1String(kSourceFolder)) + int(std::strlen(kSourceFolder)));
    return QLatin1String(kProjectPrefix) + inside;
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
    QDebug debug = qDebug();
    debug << Qt::endl << "console: [";
    return write_header(debug, file, line, function);
}

}
