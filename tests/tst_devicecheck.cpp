/*
 * Tests port discovery against simulated boxes whose links lie in a temporary folder, and checks
 * what a scan or probe returns as well as what it leaves behind: records, refusals, log lines and
 * the questions each box received. A test plugs in boxes, gives them an identity or faults, then
 * names their ports for a scan or hands a list to probe_at_once(). Boxes are named in the order
 * they were plugged in, and the expected entries rely on that order. The boxes and the named ports
 * outlive a test function, so cleanup() takes both back before the next test or data row. Records
 * are compared as raw bytes, which also covers the zeros behind short texts.
 */
#include "boxsimulator.h"
#include "hangingdevice.h"
#include "logcapture.h"
#include "process/boundedprobe.h"
#include "process/devicecheck.h"
#include "process/protocol.h"
#include "utilities/portoptions.h"
#include "utilities/uart.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds the record a scan is expected to store. The texts go in as UTF-8 and are cut to their
// fields, so a long argument cannot run into the next field.
DeviceInfo device_info(const QString &model, const QString &version, const QString &serial)
{
    DeviceInfo info;
    // The records are compared byte by byte, so everything behind the texts, padding included, has
    // to be zero here as well.
    std::memset(&info, 0, sizeof info);
    // Copying at most one byte less than the field holds leaves the last byte at the zero set
    // above, since strncpy writes no terminator when the text fills the space. The temporary from
    // toUtf8() lives until the end of the statement, long enough for its pointer.
    std::strncpy(info.model, model.toUtf8().constData(), sizeof info.model - 1);
    std::strncpy(info.version, version.toUtf8().constData(), sizeof info.version - 1);
    std::strncpy(info.serial, serial.toUtf8().constData(), sizeof info.serial - 1);
    return info;
}

// Gives both transmitters the same code and leaves the rest at the defaults of BoxIdentity, so the
// model stays the K7Q2A that the expected records name. Different serials and codes tell two boxes
// of one version apart.
BoxIdentity identity(const QString &version, const QString &serial, quint8 tx_code)
{
    BoxIdentity who;
    who.version = version;
    who.serial = serial;
    who.sn_code.tx1_code = tx_code;
    who.sn_code.tx2_code = tx_code;
    return who;
}

// The values run 3, 10, 17 and so on, modulo 256. As 7 and 256 share no factor, no value repeats
// within 256 bytes, so a lost or shifted byte shows up in a comparison.
QByteArray counting_bytes(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(i * 7 + 3));
    return bytes;
}

}

// Discovery against simulated boxes behind pseudo-terminals, reached the way
// an operator reaches ports the system does not list: named with --port.
// Ports the system lists come first in every scan and answer nothing here.
class TestDeviceCheck : public QObject
{
    Q_OBJECT

private:
    // Declared before the boxes, so it is destroyed after them: the folder still exists while the
    // boxes go away.
    QTemporaryDir link_folder;
    // Held by pointer so that the references plug_in() hands out stay valid when the vector grows.
    // The order here is the order in which scan() names the ports.
    std::vector<std::unique_ptr<BoxSimulator>> boxes;

    // Starts a box under the given link name and keeps it until cleanup(). The identity is set
    // before the start, so the box has it from the first question on.
    BoxSimulator &plug_in(const QString &name, const BoxIdentity &who = BoxIdentity())
    {
        boxes.push_back(std::make_unique<BoxSimulator>(link_folder.filePath(name)));
        BoxSimulator &box = *boxes.back();
        box.set_identity(who);
        // QVERIFY returns from its function without a value, which a helper returning a reference
        // cannot do, so a box that fails to start ends the whole run.
        if (!box.start())
            qFatal("the simulated box did not start: %s", qPrintable(box.error_text()));
        return box;
    }

    // Scans with every plugged-in box named on the command line, in order.
    QStringList scan(DeviceCheck &check)
    {
        // The first entry takes the place of the program's name on a command line; one pair of
        // --port and link path follows for each box.
        QStringList arguments{QStringLiteral("k7q2tool")};
        for (const auto &box : boxes)
            arguments << QStringLiteral("--port") << box->link_path();
        if (!PortOptions::apply(arguments))
            qFatal("the test named a port without a name");
        return check.check_K7Q2_devices();
    }

