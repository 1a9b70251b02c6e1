#include "boxsimulator.h"
#include "installation.h"
#include "linkwait.h"
#include "toolprocess.h"
#include "utilities/uart.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>
#include <vector>

// k7q2tool against simulated boxes: the real program in a copy of the
// installation folder, the boxes on pseudo-terminals named with --port.
class TestCliBox : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Installation> installation;
    std::vector<std::unique_ptr<BoxSimulator>> boxes;

    // A scan probes about a second per silent port; an upgrade pauses 5 s
    // after the burn. Enough room for both under sanitizers on a busy machine.
    static constexpr int kRunMsec = 120000;

    BoxSimulator &plug_box(const QString &name, const BoxFaults &faults = {}, const BoxIdentity &identity = {})
    {
        auto box = std::make_unique<BoxSimulator>(installation->file_path(name));
        box->set_identity(identity);
        box->set_faults(faults);
        if (!box->start())
            qFatal("cannot start the simulated box: %s", qPrintable(box->error_text()));
        boxes.push_back(std::move(box));
        return *boxes.back();
    }

    QStringList port_options() const
    {
        QStringList options;
        for (const auto &box : boxes)
            options << QStringLiteral("--port") << box->link_path();
        return options;
    }

    ToolProcess tool(const QStringList &arguments)
    {
        return ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"), arguments + port_options(),
                                installation->path(), kRunMsec);
    }

