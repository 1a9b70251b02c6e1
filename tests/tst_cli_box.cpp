#include "boxesfixture.h"
#include "hangingdevice.h"
#include "linkwait.h"
#include "process/communication.h"
#include "toolprocess.h"
#include "utilities/installationfolder.h"
#include "utilities/uart.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// k7q2tool against simulated boxes: the real program in a copy of the
// installation folder, the boxes on pseudo-terminals named with --port.
class TestCliBox : public QObject, private BoxesFixture
{
    Q_OBJECT

private:
    // A scan probes about a second per silent port; an upgrade pauses 5 s
    // after the burn. Enough room for both under sanitizers on a busy machine.
    static constexpr int kRunMsec = 120000;

    // Gives one --port pair per plugged-in box, in the order of the list; scan_lists_every_box
    // relies on that order when it matches results to boxes by index. With no box the list is
    // empty and the tool gets no --port at all.
    QStringList port_options() const
    {
        QStringList options;
        for (const auto &box : boxes)
            options << QStringLiteral("--port") << box->link_path();
        return options;
    }

    // The tool with every plugged-in box named with --port, unless the
    // arguments name ports of their own.
    ToolProcess tool(const QStringList &arguments)
    {
        // The search compares whole arguments, so a port has to be passed as two elements,
        // "--port" and its path. Written as "--port=path" it would not be recognised here and the
        // ports of all plugged-in boxes would be added to it.
        const bool own_ports = arguments.contains(QStringLiteral("--port")) || arguments.contains(QStringLiteral("-p"));
        return ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"),
                                own_ports ? arguments : arguments + port_options(), installation->path(), kRunMsec);
    }

    // A file that cannot be opened gives an empty list, the same as a file without records. The
    // station test depends on this: it polls the count from before the tool has created the file.
    QList<QJsonObject> record_lines(const QString &name) const
    {
        QFile file(installation->file_path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QJsonObject> lines;
        // Each record ends with a line break, so splitting "a\nb\n" gives "a", "b" and an empty
        // last piece; skipping empty pieces keeps the size equal to the number of records.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            // A line that is not JSON is an empty object here.
            lines << QJsonDocument::fromJson(line).object();
        }
        return lines;
    }

    // Every decided field of an outcome (a result line, a record line), for
    // the box behind `box`; its first transmitter's version carries its code.
    static void check_outcome(const QJsonObject &outcome, const BoxSimulator &box, bool verified)
    {
        // The checks below return from this helper only: after a mismatch the row is marked as
        // failed, but the calling test goes on with its next statement.
        const int tx_code = box.identity().sn_code.tx1_code;
        QCOMPARE(outcome.value("schema").toInt(), 1);
        QVERIFY(QDateTime::fromString(outcome.value("time").toString(), Qt::ISODate).isValid());
        QCOMPARE(outcome.value("port").toString(), box.link_path());
        QCOMPARE(outcome.value("model").toString(), box.identity().model);
        QCOMPARE(outcome.value("serial").toString(), box.identity().serial);
        QCOMPARE(outcome.value("before").toObject().value("tx1").toString(), QStringLiteral("V1.%1.0.6").arg(tx_code));
        QCOMPARE(outcome.value("result").toString(), verified ? QStringLiteral("verified") : QStringLiteral("failed"));
        QVERIFY(outcome.value("stage").isString());
        // The type is checked instead of the value because toInt() turns a missing field into 0,
        // which would look like a real code.
        QVERIFY(outcome.value("code").isDouble());
        QVERIFY(outcome.value("seconds").toDouble() > 0);
        if (verified) {
            QCOMPARE(outcome.value("after").toObject().value("tx1").toString(), QStringLiteral("V1.%1.0.7").arg(tx_code));
            QCOMPARE(outcome.value("stage").toString(), QStringLiteral("succeeded"));
        } else {
            // After a failure the versions may be anything, depending on how far the run got, so
            // just the presence of the field is required.
            QVERIFY(outcome.contains("after"));
        }
    }

