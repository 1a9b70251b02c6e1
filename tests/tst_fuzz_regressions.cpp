/*
 * Replays stored inputs as a data-driven Qt test and expects the checks of three case classes to
 * report nothing. initTestCase() builds one case object per target; replay_data() turns the input
 * files into rows, and replay() reads a row's file and hands its bytes through run() to the case
 * of its target. The case objects are shared by the rows, so one target's inputs pass through the
 * same object in row order.
 */
#include "frame_decoder_case.h"
#include "package_reader_case.h"
#include "packing_command_case.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QtTest>
#include <memory>

// Every input a fuzz target once failed on, and every seed it starts from,
// replayed through the same input handling and checks the target uses.
// Inputs live in data/fuzz-regressions/<target>/ and fuzz/corpus/<target>/.

namespace {

// Each name is both a folder name in add_inputs() and a value run() compares with. run() sends a
// name it does not match to command_case, so a new target needs its own branch there.
const QStringList kTargets = {QStringLiteral("frame_decoder"), QStringLiteral("package_reader"),
                              QStringLiteral("packing_command")};

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FrameDecoderCase> decoder_case;
    std::unique_ptr<PackageReaderCase> reader_case;
    std::unique_ptr<PackingCommandCase> command_case;

    QStringList run(const QString &target, const QByteArray &input)
    {
        if (target == QLatin1String("frame_decoder"))
            return decoder_case->run(input);
        if (target == QLatin1String("package_reader"))
            return reader_case->run(input);
        return command_case->run(input);
    }

    static void add_inputs(const QString &folder, const QString &kind)
    {
        for (const QString &target : kTargets) {
            const QDir dir(folder + QLatin1Char('/') + target);
            // Sorting by name keeps the row order stable; a folder that does not exist yields no
            // rows.
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(kind, target, name)))
                    << target << dir.filePath(name);
        }
    }

private slots:
    void initTestCase()
    {
        // A decoded byte writes a log line; replays would drown the output.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        decoder_case = std::make_unique<FrameDecoderCase>();
        reader_case = std::make_unique<PackageReaderCase>();
        command_case = std::make_unique<PackingCommandCase>(QStringLiteral(K7_DIST_DIR "/ini/K7Q2A_upgrader.ini"));
    }

    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        add_inputs(QStringLiteral(K7_FUZZ_SEEDS_DIR), QStringLiteral("seed"));
        add_inputs(QStringLiteral(K7_FUZZ_REGRESSIONS_DIR), QStringLiteral("found"));
    }

    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        // A missing file has size 0 and file_bytes() returns no bytes for a file it cannot open,
        // so this check keeps a row from passing on input that was not there.
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        const QStringList broken = run(target, file_bytes(path));
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // The packing-command seed must reach a whole command, or the target
    // would search around configurations the engine never sees.
    void shipped_configuration_gives_a_whole_command()
    {
        const QString seed = QStringLiteral(K7_FUZZ_SEEDS_DIR "/packing_command/shipped_normal_new");
        // This run has to come first: last_command() is read for the result of this seed.
        QVERIFY(command_case->run(file_bytes(seed)).isEmpty());
        const QString command = command_case->last_command();
        QVERIFY2(!command.contains(QLatin1Char('%')), qPrintable(command));
        QVERIFY2(command.contains(QStringLiteral("/firmware/tx/tx_02/tx2app.bin v1.2.0.7 ")), qPrintable(command));
        QVERIFY2(command.contains(QStringLiteral("/firmware/rx/rx_01/en/rxapp.bin v1.1.0.7 ")), qPrintable(command));
        QVERIFY2(command.endsWith(QStringLiteral("/K7Q2A v1.0.0.7")), qPrintable(command));
        // split() keeps empty parts, so 12 parts mean exactly 11 spaces; one doubled space would
        // make 13.
        QCOMPARE(command.split(QLatin1Char(' ')).size(), 12);
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzz_regressions.moc"
