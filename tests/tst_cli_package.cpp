/*
 * Runs k7q2tool without any box and checks its packages, messages, exit codes and the files it
 * leaves behind. Each test gets a new temporary folder from init(), in which the helpers write
 * images and the tool looks up relative names. Packages are read back both through the tool's
 * inspect command and directly with UpgradePackageReader. Tests of refusals also compare the
 * folder's content, so a file left by a failed command is noticed.
 */
#include "package/upgradepackagereader.h"
#include "utilities/logsink.h"
#include "smallfilesystem.h"
#include "toolprocess.h"
#include "core/toolversion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

// k7q2tool's commands that need no box: pack, inspect, the help texts and
// the refusal of command lines it cannot run.
class TestCliPackage : public QObject
{
    Q_OBJECT

private:
    // Made in init() and deleted in cleanup(), so no file of one test is there in the next. The
    // helpers use it unchecked and must not be called outside that span.
    QTemporaryDir *work = nullptr;
    // Upper limit for one run, 60 s. It also ends a run that would wait on a pipe or read a device
    // without end.
    static constexpr int kRunMsec = 60000;

    // The log goes into the test's folder rather than the staged installation's.
    ToolProcess tool(const QStringList &arguments) const
    {
        // The log option comes after the caller's arguments, so it is part of the command line
        // under test. A list ending in a bare "--port" reaches the tool as "--port --log FILE".
        return ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"), arguments + QStringList{"--log", log_path()},
                                work->path(), kRunMsec);
    }

    // The log lies in the same folder as the files that the tests count, so they take its name out
    // of the listing before comparing.
    QString log_path() const { return work->filePath("tool.log"); }

    // Replaces a file that is already there. The name may include a folder, which must exist. The
    // content is returned so that a caller can keep it for a later comparison.
    QByteArray write_file(const QString &name, const QByteArray &content) const
    {
        QFile file(work->filePath(name));
        // qFatal() ends the whole program and not just the test: without its input files nothing
        // that follows would mean anything.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return content;
    }

    static QByteArray pattern(int size, int seed)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // Without the i / 256 term the content would repeat every 256 bytes, and swapped blocks
        // would go unnoticed. With seed 3, byte 0 is 0 and byte 256 is 768 + 1 = 769, which is 1
        // in a byte.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * seed + i / 256);
        return bytes;
    }

    // Packs two images with the tool and returns the package's path.
    QString packed_package()
    {
        write_file("txapp.bin", pattern(5000, 3));
        write_file("rxapp.bin", pattern(1024, 5));
        const ToolProcess run = tool({"pack", "txapp.bin", "v1.1.0.7", "rxapp.bin", "v1.2.0.7", "K7Q2A", "v1.0.0.7"});
        if (run.exit_code != 0)
            qWarning("%s", run.transcript().constData());
        // The path is returned even if packing failed, with the transcript as a warning. The
        // caller notices when it opens the file or checks that it exists.
        return work->filePath("K7Q2A_v1.0.0.7.img");
    }