    static QString entry(const BoxSimulator &box, const char *display)
    {
        return box.link_path() + QStringLiteral(" : ") + QLatin1String(display);
    }

private slots:
    // When this fails, Qt Test runs none of the tests, which would have no folder for their links.
    void initTestCase() { QVERIFY(link_folder.isValid()); }

    void cleanup()
    {
        // Runs after every data row too, also after a failed one. The named ports are static state
        // of Uart, so names left here would be scanned by the next test, whose boxes have other
        // links.
        boxes.clear();
        Uart::set_named_ports({});
    }

    void lists_are_empty_before_a_scan()
    {
        // Being const, the object also proves that both lists can be read without changing the
        // check.
        const DeviceCheck check;
        QVERIFY(check.get_dev_info_list().isEmpty());
        QVERIFY(check.get_sn_info_list().isEmpty());
    }

    // The cut is counted from the start of the text, not from the V: what is shown runs from the
    // first V up to the eighth place of the raw text. The result says whether there is a V at all,
    // even when nothing is left to show.
    void display_version_is_eight_characters_from_the_first_v_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "V1.0.6.6" << true << "V1.0.6.6" << "formate str =  \"V1.0.6.6\"";
        QTest::newRow("longer text is cut") << "V1.2.3.45" << true << "V1.2.3.4" << "formate str =  \"V1.2.3.4\"";
        QTest::newRow("short") << "V2" << true << "V2" << "formate str =  \"V2\"";
        // The V stands at index 3, so 8 - 3 = 5 characters remain: "V1.2.". In the next two rows
        // it stands at index 7 and 8, which leaves one character and none.
        QTest::newRow("V late in the text") << "abcV1.2.3" << true << "V1.2." << "formate str =  \"V1.2.\"";
        QTest::newRow("V at the last place") << "abcdefgV9" << true << "V" << "formate str =  \"V\"";
        QTest::newRow("V beyond the eighth place") << "abcdefghV9" << true << "" << "formate str =  \"\"";
        // The search is case-sensitive. The logged texts are compared literally, so their
        // spelling, double spaces and quotes have to match the message exactly.
        QTest::newRow("lower-case v") << "v1.0.6.6" << false << ""
                                      << "indexOf V =  -1  o0rigin =  \"v1.0.6.6\"";
        QTest::newRow("empty") << "" << false << "" << "indexOf V =  -1  o0rigin =  \"\"";
    }

    void display_version_is_eight_characters_from_the_first_v()
    {
        QFETCH(QString, raw);
        QFETCH(bool, found);
        QFETCH(QString, display);
        QFETCH(QString, logged);
        DeviceCheck check;
        LogCapture log;
        // Filled beforehand so that the rows without a V prove the text is emptied, not merely
        // left alone.
        QString shown = QStringLiteral("left over");
        QCOMPARE(check.format_ver_str(raw, shown), found);
        QCOMPARE(shown, display);
        QCOMPARE(log.count(logged), 1);
    }

    // Follows one box through the whole scan: the entry, the two records and the log lines that go
    // with them.
    void one_box_gives_its_entry_and_both_records()
    {
        BoxSimulator &box = plug_in(QStringLiteral("box-one"));
        DeviceCheck check;
        LogCapture log;
        QCOMPARE(scan(check), QStringList{entry(box, "V1.0.6.6")});
        const QList<DeviceInfo> infos = check.get_dev_info_list();
        const QList<SnCodeInfo> codes = check.get_sn_info_list();
        QCOMPARE(infos.size(), 1);
        QCOMPARE(record_to_bytes(infos.first()),
                 record_to_bytes(device_info("K7Q2A", "V1.0.6.6", "K7Q2A0000001")));
        QCOMPARE(codes.size(), 1);
        QCOMPARE(record_to_bytes(codes.first()), record_to_bytes(BoxIdentity::default_sn_code()));

        QCOMPARE(log.count(QStringLiteral("DeviceCheck::DeviceCheck: comport detect is")), 1);
        QCOMPARE(log.count(QStringLiteral("dev info ver: \"V1.0.6.6\" dev info sn: \"K7Q2A0000001\"")), 1);
        // The code reply is logged as hex together with two sizes, both 36 for this record.
        QCOMPARE(log.count(QStringLiteral("fresh sn raw 233 =  \"%1\" sn size = 36 ver info szie= 36")
                               .arg(QString::fromLatin1(record_to_bytes(BoxIdentity::default_sn_code()).toHex()))),
                 1);
        // Asks for at least one request rather than exactly one, which leaves room for a repeated
        // question.
        QVERIFY(box.request_count(Protocol::kCmdSnCode) >= 1);
    }

    // Two ports in a row that show the same version are taken for one box seen
    // twice: only the first is recorded, but the second is still asked.
    void consecutive_boxes_data()
    {
        QTest::addColumn<QString>("second_version");
        QTest::addColumn<QString>("second_display");
        QTest::addColumn<bool>("second_recorded");
        QTest::newRow("different versions") << "V2.1.0.3" << "V2.1.0.3" << true;
        QTest::newRow("same version") << "V1.0.6.6" << "V1.0.6.6" << false;
        QTest::newRow("same display version") << "V1.0.6.65" << "V1.0.6.6" << false;
    }

    void consecutive_boxes()
    {
        QFETCH(QString, second_version);
        QFETCH(QString, second_display);
        QFETCH(bool, second_recorded);
        // Serial and code differ between the boxes, so the stored bytes reveal which of them was
        // recorded.
        BoxSimulator &first = plug_in(QStringLiteral("box-a"), identity("V1.0.6.6", "SERIAL-A", 1));
        BoxSimulator &second = plug_in(QStringLiteral("box-b"), identity(second_version, "SERIAL-B", 7));
        DeviceCheck check;
        const QStringList entries = scan(check);

        QStringList expected{entry(first, "V1.0.6.6")};
        QList<QByteArray> expected_infos{record_to_bytes(device_info("K7Q2A", "V1.0.6.6", "SERIAL-A"))};
        QList<QByteArray> expected_codes{record_to_bytes(first.identity().sn_code)};
        // A box taken for a repeat is missing from all three lists together, which keeps entries,
        // device records and code records at matching positions.
        if (second_recorded) {
            expected << second.link_path() + QStringLiteral(" : ") + second_display;
            expected_infos << record_to_bytes(device_info("K7Q2A", second_version, "SERIAL-B"));
            expected_codes << record_to_bytes(second.identity().sn_code);
        }
        QCOMPARE(entries, expected);
        // The records are turned into byte arrays because QCOMPARE needs an equality operator, and
        // byte arrays bring one along.
        QList<QByteArray> infos, codes;
        for (const DeviceInfo &info : check.get_dev_info_list())
            infos << record_to_bytes(info);
        for (const SnCodeInfo &code : check.get_sn_info_list())
            codes << record_to_bytes(code);
        QCOMPARE(infos, expected_infos);
        QCOMPARE(codes, expected_codes);
        // Holds for the rows without a second record too: the repeat is dropped from the results
        // although its code was requested.
        QVERIFY(second.request_count(Protocol::kCmdSnCode) >= 1);
    }

    void shown_version_starts_at_the_first_v_of_the_reply_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("display");
        QTest::newRow("long version text") << "K7Q2A" << "V1.2.3.45.6" << "V1.2.3.4";
        QTest::newRow("short version text") << "K7Q2A" << "V3" << "V3";
        // The model comes before the version in the reply, so its V is met first. The text from
        // there ends at the zero behind "KV9", which leaves "V9" to show although the version is
        // V1.0.6.6.
        QTest::newRow("a V in the model comes first") << "KV9" << "V1.0.6.6" << "V9";
    }

    void shown_version_starts_at_the_first_v_of_the_reply()
    {
        QFETCH(QString, model);
        QFETCH(QString, version);
        QFETCH(QString, display);
        BoxIdentity who;
        who.model = model;
        who.version = version;
        BoxSimulator &box = plug_in(QStringLiteral("box-version"), who);
        DeviceCheck check;
        QCOMPARE(scan(check), QStringList{box.link_path() + QStringLiteral(" : ") + display});
        // The record keeps the full model and version, whatever was cut for display. value(0)
        // yields a default record for an empty list, so a missing record fails the comparison
        // instead of an assertion.
        QCOMPARE(record_to_bytes(check.get_dev_info_list().value(0)),
                 record_to_bytes(device_info(model, version, who.serial)));
    }

    void a_silent_port_costs_about_a_second_and_records_nothing()
    {
        // Counted before scan() names the box's port, which is why that port is added separately
        // below.
        const int listed_ports = Uart::get_uart_list().size();
        BoxSimulator &box = plug_in(QStringLiteral("box-silent"));
        BoxFaults faults;
        faults.silent = true;
        box.set_faults(faults);
        DeviceCheck check;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(scan(check).isEmpty());
        const qint64 elapsed = clock.elapsed();
        // A listed port that another program holds right now is passed over at once.
        const int probed = listed_ports + 1 - check.get_refused_ports().size();
        QVERIFY2(elapsed >= 900 * probed && elapsed <= 1800 * probed, qPrintable(QString::number(elapsed)));
        QVERIFY(check.get_dev_info_list().isEmpty());
        QVERIFY(check.get_sn_info_list().isEmpty());
        // The version is the first question and the code is requested after an answer to it, so a
        // silent box sees version requests and no code request.
        QVERIFY(box.request_count(Protocol::kCmdVersion) >= 1);
        QCOMPARE(box.request_count(Protocol::kCmdSnCode), 0);
    }

    void a_short_version_reply_is_padded_with_zeros()
    {
        BoxSimulator &box = plug_in(QStringLiteral("box-short"));
        // Sixteen bytes for the model, of which five are overwritten, then four bytes of version:
        // 20 bytes in all.
        QByteArray reply(16, '\0');
        reply.replace(0, 5, "K7Q2A");
        reply.append("V1.0");
        box.set_reply_payload(Protocol::kCmdVersion, reply);
        DeviceCheck check;
        QCOMPARE(scan(check), QStringList{entry(box, "V1.0")});
        // The record has 52 bytes, so the 32 the reply did not bring must be zero rather than
        // leftovers.
        QCOMPARE(record_to_bytes(check.get_dev_info_list().value(0)), reply + QByteArray(52 - 20, '\0'));
    }

    void a_long_code_reply_is_cut_to_its_record()
    {
        BoxSimulator &box = plug_in(QStringLiteral("box-long"));
        // Nine bytes more than the 36 of the record; they have to be dropped without shifting
        // those before them.
        const QByteArray reply = counting_bytes(45);
        box.set_reply_payload(Protocol::kCmdSnCode, reply);
        DeviceCheck check;
        QCOMPARE(scan(check).size(), 1);
        QCOMPARE(record_to_bytes(check.get_sn_info_list().value(0)), reply.left(36));
    }

    // A port another program holds is logged and passed over at once; the
    // scan goes on and finds the box on the next port.
    void a_held_port_is_logged_and_passed_over()
    {
        // Plugged in first, so the scan meets the held port before the free one and has to get
        // past it.
        BoxSimulator &held_box = plug_in(QStringLiteral("box-held"));
        BoxSimulator &free_box = plug_in(QStringLiteral("box-free"), identity("V1.0.7.1", "SN2", 1));
        // A second Uart in this process plays the other program; it holds the port until the test
        // function returns.
        Uart holder(held_box.link_path());
        QVERIFY(holder.is_uart_open());
        DeviceCheck check;
        LogCapture log;

        QCOMPARE(scan(check), QStringList{entry(free_box, "V1.0.7.1")});

        // A port the system lists may be held by another program just then too.
        QStringList held_ports;
        for (const PortRefusal &refusal : check.get_refused_ports()) {
            QCOMPARE(refusal.kind(), PortRefusal::kHeld);
            held_ports << refusal.port();
        }
        QVERIFY(held_ports.contains(held_box.link_path()));
        QVERIFY(!held_ports.contains(free_box.link_path()));
        // The expected text stops before the end of the message, so the log may add details behind
        // it.
        QCOMPARE(log.count("port not probed: \"port " + held_box.link_path() + " is held by another program"), 1);
        // Not a single byte reached the held box: the port was refused before any question was
        // sent.
        QCOMPARE(held_box.received_bytes(), QByteArray());
        QCOMPARE(check.get_sn_info_list().size(), 1);
    }

    void a_probe_that_never_ends_is_given_up_at_its_deadline_data()
    {
        QTest::addColumn<bool>("at_once");
        QTest::newRow("scan, every port at once") << true;
        QTest::newRow("the window's refresh, port by port") << false;
    }

    // A port that opens at once but is never let go again: the probe's close
    // waits far longer than its deadline. The scan and the refresh go on
    // without it at the deadline, find the box beside it, and name the port
    // as one that hangs.
    void a_probe_that_never_ends_is_given_up_at_its_deadline()
    {
        QFETCH(bool, at_once);
        QTemporaryDir mount_point;
        // Well above the time allowed at the end of the test, so a scan that waited for the close
        // would be noticed.
        constexpr int kCloseFailsAfterMsec = 20000;
        // Declared after mount_point and therefore destroyed before the folder beneath it is
        // removed.
        HangingDevice device(mount_point.path(), kCloseFailsAfterMsec, HangingDevice::kLineClosesHang);
        if (!device.is_mounted())
            QSKIP(qPrintable(device.reason()));
        BoxSimulator &box = plug_in(QStringLiteral("box-beside"));
        const QStringList ports{device.path(), box.link_path()};

        QElapsedTimer clock;
        clock.start();
        // Stays as it is when the hanging port is not reported, and the checks of kind and name
        // below then fail.
        PortRefusal refusal;
        int boxes_found = 0;
        if (at_once) {
            // Probes come back in the order of the list, so the hanging port is at 0 and the box
            // at 1.
            const QList<PortProbe> probes = DeviceCheck::probe_at_once(ports);
            QCOMPARE(probes.size(), 2);
            refusal = probes.at(0).refusal;
            boxes_found = probes.at(1).answered ? 1 : 0;
        } else {
            Uart::set_named_ports(ports);
            DeviceCheck check;
            boxes_found = check.check_K7Q2_devices().size();
            // The machine's own ports are asked too, and another test may
            // hold one of them meanwhile: the hanging port's verdict is found
            // by its name.
            for (const PortRefusal &refused : check.get_refused_ports()) {
                if (refused.port() == device.path())
                    refusal = refused;
            }
        }
        const qint64 took = clock.elapsed();

        // Two seconds on top of the deadline cover the box beside it and the machine's own ports.
        QVERIFY2(took < BoundedProbe::deadline_msec() + 2000, qPrintable(QString::number(took)));
        QCOMPARE(refusal.kind(), PortRefusal::kHangs);
        QCOMPARE(refusal.code(), QStringLiteral("hangs"));
        QCOMPARE(refusal.port(), device.path());
        QVERIFY2(refusal.text().startsWith(QStringLiteral("port %1 did not answer in time").arg(device.path())),
                 qPrintable(refusal.text()));
        QCOMPARE(boxes_found, 1);
    }

    // Every port is asked at once and reported for itself, in the order given:
    // two boxes of one version are two boxes, a silent port and a missing one
    // are ports without a box, a port another program holds is reported held. Replies come from every box at the same time
    // in pieces 100 ms apart, so each probe's decoder is left in the middle of
    // a frame between its reads: one decoder shared by the probes would mix
    // them up.
    void probing_at_once_reports_every_port_in_order()
    {
        // Four pieces with 100 ms between them stretch each reply over about 300 ms, so the
        // replies of the two boxes overlap.
        BoxFaults in_pieces;
        in_pieces.split_pieces = 4;
        in_pieces.split_gap_ms = 100;
        BoxSimulator &first = plug_in(QStringLiteral("box-a"), identity("V1.0.6.6", "SERIAL-A", 1));
        // Shows the same version as the first box. A scan would drop it as a repeat; probing at
        // once has to report it.
        BoxSimulator &second = plug_in(QStringLiteral("box-b"), identity("V1.0.6.6", "SERIAL-B", 7));
        BoxSimulator &silent = plug_in(QStringLiteral("box-c"));
        first.set_faults(in_pieces);
        second.set_faults(in_pieces);
        BoxFaults no_answer;
        no_answer.silent = true;
        silent.set_faults(no_answer);

        QElapsedTimer clock;
        clock.start();
        QList<qint64> first_asked;
        // The held box is plugged in after this loop and takes no part in the timing, as it is
        // asked nothing.
        for (BoxSimulator *box : {&first, &second, &silent}) {
            connect(box, &BoxSimulator::frame_received, this, [&first_asked, &clock, box](quint8 cmd) {
                // Notes the first version request of each box; repeats would widen the measured
                // spread.
                if (cmd == Protocol::kCmdVersion && box->request_count(cmd) == 1)
                    first_asked << clock.elapsed();
            });
        }
        BoxSimulator &held = plug_in(QStringLiteral("box-held"));
        Uart holder(held.link_path());
        QVERIFY(holder.is_uart_open());
        const QString missing = link_folder.filePath(QStringLiteral("nothing-here"));
        const QList<PortProbe> probes = DeviceCheck::probe_at_once(
            {first.link_path(), missing, second.link_path(), silent.link_path(), held.link_path()});

        QCOMPARE(probes.size(), 5);
        QCOMPARE(probes.at(4).port, held.link_path());
        QVERIFY(!probes.at(4).answered);
        QCOMPARE(probes.at(4).refusal.kind(), PortRefusal::kHeld);
        // A path with nothing behind it counts as a port without a box, not as a refused one.
        QVERIFY(!probes.at(1).refusal.is_refused());
        QCOMPARE(probes.at(0).port, first.link_path());
        QCOMPARE(probes.at(1).port, missing);
        QCOMPARE(probes.at(2).port, second.link_path());
        QCOMPARE(probes.at(3).port, silent.link_path());
        QVERIFY(probes.at(0).answered && probes.at(2).answered);
        QVERIFY(!probes.at(1).answered && !probes.at(3).answered);
        QCOMPARE(probes.at(0).entry(), entry(first, "V1.0.6.6"));
        QCOMPARE(probes.at(2).entry(), entry(second, "V1.0.6.6"));
        QCOMPARE(record_to_bytes(probes.at(0).device_info()),
                 record_to_bytes(device_info("K7Q2A", "V1.0.6.6", "SERIAL-A")));
        QCOMPARE(record_to_bytes(probes.at(2).device_info()),
                 record_to_bytes(device_info("K7Q2A", "V1.0.6.6", "SERIAL-B")));
        QCOMPARE(record_to_bytes(probes.at(0).sn_info()), record_to_bytes(first.identity().sn_code));
        QCOMPARE(record_to_bytes(probes.at(2).sn_info()), record_to_bytes(second.identity().sn_code));
        QVERIFY(probes.at(3).sn_reply.isEmpty());

        // One after another, each port would wait for the one before it (a
        // second for the silent one); at once, they are all asked together.
        QCOMPARE(first_asked.size(), 3);
        const qint64 spread = *std::max_element(first_asked.begin(), first_asked.end())
                              - *std::min_element(first_asked.begin(), first_asked.end());
        // Asked in turn, the ports behind the silent one would start about a second late. Requests
        // at 40, 55 and 90 ms, for example, give a spread of 50.
        QVERIFY2(spread < 300, qPrintable(QString::number(spread)));
    }

    // "tty." names the call-in twin of a macOS "cu." device; Linux names its
    // own serial ports ttyUSB0 or ttyACM0, which must be found.
    void only_call_in_twins_are_passed_over_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("recorded");
        // The dot makes the difference: "tty." is passed over, while "ttyUSB7" and "ttyACM7" go on
        // like any other name.
        QTest::newRow("call-in twin") << "tty.usbserial-box" << false;
        QTest::newRow("Linux USB adapter name") << "ttyUSB7" << true;
        QTest::newRow("Linux modem name") << "ttyACM7" << true;
        QTest::newRow("call-out device") << "cu.usbserial-box" << true;
    }

    void only_call_in_twins_are_passed_over()
    {
        QFETCH(QString, name);
        QFETCH(bool, recorded);
        BoxSimulator &box = plug_in(name);
        DeviceCheck check;
        const QStringList entries = scan(check);
        QCOMPARE(entries, recorded ? QStringList{entry(box, "V1.0.6.6")} : QStringList());
        QCOMPARE(check.get_sn_info_list().size(), recorded ? 1 : 0);
        // The twin is asked for its version like the others and dropped after that, before its
        // code is requested.
        QVERIFY(box.request_count(Protocol::kCmdVersion) >= 1);
        QCOMPARE(box.request_count(Protocol::kCmdSnCode) >= 1, recorded);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDeviceCheck)
#include "tst_devicecheck.moc"
