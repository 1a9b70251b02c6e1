#include "boxesfixture.h"
#include "linkwait.h"
#include "process/communication.h"
#include "toolprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <unistd.h>

// k7q2tool holding its boxes: a run keeps its box through the reboot, a
// station notices boxes coming and going and takes its workers with it when
// it dies, named ports without a box and records that cannot be written are
// told, and Ctrl-C stops a single upgrade as it says.
class TestCliStation : public QObject, private BoxesFixture
{
    Q_OBJECT

private:
    static constexpr int kRunMsec = 120000;

    QString tool_path() const { return QStringLiteral(K7_DIST_DIR "/k7q2tool"); }

    ToolProcess tool(const QStringList &arguments) const
    {
        return ToolProcess::run(tool_path(), arguments, installation->path(), kRunMsec);
    }

    void start(QProcess &process, const QStringList &arguments) const
    {
        process.setWorkingDirectory(installation->path());
        process.start(tool_path(), arguments);
        QVERIFY(process.waitForStarted());
    }

    static bool ended(QProcess &process)
    {
        return wait_until([&] { return process.state() == QProcess::NotRunning; }, kRunMsec);
    }

    static QList<QJsonObject> json_lines(const QByteArray &text)
    {
        QList<QJsonObject> lines;
        for (const QByteArray &line : text.split('\n')) {
            if (!line.trimmed().isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        }
        return lines;
    }

    QList<QJsonObject> records(const QString &name) const
    {
        QFile file(installation->file_path(name));
        return file.open(QIODevice::ReadOnly) ? json_lines(file.readAll()) : QList<QJsonObject>();
    }

    static QJsonObject summary_of(const QList<QJsonObject> &lines)
    {
        return lines.isEmpty() ? QJsonObject() : lines.last().value("summary").toObject();
    }

    // The children of a process, from the system's process table.
    static QList<pid_t> children_of(pid_t parent)
    {
        QList<pid_t> children;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ppid ...: the name may hold spaces, its ")" ends it.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toInt() == parent)
                children << pid_t(entry.toInt());
        }
        return children;
    }

    // Gone, or a zombie nobody reaps (a container's first process may not).
    static bool process_gone(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    }

    QStringList ports_of(const std::vector<BoxSimulator *> &chosen) const
    {
        QStringList options;
        for (const BoxSimulator *each : chosen)
            options << QStringLiteral("--port") << each->link_path();
        return options;
    }

    BoxSimulator &plug_silent_box()
    {
        BoxFaults silent;
        silent.silent = true;
        return plug_box(silent);
    }

    // What a terminal shows at the end of a transcript: every line as written,
    // less those taken back by "go up N lines and erase down from there".
    static QStringList screen_of(const QByteArray &transcript)
    {
        static const QRegularExpression take_back(QStringLiteral("\x1b\\[(\\d+)F\x1b\\[J"));
        QStringList screen;
        QString text = QString::fromUtf8(transcript).remove(QLatin1Char('\r'));
        int from = 0;
        const auto add_lines = [&screen](const QString &part) {
            QStringList lines = part.split(QLatin1Char('\n'));
            lines.removeLast();   // what follows the last line break is not a line yet
            screen << lines;
        };
        for (QRegularExpressionMatchIterator it = take_back.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            add_lines(text.mid(from, match.capturedStart() - from));
            for (int n = match.captured(1).toInt(); n > 0 && !screen.isEmpty(); --n)
                screen.removeLast();
            from = match.capturedEnd();
        }
        add_lines(text.mid(from));
        return screen;
    }

    // The station's clock of each stamped line, in seconds, in the order written.
    static QList<int> clock_readings(const QString &text)
    {
        static const QRegularExpression stamp(QStringLiteral("\\[(\\d\\d+):(\\d\\d)\\] "));
        QList<int> seconds;
        for (QRegularExpressionMatchIterator it = stamp.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            seconds << match.captured(1).toInt() * 60 + match.captured(2).toInt();
        }
        return seconds;
    }

    // The progress figures given for one box, in the order written.
    static QList<double> figures_of(const QString &text, const QString &who)
    {
        const QRegularExpression figure(QRegularExpression::escape(who) + QStringLiteral("[ :].*?(\\d+\\.\\d) %"));
        QList<double> figures;
        for (QRegularExpressionMatchIterator it = figure.globalMatch(text); it.hasNext();)
            figures << it.next().captured(1).toDouble();
        return figures;
    }