private slots:
    // Qt Test calls this before each data row as well as before each plain test, so every row
    // begins with a folder and a list of boxes of its own. If the set-up fails, the test body is
    // not run and the fixture's own message is reported.
    void init()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    // Runs after a failed row too, since a failing check merely returns from the test function;
    // tests therefore need no clean-up of their own on their early exits.
    void cleanup()
    {
        tear_down();
    }

    void scan_lists_every_box_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::newRow("one box") << QStringList{"V1.0.6.6"};
        QTest::newRow("two boxes") << QStringList{"V1.0.6.6", "V1.0.7.1"};
        // The window shows these as one; the tool lists every box.
        QTest::newRow("two boxes of one version") << QStringList{"V1.0.6.6", "V1.0.6.6"};
    }

    void scan_lists_every_box()
    {
        QFETCH(QStringList, versions);
        for (int i = 0; i < versions.size(); ++i) {
            BoxIdentity identity;
            identity.version = versions.at(i);
            // The serials SN0 and SN1 keep the boxes apart in the row where both have the same
            // version.
            identity.serial = QStringLiteral("SN%1").arg(i);
            plug_box({}, {}, identity);
        }

        const ToolProcess run = tool({"scan", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QJsonArray found = run.json_out().value("boxes").toArray();
        QCOMPARE(found.size(), versions.size());
        // Results are matched by index, so the tool has to list the boxes in the order in which
        // their ports were named, not in the order in which they happened to answer.
        for (int i = 0; i < versions.size(); ++i) {
            const QJsonObject box = found.at(i).toObject();
            QCOMPARE(box.value("entry").toString(), boxes.at(i)->link_path() + " : " + versions.at(i));
            QCOMPARE(box.value("model").toString(), QStringLiteral("K7Q2A"));
            QCOMPARE(box.value("serial").toString(), QStringLiteral("SN%1").arg(i));
            const QJsonObject units = box.value("units").toObject();
            QCOMPARE(units.value("tx1").toString(), QStringLiteral("V1.1.0.6"));
            QCOMPARE(units.value("rx").toString(), QStringLiteral("V1.2.0.6"));
            QCOMPARE(units.value("box").toString(), QStringLiteral("V1.3.0.6"));
            QCOMPARE(units.value("rx_rtx").toString(), QStringLiteral("V1.0.6.5"));
        }
    }

    void scan_text_shows_entry_and_unit_versions()
    {
        plug_box();
        const ToolProcess run = tool({"scan"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QString text = QString::fromUtf8(run.out);
        QVERIFY2(text.contains(boxes.front()->link_path() + " : V1.0.6.6"), run.transcript());
        // The pattern allows any run of spaces after the label, so the column width of the text
        // output can change without breaking the test.
        QVERIFY2(text.contains(QRegularExpression("tx2:\\s+V1\\.1\\.0\\.6")), run.transcript());
        QVERIFY2(!text.contains("DeviceCheck"), "the log must not reach standard output");
    }

    void scan_text_shows_control_characters_of_a_box_escaped_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("shown");
        // The first string holds a real line break, the second a backslash followed by the letter
        // n, which is what has to appear in the output.
        QTest::newRow("a line break") << "X\nresult: FAKE" << "X\\nresult: FAKE";
        // ESC [2J is the terminal sequence that clears the screen and 0x7F is the delete
        // character. They must come out as the visible texts \e and \x7f.
        QTest::newRow("an escape") << "\x1b[2JSN\x7f" << "\\e[2JSN\\x7f";
    }

    // A serial number is the box's data: it can neither print a line of its
    // own nor steer the terminal.
    void scan_text_shows_control_characters_of_a_box_escaped()
    {
        QFETCH(QString, serial);
        QFETCH(QString, shown);
        BoxIdentity identity;
        identity.serial = serial;
        plug_box({}, {}, identity);

        const ToolProcess run = tool({"scan"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        QVERIFY2(run.out.contains(shown.toUtf8()), run.transcript());
        // The raw bytes are checked as well as the escaped text, since the output could hold both.
        QVERIFY(!run.out.contains('\x1b') && !run.out.contains('\x7f'));
        QVERIFY2(!run.out.contains("\nresult: FAKE"), run.transcript());
    }

    // A port that is there but has no box behind it is "no box"; a port that
    // is not there at all is a usage error of its own.
    void scan_without_a_box_exits_with_its_own_status_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("said");
        // Three different names separate the cases: an existing file that is no serial device, a
        // missing file, and a missing device given by its bare name. The first counts as a port
        // without a box (status 3), the other two as wrong usage (status 2).
        QTest::newRow("no box behind it") << "not-a-port" << 3 << "no-box" << "k7q2tool scan: failed at discovery, code no-box";
        QTest::newRow("no such port") << "nothing-here" << 2 << "usage" << "k7q2tool: no such port nothing-here";
        QTest::newRow("no such device") << "ttyK7Q2none" << 2 << "usage" << "k7q2tool: no such port ttyK7Q2none";
    }

    void scan_without_a_box_exits_with_its_own_status()
    {
        QFETCH(QString, port);
        QFETCH(int, exit_code);
        QFETCH(QString, code);
        QFETCH(QString, said);
        // The file is created for every row, but only the first row names it; it is empty and
        // closed before the tool starts. The relative name works because the tool runs in the
        // installation folder.
        QFile not_a_port(installation->file_path("not-a-port"));
        QVERIFY(not_a_port.open(QIODevice::WriteOnly));
        not_a_port.close();
        const ToolProcess run = tool({"scan", "--json", "--port", port});
        QVERIFY2(run.exit_code == exit_code, run.transcript());
        QVERIFY2(run.failure_line().startsWith(said), run.transcript());
        // With --json even a usage error puts an object on standard output, so a script can read
        // the code there without parsing the error line.
        QCOMPARE(run.json_out().value("code").toString(), code);
        QCOMPARE(run.json_out().value("command").toString(), QStringLiteral("scan"));
    }

    // --port selects: the box on the other port is never spoken to.
    void port_picks_the_second_of_two_boxes()
    {
        // This reference stays valid when the second box is plugged in, because the list holds the
        // simulators through pointers and growing it does not move them.
        BoxSimulator &first = plug_box();
        BoxIdentity second_identity;
        second_identity.serial = QStringLiteral("SECOND");
        BoxSimulator &second = plug_box({}, {}, second_identity);

        // Naming a port here keeps tool() from adding both boxes, and covers the short form of the
        // option.
        const ToolProcess run = tool({"upgrade", "--json", "-p", second.link_path()});
        QVERIFY2(run.exit_code == 0, run.transcript());
        QCOMPARE(run.json_out().value("port").toString(), second.link_path());
        QCOMPARE(run.json_out().value("serial").toString(), QStringLiteral("SECOND"));
        QCOMPARE(second.reboot_count(), 1);
        // Not a single byte may reach the first box; checking just its reboot count would miss a
        // version query sent to it.
        QCOMPARE(first.received_bytes(), QByteArray());
    }

    void upgrade_ends_verified_with_the_packed_versions()
    {
        BoxSimulator &box = plug_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());

        const QJsonObject result = run.json_out();
        check_outcome(result, box, true);
        // The device entry carries the version the box had when it was found, not the one it has
        // after the upgrade.
        QCOMPARE(result.value("device").toString(), box.link_path() + " : V1.0.6.6");
        const QJsonObject versions = result.value("packed").toObject();
        QCOMPARE(versions.value("tx1").toString(), QStringLiteral("V1.1.0.7"));
        QCOMPARE(versions.value("rx").toString(), QStringLiteral("V1.2.0.7"));
        QCOMPARE(versions.value("box").toString(), QStringLiteral("V1.3.0.7"));
        // The window's verified text, in the product model's language.
        const QString message = result.value("message").toString();
        // The pattern is anchored at both ends, so any text added to the message fails; only the
        // number of seconds is free.
        QVERIFY2(QRegularExpression("^Upgrade complete in \\d+ s$").match(message).hasMatch(), qPrintable(message));
        QVERIFY(box.holds_package());
        QCOMPARE(box.reboot_count(), 1);
        // What the box now reports is what was packed.
        QCOMPARE(int(box.identity().sn_code.tx1_ver[3]), 7);
        // Progress went to standard error, plain lines without a terminal.
        QVERIFY2(run.err.contains("100.0 %") && !run.err.contains('\r'), run.transcript());
        QVERIFY(QFile::exists(installation->file_path("debuglog.log")));
    }

    // Started from another folder, the tool takes the installation folder
    // beside itself and writes there, as it does in place, even when the
    // working directory holds a settings file of its own (a source tree's
    // dist/): only a folder named with --installation is used. The log's
    // echo (--verbose) is in the locale's encoding, UTF-8 here.
    void upgrade_from_another_folder_uses_the_tools_own_folder()
    {
        plug_box();
        const QString program = installation->file_path("k7q2tool");
        QVERIFY(QFile::copy(QStringLiteral(K7_DIST_DIR "/k7q2tool"), program));
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath("ini"));
        // The decoy lies in the working directory under the same relative name as the real
        // settings file, but names another app_modal. The package path checked below shows which
        // of the two was used.
        QFile decoy(elsewhere.filePath("ini/K7Q2A_upgrader.ini"));
        QVERIFY(decoy.open(QIODevice::WriteOnly) && decoy.write("[app]\napp_modal=NONE\n") > 0);
        decoy.close();
        // env first removes the variable with which the fixture points programs to the
        // installation; left in place, it would decide the folder and the lookup beside the
        // program would go untested. The ports are added by hand because this run does not go
        // through tool().
        const QStringList line = QStringList{"-u", InstallationFolder::kEnvironmentVariable, "LC_ALL=C.UTF-8", program,
                                             "upgrade", "--json", "--verbose"}
                                 + port_options();
        const ToolProcess run = ToolProcess::run(QStringLiteral("/usr/bin/env"), line, elsewhere.path(), kRunMsec);
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QString package = run.json_out().value("package").toString();
        // Canonical paths resolve symbolic links, so two spellings of the same file compare as
        // equal, for instance when the temporary folder is itself reached through a link.
        QCOMPARE(QFileInfo(package).canonicalFilePath(),
                 QFileInfo(installation->file_path("internal_upg/K7Q2A/K7Q2A_v1.0.0.7.img")).canonicalFilePath());
        QVERIFY(QFileInfo(installation->file_path("debuglog.log")).size() > 0);
        // The folder must still hold nothing but the decoy's ini: no log, package or other file
        // may be written to the working directory.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ini"});
        QVERIFY2(run.err.contains("K7Q2_upgrader/process/deviceupgrade"), run.transcript());
        // Bytes that are not valid UTF-8 decode to the replacement character U+FFFD, which encodes
        // back to other bytes. The round trip is therefore equal only if the whole error output
        // was valid UTF-8.
        QCOMPARE(QString::fromUtf8(run.err).toUtf8(), run.err);
    }

    // Three boxes at once, the third failing on purpose: the other two are
    // verified all the same, and the third is reported with its stage and code.
    // The second box's transmitters have another code, which goes into their
    // version: its package differs from the others' under the same name, and
    // each box must get its own.
    void upgrade_all_verifies_every_box_and_reports_the_failed_one()
    {
        BoxFaults failing;
        failing.fail_code = 8;
        for (int i = 0; i < 3; ++i) {
            BoxIdentity identity;
            identity.serial = QStringLiteral("BOX-%1").arg(i);
            if (i == 1) {
                identity.sn_code.tx1_code = identity.sn_code.tx2_code = 0;
                identity.sn_code.tx1_ver[1] = identity.sn_code.tx2_ver[1] = 0;
            }
            plug_box(i == 2 ? failing : BoxFaults(), {}, identity);
        }

        // A line cut short before (a station that crashed while writing it)
        // is set aside and named; the records that follow it parse.
        QFile earlier(installation->file_path("records.jsonl"));
        // The five bytes are an object that was begun and has no line break at its end, so a
        // record simply appended would have run into it on the same line.
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("{\"cut") == 5);
        earlier.close();

        const ToolProcess run = tool({"upgrade", "--all", "--json", "--record", "records.jsonl"});
        // One failed box is enough to give the whole run status 1, although the other two were
        // verified.
        QVERIFY2(run.exit_code == 1, run.transcript());
        QList<QJsonObject> lines;
        for (const QByteArray &line : run.out.split('\n')) {
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        }
        // One line per box and the summary as the last one. takeLast() below removes the summary,
        // so that the searches further down see only the outcomes of boxes.
        QCOMPARE(lines.size(), 4);
        const QJsonObject summary = lines.takeLast().value("summary").toObject();
        QCOMPARE(summary.value("boxes").toInt(), 3);
        QCOMPARE(summary.value("verified").toInt(), 2);
        QCOMPARE(summary.value("failed").toInt(), 1);

        // Three records, not five lines: the summary is not recorded, and the cut line has been
        // moved to the file with the suffix .damaged, where it is closed with a line break.
        QList<QJsonObject> records = record_lines(QStringLiteral("records.jsonl"));
        QCOMPARE(records.size(), 3);
        QFile damaged(installation->file_path("records.jsonl.damaged"));
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), QByteArray("{\"cut\n"));
        QVERIFY2(run.err.contains("it is kept in " + damaged.fileName().toUtf8()), run.transcript());
        for (const auto &box : boxes) {
            const bool verified = box.get() != boxes.back().get();
            // The failing box is expected to have rebooted once as well: it reports its code 8
            // after the transfer, while the tool is following it, and it is not tried again.
            QCOMPARE(box->reboot_count(), 1);
            // Lines and records are looked up by port because boxes upgraded side by side may
            // finish in any order, and the two lists need not agree in theirs.
            const auto at_port = [&box](const QJsonObject &outcome) {
                return outcome.value("port").toString() == box->link_path();
            };
            const auto line = std::find_if(lines.begin(), lines.end(), at_port);
            const auto record = std::find_if(records.begin(), records.end(), at_port);
            QVERIFY(line != lines.end() && record != records.end());
            check_outcome(*line, *box, verified);
            // The record is the line, with the id and the station that wrote it.
            QJsonObject recorded = *record;
            // take() reads the field and removes it. Once id and station are gone the record must
            // equal the output line field for field, so a field added to just one of them fails
            // the comparison. A text that is no UUID parses to the null one.
            QVERIFY(!QUuid(recorded.take("id").toString()).isNull());
            QCOMPARE(recorded.take("station").toString(), QSysInfo::machineHostName());
            QCOMPARE(recorded, *line);
        }
        const QJsonObject failed = *std::find_if(lines.begin(), lines.end(), [](const QJsonObject &outcome) {
            return outcome.value("result").toString() == "failed";
        });
        QCOMPARE(failed.value("stage").toString(), QStringLiteral("following-box"));
        QCOMPARE(failed.value("code").toInt(), 8);
    }

    // Station mode: a box plugged in after the start is upgraded, and no box
    // is upgraded twice while it stays plugged in; Ctrl-C ends the station
    // with its summary.
    void watch_upgrades_a_box_that_appears_later_and_only_once()
    {
        BoxSimulator &first = plug_box();
        // Asks for the path that the next plug_box() will use, before that box exists. The station
        // can so be told at its start about a port that appears only later; no other box may be
        // plugged in between.
        const QString second_link = next_box_link();
        // The process is started directly, since ToolProcess::run returns with the finished run,
        // and here the station has to keep running while the second box is plugged in.
        QProcess station;
        station.setWorkingDirectory(installation->path());
        station.start(QStringLiteral(K7_DIST_DIR "/k7q2tool"),
                      {"upgrade", "--watch", "--json", "--record", "records.jsonl", "--port", first.link_path(),
                       "--port", second_link});
        // The wait ends at count records or more, so that a surplus record does not stall it; the
        // exact number is checked after the station has ended.
        const auto recorded = [this](int count) {
            return wait_until([&] { return record_lines(QStringLiteral("records.jsonl")).size() >= count; }, kRunMsec);
        };
        QVERIFY2(recorded(1), station.readAllStandardError().constData());

        // The second box is plugged in only after the first one's record is written. That fixes
        // the order of the records, which are read by index below.
        BoxIdentity later;
        later.serial = QStringLiteral("LATER");
        BoxSimulator &second = plug_box({}, {}, later);
        QVERIFY2(recorded(2), station.readAllStandardError().constData());
        // Several more looks at the ports with both boxes still plugged in.
        Communication::delay_msec(4000);
        ::kill(pid_t(station.processId()), SIGINT);
        QVERIFY(wait_until([&] { return station.state() == QProcess::NotRunning; }, kRunMsec));

        // A process killed by a signal counts as a crash exit in Qt. A normal exit with status 0
        // shows that the tool caught the interrupt and ended by itself.
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
        QCOMPARE(first.reboot_count(), 1);
        QCOMPARE(second.reboot_count(), 1);
        const QList<QJsonObject> records = record_lines(QStringLiteral("records.jsonl"));
        QCOMPARE(records.size(), 2);
        check_outcome(records.at(0), first, true);
        check_outcome(records.at(1), second, true);
        const QList<QByteArray> lines = station.readAllStandardOutput().trimmed().split('\n');
        // Two outcomes and the summary; a second upgrade of either box would add a line here as
        // well as a reboot above.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("summary").toObject().value("verified").toInt(), 2);
    }

    void failed_upgrade_names_stage_and_code_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        // Each text stops after the colon and is compared as a prefix, so the wording of the
        // explanation that follows is left free while stage and code are fixed.
        QTest::addColumn<QString>("failure");

        BoxFaults no_ack;
        // Every acknowledgement is held back for a whole minute, and the tool is expected to give
        // up with -3 instead of waiting that long.
        no_ack.ack_delay_ms = 60000;
        QTest::newRow("packet never acknowledged") << no_ack << "failed at burning, code -3: ";
        BoxFaults refused;
        refused.refuse_chip_type = true;
        QTest::newRow("chip type refused") << refused << "failed at burning, code -5: ";
        BoxFaults box_failure;
        // The box's own failure code is passed on unchanged, so 8 here has to come back as code 8
        // at the stage that follows the box.
        box_failure.fail_code = 8;
        QTest::newRow("box reports a failure") << box_failure << "failed at following-box, code 8: ";
        BoxFaults mismatch;
        mismatch.wrong_versions_after_upgrade = true;
        QTest::newRow("versions differ afterwards") << mismatch << "failed at verifying, code 2: ";
    }

    void failed_upgrade_names_stage_and_code()
    {
        QFETCH(BoxFaults, faults);
        QFETCH(QString, failure);
        plug_box(faults);

        const ToolProcess run = tool({"upgrade"});
        // Whether the run ended at all is checked first: the exit status of a run that was cut off
        // at its time limit says nothing.
        QVERIFY2(run.finished, run.transcript());
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.failure_line().startsWith("k7q2tool upgrade: " + failure), run.transcript());
        // Without --json a failure leaves standard output empty, so a script that captures it does
        // not take an error text for a result.
        QVERIFY2(run.out.isEmpty(), run.transcript());
    }

    // A failure that involves the box's port keeps its line as scripts match
    // it, adds the port's own words where the port had any, and a hint on a
    // line of its own; with --json the same as fields of the failure object.
    void port_failure_carries_port_words_and_hint_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("port_words");
        QTest::addColumn<QString>("hint");
        // The JSON "cause" of a failed transfer, and how its reason begins:
        // a port that went away is never told as a box that kept silent.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");

        const QString no_box_hint = QStringLiteral("check the cable");
        QTest::newRow("scan, a named port that is no serial device")
            << QStringList{"scan"} << false << BoxFaults() << "failed at discovery, code no-box: no box answered on 1 port(s)"
            << true << no_box_hint << QString() << QString();
        BoxFaults silent;
        silent.silent = true;
        QTest::newRow("upgrade, a port where no box answers")
            << QStringList{"upgrade"} << true << silent << "failed at discovery, code no-box: " << false << no_box_hint
            << QString() << QString();
        BoxFaults vanishing;
        vanishing.vanish_at_packet = 2;
        QTest::newRow("upgrade, the box vanishes mid-transfer")
            << QStringList{"upgrade"} << true << vanishing << "failed at burning, code -3: " << true
            << "the box's port went away" << "port-gone" << "Flashing failed: the charging case's port went away";
        QTest::newRow("burn, the box vanishes mid-transfer")
            << QStringList{"burn", "K7Q2_direct.bin"} << true << vanishing << "failed at transfer, code -3: " << true
            << "the box's port went away" << "port-gone" << "烧录失败，收纳盒的串口断开了 -3";
        BoxFaults stalled;
        stalled.ack_delay_ms = 60000;
        QTest::newRow("burn, the box stops answering")
            << QStringList{"burn", "K7Q2_direct.bin"} << true << stalled << "failed at transfer, code -3: " << false
            << "the box stopped answering" << "timed-out" << "烧录失败，等待收纳盒接收超时，可能设备已断开 -3";
    }

    void port_failure_carries_port_words_and_hint()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, plugged);
        QFETCH(BoxFaults, faults);
        QFETCH(QString, failure);
        QFETCH(bool, port_words);
        QFETCH(QString, hint);
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        QFile file(installation->file_path("K7Q2_direct.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(5000, 'f')) == 5000);
        file.close();
        // A port that is not there at all is a usage error of its own; a file
        // in its place opens and answers nothing, as a dead adapter does.
        if (!plugged) {
            QFile nothing(installation->file_path("nothing-here"));
            QVERIFY(nothing.open(QIODevice::WriteOnly));
        }
        const QString port = plugged ? plug_box(faults).link_path() : installation->file_path("nothing-here");
        const QString port_start = QStringLiteral("; port %1: ").arg(port);

        const ToolProcess run = tool(arguments + QStringList{"--port", port});
        QVERIFY2(run.exit_code != 0, run.transcript());
        const QString line = run.failure_line();
        QVERIFY2(line.startsWith(QStringLiteral("k7q2tool %1: %2").arg(arguments.first(), failure)), run.transcript());
        const int words_at = line.indexOf(port_start);
        QVERIFY2((words_at >= 0) == port_words, run.transcript());
        if (port_words)
            QVERIFY2(line.size() > words_at + port_start.size(), run.transcript());
        QVERIFY2(run.hint().startsWith(hint), run.transcript());

        if (plugged)
            plug_box(faults);
        const ToolProcess json = tool(arguments + QStringList{"--json", "--port", plugged ? boxes.back()->link_path() : port});
        const QJsonObject object = json.json_out();
        QCOMPARE(object.value("schema").toInt(), 1);
        QCOMPARE(object.value("result").toString(), QStringLiteral("failed"));
        QVERIFY2(json.failure_line().endsWith(object.value("reason").toString().simplified()
                                              + (port_words ? "; " + object.value("port_error").toString() : QString())),
                 json.transcript());
        QCOMPARE(object.contains("port_error"), port_words);
        QCOMPARE(object.value("hint").toString(), json.hint());
        QVERIFY2(object.value("reason").toString().startsWith(reason), json.transcript());
        QCOMPARE(object.value("cause").toString(), cause);
    }

    void upgrade_with_no_unit_to_compare_is_not_verified()
    {
        // This box takes the package but reports no unit versions, so there is nothing to compare.
        // Having found no difference must not pass for verified, and the run ends with code 18.
        plug_box({}, {}, BoxIdentity::without_units());
        const ToolProcess run = tool({"upgrade"});
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.last_error_line().startsWith("k7q2tool upgrade: failed at verifying, code 18: no unit reported "
                                                  "a version to compare with the package"),
                 run.transcript());
    }

    void upgrade_with_a_record_it_cannot_write_does_nothing()
    {
        BoxSimulator &box = plug_box();
        // The folder no-folder does not exist, so the record cannot be opened. The tool has to
        // find this out before it speaks to a box; otherwise an upgrade could be carried out and
        // leave no record.
        const ToolProcess run = tool({"upgrade", "--all", "--record", installation->file_path("no-folder/r.jsonl")});
        QCOMPARE(run.exit_code, 2);
        QVERIFY2(run.last_error_line().contains("no-folder/r.jsonl"), run.transcript());
        QCOMPARE(box.received_bytes(), QByteArray());
    }

    // Every argument of the packing command stays whole: an installation in
    // a folder with spaces and letters beyond ASCII packs and upgrades.
    void upgrade_in_a_folder_with_spaces_and_other_letters()
    {
        // init() has already set up a folder with a plain name; it is taken down first so that
        // only the second one is in use, and cleanup() later removes that one.
        tear_down();
        QVERIFY2(set_up(QStringLiteral("a b/固件 v2")), qPrintable(set_up_failure()));
        BoxSimulator &box = plug_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        check_outcome(run.json_out(), box, true);
        const QString package = run.json_out().value("package").toString();
        // Only the end of the path is compared, as the part before it is the temporary folder
        // chosen for this run.
        QVERIFY2(package.endsWith(QStringLiteral("/a b/固件 v2/internal_upg/K7Q2A/K7Q2A_v1.0.0.7.img")),
                 qPrintable(package));
        QVERIFY(QFile::exists(package));
    }

    // A configuration that cannot be used, or an image it names that cannot
    // be packed, is refused with exit status 4 before any box is asked; the
    // package built earlier stays as it was.
    void upgrade_refuses_an_unusable_configuration_before_any_box_is_asked_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("image");
        // The braces stand for the folder of the configuration file and are replaced in the test,
        // because that path is known only at run time.
        QTest::addColumn<QString>("reason");
        const QString shipped = QStringLiteral("internal_upg/K7Q2A/K7Q2A_upg.ini");
        const QString tx = QStringLiteral("internal_upg/K7Q2A/firmware/tx/tx_01/txapp.bin");
        QTest::newRow("empty configuration") << "empty.ini" << "" << "empty.ini is empty";
        // The file made for this row defines OLD and nothing else; although its value mentions
        // PKG_PATH, that key is not defined and so belongs to the missing ones.
        QTest::newRow("keys missing") << "keys.ini" << "" << "keys.ini lacks upgrade/NEW, upgrade/NEW_RTX, upgrade/PKG_PATH";
        QTest::newRow("image missing") << shipped << tx << "names an image that does not exist: {}/firmware/tx/tx_01/txapp.bin";
        QTest::newRow("image empty") << shipped << tx << "cannot be packed: {}/firmware/tx/tx_01/txapp.bin is empty";
        QTest::newRow("image a pipe") << shipped << tx << "cannot be packed: {}/firmware/tx/tx_01/txapp.bin is not a regular file";
    }

    void upgrade_refuses_an_unusable_configuration_before_any_box_is_asked()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, image);
        QFETCH(QString, reason);
        BoxSimulator &box = plug_box();
        const QString config_path = installation->file_path(configuration);
        // Only files that do not exist are created, so the shipped configuration stays as it is.
        // The file for the first row gets no content and remains empty; keys.ini gets its single
        // key.
        if (!QFile::exists(config_path)) {
            QFile file(config_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (configuration == "keys.ini")
                file.write("[upgrade]\nOLD=%PKG_PATH% v1.0.0.7\n");
        }
        const QString image_path = installation->file_path(image);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (!image.isEmpty()) {
            QVERIFY(QFile::remove(image_path));
            // Opening a file for writing creates it with no bytes, and the temporary object closes
            // it at the end of the statement.
            if (tag == "image empty")
                QVERIFY(QFile(image_path).open(QIODevice::WriteOnly));
            // Opening a pipe for reading blocks until somebody writes to it. The tool therefore
            // has to look at the kind of file before it opens it, or it would hang instead of
            // refusing.
            if (tag == "image a pipe")
                QCOMPARE(mkfifo(QFile::encodeName(image_path).constData(), 0600), 0);
        }
        const QString package = installation->file_path("internal_upg/K7Q2A/K7Q2A_v1.0.0.7.img");
        {
            // The inner block closes the file, and with that writes out its text, before the tool
            // starts. The same text must be found again after the refusal.
            QFile earlier(package);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier package");
        }

        const ToolProcess run = tool({"upgrade", "--config", config_path});
        QCOMPARE(run.exit_code, 4);
        // For the shipped configuration "{}/firmware" becomes the path of the folder
        // internal_upg/K7Q2A in the installation, followed by "/firmware".
        reason.replace("{}", QFileInfo(config_path).absolutePath());
        QVERIFY2(run.failure_line().startsWith("k7q2tool upgrade: failed at configuration, code refused: "),
                 run.transcript());
        QVERIFY2(run.failure_line().contains(reason), run.transcript());
        QCOMPARE(box.received_bytes(), QByteArray());
        QFile earlier(package);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier package"));
    }

    // With no settings file anywhere, the refusal names every place it was
    // looked for, not only the working directory's.
    void upgrade_without_a_settings_file_names_where_it_looked()
    {
        // One folder holds the copied program, the other is the working directory, and neither
        // contains an ini folder. Keeping them apart lets the test tell which of the two places
        // the message names.
        QTemporaryDir programs;
        QTemporaryDir elsewhere;
        const QString program = programs.filePath("k7q2tool");
        QVERIFY(QFile::copy(QStringLiteral(K7_DIST_DIR "/k7q2tool"), program));
        // Without the installation the test fixture names for the programs it starts.
        const ToolProcess run = ToolProcess::run(
            QStringLiteral("/usr/bin/env"),
            {"-u", InstallationFolder::kEnvironmentVariable, program, "upgrade", "--port", plug_box().link_path()},
            elsewhere.path(), kRunMsec);
        QCOMPARE(run.exit_code, 4);
        // The working directory is looked in only when it is named.
        QVERIFY2(run.failure_line().contains(programs.path() + "/ini/K7Q2A_upgrader.ini"), run.transcript());
        QVERIFY2(!run.failure_line().contains(elsewhere.path() + "/ini/"), run.transcript());
    }

    void upgrade_with_a_missing_configuration_does_nothing()
    {
        BoxSimulator &box = plug_box();
        const ToolProcess run = tool({"upgrade", "--config", installation->file_path("no.ini")});
        // A configuration that is not there is a usage error with status 2; status 4 is kept for
        // one that exists but cannot be used.
        QCOMPARE(run.exit_code, 2);
        QCOMPARE(box.request_count(0xB1), 0);
    }

    void burn_sends_the_file_as_it_is_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<int>("exit_code");
        // The meaning depends on the exit status: for 0 it is the word after "result:" on standard
        // output, otherwise the complete last line of the error output.
        QTest::addColumn<QString>("shown");

        QTest::newRow("accepted") << BoxFaults() << 0 << QStringLiteral("sent");
        BoxFaults refused;
        refused.refuse_file_name = true;
        QTest::newRow("file name refused")
            << refused << 1 << QStringLiteral("k7q2tool burn: failed at transfer, code -6: 烧录失败，发送升级文件名和大小错误 -6");
    }

    void burn_sends_the_file_as_it_is()
    {
        QFETCH(BoxFaults, faults);
        QFETCH(int, exit_code);
        QFETCH(QString, shown);
        BoxSimulator &box = plug_box(faults);
        QByteArray content;
        // The bytes step by 7 and wrap at 256, so the 37th step, 259, is stored as 3. As 7 and 256
        // have no common factor, every byte value occurs within 256 bytes, zero and line breaks
        // included, and a transfer that stops at or converts one of them is noticed.
        for (int i = 0; i < 3000; ++i)
            content.append(char(i * 7));
        QFile file(installation->file_path("K7Q2_direct.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();

        const ToolProcess run = tool({"burn", file.fileName()});
        QVERIFY2(run.exit_code == exit_code, run.transcript());
        if (exit_code == 0) {
            // The multiline option lets ^ and $ match at each line of the output, so the result
            // may stand on any line but has to fill it.
            const QRegularExpression result_line(QStringLiteral("^result: +") + shown + QLatin1Char('$'),
                                                 QRegularExpression::MultilineOption);
            QVERIFY2(QString::fromUtf8(run.out).contains(result_line), run.transcript());
            QVERIFY2(QString::fromUtf8(run.out).contains(QRegularExpression("seconds: +\\d+(\\.\\d)?\n")), run.transcript());
            QCOMPARE(box.received_file(), content);
            // The tool was given the full path, but the box must receive the bare file name
            // without its folder.
            QCOMPARE(box.received_file_name(), QStringLiteral("K7Q2_direct.bin"));
        } else {
            QCOMPARE(run.last_error_line(), shown);
        }
    }

    // The port is held by another run (here: the test itself): every command
    // that talks to a box says so, names the port, and sends it nothing.
    void second_run_on_a_held_port_reports_it_held_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("scan") << QStringList{"scan"};
        QTest::newRow("upgrade") << QStringList{"upgrade"};
        QTest::newRow("burn") << QStringList{"burn", "K7Q2_direct.bin"};
    }

    void second_run_on_a_held_port_reports_it_held()
    {
        QFETCH(QStringList, arguments);
        BoxSimulator &box = plug_box();
        // The file is written for every row, though just the burn command reads it; without it
        // that command would be refused for its file before it came to the port.
        QFile file(installation->file_path("K7Q2_direct.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(3000, 'x')) == 3000);
        file.close();
        // The test keeps the port open through this object, which lives until the end of the
        // function and so for the whole run of the tool.
        Uart holder(box.link_path());
        QVERIFY(holder.is_uart_open());

        const ToolProcess run = tool(arguments);
        QVERIFY2(run.exit_code == 5, run.transcript());
        const QString line = QStringLiteral("k7q2tool %1: failed at port, code held: port %2 is held by another program")
                                 .arg(arguments.first(), box.link_path());
        QVERIFY2(QString::fromUtf8(run.err).contains(line), run.transcript());
        QVERIFY2(run.failure_line().contains("; port "), run.transcript());
        QVERIFY2(run.hint().startsWith("close the other program"), run.transcript());
        QCOMPARE(box.received_bytes(), QByteArray());
    }

    // A port whose open does not return costs its deadline, not the scan:
    // the box beside it is found, and the port is named as one that does not
    // open. (The device fails the open at last, long after the deadline.)
    void a_port_whose_open_never_returns_is_named_as_one_that_does_not_open()
    {
        QTemporaryDir mount_point;
        HangingDevice device(mount_point.path(), 10000);
        if (!device.is_mounted())
            QSKIP(qPrintable(device.reason()));
        BoxSimulator &box = plug_box();
        const ToolProcess run = tool({"scan", "--json", "--port", device.path(), "--port", box.link_path()});
        QVERIFY2(run.exit_code == 0, run.transcript());
        QCOMPARE(run.json_out().value("boxes").toArray().size(), 1);
        const QJsonObject refused = run.json_out().value("refused_ports").toArray().at(0).toObject();
        QCOMPARE(refused.value("port").toString(), device.path());
        QCOMPARE(refused.value("reason").toString(), QStringLiteral("does-not-open"));

        const ToolProcess alone = tool({"scan", "--port", device.path()});
        QVERIFY2(alone.exit_code == 5, alone.transcript());
        QVERIFY2(alone.failure_line().startsWith(
                     QStringLiteral("k7q2tool scan: failed at port, code does-not-open: port %1 does not open")
                         .arg(device.path())),
                 alone.transcript());
    }

    // A port that opens but whose close never returns (as COM1 under Wine,
    // whose write never drains) costs its probe's deadline, not the scan:
    // the box beside it is found and the port is named as one that hangs.
    // The program's exit still waits for the device to fail that close at
    // last (Linux ends no process while a thread of it waits so), which the
    // device does after a few seconds more.
    void a_port_whose_probe_never_ends_is_named_as_one_that_hangs()
    {
        QTemporaryDir mount_point;
        HangingDevice device(mount_point.path(), 9000, HangingDevice::kLineClosesHang);
        if (!device.is_mounted())
            QSKIP(qPrintable(device.reason()));
        BoxSimulator &box = plug_box();
        const ToolProcess run = tool({"scan", "--json", "--port", device.path(), "--port", box.link_path()});
        QVERIFY2(run.exit_code == 0, run.transcript());
        QCOMPARE(run.json_out().value("boxes").toArray().size(), 1);
        const QJsonObject refused = run.json_out().value("refused_ports").toArray().at(0).toObject();
        QCOMPARE(refused.value("port").toString(), device.path());
        QCOMPARE(refused.value("reason").toString(), QStringLiteral("hangs"));

        const ToolProcess alone = tool({"scan", "--port", device.path()});
        QVERIFY2(alone.exit_code == 5, alone.transcript());
        QVERIFY2(alone.failure_line().startsWith(
                     QStringLiteral("k7q2tool scan: failed at port, code hangs: port %1 did not answer in time")
                         .arg(device.path())),
                 alone.transcript());
    }

    // The settings' ban_ports: a banned port is never opened, named or not.
    void a_port_the_settings_ban_is_never_opened_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("scan") << QStringList{"scan"};
        QTest::newRow("upgrade") << QStringList{"upgrade"};
    }

    void a_port_the_settings_ban_is_never_opened()
    {
        QFETCH(QStringList, arguments);
        BoxSimulator &box = plug_box();
        installation->set_setting("app", "ban_ports", QStringLiteral("COM1%%") + box.link_path());
        const ToolProcess run = tool(arguments);
        QVERIFY2(run.exit_code == 5, run.transcript());
        QVERIFY2(run.failure_line().contains(QStringLiteral("code banned: port %1 is never opened").arg(box.link_path())),
                 run.transcript());
        QCOMPARE(box.received_bytes(), QByteArray());
    }

    // Two real runs on one box: the second finds the first one's port held
    // while the first one is sending, says so and sends nothing; the first
    // one ends as if alone.
    void second_run_while_another_sends_leaves_the_box_to_it()
    {
        BoxFaults slow;
        // The delay on each acknowledgement stretches the first transfer, so that it is still
        // going on while the second run starts and finds the port held.
        slow.ack_delay_ms = 150;
        BoxSimulator &box = plug_box(slow);
        QByteArray content(12 * 1024, 'k');
        QFile file(installation->file_path("K7Q2_first.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        QProcess first;
        first.setWorkingDirectory(installation->path());
        first.start(QStringLiteral(K7_DIST_DIR "/k7q2tool"), QStringList{"burn", file.fileName()} + port_options());
        // Once a 0xA3 request has arrived, the first run is known to have the port open. Starting
        // the second run earlier would leave it to chance which of the two got the port.
        QVERIFY(wait_until([&] { return box.request_count(0xA3) >= 1; }, kRunMsec));
        // The first run may have asked for versions itself, so the count is taken here and
        // compared after the second run; it must not have grown.
        const int version_queries = box.request_count(0xB1);

        const ToolProcess second = tool({"upgrade"});
        QVERIFY2(second.exit_code == 5, second.transcript());
        QVERIFY2(second.failure_line().contains("failed at port, code held: port " + box.link_path()),
                 second.transcript());
        QCOMPARE(box.request_count(0xB1), version_queries);

        QVERIFY(wait_until([&] { return first.state() == QProcess::NotRunning; }, kRunMsec));
        // The refused run must not disturb the one in progress, which has to succeed and deliver
        // its file complete.
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(box.received_file(), content);
    }

    // Run as another user (nobody) in a folder open to everyone: a port whose
    // device that user may not open is reported as such with the remedy,
    // never as "no box", and a file that user may not read is refused.
    void another_user_is_told_what_it_may_not_open_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("said");
        QTest::newRow("a port of root's alone")
            << QStringList{"scan"} << 5 << "k7q2tool scan: failed at port, code forbidden: this user may not open port ";
        QTest::newRow("a file of root's alone")
            << QStringList{"burn", "K7Q2_secret.bin"} << 2 << "k7q2tool: burn: K7Q2_secret.bin cannot be read: ";
    }

    void another_user_is_told_what_it_may_not_open()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, said);
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // Switching to another user takes root rights, and findExecutable() returns an empty path
        // if setpriv is not installed; in both cases the row is skipped, not failed.
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("needs root and setpriv to run the tool as user nobody");
        QTemporaryDir open_folder;
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                              | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // A temporary folder is open to its owner alone. Without these rights the other user could
        // not even enter it, and the refusals expected below would come from the folder and not
        // from the port or the file.
        QVERIFY(open_folder.isValid() && QFile::setPermissions(open_folder.path(), everyone));
        // The simulator is built directly because its link has to lie in the open folder. It is
        // not in the fixture's list, so its port is named by hand in the command.
        BoxSimulator box(open_folder.filePath("box"));
        QVERIFY2(box.start(), qPrintable(box.error_text()));
        const auto roots_alone = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The path is a symbolic link to the pseudo-terminal. The rights are taken from the device
        // behind it, since those are what the system checks on opening.
        QVERIFY(QFile::setPermissions(QFileInfo(box.link_path()).symLinkTarget(), roots_alone));
        QFile secret(open_folder.filePath("K7Q2_secret.bin"));
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("firmware") == 8);
        secret.close();
        QVERIFY(secret.setPermissions(roots_alone));

        // --clear-groups drops root's supplementary groups, through which the tool might still be
        // let in. The group is given as a number because its name differs between Linux systems,
        // and "--" ends the options of setpriv.
        const QStringList as_nobody{"--reuid=nobody", "--regid=65534", "--clear-groups", "--",
                                    QStringLiteral(K7_DIST_DIR "/k7q2tool")};
        // A harmless run shows whether this user can execute the tool at all, for instance when
        // the build lies in a folder closed to it. If not, the row is skipped instead of blaming
        // the tool.
        const ToolProcess help = ToolProcess::run(setpriv, as_nobody + QStringList{"--help"}, open_folder.path(), kRunMsec);
        if (help.exit_code != 0)
            QSKIP(qPrintable("user nobody cannot run the tool here: " + help.transcript()));

        const ToolProcess run = ToolProcess::run(setpriv, as_nobody + arguments + QStringList{"--port", box.link_path()},
                                                 open_folder.path(), kRunMsec);
        QVERIFY2(run.exit_code == exit_code, run.transcript());
        QVERIFY2(QString::fromUtf8(run.err).contains(said), run.transcript());
        // Status 5 belongs to the port row. There the system's own reason must end the failure
        // line, and the command that remedies it must appear in both the line and the hint.
        if (exit_code == 5) {
            const QString rule_command = "`k7q2tool udev-rule -p " + box.link_path() + "`";
            QVERIFY2(!run.err.contains("no-box"), run.transcript());
            QVERIFY2(run.failure_line().endsWith(": Permission denied"), run.transcript());
            QVERIFY2(run.failure_line().contains(rule_command) && run.failure_line().size() < 240, run.transcript());
            QVERIFY2(run.hint().startsWith(QStringLiteral("run ") + rule_command) && run.hint().contains("dialout"), run.transcript());
        }
        QCOMPARE(box.received_bytes(), QByteArray());
    }

    // Refused before any box is looked for: the line names the file and what
    // is wrong with it, and the box hears nothing.
    void burn_refuses_a_file_it_cannot_send_whole_data()
    {
        QTest::addColumn<qint64>("size");  // -1: no such file; -2: a folder
        QTest::addColumn<QString>("said");
        QTest::newRow("no such file") << qint64(-1) << "K7Q2_x.img does not exist; nothing was sent";
        QTest::newRow("a folder") << qint64(-2) << "K7Q2_x.img is a folder, not a file; nothing was sent";
        QTest::newRow("empty") << qint64(0) << "K7Q2_x.img is empty: there is nothing to send; nothing was sent";
        // 16 * 1024 * 1024 is 16777216, one byte more than the limit of 16777215, so this row
        // checks the exact edge.
        QTest::newRow("16 MiB") << qint64(16 * 1024 * 1024)
                                << "K7Q2_x.img has 16777216 bytes; the box takes files of at most 16777215 bytes";
        // 0x100000000 + 2048 is 4294969344. Cut to 32 bits it would be 2048, a size well within
        // the limit, so the row catches a size that is narrowed before it is checked.
        QTest::newRow("4 GiB and 2 KiB, sparse")
            << qint64(0x100000000LL + 2048) << "K7Q2_x.img has 4294969344 bytes; the box takes files of at most";
    }

    void burn_refuses_a_file_it_cannot_send_whole()
    {
        QFETCH(qint64, size);
        QFETCH(QString, said);
        BoxSimulator &box = plug_box();
        const QString path = installation->file_path("K7Q2_x.img");
        if (size == -2)
            QVERIFY(QDir().mkdir(path));
        if (size >= 0) {
            QFile file(path);
            // resize() extends the file without writing its content, so on file systems with
            // sparse files even the row of more than 4 GiB takes hardly any space. For a size of
            // -1 nothing is created.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        }

        const ToolProcess run = tool({"burn", path});
        QCOMPARE(run.exit_code, 2);
        QVERIFY2(run.last_error_line().startsWith("k7q2tool: burn: " + installation->path() + "/" + said),
                 run.transcript());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(box.received_bytes(), QByteArray());
    }
};

// The guiless variant runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCliBox)
#include "tst_cli_box.moc"
