// k7q2-boxsim: simulated boxes on pseudo-terminals, for demonstrations and
// for trying the tool without hardware. One box behind --link, or with
// --boxes N as many boxes behind LINK.1 ... LINK.N, each with its own serial
// number and, through --box, its own options. Runs until SIGINT or SIGTERM,
// then removes its links.

#include "boxsimulator.h"
#include "core/toolversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <memory>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// End 0 is watched by the event loop, end 1 is written by the signal handler. It is global because
// a handler is passed nothing but the signal number.
int signal_pipe[2] = {-1, -1};

void on_signal(int)
{
    // A handler may call only async-signal-safe functions. write() is one of them,
    // QCoreApplication::quit() is not, so a single byte carries the request.
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
}

// Signals arrive on a socket, so the quit happens in the event loop, where
// the box can take its link away cleanly.
bool quit_on_termination(QCoreApplication &app)
{
    // Comes before sigaction(), so the handler cannot run while the descriptors are still -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return false;
    // A signal that comes before app.exec() is not lost: its byte waits in the socket and the
    // notifier fires once the loop runs. The byte is not read back, as the first activation
    // already ends the loop.
    auto *notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// One row of the option table. add_options() looks at value to decide whether the option takes an
// argument.
struct Option
{
    const char *name;
    const char *help;
    const char *value;  // null for a switch
};

// Both main()'s parser and the separate parser of each box in --boxes are filled from this table.
// The names must match the strings asked for further down, since QCommandLineParser treats an
// undefined option as not set.
const Option kOptions[] = {
    {"link", "Path of the link to the box's serial device (required).", "path"},
    {"model", "Model name in the version reply (default K7Q2A).", "text"},
    {"box-version", "Version text in the version reply (default V1.0.6.6).", "text"},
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
    {"fail-code", "End the box's own upgrade with this status code: 7, 8, 9, 10, 15, 16 and 17 end it as "
                  "failed; 19 ends it well; 3-6 and 12-14 leave it upgrading, any other code waiting.", "code"},
    {"vanish-at", "Unplug when this packet arrives.", "packet"},
    {"refuse-chip-type", "Never answer the chip type.", nullptr},
    {"refuse-file-name", "Never answer the file name and size.", nullptr},
    {"refuse-burn-order", "Never answer the order to burn the stored package.", nullptr},
    {"wrong-versions", "Report versions other than the package's after the upgrade.", nullptr},
    {"boxes", "Serve this many boxes, behind LINK.1 ... LINK.N; their serial\n"
              "numbers count up from --serial.", "count"},
    {"box", "An option for box I only, for example --box 3:fail-code=8 or\n"
            "--box 2:silent; may be given more than once.", "I:option[=value]"},
    {"plug-in-gap-ms", "With --boxes: plug box I in (I-1) times this long after the start.", "ms"},
};

// Options that describe the whole set of boxes, never one of them.
const char *const kSharedOnlyOptions[] = {"link", "boxes", "box", "plug-in-gap-ms"};

// Ends the process with status 2 without unwinding the stack; a box that fails to start gives
// status 1 instead. Callers count on it not returning and have no error path after it. They all
// run before the first start() of a box.
[[noreturn]] void refuse(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
    ::exit(2);
}

// An absent option gives the fallback, but one that is present and unreadable ends the program:
// --split x is refused, not ignored. Values too large for an int are unreadable too. Range checks
// are left to the caller.
int number(const QCommandLineParser &parser, const char *name, int fallback, int base = 10)
{
    if (!parser.isSet(QLatin1String(name)))
        return fallback;
    bool ok = false;
    const int value = parser.value(QLatin1String(name)).toInt(&ok, base);
    if (!ok)
        refuse(QStringLiteral("--%1 wants a number, not %2").arg(QLatin1String(name), parser.value(QLatin1String(name))));
    return value;
}

void add_options(QCommandLineParser &parser)
{
    for (const Option &option : kOptions) {
        // The value name is what makes the parser demand an argument. For a switch, an argument as
        // in --silent=1 is a parse error.
        if (option.value)
            parser.addOption({QLatin1String(option.name), QLatin1String(option.help), QLatin1String(option.value)});
        else
            parser.addOption({QLatin1String(option.name), QLatin1String(option.help)});
    }
}

// The serial number of box `index` (from 1): the trailing number of `serial`
// counted up, at its width (K7Q2A0000001, K7Q2A0000002 ...), or "-index"
// appended when the text ends without a number.
QString numbered_serial(const QString &serial, int index)
{
    // Scans from the end, so only the last run of digits counts: in K7Q2A0000009 it stops at the A
    // and leaves the 7 and 2 of the model alone.
    int digits_from = serial.size();
    while (digits_from > 0 && serial.at(digits_from - 1).isDigit())
        --digits_from;
    const QString digits = serial.mid(digits_from);
    if (digits.isEmpty())
        return serial + QLatin1Char('-') + QString::number(index);
    // Box 1 keeps the number as given. For box 2, K7Q2A0000009 gives 9 + 1 = 10, padded to seven
    // digits: K7Q2A0000010. Padding does not cut, so A99 becomes A100, one character longer.
    const qulonglong number = digits.toULongLong() + qulonglong(index - 1);
    return serial.left(digits_from) + QString::number(number).rightJustified(digits.size(), QLatin1Char('0'));
}

// The --box options meant for box `index` (from 1), as ordinary options.
QStringList options_of_box(const QStringList &box_options, int index, int count)
{
    // Every entry is checked, also those for other boxes, so a malformed --box 3:... already stops
    // the program while box 1 is being set up.
    QStringList own;
    for (const QString &box_option : box_options) {
        const int colon = box_option.indexOf(QLatin1Char(':'));
        bool ok = false;
        const int target = box_option.left(colon).toInt(&ok);
        const QString option = box_option.mid(colon + 1);
        // The colon needs its own test: without one, left(-1) and mid(0) both return the whole
        // text, and a bare "3" would pass as box 3 with the option "3".
        if (colon < 0 || !ok || target < 1 || target > count || option.isEmpty())
            refuse(QStringLiteral("--box wants I:option[=value] with I from 1 to %1, not %2").arg(count).arg(box_option));
        // Everything up to the first equals sign, or the whole text for a switch, so link and
        // link=PATH are both caught below. Names that do not exist pass here and fail later in the
        // parser of setup_of_box().
        const QString name = option.section(QLatin1Char('='), 0, 0);
        for (const char *shared : kSharedOnlyOptions) {
            if (name == QLatin1String(shared))
                refuse(QStringLiteral("--%1 is not an option of one box").arg(name));
        }
        if (target == index)
            own << QStringLiteral("--") + option;
    }
    return own;
}

BoxIdentity identity_from(const QCommandLineParser &parser)
{
    BoxIdentity identity;
    // Fields are overwritten only when their option is given; otherwise the initial values of
    // BoxIdentity stand.
    if (parser.isSet(QStringLiteral("model")))
        identity.model = parser.value(QStringLiteral("model"));
    if (parser.isSet(QStringLiteral("box-version")))
        identity.version = parser.value(QStringLiteral("box-version"));
    if (parser.isSet(QStringLiteral("serial")))
        identity.serial = parser.value(QStringLiteral("serial"));
    if (parser.isSet(QStringLiteral("codes"))) {
        const QStringList codes = parser.value(QStringLiteral("codes")).split(QLatin1Char(','));
        // Must stay in the order of the --codes list: 1,1,2,3 puts 1 into tx1_code and tx2_code, 2
        // into rx_code and 3 into box_code. The size check below keeps the loop inside the list.
        quint8 *fields[] = {&identity.sn_code.tx1_code, &identity.sn_code.tx2_code,
                            &identity.sn_code.rx_code, &identity.sn_code.box_code};
        if (codes.size() != 4)
            refuse(QStringLiteral("--codes wants four numbers: TX1,TX2,RX,box"));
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
    // Read as hexadecimal, so bb gives 187; without the option the field is 0.
    faults.wrong_command = quint8(number(parser, "wrong-command", 0, 16));
    faults.corrupt_checksum = parser.isSet(QStringLiteral("corrupt-checksum"));
    // Passes the field's present value as the fallback, so an absent option leaves the default of
    // BoxFaults in place.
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
    // The defaults come from BoxUpgradePlan. The help texts in kOptions state such numbers as well
    // and have to be kept in step by hand.
    plan.reboot_ms = number(parser, "reboot-ms", plan.reboot_ms);
    plan.waiting_replies = number(parser, "waiting-replies", plan.waiting_replies);
    plan.upgrading_replies = number(parser, "upgrading-replies", plan.upgrading_replies);
    plan.legacy_firmware = parser.isSet(QStringLiteral("legacy-firmware"));
    plan.keep_files_folder = parser.value(QStringLiteral("keep-files"));
    return plan;
}

// One simulated box: where it is linked and how it behaves.
struct BoxSetup
{
    QString link;
    BoxIdentity identity;
    BoxFaults faults;
    BoxUpgradePlan plan;
};

BoxSetup setup_from(const QCommandLineParser &parser, const QString &link)
{
    // The link is passed in, not read from the parser, because with --boxes each box has a path of
    // its own.
    return BoxSetup{link, identity_from(parser), faults_from(parser), plan_from(parser)};
}

// Box I of --boxes N: the shared options, then its own --box options, which
// win. Its serial number is counted up from the shared one unless it has
// its own.
BoxSetup setup_of_box(const QCommandLineParser &shared, const QStringList &arguments, int index, int count)
{
    const QStringList own = options_of_box(shared.values(QStringLiteral("box")), index, count);
    QCommandLineParser parser;
    add_options(parser);
    // value() returns the last occurrence, so the box's own options win by standing after the
    // shared ones. A switch can only be added this way: --silent given for all boxes cannot be
    // taken back for one. This parser knows neither --help nor -V, which main() has dealt with
    // before.
    if (!parser.parse(arguments + own))
        refuse(parser.errorText());
    BoxSetup setup = setup_from(parser, shared.value(QStringLiteral("link")) + QLatin1Char('.') + QString::number(index));
    // Looks in own because the parser also sees the shared --serial and could not tell the two
    // apart. The pattern needs an equals sign or the end after the name, so a longer option name
    // would not match.
    const bool own_serial = !own.filter(QRegularExpression(QStringLiteral("^--serial(=|$)"))).isEmpty();
    if (!own_serial)
        setup.identity.serial = numbered_serial(setup.identity.serial, index);
    return setup;
}

// The number of boxes --boxes asks for, 0 for one box behind --link itself;
// a command line that names no link or mixes the forms is refused.
int checked_box_count(const QCommandLineParser &parser)
{
    if (parser.value(QStringLiteral("link")).isEmpty())
        refuse(QStringLiteral("--link PATH is required; see --help"));
    // 0 stands for an absent --boxes, so an explicit --boxes 0 has to be refused separately below.
    const int count = number(parser, "boxes", 0);
    if (parser.isSet(QStringLiteral("boxes")) && count < 1)
        refuse(QStringLiteral("--boxes wants at least 1"));
    if (count == 0 && (parser.isSet(QStringLiteral("box")) || parser.isSet(QStringLiteral("plug-in-gap-ms"))))
        refuse(QStringLiteral("--box and --plug-in-gap-ms go with --boxes"));
    return count;
}

std::vector<BoxSetup> setups_from(const QCommandLineParser &parser, const QStringList &arguments, int count)
{
    // All setups are worked out before boxes_for() creates the first box, so a mistake in the
    // options of box 3 ends the program before box 1 exists.
    std::vector<BoxSetup> setups;
    if (count == 0)
        setups.push_back(setup_from(parser, parser.value(QStringLiteral("link"))));
    for (int index = 1; index <= count; ++index)
        setups.push_back(setup_of_box(parser, arguments, index, count));
    return setups;
}

std::vector<std::unique_ptr<BoxSimulator>> boxes_for(const std::vector<BoxSetup> &setups)
{
    std::vector<std::unique_ptr<BoxSimulator>> boxes;
    for (const BoxSetup &setup : setups) {
        // Held by pointer, so a box stays at its address when the vector grows or is moved;
        // plug_in() keeps that raw address in its timers.
        auto box = std::make_unique<BoxSimulator>(setup.link);
        // Identity, faults and plan are all in place before plug_in() calls start().
        box->set_identity(setup.identity);
        box->set_faults(setup.faults);
        box->set_upgrade_plan(setup.plan);
        boxes.push_back(std::move(box));
    }
    return boxes;
}

// Each link is printed once its box is plugged in; one that cannot be
// started ends the program, and the others with it.
void plug_in(const std::vector<std::unique_ptr<BoxSimulator>> &boxes, int gap_ms)
{
    for (size_t i = 0; i < boxes.size(); ++i) {
        BoxSimulator *box = boxes[i].get();
        // With a gap of 500, boxes 1, 2 and 3 start after 0, 500 and 1000 ms; with 0 they all
        // start once the event loop runs. The box is also the timer's context, so a box that is
        // destroyed first is not started.
        QTimer::singleShot(int(i) * gap_ms, box, [box] {
            if (!box->start()) {
                QTextStream(stderr) << "cannot start the box at " << box->link_path() << ": " << box->error_text()
                                    << Qt::endl;
                // Takes effect because the timer fires inside app.exec(); exit() called before the
                // loop runs would be ignored.
                QCoreApplication::exit(1);
                return;
            }
            // Qt::endl flushes, so a script reading this output through a pipe sees the path at
            // once and can open it.
            QTextStream(stdout) << box->link_path() << Qt::endl;
        });
    }
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("k7q2-boxsim"));
    QCoreApplication::setApplicationVersion(ToolVersion::number());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated K7Q2 boxes on pseudo-terminals. Open a link like a serial port."));
    parser.addHelpOption();
    // -V as k7q2tool has it, where -v would be its --verbose.
    const QCommandLineOption version_option({QStringLiteral("V"), QStringLiteral("version")},
                                            QStringLiteral("Displays version information."));
    parser.addOption(version_option);
    add_options(parser);
    // Exits by itself on --help or an option it cannot parse.
    parser.process(app);
    // The version option was added by hand, so process() does not act on it. showVersion() prints
    // and exits, which lets -V work without --link.
    if (parser.isSet(version_option))
        parser.showVersion();

    const int count = checked_box_count(parser);
    if (!quit_on_termination(app)) {
        QTextStream(stderr) << "cannot watch for termination signals" << Qt::endl;
        return 1;
    }
    // Declared after app and therefore destroyed before it, while the QCoreApplication still
    // exists. The raw arguments go along because each box of --boxes parses them again with its
    // own options added.
    const std::vector<std::unique_ptr<BoxSimulator>> boxes = boxes_for(setups_from(parser, app.arguments(), count));
    plug_in(boxes, number(parser, "plug-in-gap-ms", 0));
    // Returns 0 after a termination signal and 1 when a box could not be started.
    return app.exec();
}