private slots:
    void init()
    {
        work = new QTemporaryDir;
        QVERIFY(work->isValid());
    }

    void cleanup()
    {
        delete work;
        work = nullptr;
    }

    void pack_then_inspect_round_trips()
    {
        const QString package = packed_package();
        QVERIFY(QFile::exists(package));

        // The package's path is absolute and comes after the option here, while other tests put
        // --json last. Both orders have to be understood.
        const ToolProcess run = tool({"inspect", "--json", package});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QJsonObject result = run.json_out();
        QCOMPARE(result.value("schema").toInt(), 1);
        QCOMPARE(result.value("valid").toBool(), true);
        QCOMPARE(result.value("version").toString(), QStringLiteral("v1.0.0.7"));
        QCOMPARE(result.value("item_count").toInt(), 2);
        const QJsonArray items = result.value("items").toArray();
        QCOMPARE(items.size(), 2);
        // The item's name is the image's file name without its ending, and the order of items is
        // that of the command line.
        QCOMPARE(items.at(0).toObject().value("name").toString(), QStringLiteral("txapp"));
        QCOMPARE(items.at(0).toObject().value("version").toString(), QStringLiteral("v1.1.0.7"));
        QCOMPARE(items.at(0).toObject().value("length").toInt(), 5000);
        QCOMPARE(items.at(1).toObject().value("name").toString(), QStringLiteral("rxapp"));
        QCOMPARE(items.at(1).toObject().value("crc_ok").toBool(), true);

        // The package the tool wrote carries the images unchanged.
        UpgradePackageReader reader;
        QVERIFY(reader.read_file(package));
        // Compared with freshly made patterns and not with the files, so damage to the images
        // while packing would show up as well.
        QCOMPARE(reader.item_data(0), pattern(5000, 3));
        QCOMPARE(reader.item_data(1), pattern(1024, 5));
    }

    // The package is renamed into place only when complete: a failed pack
    // names its cause, leaves no new file and the earlier package as it was.
    void failed_pack_keeps_the_earlier_package_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("full_file_system");
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("failure");
        // An image that cannot be used is a command-line error, as for burn.
        QTest::newRow("an image is missing")
            << "packages" << false << "absent.bin" << 2 << "k7q2tool: pack: absent.bin does not exist";
        QTest::newRow("an image is empty")
            << "packages" << false << "empty.bin" << 2 << "k7q2tool: pack: empty.bin is empty";
        // The pipe has no writer, so a tool that opened it for reading would block until the time
        // limit. The type has to be checked before the file is opened.
        QTest::newRow("an image is a pipe")
            << "packages" << false << "fifo.bin" << 2 << "k7q2tool: pack: fifo.bin is not a regular file";
        // Reading /dev/zero never comes to an end, so this one must be turned down by its type too
        // and not by its size.
        QTest::newRow("an image is a device")
            << "packages" << false << "/dev/zero" << 2 << "k7q2tool: pack: /dev/zero is not a regular file";
        // The name serves twice: "packages" is the folder that the test makes for the package, so
        // it surely exists as a folder when it is given as an image.
        QTest::newRow("an image is a folder")
            << "packages" << false << "packages" << 2 << "k7q2tool: pack: packages is a folder, not a file";
        // The one row where packing has really begun, hence status 1 and a stage instead of the
        // command-line status 2. The text stops before the path, which is checked separately
        // because it differs on each run.
        QTest::newRow("the file system is full")
            << "full" << true << "txapp.bin" << 1 << "k7q2tool pack: failed at packing, code -3: cannot write the package ";
    }

    void failed_pack_keeps_the_earlier_package()
    {
        QFETCH(QString, folder);
        QFETCH(bool, full_file_system);
        QFETCH(QString, image);
        QFETCH(int, exit_code);
        QFETCH(QString, failure);
        QDir package_folder(work->filePath(folder));
        QVERIFY(package_folder.mkpath("."));
        std::unique_ptr<SmallFileSystem> small;
        if (full_file_system) {
            // Mounted before anything is written into the folder, as a mount hides what was there
            // before. The pointer is declared outside this block so that the file system lasts
            // until the last comparison.
            small = std::make_unique<SmallFileSystem>(package_folder.path(), 64);
            if (!small->is_mounted())
                QSKIP(qPrintable(small->reason()));
        }
        // 200 * 1024 = 204800 bytes, a size chosen together with the small file system: the short
        // text of the earlier package has to fit there and the new package must not.
        write_file("txapp.bin", pattern(200 * 1024, 3));
        write_file("empty.bin", QByteArray());
        QVERIFY(QFile::exists(work->filePath("fifo.bin")) || mkfifo(QFile::encodeName(work->filePath("fifo.bin")), 0600) == 0);
        write_file(folder + "/K7Q2A_v1.0.0.7.img", "an earlier package");
        // Hidden files are listed as well, so a temporary file with a leading dot that a failed
        // pack left behind would show in the comparison at the end.
        const QStringList before = package_folder.entryList(QDir::Files | QDir::Hidden);

        const ToolProcess run = tool({"pack", image, "v1.1.0.7", folder + "/K7Q2A", "v1.0.0.7"});
        QCOMPARE(run.exit_code, exit_code);
        QVERIFY2(run.last_error_line().startsWith(failure), run.transcript());
        if (full_file_system)
            QVERIFY2(run.last_error_line().contains(package_folder.filePath("K7Q2A_v1.0.0.7.img")
                                                    + ": No space left on device; make room there"),
                     run.transcript());
        // Standard output is for results. A failed pack has none, and a script reading it must not
        // find half a message there.
        QVERIFY(run.out.isEmpty());
        QFile earlier(package_folder.filePath("K7Q2A_v1.0.0.7.img"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        // The old content is checked in addition to the listing, since a package cut short or
        // overwritten in place would leave the list of names unchanged.
        QCOMPARE(earlier.readAll(), QByteArray("an earlier package"));
        QCOMPARE(package_folder.entryList(QDir::Files | QDir::Hidden), before);
    }

    // A log the disk does not take is told, with the system's reason and
    // the place; the work itself goes on.
    void log_on_a_full_disk_is_told()
    {
        QDir full(work->filePath("full"));
        QVERIFY(full.mkpath("."));
        SmallFileSystem small(full.path(), 64);
        if (!small.is_mounted())
            QSKIP(qPrintable(small.reason()));
        QFile filler(full.filePath("filler"));
        // Unbuffered, so that each write goes to the file system at once and reports the lack of
        // space itself. With a buffer the loop would see successes for data that was never stored.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Stops at the first write that does not take all 4096 bytes, be it a short count or -1
        // for an error. By then the space is used up.
        while (filler.write(QByteArray(4096, 'f')) == 4096) {
        }
        filler.close();
        write_file("txapp.bin", pattern(3000, 3));

        const ToolProcess run =
            ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"),
                             {"pack", "txapp.bin", "v1.1.0.7", "K7Q2A", "v1.0.0.7", "--log", full.filePath("tool.log")},
                             work->path(), kRunMsec);
        // The package goes to the work folder, which has room. A log that cannot be kept is no
        // reason to fail, so the status stays 0 and the error stream tells of it.
        QVERIFY2(run.exit_code == 0, run.transcript());
        QVERIFY2(run.err.contains("cannot write the log to " + full.filePath("tool.log").toUtf8()
                                  + " (No space left on device); messages are not kept"),
                 run.transcript());
    }

    // A link planted at the package's name is replaced, never followed: the
    // file it points to keeps its content.
    void pack_replaces_a_link_at_its_name_and_leaves_its_target()
    {
        write_file("txapp.bin", pattern(3000, 3));
        const QByteArray outside = write_file("outside.txt", "not a package");
        // The first argument is the file pointed to, the second the name of the link. The link
        // sits exactly where the tool is going to put its package.
        QVERIFY(QFile::link(work->filePath("outside.txt"), work->filePath("K7Q2A_v1.0.0.7.img")));

        const ToolProcess run = tool({"pack", "txapp.bin", "v1.1.0.7", "K7Q2A", "v1.0.0.7"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QFileInfo package(work->filePath("K7Q2A_v1.0.0.7.img"));
        // Checked before isFile(), which follows links and would be true for a link to an ordinary
        // file as well.
        QVERIFY(!package.isSymLink());
        QVERIFY(package.isFile());
        // The image alone has 3000 bytes and the package adds its heads, so it must be larger. The
        // short text of outside.txt could not pass for it.
        QVERIFY(package.size() > 3000);
        QFile target(work->filePath("outside.txt"));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), outside);
    }

    // Each component of a version is one digit in the package: any other
    // form would be recorded as something else, so it is refused.
    void pack_refuses_versions_it_cannot_hold_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("no v") << QStringList{"txapp.bin", "1.1.0.7", "K7Q2A", "v1.0.0.7"} << "\"1.1.0.7\" of txapp.bin";
        QTest::newRow("not a version") << QStringList{"txapp.bin", "banana", "K7Q2A", "zz"} << "\"banana\"";
        // Here the package's own version is at fault and not an image's, so the message has to
        // name K7Q2A. With one digit to a place, 99 could not be held.
        QTest::newRow("two digits in a place")
            << QStringList{"txapp.bin", "v1.1.0.7", "K7Q2A", "v99.88.77.66"} << "\"v99.88.77.66\" of K7Q2A";
        QTest::newRow("three places") << QStringList{"txapp.bin", "v1.1.0", "K7Q2A", "v1.0.0.7"} << "\"v1.1.0\"";
        QTest::newRow("capital V") << QStringList{"txapp.bin", "V1.1.0.7", "K7Q2A", "v1.0.0.7"} << "\"V1.1.0.7\"";
        // Shown escaped: a line break in what was typed ends no line.
        QTest::newRow("something after it")
            << QStringList{"txapp.bin", "v1.1.0.7\n", "K7Q2A", "v1.0.0.7"} << "\"v1.1.0.7\\n\" of txapp.bin";
    }

    void pack_refuses_versions_it_cannot_hold()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        write_file("txapp.bin", pattern(100, 3));
        const ToolProcess run = tool(QStringList{"pack"} + arguments);
        QCOMPARE(run.exit_code, 2);
        QVERIFY(run.out.isEmpty());
        const QString said = QString::fromUtf8(run.err);
        QVERIFY2(said.startsWith("k7q2tool: pack: version " + named), run.transcript());
        // The refusal shows the expected form and also an example, so whoever typed the version
        // need not look it up.
        QVERIFY2(said.contains("vD.D.D.D") && said.contains("v1.2.0.7"), run.transcript());
        QStringList written = QDir(work->path()).entryList(QDir::Files);
        // removeAll() does nothing if the name is absent, so the check holds whether or not the
        // tool had opened its log before refusing.
        written.removeAll(QFileInfo(log_path()).fileName());
        QCOMPARE(written, QStringList{"txapp.bin"});
    }

    void damaged_package_names_its_fault_data()
    {
        QTest::addColumn<int>("offset");  // byte changed, counted from the end when negative
        QTest::addColumn<int>("cut");     // bytes cut off the end
        QTest::addColumn<QString>("failure");

        // The last 1024 bytes of image data belong to rxapp, the second item, so a byte near the
        // end is reported for item 1, counting from 0. The lengths are intact and the checksum is
        // what tells.
        QTest::newRow("data byte changed") << -10 << 0 << "failed at crc, code damaged: item 1 (rxapp): crc: ";
        // Here the offset is 0, so no byte is changed. The last item lacks 100 of its bytes, and
        // this is found as missing data before a checksum is worth computing.
        QTest::newRow("cut short") << 0 << 100 << "failed at item data, code damaged: item 1 (rxapp): item data: ";
        QTest::newRow("file head changed") << 1 << 0 << "failed at file head, code damaged: ";
    }

    void damaged_package_names_its_fault()
    {
        QFETCH(int, offset);
        QFETCH(int, cut);
        QFETCH(QString, failure);
        const QString package = packed_package();
        QFile file(package);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        if (offset != 0) {
            // A negative offset counts from the end: with 7000 bytes, -10 means byte 6990. Offset
            // 0 is taken for "change nothing", so the first byte cannot be chosen.
            const int at = offset < 0 ? bytes.size() + offset : offset;
            // XOR with a value other than 0 changes the byte whatever it was. Writing a fixed
            // value could happen to leave it the same.
            bytes[at] = char(bytes.at(at) ^ 0x5A);
        }
        bytes.chop(cut);
        write_file("damaged.img", bytes);

        const ToolProcess run = tool({"inspect", "--json", "damaged.img"});
        // A damaged package is a result of the inspection, status 1, and not a mistake in the
        // command line, which would be 2.
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.last_error_line().startsWith("k7q2tool inspect: " + failure), run.transcript());
        const QJsonObject result = run.json_out();
        QCOMPARE(result.value("valid").toBool(), false);
        QVERIFY(!result.value("faults").toArray().isEmpty());
        // The message and the JSON are checked against each other, so people and scripts are told
        // the same stage.
        QVERIFY(run.last_error_line().contains("failed at " + result.value("stage").toString() + ", code damaged"));
    }

    void command_lines_that_cannot_run_do_nothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"flash"};
        QTest::newRow("unknown option") << QStringList{"scan", "--fast"};
        QTest::newRow("missing file") << QStringList{"inspect"};
        QTest::newRow("odd pairs") << QStringList{"pack", "txapp.bin", "v1.1.0.7", "K7Q2A"};
        QTest::newRow("station mode of another command") << QStringList{"scan", "--watch"};
        // tool() adds --log and a path, so what follows --port here is another option. It must not
        // be taken for the port's name.
        QTest::newRow("port without a name") << QStringList{"scan", "--port"};
        QTest::newRow("log without a file") << QStringList{"scan", "--log"};
        // The same rule with an option of the row's own: a word with leading dashes is not
        // accepted as a port.
        QTest::newRow("an option where a port name should be") << QStringList{"scan", "--port", "--verbose"};
        QTest::newRow("port where no port is used") << QStringList{"inspect", "a.img", "-p", "/dev/ttyUSB0"};
        QTest::newRow("configuration for another command") << QStringList{"scan", "--config", "u.ini"};
        // A file named on the command line that is not there is refused alike by every command.
        QTest::newRow("missing burn file") << QStringList{"burn", "absent.img"};
        QTest::newRow("missing package to inspect") << QStringList{"inspect", "absent.img"};
        QTest::newRow("missing image to pack") << QStringList{"pack", "absent.bin", "v1.1.0.7", "K7Q2A", "v1.0.0.7"};
        QTest::newRow("missing record file") << QStringList{"report", "absent.jsonl"};
        QTest::newRow("missing configuration") << QStringList{"upgrade", "--config", "absent.ini"};
    }

    void command_lines_that_cannot_run_do_nothing()
    {
        QFETCH(QStringList, arguments);
        const ToolProcess run = tool(arguments);
        QCOMPARE(run.exit_code, 2);
        QVERIFY(run.out.isEmpty());
        // The colon directly after the program's name marks a command line that was refused. Once
        // a command has started, its name stands in between, as in "k7q2tool inspect: failed at".
        QVERIFY2(run.last_error_line().startsWith("k7q2tool: "), run.transcript());
        QStringList written = QDir(work->path()).entryList(QDir::Files);
        written.removeAll(QFileInfo(log_path()).fileName());
        // Nothing but the log may be there. This matters most for the pack rows, which name a
        // package that must not be created.
        QCOMPARE(written, QStringList());
    }

    void version_is_printed_and_nothing_written()
    {
        const ToolProcess run = tool({"--version"});
        QCOMPARE(run.exit_code, 0);
        // Compared as a whole, line break included, so scripts can rely on there being one line
        // and no further text.
        QCOMPARE(QString::fromUtf8(run.out), "k7q2tool " + ToolVersion::number() + "\n");
        // The log file is not taken out of the listing here: --version must not even create it,
        // although tool() passes --log.
        QCOMPARE(QDir(work->path()).entryList(QDir::Files), QStringList());
    }

    void log_goes_to_the_file_named()
    {
        packed_package();
        QFile log(log_path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // The banner has to be the first thing in the file, so this is startsWith() and not
        // contains().
        QVERIFY(text.startsWith(LogSink::banner_block()));
        QVERIFY(text.contains("txapp.bin"));
    }

    // With --json a failure is a JSON object on standard output as well.
    void failures_come_as_json_too_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("stage");
        // The code is a word for a refused command line and a number for a failed pack, so the
        // column holds a QJsonValue and the comparison covers the type as well.
        QTest::addColumn<QJsonValue>("code");
        QTest::newRow("command line") << QStringList{"scan", "--fast", "--json"} << 2 << "command-line"
                                      << QJsonValue("usage");
        QTest::newRow("missing image") << QStringList{"pack", "absent.bin", "v1.1.0.7", "K7Q2A", "v1.0.0.7", "--json"}
                                       << 2 << "command-line" << QJsonValue("usage");
        // The image is present and usable and the command line is in order. What is missing is the
        // folder for the package, which is found while packing, hence status 1.
        QTest::newRow("package that cannot be written")
            << QStringList{"pack", "txapp.bin", "v1.1.0.7", "absent-folder/K7Q2A", "v1.0.0.7", "--json"} << 1
            << "packing" << QJsonValue(-3);
    }

    void failures_come_as_json_too()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, stage);
        QFETCH(QJsonValue, code);
        // Written for each row, so a row fails for the cause it names and not because txapp.bin
        // happens to be missing.
        write_file("txapp.bin", pattern(3000, 3));
        const ToolProcess run = tool(arguments);
        QCOMPARE(run.exit_code, exit_code);
        const QJsonObject failure = run.json_out();
        QCOMPARE(failure.value("schema").toInt(), 1);
        QCOMPARE(failure.value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(failure.value("stage").toString(), stage);
        QCOMPARE(failure.value("code"), code);
        // The wording is left open here, but a failure without any reason would be of no use to a
        // caller.
        QVERIFY(!failure.value("reason").toString().isEmpty());
        QVERIFY2(run.last_error_line().startsWith("k7q2tool"), run.transcript());
    }

    // A port named with --port is listed once, whether the system lists it or
    // not: a path that exists as given (made absolute), a name that is not
    // there refused before anything is done.
    void ports_lists_exactly_the_named_ports()
    {
        // An empty ordinary file is enough, since the command lists ports and the name exists as a
        // path. The system does not list it as a port, which is why "listed" must be false.
        write_file("box", QByteArray());
        const ToolProcess run = tool({"ports", "--json", "-p", "box"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QJsonObject result = run.json_out();
        QCOMPARE(result.value("schema").toInt(), 1);
        const QJsonArray ports = result.value("ports").toArray();
        QCOMPARE(ports.size(), 1);
        const QJsonObject port = ports.first().toObject();
        // The name was given as "box", relative to the folder the tool runs in, and comes back as
        // an absolute path.
        QCOMPARE(port.value("name").toString(), work->filePath("box"));
        QCOMPARE(port.value("listed").toBool(), false);
        // All four fields have to be present even for a port about which the system knows nothing,
        // so a reader of the JSON need not test for them. Their values are left open.
        for (const char *field : {"description", "manufacturer", "serial_number", "vid_pid"})
            QVERIFY2(port.contains(field), field);

        const ToolProcess missing = tool({"ports", "-p", "no-such-port"});
        QCOMPARE(missing.exit_code, 2);
        QVERIFY2(missing.out.isEmpty(), missing.transcript());
        QVERIFY2(missing.last_error_line().startsWith("k7q2tool: no such port no-such-port"), missing.transcript());

        // The same port without --json gives a table, recognised by its heading.
        const ToolProcess table = tool({"ports", "-p", "box"});
        QVERIFY2(table.out.startsWith("PORT "), table.transcript());
    }

    // The forms other tools use mean what the long ones do.
    void short_forms_match_the_long_ones_data()
    {
        QTest::addColumn<QStringList>("short_form");
        QTest::addColumn<QStringList>("long_form");
        QTest::newRow("help COMMAND") << QStringList{"help", "upgrade"} << QStringList{"upgrade", "--help"};
        QTest::newRow("help") << QStringList{"help"} << QStringList{"--help"};
        QTest::newRow("-V") << QStringList{"-V"} << QStringList{"--version"};
    }

    void short_forms_match_the_long_ones()
    {
        QFETCH(QStringList, short_form);
        QFETCH(QStringList, long_form);
        const ToolProcess short_run = tool(short_form);
        const ToolProcess long_run = tool(long_form);
        QVERIFY2(short_run.exit_code == 0 && long_run.exit_code == 0, short_run.transcript());
        // The texts are compared byte by byte, so a short form cannot drift away from the long one
        // unnoticed.
        QCOMPARE(short_run.out, long_run.out);
    }

    // The window program answers on standard output without a display.
    void window_answers_help_and_version_without_a_display_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("said");
        QTest::newRow("--help") << "--help" << "Usage: k7q2-upgrader";
        QTest::newRow("-h") << "-h" << "Usage: k7q2-upgrader";
        QTest::newRow("--version") << "--version" << "k7q2-upgrader " + ToolVersion::number() + "\n";
        QTest::newRow("-V") << "-V" << "k7q2-upgrader " + ToolVersion::number() + "\n";
    }

    void window_answers_help_and_version_without_a_display()
    {
        QFETCH(QString, option);
        QFETCH(QString, said);
        // env removes the three variables before it starts the program. QT_QPA_PLATFORM goes as
        // well, since a test machine may set it to a platform that works without a display, and
        // the test would then prove nothing.
        const QStringList line{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                               QStringLiteral(K7_DIST_DIR "/K7Q2_upgrader"), option};
        const ToolProcess run = ToolProcess::run(QStringLiteral("/usr/bin/env"), line, work->path(), kRunMsec);
        QVERIFY2(run.exit_code == 0, run.transcript());
        QVERIFY2(QString::fromUtf8(run.out).startsWith(said), run.transcript());
        // A Qt window program that finds no display complains on the error stream. Silence there
        // shows that the options were answered before a window system was asked for.
        QVERIFY2(run.err.isEmpty(), run.transcript());
        // The help lists every option the window takes.
        if (said.startsWith("Usage"))
            for (const char *accepted : {"--port NAME", "--installation DIR", "--station"})
                QVERIFY2(run.out.contains(accepted), accepted);
    }

    void version_as_json_is_an_object()
    {
        const ToolProcess run = tool({"--version", "--json"});
        QCOMPARE(run.exit_code, 0);
        // Exactly one line break means that the object stands on a single line, so it can be read
        // line by line.
        QVERIFY(run.out.count('\n') == 1);
        QCOMPARE(run.json_out().value("version").toString(), ToolVersion::number());
        QCOMPARE(run.json_out().value("program").toString(), QStringLiteral("k7q2tool"));
    }

    void every_command_explains_itself_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("talks_to_boxes");
        // These rows must offer --port in their help. The commands of the second loop work on
        // files alone and must not.
        for (const char *command : {"", "ports", "scan", "upgrade", "burn", "udev-rule"})
            QTest::newRow(*command ? command : "the tool") << QString::fromLatin1(command) << true;
        for (const char *command : {"pack", "inspect"})
            QTest::newRow(command) << QString::fromLatin1(command) << false;
    }

    void every_command_explains_itself()
    {
        QFETCH(QString, command);
        QFETCH(bool, talks_to_boxes);
        const ToolProcess run = tool(command.isEmpty() ? QStringList{"--help"} : QStringList{command, "--help"});
        QCOMPARE(run.exit_code, 0);
        const QString help = QString::fromUtf8(run.out);
        QVERIFY(help.contains("Usage: k7q2tool " + command));
        // An equality and not a mere search: the option has to be there for commands that use
        // boxes and absent from the others, where it would be refused.
        QCOMPARE(help.contains("-p, --port NAME"), talks_to_boxes);
        QVERIFY(help.contains("--json"));
        // The statuses in a line, and where they are told in full.
        QVERIFY2(help.contains("Exit status: 0 done") && help.contains("k7q2tool help exit-status"), qPrintable(help));
        // The help of a single command has to stay under 80 lines. The tool's general help is
        // exempt from this.
        if (!command.isEmpty())
            QVERIFY2(help.count('\n') < 80, qPrintable(help));
    }

    void exit_statuses_are_told_once_in_full()
    {
        const ToolProcess run = tool({"help", "exit-status"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QString help = QString::fromUtf8(run.out);
        QVERIFY(help.startsWith("Exit status:"));
        // The line break and the spaces around the number belong to the search. Without them the 1
        // would already be found inside 130, and a missing entry would pass.
        for (int status : {0, 1, 2, 3, 4, 5, 6, 130})
            QVERIFY2(help.contains(QStringLiteral("\n  %1  ").arg(status)), qPrintable(help));
        QVERIFY(help.contains("debuglog.log"));
        QVERIFY(help.contains("/usr/share/k7q2-upgrader/schema/"));
    }
};

// The test program itself runs without a window system. Even the test of the window program needs
// none, as that one runs as a separate process.
QTEST_GUILESS_MAIN(TestCliPackage)
#include "tst_cli_package.moc"
