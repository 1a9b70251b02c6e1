/*
 * Runs UpgradePackagePacker::start_pack on small image files and checks the package bytes, result
 * codes, package path, recorded versions and debug lines. The argument list is made of pairs of
 * image path and version, and its last pair names the package and gives its version, which is why
 * the expected item count is args.size() / 2 - 1. A function ending in _data supplies rows to the
 * function of the same name, which writes the images, packs them and compares. Several failure
 * cases first make a good package with the same packer, so that state left over from it would
 * show.
 */
#include "package/upgradepackagepacker.h"
#include "package/upgradepackagereader.h"
#include "smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <memory>

// Every test builds in a fresh working directory, because a relative package
// name puts the package file there.
class TestUpgradePackagePacker : public QObject
{
    Q_OBJECT

private:
    // Held by pointer because a QTemporaryDir gets its folder when it is constructed and deletes
    // it when it is destroyed, so a fresh folder takes a new object.
    std::unique_ptr<QTemporaryDir> workdir;

    // QVERIFY2 and QCOMPARE record a failure and then return, so they need a function that returns
    // void, as here; file_bytes returns a value and cannot use them. WriteOnly truncates, so an
    // earlier file of the same name is replaced whole.
    static void write_file(const QString &name, const QByteArray &bytes)
    {
        QFile file(name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    static void write_sparse_file(const QString &name, qint64 size)
    {
        QFile file(name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
        // Resizing the empty file sets its length without writing data, so where sparse files are
        // supported the images of about 4 GiB take almost no disk space.
        QVERIFY(file.resize(size));
    }

    static QByteArray file_bytes(const QString &name)
    {
        QFile file(name);
        // An unreadable file gives the same empty array as an empty file, so a comparison means
        // something only when the expected bytes are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QStringList files_in_workdir()
    {
        // QDir::System brings in pipes and other special files, and sorting by name fixes the
        // order, so two listings can be compared directly.
        return QDir::current().entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Leaves a package path behind, so that a failing build can be seen to clear it.
    static void build_a_good_package(UpgradePackagePacker &packer)
    {
        QCOMPARE(packer.start_pack({"GOOD", "v1.0.0.0"}), 0);
        QCOMPARE(packer.get_pkg_path(), QStringLiteral("GOOD_v1.0.0.0.img"));
        // With the file gone, the packer's stored path is what remains of this build, and the
        // listings taken later do not contain the package.
        QVERIFY(QFile::remove("GOOD_v1.0.0.0.img"));
    }

    // The item count, then the versions of TX1, RX, the box, RTX and TX2.
    static QVector<int> recorded_versions(const UpgradePackagePacker &packer)
    {
        // The order must match the literal vectors in
        // unit_versions_not_packed_keep_their_earlier_value.
        return {packer.versions.item_count, packer.versions.tx1, packer.versions.rx, packer.versions.box,
                packer.versions.rtx, packer.versions.tx2};
    }

    static QStringList many_items(int count)
    {
        // Each item adds two entries and the package pair two more: 255 items make 512 entries,
        // and 512 / 2 - 1 is 255 again. The same image is repeated, which the packer accepts as
        // separate items.
        QStringList args;
        for (int i = 0; i < count; ++i)
            args << "./boxapp.bin" << "v1.0.0.0";
        return args << "MODEL" << "v1.0.0.0";
    }

private slots:
    // Qt Test calls init and cleanup around each data row as well, so one row does not see the
    // files of another.
    void init()
    {
        workdir.reset(new QTemporaryDir);
        QVERIFY(workdir->isValid());
        QVERIFY(QDir::setCurrent(workdir->path()));
    }

    void cleanup()
    {
        // Leaves the folder before it is deleted, so the process does not stay in a working
        // directory that no longer exists.
        QDir::setCurrent(QDir::tempPath());
        workdir.reset();
    }

    void package_bytes_data()
    {
        QTest::addColumn<QVariantMap>("files");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QByteArray>("expected");

        // The first 24 bytes are the header: 43 55 46, protocol version 03 00, header length 18 00
        // (24, low byte first), 12 bytes of device mode, 4 version bytes and the item count. Each
        // item then has 17 bytes before its data: 8 of name, 4 of version, 4 of length with the
        // low byte first, and a checksum that is the XOR of the data, here 01 ^ 02 ^ 03 = 00.
        QTest::newRow("one box application")
            << QVariantMap{{"boxapp.bin", QByteArray::fromHex("010203")}}
            << QStringList{"boxapp.bin", "v1.0.0.5", "MODEL", "v1.2.3.4"} << "MODEL_v1.2.3.4.img"
            << QByteArray::fromHex("43554603001800" "4d4f44454c00000000000000" "01020304" "01"
                                   "626f786170700000" "01000005" "03000000" "00" "010203");
        // A logo's data is preceded by a 16-byte block holding its version as text, with a capital
        // V and zeros up to the end. Length and checksum cover both parts: 16 + 2 = 18 (0x12), and
        // the block's XOR 0x79 combined with AA ^ 55 = FF gives 0x86.
        QTest::newRow("logo with its version block")
            << QVariantMap{{"logo.bin", QByteArray::fromHex("aa55")}}
            << QStringList{"logo.bin", "v1.0.0.0", "MODEL", "v1.2.3.4"} << "MODEL_v1.2.3.4.img"
            << QByteArray::fromHex("43554603001800" "4d4f44454c00000000000000" "01020304" "01"
                                   "6c6f676f00000000" "01000000" "12000000" "86"
                                   "56312e302e302e30" "0000000000000000" "aa55");
        QTest::newRow("no items") << QVariantMap{} << QStringList{"MODEL", "v1.2.3.4"} << "MODEL_v1.2.3.4.img"
                                  << QByteArray::fromHex("43554603001800" "4d4f44454c00000000000000" "01020304" "00");
        // One digit per component: v1.10.0.0 reads as 1, 1, 0, 0; the device
        // mode is the package name without its folder.
        QTest::newRow("package in a folder, two-digit component")
            << QVariantMap{{"out/.keep", QByteArray()}} << QStringList{"out/K7Q2A", "v1.10.0.0"}
            << "out/K7Q2A_v1.10.0.0.img"
            << QByteArray::fromHex("43554603001800" "4b3751324100000000000000" "01010000" "00");
        // A component that is not a digit is stored as 0, and so are components left out, so vX.2
        // becomes 00 02 00 00. The drive letter stays in the package path but not in the device
        // mode.
        QTest::newRow("windows path with a drive letter, version with letters")
            << QVariantMap{{"app.bin", QByteArray::fromHex("ff")}}
            << QStringList{"app.bin", "vX.2", "C:K7Q2A", "v1.2.3.4"} << "C:K7Q2A_v1.2.3.4.img"
            << QByteArray::fromHex("43554603001800" "4b3751324100000000000000" "01020304" "01"
                                   "6170700000000000" "00020000" "01000000" "ff" "ff");
    }

    void package_bytes()
    {
        QFETCH(QVariantMap, files);
        QFETCH(QStringList, args);
        QFETCH(QString, package);
        QFETCH(QByteArray, expected);
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            // For a plain name path() is ".", which mkpath accepts because it exists. For
            // out/.keep it is "out", and this call creates the folder that the package goes into.
            QDir().mkpath(QFileInfo(file.key()).path());
            write_file(file.key(), file.value().toByteArray());
        }

        UpgradePackagePacker packer;
        QCOMPARE(packer.start_pack(args), 0);
        QCOMPARE(packer.get_pkg_path(), package);
        QCOMPARE(file_bytes(package).toHex(' '), expected.toHex(' '));
        QCOMPARE(packer.versions.item_count, args.size() / 2 - 1);
    }

    void odd_or_empty_list_writes_nothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("three entries") << QStringList{"./boxapp.bin", "v1.0.0.0", "MODEL"};
        QTest::newRow("one entry") << QStringList{"MODEL"};
        QTest::newRow("empty") << QStringList{};
    }

    void odd_or_empty_list_writes_nothing()
    {
        QFETCH(QStringList, args);
        UpgradePackagePacker packer;
        QCOMPARE(packer.start_pack({"GOOD", "v1.0.0.0"}), 0);
        const QStringList before = files_in_workdir();

        QCOMPARE(packer.start_pack(args), UpgradePackagePacker::kPackBadArguments);
        QCOMPARE(files_in_workdir(), before);
        // A malformed list leaves the stored path as it was. Builds that fail with a well-formed
        // list clear it, as the failure cases further down check.
        QCOMPARE(packer.get_pkg_path(), QStringLiteral("GOOD_v1.0.0.0.img"));
    }

    // The package is renamed into place only when it is whole: a build that
    // fails leaves the package that was there byte for byte and no new file.
    void failed_build_keeps_the_earlier_package_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("small_file_system");
        QTest::addColumn<QString>("bad_image");
        QTest::addColumn<int>("result");
        QTest::newRow("an image is missing") << "here" << false << "./boxapp.bin" << -2;
        QTest::newRow("an image is empty") << "here" << false << "./empty.bin" << -5;
        QTest::newRow("a logo is empty") << "here" << false << "./empty/logo.bin" << -5;
        // Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so
        // these two rows finish only if the packer refuses such images without trying to read them
        // through.
        QTest::newRow("an image is a pipe") << "here" << false << "./pipe.bin" << -5;
        QTest::newRow("an image is a device") << "here" << false << "/dev/zero" << -5;
        QTest::newRow("an image is a folder") << "here" << false << "./here" << -5;
        QTest::newRow("the file system is full") << "full" << true << "" << -3;
    }

    void failed_build_keeps_the_earlier_package()
    {
        QFETCH(QString, folder);
        QFETCH(bool, small_file_system);
        QFETCH(QString, bad_image);
        QFETCH(int, result);
        QVERIFY(QDir().mkdir(folder));
        std::unique_ptr<SmallFileSystem> small;
        if (small_file_system) {
            // Set up before anything is written to the folder, so that the earlier package and the
            // new one both land on the small file system. The pointer lives until the function
            // ends, past the last look at the folder. Where mounting is not possible the row is
            // skipped, not failed.
            small = std::make_unique<SmallFileSystem>(folder, 64);
            if (!small->is_mounted())
                QSKIP(qPrintable(small->reason()));
        }
        const QString earlier = folder + "/MODEL_v1.2.3.4.img";
        write_file(earlier, QByteArray("an earlier package"));
        // This valid image comes first in the list, so a bad one is met second. It is also the
        // large one that runs the small file system out of room in the last row.
        write_file("txapp.bin", QByteArray(200 * 1024, 'T'));
        write_file("empty.bin", QByteArray());
        QVERIFY(QDir().mkdir("empty"));
        write_file("empty/logo.bin", QByteArray());
        QCOMPARE(mkfifo("pipe.bin", 0600), 0);
        // Hidden and system entries are listed too, so a temporary file with a dot name left by
        // the failed build would show in the last comparison.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        UpgradePackagePacker packer;
        build_a_good_package(packer);

        QStringList args{"./txapp.bin", "v1.0.0.1"};
        if (!bad_image.isEmpty())
            args << bad_image << "v1.0.0.2";
        QCOMPARE(packer.start_pack(args << folder + "/MODEL" << "v1.2.3.4"), result);
        QCOMPARE(packer.get_pkg_path(), QString());
        // A refused image is named just as it was passed in, whereas a write failure names the
        // package by its absolute path and adds the system's reason.
        if (!bad_image.isEmpty())
            QVERIFY2(packer.problem_text().startsWith(bad_image + " "), qPrintable(packer.problem_text()));
        else
            QVERIFY2(packer.problem_text().startsWith("cannot write the package " + QFileInfo(folder).absoluteFilePath()
                                                      + "/MODEL_v1.2.3.4.img: No space left on device; make room"),
                     qPrintable(packer.problem_text()));
        QCOMPARE(file_bytes(earlier), QByteArray("an earlier package"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
    }

    void second_transmitter_is_packed_from_the_first_ones_image()
    {
        write_file("txapp.bin", QByteArray::fromHex("1122"));
        UpgradePackagePacker packer;
        QCOMPARE(packer.start_pack({"./tx2app.bin", "v2.0.0.1", "MODEL", "v1.0.0.0"}), 0);
        // mid(24) skips the package header. The item keeps its own name and version, while the
        // data 11 22 and the checksum 11 ^ 22 = 33 come from txapp.bin.
        QCOMPARE(file_bytes("MODEL_v1.0.0.0.img").mid(24).toHex(' '),
                 QByteArray::fromHex("7478326170700000" "02000001" "02000000" "33" "1122").toHex(' '));
        // The version goes to tx2 alone; tx1 stays 0 although the first transmitter's image
        // supplied the data.
        QCOMPARE(packer.versions.tx2, 2001);
        QCOMPARE(packer.versions.tx1, 0);
        QVERIFY(!QFile::exists("tx2app.bin"));
    }

    // Only an image's file name is read: a folder named like the second
    // transmitter, a unit or the logo changes neither the image packed nor
    // the version recorded.
    void folders_above_an_image_are_not_read()
    {
        const QString folder = QStringLiteral("tx2_txapp_rxapp_logo.bin");
        QVERIFY(QDir().mkdir(folder));
        // The substitute image is looked for beside the tx2app.bin that was asked for, so it has
        // to be in this folder. The folder's name ends in logo.bin, yet neither item gets the
        // 16-byte logo block: the lengths stay 2 and 1.
        write_file(folder + "/txapp.bin", QByteArray::fromHex("1122"));
        write_file(folder + "/boxapp.bin", QByteArray::fromHex("33"));
        UpgradePackagePacker packer;

        QCOMPARE(packer.start_pack({folder + "/tx2app.bin", "v1.1.0.7", folder + "/boxapp.bin", "v1.3.0.7", "MODEL",
                                    "v1.0.0.0"}),
                 0);
        QCOMPARE(packer.versions.tx2, 1107);
        QCOMPARE(packer.versions.box, 1307);
        QCOMPARE(packer.versions.tx1, 0);
        QCOMPARE(packer.versions.rx, 0);
        QCOMPARE(file_bytes("MODEL_v1.0.0.0.img").mid(24).toHex(' '),
                 QByteArray::fromHex("7478326170700000" "01010007" "02000000" "33" "1122"
                                     "626f786170700000" "01030007" "01000000" "33" "33")
                     .toHex(' '));
    }

    void unit_versions_not_packed_keep_their_earlier_value()
    {
        for (const char *name : {"txapp.bin", "rxapp.bin", "boxapp.bin", "rxrtx.bin", "logo.bin"})
            write_file(name, QByteArray::fromHex("01"));
        UpgradePackagePacker packer;
        QCOMPARE(packer.start_pack({"./logo.bin", "v9.9.9.9", "./txapp.bin", "v1.0.0.1", "./rxapp.bin", "v2.0.0.2",
                                    "./boxapp.bin", "v3.0.0.3", "./rxrtx.bin", "v4.0.0.4", "./tx2app.bin", "v1.10.0.0",
                                    "MODEL", "v1.0.0.0"}),
                 0);
        QCOMPARE(recorded_versions(packer), (QVector<int>{6, 1001, 2002, 3003, 4004, 11000}));

        QCOMPARE(packer.start_pack({"./txapp.bin", "v5.0.0.5", "MODEL", "v1.0.0.1"}), 0);
        // The item count describes the latest build, while the unit versions build up over all
        // builds made with the same packer.
        QCOMPARE(recorded_versions(packer), (QVector<int>{1, 5005, 2002, 3003, 4004, 11000}));
    }

    // Every field of the format has a fixed size: a value that just fits is
    // packed, one that does not is refused before the package file is touched.
    void header_fields_must_fit_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("device_mode");
        QTest::addColumn<QString>("first_item");

        QTest::newRow("device mode of 12 bytes")
            << QStringList{"ABCDEFGHIJKL", "v1.0.0.0"} << 0 << "ABCDEFGHIJKL" << "";
        // The limit counts UTF-8 bytes, not characters. Each of these characters takes 3 bytes, so
        // four make 12, which fills the field with no closing zero, and five make 15, which is too
        // long.
        QTest::newRow("device mode of 12 bytes in 4 characters")
            << QStringList{"模型模型", "v1.0.0.0"} << 0 << "模型模型" << "";
        QTest::newRow("device mode of 13 bytes") << QStringList{"ABCDEFGHIJKLM", "v1.0.0.0"} << -4 << "" << "";
        QTest::newRow("device mode of 5 characters in 15 bytes")
            << QStringList{"模型模型模", "v1.0.0.0"} << -4 << "" << "";
        QTest::newRow("item name of 8 bytes")
            << QStringList{"./boxapp12.bin", "v1.0.0.0", "MODEL", "v1.0.0.0"} << 0 << "MODEL"
            << "boxapp12";
        QTest::newRow("item name of 9 bytes")
            << QStringList{"./boxapp123.bin", "v1.0.0.0", "MODEL", "v1.0.0.0"} << -4 << "" << "";
        // The count is stored in a single byte, so 255 is the highest that fits.
        QTest::newRow("255 items") << many_items(255) << 0 << "MODEL" << "boxapp";
        QTest::newRow("256 items") << many_items(256) << -4 << "" << "";
        // The length field has 32 bits and ends at 0xFFFFFFFF, one less than this image's
        // 0x100000000 bytes.
        QTest::newRow("item of 4 GiB") << QStringList{"./big.bin", "v1.0.0.0", "MODEL", "v1.0.0.0"} << -4 << "" << "";
        // The logo file alone would fit, at 0xFFFFFFF0 bytes; the 16 bytes of its version block
        // bring the item to 0x100000000.
        QTest::newRow("logo whose version block makes 4 GiB")
            << QStringList{"./logo.bin", "v1.0.0.0", "MODEL", "v1.0.0.0"} << -4 << "" << "";
    }

    void header_fields_must_fit()
    {
        QFETCH(QStringList, args);
        QFETCH(int, result);
        QFETCH(QString, device_mode);
        QFETCH(QString, first_item);
        write_file("boxapp.bin", QByteArray::fromHex("010203"));
        write_file("boxapp12.bin", QByteArray::fromHex("04"));
        write_file("boxapp123.bin", QByteArray::fromHex("05"));
        write_sparse_file("big.bin", 0x100000000LL);
        write_sparse_file("logo.bin", 0x100000000LL - 16);
        UpgradePackagePacker packer;
        build_a_good_package(packer);
        // Taken after all the images are written and the good package is removed, so a refused
        // build must leave exactly this list.
        const QStringList before = files_in_workdir();

        QCOMPARE(packer.start_pack(args), result);
        // Refused rows end here because there is no package to read back; their device_mode and
        // first_item columns are empty.
        if (result != 0) {
            QCOMPARE(files_in_workdir(), before);
            QCOMPARE(packer.get_pkg_path(), QString());
            return;
        }
        UpgradePackageReader reader;
        QVERIFY(reader.read_file(packer.get_pkg_path()));
        QCOMPARE(reader.header().device_mode, device_mode);
        QCOMPARE(reader.header().item_count, args.size() / 2 - 1);
        // Rows without items leave first_item empty, and first() may be called only on a list that
        // is not empty.
        if (!first_item.isEmpty())
            QCOMPARE(reader.items().first().name, first_item);
    }

    // Run as root, so the failures come from the file system itself, not from
    // permissions: a folder that does not exist, a folder that is a file, and
    // a device under the package's name, which is neither written to nor
    // replaced.
    void package_file_that_cannot_be_written_is_never_reported_data()
    {
        QTest::addColumn<QString>("package_name");
        QTest::newRow("folder does not exist") << "missing/MODEL";
        QTest::newRow("folder is a regular file") << "plain/MODEL";
        QTest::newRow("a pipe in the package's place") << "pipe/MODEL";
    }

    void package_file_that_cannot_be_written_is_never_reported()
    {
        QFETCH(QString, package_name);
        write_file("plain", "not a folder");
        QVERIFY(QDir().mkdir("pipe"));
        // Opening a pipe for writing normally waits for a reader, and here there is none, so a
        // packer that simply opened this path would hang instead of returning a result.
        QCOMPARE(mkfifo("pipe/MODEL_v1.0.0.0.img", 0600), 0);
        write_file("boxapp.bin", QByteArray(5000, 'x'));
        UpgradePackagePacker packer;
        build_a_good_package(packer);

        QCOMPARE(packer.start_pack({"./boxapp.bin", "v1.0.0.3", package_name, "v1.0.0.0"}),
                 UpgradePackagePacker::kPackNotWritten);
        QCOMPARE(packer.get_pkg_path(), QString());
        QVERIFY(!QFileInfo("pipe/MODEL_v1.0.0.0.img").isFile());
        // The pipe must be the only entry, hidden names included, so a temporary file left beside
        // it would fail the check.
        QCOMPARE(QDir("pipe").entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"MODEL_v1.0.0.0.img"});
    }

    // A link at the package's name is replaced by the package; what it points
    // to, a device or a file outside, is neither written to nor removed.
    void a_link_at_the_packages_name_is_replaced_not_followed()
    {
        write_file("outside", "left alone");
        QVERIFY(QFile::link(QDir::current().filePath("outside"), "MODEL_v1.0.0.0.img"));
        write_file("boxapp.bin", QByteArray(5000, 'x'));
        UpgradePackagePacker packer;
        QCOMPARE(packer.start_pack({"./boxapp.bin", "v1.0.0.3", "MODEL", "v1.0.0.0"}), 0);
        QVERIFY(!QFileInfo("MODEL_v1.0.0.0.img").isSymLink());
        // size() follows a link to its target, so it describes the package only because the check
        // above has ruled a link out. The package has 24 + 17 + 5000 = 5041 bytes.
        QVERIFY(QFileInfo("MODEL_v1.0.0.0.img").size() > 5000);
        QCOMPARE(file_bytes("outside"), QByteArray("left alone"));
    }

    // The operator reads these lines when a package goes wrong; their texts are fixed.
    void steps_write_their_debug_lines()
    {
        // Static because the handler below is converted to a plain function pointer, which a
        // lambda with captures cannot be. The list outlives the call, so it is cleared before use.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { messages << message; });
        write_file("logo.bin", QByteArray::fromHex("aa55"));
        write_file("rxapp.bin", QByteArray::fromHex("0102"));
        UpgradePackagePacker packer;
        const QStringList args = {"./logo.bin", "v1.0.0.0", "./rxapp.bin", "v1.0.0.2", "M", "v1.0.0.0"};
        const int result = packer.start_pack(args);
        QFile::remove("rxapp.bin");
        // The same list again, now with its second image gone.
        const int missing = packer.start_pack(args);
        // Restored before the first QCOMPARE, because a failed check returns at once and would
        // leave the handler installed for the tests that follow.
        qInstallMessageHandler(previous);
        QCOMPARE(result, UpgradePackagePacker::kPackOk);
        QCOMPARE(missing, UpgradePackagePacker::kPackItemMissing);

        // The front crc covers the version block alone, 0x79 = 121; the logo's own bytes turn it
        // into 0x86 = 134. The second build adds just the last line, since it is refused before
        // the logo is packed.
        const QStringList expected_items = {
            "\tpath= \"./logo.bin\"  ver= \"v1.0.0.0\"",
            "\tset_up_info pkg wrong, item path: \"./logo.bin\" item ver: \"v1.0.0.0\"",
            "\tlogo front crc = 121 \"./logo.bin\"",
            "\tlogo crc = 134",
            "\t target =  \"logo\" item version is =  \"01000000\"  crc =  134",
            "\tread fiel size:  18  pack len:  18",
            "\tpath= \"./rxapp.bin\"  ver= \"v1.0.0.2\"",
            "\t target =  \"rxapp\" item version is =  \"01000002\"  crc =  3",
            "\tread fiel size:  2  pack len:  2",
            // The images are looked at before the package is touched.
            "\tpack refused: \"./rxapp.bin does not exist\"",
        };
        QStringList items;
        for (const QString &message : messages) {
            // Only messages that open with a bracket are kept. The text before their first line
            // break is dropped, and the remaining line breaks become tabs, which is why the
            // expected lines start with one.
            if (message.startsWith('['))
                items << message.mid(message.indexOf('\n')).replace('\n', '\t');
        }
        QCOMPARE(items, expected_items);
    }
};

QTEST_GUILESS_MAIN(TestUpgradePackagePacker)
#include "tst_upgrade_package_packer.moc"
