// k7q2-boxsim: a simulated box on a pseudo-terminal, for demonstrations and
// for trying the tool without hardware. Runs until SIGINT or SIGTERM, then
// removes its link.

#include "boxsimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
}

// Signals arrive on a socket, so the quit happens in the event loop, where
// the box can take its link away cleanly.
bool quit_on_termination(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

struct Option
{
    const char *name;
    const char *help;
    const char *value;  // null for a switch
};

const Option kOptions[] = {
    {"link", "Path of the link to the box's serial device (required).", "path"},
    {"model", "Model name in the version reply (default K7Q2A).", "text"},
    {"version", "Version text in the version reply (default V1.0.6.6).", "text"},
    {"serial", "Serial number text in the version reply.", "text"},
    {"codes", "Unit codes TX1,TX2,RX,box (default 1,1,2,3).", "list"},
    {"no-rtx", "The box reports no radio-module support.", nullptr},
    {"reboot-ms", "How long the box is gone while it reboots (default 300).", "ms"},
    {"waiting-replies", "Status replies 'waiting' after a reboot (default 1).", "count"},
    {"upgrading-replies", "Status replies 'upgrading' before the end (default 4).", "count"},
    {"legacy-firmware", "Old firmware: no status replies until a first package replaced it.", nullptr},
    {"keep-files", "Write every received file into this folder.", "folder"},
    {"silent", "Never answer.", nullptr},
    {"wrong-command", "Answer with this command byte (hexadecimal).", "byte"},
    {"corrupt-checksum", "Answer with a wrong checksum.", nullptr},
    {"split", "Write each reply in this many pieces.", "count"},
    {"split-gap-ms", "Gap between the pieces of a reply (default 10).", "ms"},
    {"reply-delay-ms", "Pause before each reply.", "ms"},
    {"throttle", "Carry bytes no faster than a 115200-baud line.", nullptr},
    {"no-status", "Never answer the status query.", nullptr},
    {"drop-ack", "Lose the acknowledgement of this packet once.", "packet"},
    {"ack-delay-ms", "Pause before each packet acknowledgement.", "ms"},
    {"fail-code", "End the box's own upgrade with this failure code.", "code"},
    {"vanish-at", "Unplug when this packet arrives.", "packet"},
    {"refuse-chip-type", "Never answer the chip type.", nullptr},
    {"refuse-file-name", "Never answer the file name and size.", nullptr},
    {"refuse-burn-order", "Never answer the order to burn the stored package.", nullptr},
    {"wrong-versions", "Report versions other than the package's after the upgrade.", nullptr},
};

int number(const QCommandLineParser &parser, const char *name, int fallback, int base = 10)
{
    if (!parser.isSet(QLatin1String(name)))
        return fallback;
    bool ok = false;
    const int value = parser.value(QLatin1String(name)).toInt(&ok, base);
    if (!ok) {
        QTextStream(stderr) << "--" << name << " wants a number, not " << parser.value(QLatin1String(name))
                            << Qt::endl;
        ::exit(2);
    }
    return value;
}

BoxIdentity identity_from(const QCommandLineParser &parser)
{
    BoxIdentity identity;
    if (parser.isSet(QStringLiteral("model")))
        identity.model = parser.value(QStringLiteral("model"));
    if (parser.isSet(QStringLiteral("version")))
        identity.version = parser.value(QStringLiteral("version"));
    if (parser.isSet(QStringLiteral("serial")))
        identity.serial = parser.value(QStringLiteral("serial"));
    if (parser.isSet(QStringLiteral("codes"))) {
        const QStringList codes = parser.value(QStringLiteral("codes")).split(QLatin1Char(','));
        quint8 *fields[] = {&identity.sn_code.tx1_code, &identity.sn_code.tx2_code,
                            &identity.sn_code.rx_code, &identity.sn_code.box_code};
        if (codes.size() != 4) {
            QTextStream(stderr) << "--codes wants four numbers: TX1,TX2,RX,box" << Qt::endl;
            ::exit(2);
        }
        for (int i = 0; i < 4; ++i)
            *fields[i] = quint8(codes[i].toInt());
    }
    if (parser.isSet(QStringLiteral("no-rtx")))
        identity.sn_code.rtx_support = 0;
    return identity;
}

BoxFaults faults_from(const QCommandLineParser &parser)
{
    BoxFaults faults;
    faults.silent = parser.isSet(QStringLiteral("silent"));
    faults.wrong_command = quint8(number(parser, "wrong-command", 0, 16));
    faults.corrupt_checksum = parser.isSet(QStringLiteral("corrupt-checksum"));
    faults.split_pieces = number(parser, "split", faults.split_pieces);
    faults.split_gap_ms = number(parser, "split-gap-ms", faults.split_gap_ms);
    faults.reply_delay_ms = number(parser, "reply-delay-ms", 0);
    faults.throttle = parser.isSet(QStringLiteral("throttle"));
    faults.status_silent = parser.isSet(QStringLiteral("no-status"));
    faults.drop_ack_of_packet = number(parser, "drop-ack", 0);
    faults.ack_delay_ms = number(parser, "ack-delay-ms", 0);
    faults.fail_code = number(parser, "fail-code", 0);
    faults.vanish_at_packet = number(parser, "vanish-at", 0);
    faults.refuse_chip_type = parser.isSet(QStringLiteral("refuse-chip-type"));
    faults.refuse_file_name = parser.isSet(QStringLiteral("refuse-file-name"));
    faults.refuse_burn_order = parser.isSet(QStringLiteral("refuse-burn-order"));
    faults.wrong_versions_after_upgrade = parser.isSet(QStringLiteral("wrong-versions"));
    return faults;
}

BoxUpgradePlan plan_from(const QCommandLineParser &parser)
{
    BoxUpgradePlan plan;
    plan.reboot_ms = number(parser, "reboot-ms", plan.reboot_ms);
    plan.waiting_replies = number(parser, "waiting-replies", plan.waiting_replies);
    plan.upgrading_replies = number(parser, "upgrading-replies", plan.upgrading_replies);
    plan.legacy_firmware = parser.isSet(QStringLiteral("legacy-firmware"));
    plan.keep_files_folder = parser.value(QStringLiteral("keep-files"));
    return plan;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("k7q2-boxsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated K7Q2 box on a pseudo-terminal. Open the link like a serial port."));
    parser.addHelpOption();
    for (const Option &option : kOptions) {
        if (option.value)
            parser.addOption({QLatin1String(option.name), QLatin1String(option.help), QLatin1String(option.value)});
        else
            parser.addOption({QLatin1String(option.name), QLatin1String(option.help)});
    }
    parser.process(app);

    const QString link = parser.value(QStringLiteral("link"));
    if (link.isEmpty()) {
        QTextStream(stderr) << "--link PATH is required; see --help" << Qt::endl;
        return 2;
    }
    if (!quit_on_termination(app)) {
        QTextStream(stderr) << "cannot watch for termination signals" << Qt::endl;
        return 1;
    }

    BoxSimulator box(link);
    box.set_identity(identity_from(parser));
    box.set_faults(faults_from(parser));
    box.set_upgrade_plan(plan_from(parser));
    if (!box.start()) {
        QTextStream(stderr) << "cannot start the box: " << box.error_text() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << link << Qt::endl;
    return app.exec();
}