private slots:
    void init()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    // The first run closes the port while the box reboots; a second run
    // then is refused, names the first one's process, and sends nothing.
    void second_run_during_the_first_ones_reboot_is_refused_naming_it()
    {
        BoxUpgradePlan long_reboot;
        long_reboot.reboot_ms = 4000;
        BoxSimulator &box = plug_box({}, long_reboot);
        int gone = 0;
        connect(&box, &BoxSimulator::unplugged, this, [&gone] { ++gone; });
        QProcess first;
        start(first, {"upgrade", "--port", box.link_path()});
        QVERIFY(wait_until([&] { return gone == 1; }, kRunMsec));
        const int frames = box.received_bytes().size();

        const ToolProcess second = tool({"upgrade", "--json", "--port", box.link_path()});
        QVERIFY2(second.exit_code == 5, second.transcript());
        const QString held = QStringLiteral("failed at port, code held: port %1 is held by another program (process %2")
                                 .arg(box.link_path())
                                 .arg(first.processId());
        QVERIFY2(second.failure_line().contains(held), second.transcript());
        QCOMPARE(second.json_out().value("code").toString(), QStringLiteral("held"));

        QVERIFY(ended(first));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(box.reboot_count(), 1);
        QVERIFY(box.received_bytes().size() >= frames);
        QCOMPARE(box.request_count(0xF1), 0);
    }

    // A second name of the same box (a by-id link beside the device's own
    // name): while the first run waits out the box's reboot, the box is back
    // and answers, but a run through the other name is refused at the
    // box, names the first run, and sends nothing beyond its questions.
    void second_run_through_another_name_is_refused_naming_the_first()
    {
        BoxSimulator &box = plug_box();
        const QString other_name = installation->file_path("by-id-k7q2a");
        QVERIFY(QFile::link(box.link_path(), other_name));
        int back = 0;
        connect(&box, &BoxSimulator::plugged_in, this, [&back] { ++back; });
        QProcess first;
        start(first, {"upgrade", "--port", box.link_path()});
        QVERIFY(wait_until([&] { return back == 1; }, kRunMsec));
        const int chip_types = box.request_count(0xA1);

        const ToolProcess second = tool({"upgrade", "--json", "--port", other_name});
        QVERIFY2(second.exit_code == 5, second.transcript());
        QVERIFY2(second.failure_line().contains("code held: port " + other_name), second.transcript());
        QVERIFY2(second.failure_line().contains(QStringLiteral("(process %1").arg(first.processId())),
                 second.transcript());
        QCOMPARE(second.json_out().value("code").toString(), QStringLiteral("held"));

        QVERIFY(ended(first));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(box.reboot_count(), 1);
        QCOMPARE(box.request_count(0xA1), chip_types);
        QCOMPARE(box.request_count(0xF1), 0);
    }

    // Eight watched ports, seven of them without an answering box; the box
    // goes away for three seconds after its upgrade and is upgraded again.
    void station_upgrades_a_box_replugged_among_eight_ports_again()
    {
        BoxSimulator &box = plug_box();
        std::vector<BoxSimulator *> ports{&box};
        for (int i = 0; i < 7; ++i)
            ports.push_back(&plug_silent_box());
        QProcess station;
        start(station, QStringList{"upgrade", "--watch", "--json", "--record", "records.jsonl"} + ports_of(ports));
        QVERIFY2(wait_until([&] { return records("records.jsonl").size() == 1; }, kRunMsec),
                 station.readAllStandardError().constData());

        box.stop();
        Communication::delay_msec(3000);
        QVERIFY(box.start());
        QVERIFY2(wait_until([&] { return records("records.jsonl").size() == 2; }, kRunMsec),
                 station.readAllStandardError().constData());
        ::kill(pid_t(station.processId()), SIGINT);
        QVERIFY(ended(station));

        QCOMPARE(box.reboot_count(), 2);
        for (const QJsonObject &record : records("records.jsonl"))
            QCOMPARE(record.value("result").toString(), QStringLiteral("verified"));
        const QList<QJsonObject> lines = json_lines(station.readAllStandardOutput());
        const QJsonObject summary = summary_of(lines);
        QCOMPARE(summary.value("verified").toInt(), 2);
        QCOMPARE(summary.value("silent_ports").toArray().size(), 7);
        const int silent_lines = int(std::count_if(lines.begin(), lines.end(), [](const QJsonObject &line) {
            return line.value("result").toString() == "no-box";
        }));
        QCOMPARE(silent_lines, 7);
        QCOMPARE(station.exitCode(), 3);
    }

    // The box vanishes in the middle of the transfer and is plugged in again
    // at once: its worker fails, and the box is upgraded again.
    void box_that_vanished_mid_transfer_is_upgraded_again_when_back()
    {
        BoxFaults vanishing;
        vanishing.vanish_at_packet = 3;
        BoxSimulator &box = plug_box(vanishing);
        int gone = 0;
        connect(&box, &BoxSimulator::unplugged, this, [&gone] { ++gone; });
        QProcess station;
        start(station, {"upgrade", "--watch", "--json", "--record", "records.jsonl", "--port", box.link_path()});
        QVERIFY(wait_until([&] { return gone == 1; }, kRunMsec));
        Communication::delay_msec(1000);
        box.set_faults({});
        QVERIFY(box.start());

        const auto verified = [&] {
            const QList<QJsonObject> lines = records("records.jsonl");
            return !lines.isEmpty() && lines.last().value("result").toString() == "verified";
        };
        QVERIFY2(wait_until(verified, kRunMsec), station.readAllStandardError().constData());
        ::kill(pid_t(station.processId()), SIGINT);
        QVERIFY(ended(station));
        QCOMPARE(box.reboot_count(), 1);
        const QJsonObject summary = summary_of(json_lines(station.readAllStandardOutput()));
        QCOMPARE(summary.value("verified").toInt(), 1);
        QCOMPARE(summary.value("boxes").toInt(), records("records.jsonl").size());
        QCOMPARE(station.exitCode(), summary.value("failed").toInt() > 0 ? 1 : 0);
    }

    // kill -9 of a station in the middle of a transfer: its worker ends with
    // it, and the port is free for the next run at once.
    void killed_station_leaves_no_worker_and_the_port_free()
    {
        BoxFaults slow;
        slow.ack_delay_ms = 200;
        BoxSimulator &box = plug_box(slow);
        QProcess station;
        start(station, {"upgrade", "--watch", "--port", box.link_path()});
        QVERIFY(wait_until([&] { return box.request_count(0xA3) >= 1; }, kRunMsec));
        const QList<pid_t> workers = children_of(pid_t(station.processId()));
        QCOMPARE(workers.size(), 1);

        ::kill(pid_t(station.processId()), SIGKILL);
        QVERIFY(ended(station));
        QVERIFY(wait_until([&] { return process_gone(workers.first()); }, 5000));
        box.set_faults({});
        const ToolProcess scan = tool({"scan", "--port", box.link_path()});
        QVERIFY2(scan.exit_code == 0, scan.transcript());
    }

    // On a terminal each running box has a line of its own that changes in
    // place, stamped with the station's clock; when the boxes are done the
    // screen holds the events and the results, and no box line is left over.
    // A terminal too small for every box shows those that fit and counts
    // the rest, each line cut to its width.
    void station_on_a_terminal_keeps_a_line_per_box_in_place_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("shown");
        QTest::newRow("room for every box") << 2 << QString() << 2;
        QTest::newRow("four rows, three boxes") << 3 << QStringLiteral("stty rows 4 cols 60; ") << 1;
    }

    void station_on_a_terminal_keeps_a_line_per_box_in_place()
    {
        QFETCH(int, count);
        QFETCH(QString, size);
        QFETCH(int, shown);
        QStringList who;
        QStringList command{tool_path(), "upgrade", "--all"};
        for (int number = 0; number < count; ++number) {
            BoxIdentity identity;
            identity.serial = QStringLiteral("TTY-%1").arg(number);
            const BoxSimulator &plugged = plug_box({}, {}, identity);
            who << plugged.link_path() + QLatin1Char(' ') + identity.serial;
            command << QStringLiteral("--port") << plugged.link_path();
        }
        for (QString &word : command)
            word = QLatin1Char('\'') + word + QLatin1Char('\'');
        QProcess terminal;
        terminal.setWorkingDirectory(installation->path());
        terminal.start(QStringLiteral("script"), {"-qfec", size + command.join(QLatin1Char(' ')), "/dev/null"});
        QVERIFY(terminal.waitForStarted());
        QVERIFY(ended(terminal));
        const QByteArray transcript = terminal.readAllStandardOutput();
        QVERIFY2(terminal.exitCode() == 0, transcript.constData());

        const QString text = QString::fromUtf8(transcript);
        const int drawn = shown < count ? shown + 1 : count;
        QVERIFY2(text.contains(QStringLiteral("\x1b[%1F\x1b[J").arg(drawn)), transcript.constData());
        QVERIFY2(!text.contains(QStringLiteral("\x1b[%1F").arg(drawn + 1)), transcript.constData());
        for (int number = 0; number < shown; ++number) {
            const QList<double> figures = figures_of(text, who.at(number));
            QVERIFY2(figures.size() >= 5, qPrintable(who.at(number)));
            QVERIFY2(std::is_sorted(figures.begin(), figures.end()), qPrintable(who.at(number)));
        }
        if (shown < count) {
            QVERIFY2(text.contains(QStringLiteral(" and %1 more boxes running").arg(count - shown)),
                     transcript.constData());
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                const QString box_line = line.section(QStringLiteral("\x1b[J"), -1).remove(QLatin1Char('\r'));
                if (box_line.contains(QStringLiteral(" %  ")))
                    QVERIFY2(box_line.size() <= 59, qPrintable(box_line));
            }
        }
        const QList<int> clock = clock_readings(text);
        QVERIFY(std::is_sorted(clock.begin(), clock.end()));

        const QStringList screen = screen_of(transcript);
        const QString on_screen = screen.join(QLatin1Char('\n'));
        QVERIFY2(!on_screen.contains(QStringLiteral(" %  ")) && !on_screen.contains(QStringLiteral("more boxes")),
                 qPrintable(on_screen));
        for (const QString &box : who)
            QVERIFY2(on_screen.contains(box + QStringLiteral(": found, upgrading")), qPrintable(on_screen));
        QVERIFY2(screen.last().startsWith(QStringLiteral("%1 box(es): %1 verified, 0 failed").arg(count)),
                 qPrintable(on_screen));
    }

    // Off a terminal, a box that waits says so at least every quiet_word_msec:
    // here a box silent after its reboot, which the run waits 30 s for.
    void waiting_box_is_never_silent_in_a_log()
    {
        installation->set_setting("station", "quiet_word_msec", 2000);
        BoxIdentity identity;
        identity.serial = QStringLiteral("QUIET-ONE");
        BoxSimulator &plugged = plug_box({}, {}, identity);
        connect(&plugged, &BoxSimulator::unplugged, &plugged, [&plugged] {
            BoxFaults faults;
            faults.status_silent = true;
            plugged.set_faults(faults);
        });
        QProcess station;
        QByteArray said;
        connect(&station, &QProcess::readyReadStandardError, this, [&] {
            said += station.readAllStandardError();
            if (said.count("still ") >= 5)
                plugged.set_faults({});
        });
        start(station, {"upgrade", "--all", "--port", plugged.link_path()});
        QVERIFY(ended(station));
        said += station.readAllStandardError();
        QVERIFY2(station.exitCode() == 0, said.constData());

        const QString who = plugged.link_path() + QStringLiteral(" QUIET-ONE");
        QVERIFY2(said.count(who.toUtf8() + ": still ") >= 5, said.constData());
        const QList<double> figures = figures_of(QString::fromUtf8(said), who);
        QVERIFY(std::is_sorted(figures.begin(), figures.end()));
        const QList<int> clock = clock_readings(QString::fromUtf8(said));
        QVERIFY(std::is_sorted(clock.begin(), clock.end()));
        QVERIFY2(!said.contains('\x1b'), said.constData());
    }

    void all_reports_a_named_port_where_no_box_answers()
    {
        BoxSimulator &good = plug_box();
        BoxSimulator &silent = plug_silent_box();
        const ToolProcess run = tool({"upgrade", "--all", "--json", "-p", good.link_path(), "-p", silent.link_path()});
        QVERIFY2(run.exit_code == 3, run.transcript());
        const QList<QJsonObject> lines = json_lines(run.out);
        const auto no_box = std::find_if(lines.begin(), lines.end(), [](const QJsonObject &line) {
            return line.value("result").toString() == "no-box";
        });
        QVERIFY2(no_box != lines.end(), run.transcript());
        QCOMPARE(no_box->value("port").toString(), silent.link_path());
        const QJsonObject summary = summary_of(lines);
        QCOMPARE(summary.value("verified").toInt(), 1);
        QCOMPARE(summary.value("silent_ports").toArray(), QJsonArray{silent.link_path()});

        const ToolProcess text = tool({"upgrade", "--all", "-p", good.link_path(), "-p", silent.link_path()});
        QCOMPARE(text.exit_code, 3);
        QVERIFY2(text.out.contains(silent.link_path().toUtf8() + "  no box answered"), text.transcript());
        QVERIFY2(text.out.contains("no box answered on " + silent.link_path().toUtf8()), text.transcript());
    }

    // A record file on a full disk: the failure is a JSON object as well as a
    // line, and the box does not count as verified.
    void record_that_cannot_be_written_is_told_in_json_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("single") << QStringList{};
        QTest::newRow("all") << QStringList{"--all"};
    }

    void record_that_cannot_be_written_is_told_in_json()
    {
        QFETCH(QStringList, mode);
        BoxSimulator &box = plug_box();
        const ToolProcess run =
            tool(QStringList{"upgrade", "--json", "--record", "/dev/full", "--port", box.link_path()} + mode);
        QVERIFY2(run.exit_code == 1, run.transcript());
        QVERIFY2(run.err.contains("k7q2tool upgrade: failed at record, code write: cannot append a record to /dev/full"),
                 run.transcript());
        const QByteArray out = QByteArray(run.out).replace(" ", "");
        QVERIFY2(out.contains("\"stage\":\"record\""), run.transcript());
        if (!mode.isEmpty()) {
            const QJsonObject summary = summary_of(json_lines(run.out));
            QCOMPARE(summary.value("verified").toInt(), 0);
            QCOMPARE(summary.value("failed").toInt(), 1);
            QCOMPARE(summary.value("unrecorded").toInt(), 1);
        }
    }

    // Ctrl-C on a single upgrade: at once while only questions were asked;
    // once the package goes out, a first one is told and the run goes on, a
    // second within 5 s stops it.
    void ctrl_c_stops_an_upgrade_as_it_says_data()
    {
        QTest::addColumn<int>("interrupts");
        QTest::addColumn<bool>("before_sending");
        QTest::addColumn<int>("exit_code");
        QTest::newRow("before anything is sent") << 1 << true << 130;
        QTest::newRow("once, during the transfer") << 1 << false << 0;
        QTest::newRow("twice, during the transfer") << 2 << false << 130;
    }

    void ctrl_c_stops_an_upgrade_as_it_says()
    {
        QFETCH(int, interrupts);
        QFETCH(bool, before_sending);
        QFETCH(int, exit_code);
        BoxFaults faults;
        faults.silent = before_sending;
        faults.ack_delay_ms = 100;
        BoxSimulator &box = plug_box(faults);
        QProcess run;
        start(run, {"upgrade", "--json", "--port", box.link_path()});
        const quint8 first_frame = before_sending ? 0xB1 : 0xA3;
        QVERIFY(wait_until([&] { return box.request_count(first_frame) >= 1; }, kRunMsec));
        for (int i = 0; i < interrupts; ++i) {
            ::kill(pid_t(run.processId()), SIGINT);
            Communication::delay_msec(300);
        }
        QVERIFY(ended(run));
        const QByteArray err = run.readAllStandardError();
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.exitCode() == exit_code, err.constData());
        if (exit_code == 130) {
            const QJsonObject failure = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
            QCOMPARE(failure.value("code").toString(), QStringLiteral("interrupted"));
            QCOMPARE(failure.value("stage").toString(),
                     before_sending ? QStringLiteral("discovery") : QStringLiteral("burning"));
            QVERIFY2(err.contains("code interrupted"), err.constData());
        }
        QCOMPARE(err.contains("press Ctrl-C again within 5 s"), !before_sending);
        if (!before_sending && interrupts == 2)
            QVERIFY(box.packets_received() < 10);
    }
};

QTEST_GUILESS_MAIN(TestCliStation)
#include "tst_cli_station.moc"
