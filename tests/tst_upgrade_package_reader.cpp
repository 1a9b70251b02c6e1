/*
 * Packs images with UpgradePackagePacker and checks that UpgradePackageReader gives back the same
 * header, items and data, and that it describes damage in exact words. Each package is read once
 * from its file and once from memory, and both readings must meet the same expectations. The
 * damage cases start from one 196-byte reference package, flip, cut or append bytes, and compare
 * the fault texts and the number of whole items.
 */
#include "package/upgradepackagepacker.h"
#include "package/upgradepackagereader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestUpgradePackageReader : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run, since initTestCase is called once, before the first test.
    // Each test therefore has to write the images it needs and cannot count on an empty folder.
    QTemporaryDir workdir;

    static void write_file(const QString &name, const QByteArray &bytes)
    {
        QFile file(name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    static QByteArray file_bytes(const QString &name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray counting_bytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // i * 7 alone would repeat every 256 bytes; adding i / 251 makes bytes 256 apart differ.
        // Byte 0 is 0 and byte 65536 is 5 (65536 / 251 = 261, less 256), so a chunk read twice or
        // out of place does not go unnoticed.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 251);
        return bytes;
    }

    static QStringList fault_texts(const UpgradePackageReader &reader)
    {
        QStringList texts;
        for (const PackageFault &fault : reader.faults())
            texts << fault.text();
        return texts;
    }

    // logo (AA 55), txapp (bytes 0 to 99), boxapp (01 02 03):
    // items start at 24, 59 and 176; the package is 196 bytes.
    QByteArray reference_package()
    {
        // The logo's data is its 16-byte version block and 2 bytes, so the next item starts at 24
        // + 17 + 18 = 59. Then 59 + 17 + 100 = 176 and 176 + 17 + 3 = 196. Data starts 17 bytes
        // into each item, at 41, 76 and 193.
        write_file("logo.bin", QByteArray::fromHex("aa55"));
        QByteArray counting;
        // The XOR of 0 to 99 is 0, because each group of four starting at a multiple of four
        // cancels out. A flipped bit in this item therefore appears unchanged as the computed
        // checksum.
        for (int i = 0; i < 100; ++i)
            counting.append(char(i));
        write_file("txapp.bin", counting);
        write_file("boxapp.bin", QByteArray::fromHex("010203"));
        UpgradePackagePacker packer;
        // A function that returns a value cannot use QCOMPARE, so a failed build comes back as an
        // empty array, which the caller's size check catches.
        if (packer.start_pack({"./logo.bin", "v1.0.0.0", "./txapp.bin", "v1.0.0.1", "./boxapp.bin", "v1.0.0.5",
                               "REF", "v1.2.3.4"})
            != 0)
            return QByteArray();
        return file_bytes(packer.get_pkg_path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(workdir.isValid());
        QVERIFY(QDir::setCurrent(workdir.path()));
    }

    void reads_back_what_the_builder_writes_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("versions");

        QTest::newRow("no items") << QStringList{} << QStringList{};
        QTest::newRow("one small item") << QStringList{"boxapp.bin:3"} << QStringList{"v1.0.0.5"};
        // The test adds the item's index to each size, so 1 + 0 and 0 + 1 both give one byte.
        QTest::newRow("one-byte items and logo") << QStringList{"logo.bin:1", "rxapp.bin:0"}
                                              << QStringList{"v1.0.0.0", "v2.0.0.0"};
        QTest::newRow("whole kit, items larger than the read chunks")
            << QStringList{"logo.bin:3000", "txapp.bin:200000", "tx2app.bin:200000", "rxapp.bin:70000",
                           "boxapp.bin:65536", "rxrtx.bin:1025"}
            << QStringList{"v1.0.0.0", "v1.0.0.1", "v1.0.0.2", "v2.3.4.5", "v9.8.7.6", "v0.0.0.1"};
    }

    void reads_back_what_the_builder_writes()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, versions);
        QStringList args;
        QVector<QByteArray> contents;
        for (int i = 0; i < files.size(); ++i) {
            const QString name = files[i].section(':', 0, 0);
            const QByteArray content = counting_bytes(files[i].section(':', 1).toInt() + i);
            // The packer takes the second transmitter's data from txapp.bin, so no file is written
            // for it and the previous content is expected again. A tx2 entry must therefore come
            // directly after txapp.bin in the row.
            if (!name.startsWith("tx2"))
                write_file(name, content);
            contents << (name.startsWith("tx2") ? contents.last() : content);
            args << "./" + name << versions[i];
        }
        args << "KIT" << "v3.0.0.7";
        UpgradePackagePacker packer;
        QCOMPARE(packer.start_pack(args), 0);
        const QByteArray package = file_bytes(packer.get_pkg_path());

        UpgradePackageReader from_file;
        UpgradePackageReader from_memory;
        QVERIFY(from_file.read_file(packer.get_pkg_path()));
        QVERIFY(from_memory.read_bytes(package));
        for (const UpgradePackageReader *reader : {&from_file, &from_memory}) {
            QVERIFY(reader->is_valid());
            QCOMPARE(reader->size(), qint64(package.size()));
            QCOMPARE(reader->header().device_mode, QStringLiteral("KIT"));
            QCOMPARE(package_version_number(reader->header().version), 3007);
            QCOMPARE(reader->header().item_count, files.size());
            QCOMPARE(reader->items().size(), files.size());
            // Follows the layout by hand: the 24-byte package header, then 17 bytes of item header
            // and the data for each item. Ending exactly at the package size shows that nothing
            // lies between or after the items.
            qint64 offset = 24;
            for (int i = 0; i < files.size(); ++i) {
                const PackageItemInfo &item = reader->items().at(i);
                const QString name = files[i].section('.', 0, 0);
                // The reader hands out a logo's data with the version block still in front. The
                // text is fixed here, so rows with a logo must give it version v1.0.0.0.
                const QByteArray data = name == "logo"
                                            ? QByteArray("V1.0.0.0").leftJustified(16, '\0') + contents[i]
                                            : contents[i];
                QCOMPARE(item.name, name);
                QCOMPARE(package_version_number(item.version), versions[i].mid(1).remove('.').toInt());
                QCOMPARE(item.length, quint32(data.size()));
                QCOMPARE(item.data_offset, offset + 17);
                QVERIFY(reader->item_data(i) == data);
                offset += 17 + data.size();
            }
            QCOMPARE(offset, qint64(package.size()));
        }
    }

    void pinpoints_what_is_damaged_data()
    {
        QTest::addColumn<QList<int>>("flip_at");
        QTest::addColumn<int>("flip_mask");
        QTest::addColumn<int>("cut_to");
        QTest::addColumn<QByteArray>("appended");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("complete_items");

        QTest::newRow("intact") << QList<int>{} << 0 << -1 << QByteArray() << QStringList{} << 3;
        QTest::newRow("flipped data byte") << QList<int>{120} << 0x10 << -1 << QByteArray()
                                           << QStringList{"item 1 (txapp): crc: expected 0x00, found 0x10"} << 3;
        QTest::newRow("flipped byte of the logo's version block")
            << QList<int>{41} << 0x01 << -1 << QByteArray()
            << QStringList{"item 0 (logo): crc: expected 0x86, found 0x87"} << 3;
        // Offset 50 lies in the logo's version block (data from 41) and 194 is the second byte of
        // boxapp's data. Items with a wrong checksum still count as complete, hence 3.
        QTest::newRow("two damaged items, the check goes on")
            << QList<int>{50, 194} << 0x01 << -1 << QByteArray()
            << QStringList{"item 0 (logo): crc: expected 0x86, found 0x87",
                           "item 2 (boxapp): crc: expected 0x00, found 0x01"}
            << 3;
        // In a crc fault, "expected" is the value stored in the item header and "found" the one
        // computed from the data. Offset 192 is the stored byte, so here the expected side
        // changes.
        QTest::newRow("flipped crc in an item header")
            << QList<int>{192} << 0xff << -1 << QByteArray()
            << QStringList{"item 2 (boxapp): crc: expected 0xff, found 0x00"} << 3;
        QTest::newRow("file head") << QList<int>{2} << 0x01 << -1 << QByteArray()
                                   << QStringList{"file head: expected 43 55 46, found 43 55 47"} << 0;
        // The items are still read after this fault, whereas a wrong file head or header length
        // leaves none.
        QTest::newRow("protocol version") << QList<int>{4} << 0x01 << -1 << QByteArray()
                                          << QStringList{"protocol version: expected 3.0, found 3.1"} << 3;
        QTest::newRow("header length") << QList<int>{5} << 0x01 << -1 << QByteArray()
                                       << QStringList{"header length: expected 24, found 25"} << 0;
        QTest::newRow("item count too high") << QList<int>{23} << 0x07 << -1 << QByteArray()
                                             << QStringList{"item count: expected 4, found 3"} << 3;
        // The list stops at the 2 items announced, yet the 20 bytes from 176 on are counted as a
        // third item and not reported as extra bytes.
        QTest::newRow("item count too low") << QList<int>{23} << 0x01 << -1 << QByteArray()
                                            << QStringList{"item count: expected 2, found 3"} << 2;
        QTest::newRow("cut inside the header") << QList<int>{} << 0 << 10 << QByteArray()
                                               << QStringList{"package header: expected 24 bytes, found 10 bytes"} << 0;
        QTest::newRow("header only") << QList<int>{} << 0 << 24 << QByteArray()
                                     << QStringList{"item count: expected 3, found 0"} << 0;
        // The last item starts at 176, so 181 - 176 = 5 bytes of its header remain. It has no name
        // in the text, and an item that is not whole is left out of the list.
        QTest::newRow("cut inside an item header")
            << QList<int>{} << 0 << 181 << QByteArray()
            << QStringList{"item 2: item header: expected 17 bytes, found 5 bytes"} << 2;
        QTest::newRow("cut inside item data")
            << QList<int>{} << 0 << 194 << QByteArray()
            << QStringList{"item 2 (boxapp): item data: expected 3 bytes, found 1 bytes"} << 2;
        // Offset 188 is the low byte of boxapp's length, after 8 bytes of name and 4 of version: 3
        // ^ 4 = 7, while 3 bytes remain.
        QTest::newRow("item length beyond the end")
            << QList<int>{188} << 0x04 << -1 << QByteArray()
            << QStringList{"item 2 (boxapp): item data: expected 7 bytes, found 3 bytes"} << 2;
        QTest::newRow("bytes after the last item")
            << QList<int>{} << 0 << -1 << QByteArray::fromHex("0000000000")
            << QStringList{"total size: expected 196 bytes, found 201 bytes"} << 3;
    }

    void pinpoints_what_is_damaged()
    {
        QFETCH(QList<int>, flip_at);
        QFETCH(int, flip_mask);
        QFETCH(int, cut_to);
        QFETCH(QByteArray, appended);
        QFETCH(QStringList, faults);
        QFETCH(int, complete_items);
        QByteArray package = reference_package();
        QCOMPARE(package.size(), 196);
        for (int at : flip_at)
            package[at] = char(package[at] ^ flip_mask);
        // -1 means no cut. Flips come first because their offsets refer to the full package, and
        // the extra bytes are added last so that a cut cannot remove them.
        if (cut_to >= 0)
            package.truncate(cut_to);
        package += appended;
        write_file("damaged.img", package);

        UpgradePackageReader from_file;
        UpgradePackageReader from_memory;
        // Both read calls return true only when they have recorded no fault, so the expected list
        // also gives the expected result.
        QCOMPARE(from_file.read_file("damaged.img"), faults.isEmpty());
        QCOMPARE(from_memory.read_bytes(package), faults.isEmpty());
        QCOMPARE(fault_texts(from_file), faults);
        QCOMPARE(fault_texts(from_memory), faults);
        QCOMPARE(from_file.items().size(), complete_items);
    }

    void missing_file_is_a_fault_of_its_own()
    {
        UpgradePackageReader reader;
        QVERIFY(!reader.read_file("no_such.img"));
        QCOMPARE(reader.faults().size(), 1);
        QCOMPARE(reader.faults().first().field, PackageFault::Source);
        QVERIFY(reader.faults().first().text().startsWith("package file: expected a readable file, found "));
        // With no items read, index 0 is out of range, and item_data answers with an empty array.
        QVERIFY(reader.item_data(0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpgradePackageReader)
#include "tst_upgrade_package_reader.moc"
