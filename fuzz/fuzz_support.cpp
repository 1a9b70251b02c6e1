/*
 * Readies a process for fuzzing Qt code, with its log output discarded, and ends it with a report
 * when a case returns broken promises.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace {

void drop_message(QtMsgType, const QMessageLogContext &, const QString &) {}

}

void prepare_fuzz_process()
{
    // QCoreApplication keeps a reference to argc and the argv pointer, so both must live as long
    // as the application object.
    static int argc = 1;
    static char name[] = "k7q2-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    qInstallMessageHandler(drop_message);
}

void fail_on_broken(const QStringList &broken, size_t input_size)
{
    if (broken.isEmpty())
        return;
    std::fprintf(stderr, "%zu input bytes broke %d promise(s):\n%s\n", input_size, int(broken.size()),
                 qPrintable(broken.join(QLatin1Char('\n'))));
    std::abort();
}