private slots:
    void init()
    {
        installation = std::make_unique<Installation>(K7_DIST_DIR);
        QVERIFY(installation->is_valid());
    }

    void cleanup()
    {
        boxes.clear();
        installation.reset();
    }

    void scan_lists_every_box_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::newRow("one box") << QStringList{"V1.0.6.6"};
        QTest::newRow("two boxes") << QStringList{"V1.0.6.6", "V1.0.7.1"};
    }

    void scan_lists_every_box()
    {
        QFETCH(QStringList, versions);
        for (int i = 0; i < versions.size(); ++i) {
            BoxIdentity identity;
            identity.version = versions.at(i);
            identity.serial = QStringLiteral("SN%1").arg(i);
            plug_box(QStringLiteral("box%1").arg(i), {}, identity);
        }

        const ToolProcess run = tool({"scan", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QJsonArray found = run.json_out().value("boxes").toArray();
        QCOMPARE(found.size(), versions.size());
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
        plug_box(QStringLiteral("box"));
        const ToolProcess run = tool({"scan"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QString text = QString::fromUtf8(run.out);
        QVERIFY2(text.contains(boxes.front()->link_path() + " : V1.0.6.6"), run.transcript());
        QVERIFY2(text.contains(QRegularExpression("tx2:\\s+V1\\.1\\.0\\.6")), run.transcript());
        QVERIFY2(!text.contains("DeviceCheck"), "the log must not reach standard output");
    }

    void scan_without_a_box_exits_with_its_own_status()
    {
        const QString nothing = installation->file_path("nothing-here");
        const ToolProcess run = tool({"scan", "--port", nothing});
        // A port the system lists may be held by another program on this
        // machine just then: it is reported as held, never as "no box".
        if (run.exit_code == 5) {
            QVERIFY2(run.last_error_line().startsWith("k7q2tool scan: failed at port, code held: "), run.transcript());
            QVERIFY2(!run.err.contains(nothing.toUtf8()), run.transcript());
            return;
        }
        QCOMPARE(run.exit_code, 3);
        QVERIFY2(run.last_error_line().startsWith("k7q2tool scan: failed at discovery, code no-box"), run.transcript());
    }

    void upgrade_ends_verified_with_the_packed_versions()
    {
        BoxSimulator &box = plug_box(QStringLiteral("box"));
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());

        const QJsonObject result = run.json_out();
        QCOMPARE(result.value("result").toString(), QStringLiteral("verified"));
        QCOMPARE(result.value("device").toString(), box.link_path() + " : V1.0.6.6");
        const QJsonObject versions = result.value("versions").toObject();
        QCOMPARE(versions.value("tx1").toString(), QStringLiteral("V1.1.0.7"));
        QCOMPARE(versions.value("rx").toString(), QStringLiteral("V1.2.0.7"));
        QCOMPARE(versions.value("box").toString(), QStringLiteral("V1.3.0.7"));
        // The window's verified text, in the product model's language.
        const QString message = result.value("message").toString();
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
    // beside itself and writes there, as it does in place.
    void upgrade_from_another_folder_uses_the_tools_own_folder()
    {
        plug_box(QStringLiteral("box"));
        const QString program = installation->file_path("k7q2tool");
        QVERIFY(QFile::copy(QStringLiteral(K7_DIST_DIR "/k7q2tool"), program));
        QTemporaryDir elsewhere;
        const ToolProcess run =
            ToolProcess::run(program, QStringList{"upgrade", "--json"} + port_options(), elsewhere.path(), kRunMsec);
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QString package = run.json_out().value("package").toString();
        QCOMPARE(QFileInfo(package).canonicalFilePath(),
                 QFileInfo(installation->file_path("internal_upg/K7Q2A/K7Q2A_v1.0.0.7.img")).canonicalFilePath());
        QVERIFY(QFileInfo(installation->file_path("debuglog.log")).size() > 0);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void failed_upgrade_names_stage_and_code_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<QString>("failure");

        BoxFaults no_ack;
        no_ack.ack_delay_ms = 60000;
        QTest::newRow("packet never acknowledged") << no_ack << "failed at burning, code -3: ";
        BoxFaults refused;
        refused.refuse_chip_type = true;
        QTest::newRow("chip type refused") << refused << "failed at burning, code -5: ";
        BoxFaults box_failure;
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
        plug_box(QStringLiteral("box"), faults);

        const ToolProcess run = tool({"upgrade"});
        QVERIFY2(run.finished, run.transcript());
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.last_error_line().startsWith("k7q2tool upgrade: " + failure), run.transcript());
        QVERIFY2(run.out.isEmpty(), run.transcript());
    }

    void upgrade_with_no_unit_to_compare_is_not_verified()
    {
        plug_box(QStringLiteral("box"), {}, BoxIdentity::without_units());
        const ToolProcess run = tool({"upgrade"});
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.last_error_line().startsWith("k7q2tool upgrade: failed at verifying, code 18: no unit reported "
                                                  "a version to compare with the package"),
                 run.transcript());
    }

    void upgrade_with_a_missing_configuration_does_nothing()
    {
        BoxSimulator &box = plug_box(QStringLiteral("box"));
        const ToolProcess run = tool({"upgrade", "--config", installation->file_path("no.ini")});
        QCOMPARE(run.exit_code, 2);
        QCOMPARE(box.request_count(0xB1), 0);
    }

    void burn_sends_the_file_as_it_is_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("shown");

        QTest::newRow("accepted") << BoxFaults() << 0 << QStringLiteral("烧录成功 0");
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
        BoxSimulator &box = plug_box(QStringLiteral("box"), faults);
        QByteArray content;
        for (int i = 0; i < 3000; ++i)
            content.append(char(i * 7));
        QFile file(installation->file_path("K7Q2_direct.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();

        const ToolProcess run = tool({"burn", file.fileName()});
        QVERIFY2(run.exit_code == exit_code, run.transcript());
        if (exit_code == 0) {
            QVERIFY2(QString::fromUtf8(run.out).contains(shown), run.transcript());
            QCOMPARE(box.received_file(), content);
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
        BoxSimulator &box = plug_box(QStringLiteral("box"));
        QFile file(installation->file_path("K7Q2_direct.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(3000, 'x')) == 3000);
        file.close();
        Uart holder(box.link_path(), 115200, 8, QStringLiteral("N"), 1);
        QVERIFY(holder.is_uart_open());

        const ToolProcess run = tool(arguments);
        QVERIFY2(run.exit_code == 5, run.transcript());
        const QString line = QStringLiteral("k7q2tool %1: failed at port, code held: port %2 is held by another program")
                                 .arg(arguments.first(), box.link_path());
        QVERIFY2(QString::fromUtf8(run.err).contains(line), run.transcript());
        QCOMPARE(box.received_bytes(), QByteArray());
    }

    // Two real runs on one box: the second finds the first one's port held
    // while the first one is sending, says so and sends nothing; the first
    // one ends as if alone.
    void second_run_while_another_sends_leaves_the_box_to_it()
    {
        BoxFaults slow;
        slow.ack_delay_ms = 150;
        BoxSimulator &box = plug_box(QStringLiteral("box"), slow);
        QByteArray content(12 * 1024, 'k');
        QFile file(installation->file_path("K7Q2_first.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        QProcess first;
        first.setWorkingDirectory(installation->path());
        first.start(QStringLiteral(K7_DIST_DIR "/k7q2tool"), QStringList{"burn", file.fileName()} + port_options());
        QVERIFY(wait_until([&] { return box.request_count(0xA3) >= 1; }, kRunMsec));
        const int version_queries = box.request_count(0xB1);

        const ToolProcess second = tool({"upgrade"});
        QVERIFY2(second.exit_code == 5, second.transcript());
        QVERIFY2(second.last_error_line().contains("failed at port, code held: port " + box.link_path()),
                 second.transcript());
        QCOMPARE(box.request_count(0xB1), version_queries);

        QVERIFY(wait_until([&] { return first.state() == QProcess::NotRunning; }, kRunMsec));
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
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("needs root and setpriv to run the tool as user nobody");
        QTemporaryDir open_folder;
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                              | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(open_folder.isValid() && QFile::setPermissions(open_folder.path(), everyone));
        BoxSimulator box(open_folder.filePath("box"));
        QVERIFY2(box.start(), qPrintable(box.error_text()));
        const auto roots_alone = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(QFileInfo(box.link_path()).symLinkTarget(), roots_alone));
        QFile secret(open_folder.filePath("K7Q2_secret.bin"));
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("firmware") == 8);
        secret.close();
        QVERIFY(secret.setPermissions(roots_alone));

        const QStringList as_nobody{"--reuid=nobody", "--regid=65534", "--clear-groups", "--",
                                    QStringLiteral(K7_DIST_DIR "/k7q2tool")};
        const ToolProcess help = ToolProcess::run(setpriv, as_nobody + QStringList{"--help"}, open_folder.path(), kRunMsec);
        if (help.exit_code != 0)
            QSKIP(qPrintable("user nobody cannot run the tool here: " + help.transcript()));

        const ToolProcess run = ToolProcess::run(setpriv, as_nobody + arguments + QStringList{"--port", box.link_path()},
                                                 open_folder.path(), kRunMsec);
        QVERIFY2(run.exit_code == exit_code, run.transcript());
        QVERIFY2(QString::fromUtf8(run.err).contains(said), run.transcript());
        if (exit_code == 5) {
            QVERIFY2(run.err.contains("dialout") && run.err.contains("udev"), run.transcript());
            QVERIFY2(!run.err.contains("no-box"), run.transcript());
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
        QTest::newRow("16 MiB") << qint64(16 * 1024 * 1024)
                                << "K7Q2_x.img has 16777216 bytes; the box takes files of at most 16777215 bytes";
        QTest::newRow("4 GiB and 2 KiB, sparse")
            << qint64(0x100000000LL + 2048) << "K7Q2_x.img has 4294969344 bytes; the box takes files of at most";
    }

    void burn_refuses_a_file_it_cannot_send_whole()
    {
        QFETCH(qint64, size);
        QFETCH(QString, said);
        BoxSimulator &box = plug_box(QStringLiteral("box"));
        const QString path = installation->file_path("K7Q2_x.img");
        if (size == -2)
            QVERIFY(QDir().mkdir(path));
        if (size >= 0) {
            QFile file(path);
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

QTEST_GUILESS_MAIN(TestCliBox)
#include "tst_cli_box.moc"
