#include "portoptions.h"

#include "utilities/configs.h"
#include "utilities/logentry.h"
#include "uart.h"

namespace {

const QString kPortOption = QStringLiteral("--port");
const QString kPortOptionWithValue = QStringLiteral("--port=");
const QString kMissingName = QStringLiteral("--port needs the name of a serial port, for example --port /dev/ttyUSB0");

}

QStringList PortOptions::named_ports(const QStringList &arguments, QString *error)
{
    QStringList names;
    bool name_missing = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == kPortOption) {
            // An option that follows at once is not taken for a port name.
            const bool has_name = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"));
            // The increment consumes the name, so the loop does not read it again as an option.
            // After the program name, `--port a --port --port=b` gives a and b, and the second
            // --port counts as missing its name.
            if (has_name)
                names << arguments.at(++i);
            else
                name_missing = true;
        } else if (argument.startsWith(kPortOptionWithValue)) {
            const QString name = argument.mid(kPortOptionWithValue.size());
            if (name.isEmpty())
                name_missing = true;
            else
                names << name;
        }
    }
    // Without a missing name the caller's text stays untouched here, whereas apply() overwrites it
    // on each call, with an empty text on success.
    if (name_missing && error)
        *error = kMissingName;
    return names;
}

bool PortOptions::apply(const QStringList &arguments, QString *error)
{
    QString problem;
    const QStringList names = named_ports(arguments, &problem);
    if (!names.isEmpty())
        LOG_ENTRY().noquote() << "ports named on the command line:" << logentry::quoted_list(names);
    if (!problem.isEmpty())
        LOG_ENTRY() << problem;
    Uart::set_named_ports(names);
    if (error)
        *error = problem;
    return problem.isEmpty();
}

void PortOptions::apply_banned_ports()
{
    const Configs *configs = Configs::get_instance();
    if (configs->file_exist())
        Uart::set_banned_ports(configs->get_ban_port_list());
}
