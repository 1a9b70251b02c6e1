#include "process/recordfile.h"
#include "smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The record file a station appends to: a line is there whole or not at all,
// on a full disk as on a good one, and a line cut short by an earlier run is
// set aside so that the station starts.
class TestRecordFile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> work;

    QString path_of(const QString &name) const { return work->filePath(name); }

    static QByteArray bytes_of(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool write_bytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Writes into a file until the file system refuses: what is left is less
    // than one block.
    static void fill(const QString &path)
    {
        QFile filler(path);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(512, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

    static QJsonObject record_of(int size)
    {
        return {{"result", "verified"}, {"after", QString(size, QLatin1Char('a'))}};
    }

private slots:
    void init()
    {
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
    }

    // The line that does not fit leaves nothing behind, and the reason is the system's.
    void line_that_does_not_fit_leaves_the_file_as_it_was()
    {
        QVERIFY(QDir(work->path()).mkdir("full"));
        SmallFileSystem small(path_of("full"), 64);
        if (!small.is_mounted())
            QSKIP(qPrintable(small.reason()));
        const QString records = path_of("full/records.jsonl");
        const QByteArray whole = QJsonDocument(record_of(3000)).toJson(QJsonDocument::Compact) + '\n';
        QVERIFY(write_bytes(records, whole));
        fill(path_of("full/filler"));

        RecordFile file;
        QVERIFY2(file.open(records), qPrintable(file.error_text()));
        QVERIFY(!file.append(record_of(4000)));
        QVERIFY2(file.error_text().contains("cannot append a record to " + records + ": No space left on device"),
                 qPrintable(file.error_text()));
        QCOMPARE(bytes_of(records), whole);
    }

    void cut_last_line_is_set_aside_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("cut");
        QTest::newRow("after whole lines") << QByteArray("{\"a\":1}\n{\"aft") << QByteArray("{\"a\":1}\n")
                                           << QByteArray("{\"aft");
        QTest::newRow("the only line") << QByteArray("{\"aft") << QByteArray() << QByteArray("{\"aft");
        QTest::newRow("longer than a read") << QByteArray("{\"a\":1}\n") + QByteArray(200000, 'x')
                                            << QByteArray("{\"a\":1}\n") << QByteArray(200000, 'x');
    }

    // The cut line is kept byte for byte beside the records and named; the
    // records go on after the whole lines.
    void cut_last_line_is_set_aside()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, cut);
        const QString records = path_of("records.jsonl");
        QVERIFY(write_bytes(records, before));

        RecordFile file;
        QVERIFY2(file.open(records), qPrintable(file.error_text()));
        QCOMPARE(file.set_aside_text(),
                 QString("the last line of %1 was cut short (%2 bytes); it is kept in %1.damaged")
                     .arg(records)
                     .arg(cut.size()));
        QCOMPARE(bytes_of(records + ".damaged"), cut + '\n');
        QVERIFY(file.append({{"result", "verified"}}));
        // The whole lines stay as they were, and the new record follows them
        // whole (with the id and station every record line gets).
        const QByteArray now = bytes_of(records);
        QVERIFY2(now.startsWith(kept) && now.endsWith("}\n"), now.constData());
        const QJsonObject added = QJsonDocument::fromJson(now.mid(kept.size())).object();
        QCOMPARE(added.value(QStringLiteral("result")).toString(), QStringLiteral("verified"));
    }

    void whole_file_sets_nothing_aside()
    {
        const QString records = path_of("records.jsonl");
        QVERIFY(write_bytes(records, "{\"a\":1}\n"));
        RecordFile file;
        QVERIFY(file.open(records));
        QVERIFY(file.set_aside_text().isEmpty());
        QVERIFY(!QFile::exists(records + ".damaged"));
    }
};

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
