#include "process/portwatch.h"
#include "station/dailyyield.h"
#include "station/usbplace.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The station's names of USB slots and which ports are slots, read from a
// system tree laid out in a folder, the named ports it watches come and go,
// and its day's counts from record lines.
class TestStationCore : public QObject
{
    Q_OBJECT

private:
    static bool link(const QString &target, const QString &link_path)
    {
        // QFile::link creates no folders, so the link's parents have to exist first.
        QDir().mkpath(QFileInfo(link_path).path());
        return QFile::link(target, link_path);
    }

    static bool touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

private slots:
    void usb_place_data()
    {
        QTest::addColumn<QString>("sysfs_device");   // below sys/devices; empty: none
        QTest::addColumn<QString>("by_path");        // name in dev/serial/by-path; empty: none
        // PORT stands for the port's own name, which usb_place() compares with when no USB path is
        // expected.
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("usb");   // a slot of a station without named ports
        QTest::newRow("behind a hub") << "pci0000:00/0000:00:14.0/usb1/1-1/1-1.3/1-1.3:1.0/ttyUSB0/tty/ttyUSB0"
                                      << "" << "USB 1-1.3" << true;
        QTest::newRow("straight on the bus") << "pci0000:00/0000:00:14.0/usb2/2-4/2-4:1.0/tty/ttyACM0" << ""
                                             << "USB 2-4" << true;
        QTest::newRow("by-path only") << "" << "pci-0000:00:14.0-usb-0:1.3:1.0-port0" << "USB 0:1.3" << true;
        QTest::newRow("neither") << "" << "" << "PORT" << false;
        // The port is still called ttyUSB0 in this row, so is_usb() has to go by where the device
        // link leads and not by the name.
        QTest::newRow("not on USB") << "platform/serial8250/tty/ttyS0" << "" << "PORT" << false;
    }

    void usb_place()
    {
        QFETCH(QString, sysfs_device);
        QFETCH(QString, by_path);
        QFETCH(QString, place);
        QFETCH(bool, usb);
        QTemporaryDir root;
        const QString port = QStringLiteral("ttyUSB0");
        const QString device = root.filePath("dev/" + port);
        QVERIFY(touch(device));
        if (!sysfs_device.isEmpty()) {
            const QString interface = root.filePath("sys/devices/" + sysfs_device);
            QVERIFY(QDir().mkpath(interface));
            QVERIFY(link(interface, root.filePath("sys/class/tty/" + port + "/device")));
        }
        if (!by_path.isEmpty())
            QVERIFY(link(device, root.filePath("dev/serial/by-path/" + by_path)));
        QCOMPARE(UsbPlace::of(port, root.path()), place == "PORT" ? port : place);
        QCOMPARE(UsbPlace::is_usb(port, root.path()), usb);
    }

    void a_pseudo_terminal_is_known_by_its_name()
    {
        QCOMPARE(UsbPlace::of(QStringLiteral("/tmp/nowhere/box0")), QStringLiteral("box0"));
    }

    // A named port in a folder the system reports on is told at once, never
    // by regular looks; a link whose device went away is no port.
    void named_ports_come_and_go_as_the_folder_reports()
    {
        QTemporaryDir folder;
        const QString box = folder.filePath("box1");
        const QString device = folder.filePath("pts1");
        QVERIFY(touch(device));
        QVERIFY(QFile::link(device, box));
        PortWatch watch({box, folder.filePath("box2")});
        QSignalSpy appeared(&watch, &PortWatch::port_appeared);
        QSignalSpy vanished(&watch, &PortWatch::port_vanished);
        watch.start();
        QCOMPARE(watch.present_ports(), QStringList {box});

        QVERIFY(QFile::remove(device));
        QVERIFY(vanished.wait(PortWatch::kPollMsec / 2));
        QCOMPARE(vanished.takeFirst().at(0).toString(), box);
        QVERIFY(!watch.is_present(box));

        QVERIFY(touch(folder.filePath("box2")));
        QVERIFY(appeared.wait(PortWatch::kPollMsec / 2));
        QCOMPARE(appeared.takeFirst().at(0).toString(), folder.filePath("box2"));
        QCOMPARE(watch.present_ports(), QStringList {folder.filePath("box2")});
    }

    // Boxes, not attempts: A passed twice, B failed and then passed, the box
    // on p1 failed once; the report's own figures for the same lines.
    void daily_yield_counts_boxes_and_retries_apart()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("day.jsonl"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Five readable lines for three boxes leave two retries: A's second pass and B's pass
        // after its failure. Only A passed at its first attempt, hence 1 in 3. The cut line adds
        // nothing, and the box with an empty serial is counted by its port.
        file.write("{\"result\":\"verified\",\"time\":\"2026-12-16T08:00:00Z\",\"serial\":\"A\"}\n"
                   "{\"result\":\"failed\",\"time\":\"2026-12-16T08:01:00Z\",\"serial\":\"B\"}\n"
                   "a line cut sh\n"
                   "{\"result\":\"verified\",\"time\":\"2026-12-16T08:02:00Z\",\"serial\":\"B\"}\n"
                   "{\"result\":\"failed\",\"time\":\"2026-12-16T08:03:00Z\",\"serial\":\"\",\"port\":\"p1\"}\n"
                   "{\"result\":\"verified\",\"time\":\"2026-12-16T08:04:00Z\",\"serial\":\"A\"}\n");
        // The writes are buffered; closing puts them on disk before of_file() opens the file by
        // name.
        file.close();
        const DailyYield day = DailyYield::of_file(file.fileName());
        QCOMPARE(day.boxes(), 3);
        QCOMPARE(day.boxes_passed(), 2);
        QCOMPARE(day.boxes_failed(), 1);
        QCOMPARE(day.retries(), 2);
        QCOMPARE(day.first_pass_yield(), 100.0 / 3);
        // An absent file yields -1, a value no real percentage can take.
        QCOMPARE(DailyYield::of_file(folder.filePath("absent.jsonl")).first_pass_yield(), -1.0);
    }
};

QTEST_GUILESS_MAIN(TestStationCore)
#include "tst_station_core.moc"
