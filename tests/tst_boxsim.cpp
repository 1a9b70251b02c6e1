/*
 * Plays the tool's part against a simulated box: it builds request frames byte by byte, sends them
 * through a serial port opened on the box's link and compares the raw replies. The helpers at the
 * top make frames and an upgrade package without the simulator's own encoder, so an encoding
 * mistake cannot cancel itself out. Tests that need a box put it on one path in a shared temporary
 * folder, which therefore has to be free again when a test ends. A box has to be started before
 * the client opens, because starting it creates the link.
 */
#include "boxsimulator.h"
#include "filereception.h"
#include "linkwait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// How long a test listens before it takes silence as the answer. Receiving stops early once enough
// bytes are in, so the full time is spent where nothing, or less than asked for, arrives.
constexpr int kQuietMs = 300;

// Takes ints so that bytes such as 0xAA and computed values can be listed without casts. Each is
// reduced to its low byte, and a value above 255 loses its upper part without a warning.
QByteArray bytes_of(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

// The checksum covers everything before it, the two start bytes included: AA ^ DD ^ B1 ^ 00 gives
// C6, the last byte of the version query spelled out in the tests below.
quint8 xor_of(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char byte : bytes)
        sum ^= quint8(byte);
    return sum;
}

// Frames written out here by hand, independently of the simulator's encoder.
QByteArray host_frame(quint8 cmd, const QByteArray &payload, quint8 len)
{
    // The length byte is passed separately because a file packet does not state its real size: its
    // 1026 payload bytes exceed what one byte can hold, and 0xCC is sent in that place.
    QByteArray frame = bytes_of({0xAA, 0xDD, cmd, len}) + payload;
    return frame + char(xor_of(frame));
}

QByteArray host_frame(quint8 cmd, const QByteArray &payload = {})
{
    return host_frame(cmd, payload, quint8(payload.size()));
}

QByteArray box_reply(quint8 cmd, const QByteArray &payload)
{
    QByteArray frame = bytes_of({0xBB, 0xDD, cmd, payload.size()}) + payload;
    return frame + char(xor_of(frame));
}

QByteArray padded(const char *text, int size)
{
    // The text is never cut, so it has to fit the field: "K7Q2A" in 16 bytes is followed by 11
    // zeros.
    QByteArray field(text);
    field.append(QByteArray(size - field.size(), '\0'));
    return field;
}

QByteArray default_version_payload()
{
    // Three fields of 16 bytes and four zeros make 52 bytes, so the whole reply is 57 with its
    // four leading bytes and the checksum. The tests that cut a version out of it at 4 + 16 and a
    // serial number at 4 + 32 rely on this layout.
    return padded("K7Q2A", 16) + padded("V1.0.6.6", 16) + padded("K7Q2A0000001", 16) + QByteArray(4, '\0');
}

// One item record of an upgrade package: name, version digits, length, XOR, data.
QByteArray package_item(const char *name, std::initializer_list<int> version, const QByteArray &data)
{
    QByteArray record = padded(name, 8) + bytes_of(version);
    const quint32 length = quint32(data.size());
    // Lowest byte first: a block of 900 bytes, 0x384, is written as 84 03 00 00.
    record += bytes_of({int(length & 0xFF), int((length >> 8) & 0xFF), int((length >> 16) & 0xFF),
                        int(length >> 24)});
    return record + char(xor_of(data)) + data;
}

// A package the shipped configuration would build: every unit, radio modules
// of both transmitters and the receiver, spread over three packets.
QByteArray sample_package()
{
    // This head takes 24 bytes and each item 17 before its data, so the package is 24 + 6 * 17 +
    // 2320 = 2446 bytes. That is more than two packets of 1024 and less than three, which leaves a
    // partly filled last packet for the transfer test.
    QByteArray package = QByteArray("CUF") + bytes_of({3, 0, 24, 0}) + padded("K7Q2A", 12)
        + bytes_of({1, 0, 0, 7, 6});
    package += package_item("txapp", {1, 1, 0, 7}, QByteArray(900, 'T'));
    package += package_item("tx2app", {1, 1, 0, 7}, QByteArray(900, 'T'));
    package += package_item("rxapp", {1, 2, 0, 7}, QByteArray(300, 'R'));
    package += package_item("boxapp", {1, 3, 0, 7}, QByteArray(200, 'B'));
    package += package_item("txrtx", {1, 0, 6, 6}, QByteArray(10, 'M'));
    package += package_item("rxrtx", {1, 0, 6, 6}, QByteArray(10, 'M'));
    return package;
}

// The tool's side of the line: a serial port on the box's link.
class BoxClient
{
public:
    explicit BoxClient(const QString &path) : port(path) {}

    bool open()
    {
        port.setBaudRate(QSerialPort::Baud115200);
        return port.open(QIODevice::ReadWrite);
    }

    void close() { port.close(); }

    // The port only queues the bytes and sends them as events are processed, so nothing leaves
    // before the wait in receive().
    void send(const QByteArray &bytes) { port.write(bytes); }

    // What arrives until `size` bytes are in or `max_ms` pass.
    QByteArray receive(int size, int max_ms = 3000)
    {
        // Bytes pile up over several rounds, since a reply may come in pieces. readAll() takes
        // whatever is there, so the result can be longer than size and surplus bytes stay visible
        // to the comparison; on a timeout it holds what did arrive.
        QByteArray got;
        wait_until([&] {
            got += port.readAll();
            return got.size() >= size;
        }, max_ms);
        return got;
    }

    QByteArray ask(const QByteArray &request, int reply_size, int max_ms = 3000)
    {
        send(request);
        return receive(reply_size, max_ms);
    }

private:
    QSerialPort port;
};

}

class TestBoxSim : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString link_path() const { return dir.filePath(QStringLiteral("box")); }

    // The box started with `faults`, and the tool's end of its line open.
    static bool start_with_client(BoxSimulator &box, const BoxFaults &faults, BoxClient &client)
    {
        box.set_faults(faults);
        return box.start() && client.open();
    }

private slots:
    void encodes_box_frames()
    {
        QCOMPARE(BoxSimulator::box_frame(0xB1, bytes_of({1, 2, 3})),
                 bytes_of({0xBB, 0xDD, 0xB1, 0x03, 0x01, 0x02, 0x03, 0xD4}));
        // A payload of 1024 bytes makes a frame of 1029. An even number of equal bytes cancels out
        // under XOR, so the checksum depends on the four leading bytes alone.
        const QByteArray packet = BoxSimulator::box_frame(0xA3, QByteArray(1024, '\x5A'));
        QCOMPARE(packet.size(), 1029);
        QCOMPARE(packet.left(4), bytes_of({0xBB, 0xDD, 0xA3, 0xCC}));
        QCOMPARE(quint8(packet.back()), quint8(0xBB ^ 0xDD ^ 0xA3 ^ 0xCC));
    }

    void link_follows_the_box_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<bool>("starts");
        QTest::newRow("free path") << "" << true;
        QTest::newRow("stale link of a killed box") << "link" << true;
        QTest::newRow("someone's file") << "file" << false;
    }

    void link_follows_the_box()
    {
        QFETCH(QString, occupant);
        QFETCH(bool, starts);
        QFile::remove(link_path());
        // The target does not exist, which leaves a dangling link; the box has to replace it,
        // while an ordinary file makes start() fail.
        if (occupant == "link")
            QVERIFY(QFile::link(dir.filePath("gone"), link_path()));
        if (occupant == "file") {
            QFile file(link_path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }

        BoxSimulator box(link_path());
        QCOMPARE(box.start(), starts);
        if (!starts) {
            // A refused start must leave the file's content as it was. The test removes the file
            // itself, since later tests start their boxes on the same path.
            QVERIFY(!box.error_text().isEmpty());
            QFile file(link_path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("keep me"));
            QFile::remove(link_path());
            return;
        }
        QVERIFY(QFileInfo(link_path()).isSymLink());
        QVERIFY(QFileInfo(link_path()).symLinkTarget().startsWith("/dev/pts/"));
        QVERIFY(box.is_running());
        box.stop();
        QVERIFY(!QFileInfo(link_path()).isSymLink());
        QVERIFY(!box.is_running());
    }

    void answers_byte_for_byte_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("version query") << bytes_of({0xAA, 0xDD, 0xB1, 0x00, 0xC6})
                                       << box_reply(0xB1, default_version_payload());
        QTest::newRow("serial-number code query")
            << bytes_of({0xAA, 0xDD, 0xA5, 0x00, 0xD2})
            << box_reply(0xA5, bytes_of({1, 1, 1, 0, 6, 1, 1, 1, 0, 6, 2, 1, 2, 0, 6, 3, 1, 3, 0, 6, 1,
                                         1, 0, 6, 5, 1, 0, 6, 5, 1, 0, 6, 5, 1, 1, 1}));
        // The reader has to drop 00, treat the first AA as a false start and still begin a frame
        // at the second AA, which DD follows.
        QTest::newRow("garbage and a false start before the frame")
            << bytes_of({0x00, 0xAA, 0xAA, 0xDD, 0xB1, 0x00, 0xC6}) << box_reply(0xB1, default_version_payload());
        QTest::newRow("status before any upgrade") << host_frame(0xF2, bytes_of({0x01}))
                                                   << box_reply(0xF2, bytes_of({0, 0}));
        QTest::newRow("stored package, none held") << host_frame(0xF0) << box_reply(0xF0, QByteArray(21, '\0'));
        QTest::newRow("chip type") << host_frame(0xA1, bytes_of({0x35})) << box_reply(0xA1, bytes_of({0}));
        QTest::newRow("wrong chip type") << host_frame(0xA1, bytes_of({0x36})) << QByteArray();
        QTest::newRow("bad checksum") << bytes_of({0xAA, 0xDD, 0xB1, 0x00, 0xC7}) << QByteArray();
        QTest::newRow("burn order without a package") << host_frame(0xF1) << box_reply(0xF1, bytes_of({1}));
    }

    void answers_byte_for_byte()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        BoxSimulator box(link_path());
        QVERIFY(box.start());
        BoxClient client(link_path());
        QVERIFY(client.open());

        // One byte more than the expected reply is asked for, so the wait runs its full time and
        // anything sent after the reply shows up in the comparison. With no reply expected, a
        // single byte would be enough to fail.
        const QByteArray got = client.ask(request, reply.isEmpty() ? 1 : reply.size() + 1,
                                          kQuietMs);
        QCOMPARE(got.toHex(' '), reply.toHex(' '));
        QCOMPARE(box.received_bytes(), request);
        QCOMPARE(box.checksum_errors(), QTest::currentDataTag() == QByteArray("bad checksum") ? 1 : 0);
    }

    void reply_faults_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("not_before_ms");
        const QByteArray good = box_reply(0xB1, default_version_payload());

        BoxFaults faults;
        faults.silent = true;
        QTest::newRow("silent") << faults << QByteArray() << 0;
        faults = {};
        faults.wrong_command = 0xF1;
        QTest::newRow("wrong command") << faults << box_reply(0xF1, default_version_payload()) << 0;
        faults = {};
        faults.corrupt_checksum = true;
        QByteArray corrupt = good;
        corrupt[corrupt.size() - 1] = char(~quint8(corrupt.back()));
        QTest::newRow("corrupt checksum") << faults << corrupt << 0;
        faults = {};
        // Three pieces have two gaps of 60 ms between them, hence the lower bound of 120 ms.
        faults.split_pieces = 3;
        faults.split_gap_ms = 60;
        QTest::newRow("three pieces") << faults << good << 120;
        faults = {};
        faults.reply_delay_ms = 250;
        QTest::newRow("late reply") << faults << good << 250;
    }

    void reply_faults()
    {
        QFETCH(BoxFaults, faults);
        QFETCH(QByteArray, reply);
        QFETCH(int, not_before_ms);
        BoxSimulator box(link_path());
        BoxClient client(link_path());
        QVERIFY(start_with_client(box, faults, client));

        QElapsedTimer clock;
        clock.start();
        const QByteArray got = client.ask(host_frame(0xB1), reply.isEmpty() ? 1 : reply.size(),
                                          reply.isEmpty() ? kQuietMs : 2000);
        QCOMPARE(got.toHex(' '), reply.toHex(' '));
        QVERIFY2(clock.elapsed() >= not_before_ms, qPrintable(QString::number(clock.elapsed())));
        // The request is counted even when the box stays silent: the fault affects the answer, not
        // the reception.
        QCOMPARE(box.request_count(0xB1), 1);
    }

    void takes_packets_in_order_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QByteArray>("numbers");
        QTest::addColumn<QString>("results");  // t taken, r repeated, o out of sequence
        QTest::addColumn<int>("packets");

        // The file of 3073 bytes below takes four packets. A number is taken when it is the next
        // one, repeated when it is the last taken or the one before it, and out of sequence
        // otherwise: after 1, 2, 3 the reception accepts 2 again but not 1.
        QTest::newRow("in order") << true << bytes_of({1, 2, 3}) << "ttt" << 3;
        QTest::newRow("back one after a lost acknowledgement") << true << bytes_of({1, 2, 3, 2, 3, 4}) << "tttrrt"
                                                               << 4;
        QTest::newRow("first packet again") << true << bytes_of({1, 1, 2}) << "trt" << 2;
        QTest::newRow("a gap") << true << bytes_of({1, 3}) << "to" << 1;
        QTest::newRow("too far back") << true << bytes_of({1, 2, 3, 1}) << "ttto" << 3;
        QTest::newRow("past the end") << true << bytes_of({1, 2, 3, 4, 5}) << "tttto" << 4;
        QTest::newRow("no file announced") << false << bytes_of({1}) << "o" << 0;
    }

    void takes_packets_in_order()
    {
        QFETCH(bool, announced);
        QFETCH(QByteArray, numbers);
        QFETCH(QString, results);
        QFETCH(int, packets);
        FileReception reception;
        // One byte more than three packets, so the fourth counts for a single byte and the rest of
        // its data has to be cut off.
        const quint32 size = 3 * 1024 + 1;
        if (announced)
            reception.begin(QStringLiteral("K7Q2A_v1.0.0.7.img"), size);

        QString got;
        for (char number : numbers) {
            int index = 0;
            switch (reception.take(quint8(number), QByteArray(1024, number), &index)) {
            case FileReception::Packet::taken: got += 't'; break;
            case FileReception::Packet::repeated: got += 'r'; break;
            case FileReception::Packet::out_of_sequence: got += 'o'; break;
            }
        }
        QCOMPARE(got, results);
        QCOMPARE(reception.packet_count(), packets);
        QCOMPARE(reception.is_complete(), packets == 4);
        if (reception.is_complete())
            QCOMPARE(reception.content(), QByteArray(1024, 1) + QByteArray(1024, 2) + QByteArray(1024, 3)
                                              + QByteArray(1, 4));
    }

    // The whole life of an upgrade as the box plays it: the transfer, the
    // reboot behind the same link, the status sequence and the new versions.
    void upgrades_after_a_complete_package_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<bool>("legacy_firmware");
        QTest::addColumn<int>("packet_frames");
        QTest::addColumn<QByteArray>("statuses");  // code and percent of each reply
        QTest::addColumn<QByteArray>("tx1_version");
        QTest::addColumn<int>("finished_with");    // 0: no upgrade_finished signal

        // Code and percent in turn: code 3 rises in steps of 25 and gives way to 19 at 100. The
        // last pair is listed twice because asking again must not change the result.
        const QByteArray success = bytes_of({0, 0, 3, 0, 3, 25, 3, 50, 3, 75, 19, 100, 19, 100});
        QTest::newRow("success") << BoxFaults() << false << 3 << success << bytes_of({1, 1, 0, 7}) << 19;
        BoxFaults faults;
        faults.drop_ack_of_packet = 2;
        QTest::newRow("acknowledgement lost once, tool goes back one packet")
            << faults << false << 5 << success << bytes_of({1, 1, 0, 7}) << 19;
        faults = {};
        faults.fail_code = 9;
        QTest::newRow("box upgrade fails") << faults << false << 3
                                           << bytes_of({0, 0, 3, 0, 3, 25, 3, 50, 3, 75, 9, 75, 9, 75})
                                           << bytes_of({1, 1, 0, 6}) << 9;
        faults = {};
        faults.wrong_versions_after_upgrade = true;
        QTest::newRow("units report other versions") << faults << false << 3 << success
                                                     << bytes_of({1, 1, 0, 8}) << 19;
        // Such a box leaves the status request unanswered before the transfer. After the reboot it
        // answers 0 and 0 to each request, keeps the old unit version and reports no finished
        // upgrade.
        QTest::newRow("legacy firmware only replaced")
            << BoxFaults() << true << 3 << bytes_of({0, 0, 0, 0, 0, 0}) << bytes_of({1, 1, 0, 6}) << 0;
    }

    void upgrades_after_a_complete_package()
    {
        QFETCH(BoxFaults, faults);
        QFETCH(bool, legacy_firmware);
        QFETCH(int, packet_frames);
        QFETCH(QByteArray, statuses);
        QFETCH(QByteArray, tx1_version);
        QFETCH(int, finished_with);
        BoxSimulator box(link_path());
        box.set_faults(faults);
        BoxUpgradePlan plan;
        plan.legacy_firmware = legacy_firmware;
        plan.keep_files_folder = dir.path();
        box.set_upgrade_plan(plan);
        QVERIFY(box.start());
        QSignalSpy unplugged(&box, &BoxSimulator::unplugged);
        QSignalSpy plugged_in(&box, &BoxSimulator::plugged_in);
        QSignalSpy finished(&box, &BoxSimulator::upgrade_finished);
        BoxClient client(link_path());
        QVERIFY(client.open());
        const QByteArray status_request = host_frame(0xF2, bytes_of({0x01}));
        QCOMPARE(client.ask(status_request, 7, kQuietMs).isEmpty(), legacy_firmware);

        const QByteArray package = sample_package();
        const QByteArray name("K7Q2A_v1.0.0.7.img");
        QCOMPARE(client.ask(host_frame(0xA1, bytes_of({0x35})), 6), box_reply(0xA1, bytes_of({0})));
        // The name is closed by a zero byte, and the size follows with its highest byte first:
        // 2446 is 00 00 09 8E. The two computed bytes are enough as long as the package stays
        // below 64 KiB.
        const QByteArray announce = bytes_of({0x35}) + name + bytes_of({0, 0, 0, package.size() >> 8,
                                                                         package.size() & 0xFF});
        QCOMPARE(announce.size(), name.size() + 6);
        QCOMPARE(client.ask(host_frame(0xA2, announce), 6), box_reply(0xA2, bytes_of({0})));

        const int packets = (package.size() + 1023) / 1024;
        QCOMPARE(packets, 3);
        bool went_back = false;
        for (int n = 1; n <= packets; ++n) {
            QByteArray data = package.mid((n - 1) * 1024, 1024);
            // The last packet has 398 bytes of the package and is filled up to 1024 with FF. The
            // box has to cut this off again by the announced size, as the later comparison with
            // the package shows.
            data.append(QByteArray(1024 - data.size(), '\xFF'));
            const QByteArray frame = host_frame(0xA3, bytes_of({0x35, n}) + data, 0xCC);
            QCOMPARE(frame.size(), 1031);
            const QByteArray ack = client.ask(frame, 7, kQuietMs);
            // A lost answer to packet n sends the tool back one packet: n - 2 becomes n - 1 with
            // the loop's increment, so after packet 2 it resumes at 1 and sends five frames in
            // all. This is allowed once; a second missing answer fails the comparison below.
            if (ack.isEmpty() && !went_back) {
                went_back = true;
                n -= 2;
                continue;
            }
            QCOMPARE(ack, box_reply(0xA3, bytes_of({0x35, n})));
        }
        QCOMPARE(box.request_count(0xA3), packet_frames);

        QVERIFY(wait_until([&] { return unplugged.count() == 1; }, 2000));
        QElapsedTimer gone;
        gone.start();
        QVERIFY(!QFileInfo(link_path()).isSymLink());
        // The port still belongs to the line from before the reboot, and an open port cannot be
        // opened again; closing it lets the later open() go through the new link.
        client.close();
        QVERIFY(wait_until([&] { return plugged_in.count() == 1; }, 3000));
        QVERIFY2(gone.elapsed() >= 250, qPrintable(QString::number(gone.elapsed())));
        QVERIFY(QFileInfo(link_path()).isSymLink());
        QCOMPARE(box.reboot_count(), 1);
        QCOMPARE(box.received_file(), package);
        QCOMPARE(box.received_file_name(), QString::fromLatin1(name));
        QVERIFY(box.holds_package());
        QFile kept(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), package);

        QVERIFY(client.open());
        for (int i = 0; i < statuses.size(); i += 2)
            QCOMPARE(client.ask(status_request, 7).toHex(' '), box_reply(0xF2, statuses.mid(i, 2)).toHex(' '));
        QCOMPARE(finished.count(), finished_with ? 1 : 0);
        if (finished_with)
            QCOMPARE(finished.at(0).at(0).toInt(), finished_with);

        const SnCodeInfo record = record_from_bytes<SnCodeInfo>(client.ask(host_frame(0xA5), 41).mid(4, 36));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(record.tx1_ver), 4), tx1_version);
        if (tx1_version == bytes_of({1, 1, 0, 7})) {
            QCOMPARE(record_to_bytes(record).toHex(' '),
                     bytes_of({1, 1, 1, 0, 7, 1, 1, 1, 0, 7, 2, 1, 2, 0, 7, 3, 1, 3, 0, 7, 1, 1, 0, 6, 6, 1, 0, 6,
                               6, 1, 0, 6, 6, 1, 1, 1})
                         .toHex(' '));
        }
        // Asked in every row: the box keeps the received package even where the upgrade failed or
        // none was reported.
        QCOMPARE(client.ask(host_frame(0xF0), 26).toHex(' '),
                 box_reply(0xF0, bytes_of({6, 1, 1, 0, 7, 1, 1, 0, 7, 1, 2, 0, 7, 1, 3, 0, 7, 1, 0, 6, 6}))
                     .toHex(' '));
    }

    void vanishes_mid_transfer()
    {
        BoxSimulator box(link_path());
        BoxFaults faults;
        faults.vanish_at_packet = 2;
        box.set_faults(faults);
        QVERIFY(box.start());
        QSignalSpy unplugged(&box, &BoxSimulator::unplugged);
        BoxClient client(link_path());
        QVERIFY(client.open());
        client.ask(host_frame(0xA1, bytes_of({0x35})), 6);
        client.ask(host_frame(0xA2, bytes_of({0x35, 'f', 0, 0, 0, 0x10, 0})), 6);
        QCOMPARE(client.ask(host_frame(0xA3, bytes_of({0x35, 1}) + QByteArray(1024, 1), 0xCC), 7),
                 box_reply(0xA3, bytes_of({0x35, 1})));
        // Packet 2 gets no answer and is not counted as received. The wait for it has given the
        // box time to go, so the signal is checked without another one.
        QVERIFY(client.ask(host_frame(0xA3, bytes_of({0x35, 2}) + QByteArray(1024, 2), 0xCC), 7, kQuietMs)
                    .isEmpty());
        QCOMPARE(unplugged.count(), 1);
        QVERIFY(!box.is_running());
        QVERIFY(!QFileInfo(link_path()).isSymLink());
        QCOMPARE(box.packets_received(), 1);
    }

    void throttles_to_the_line_rate_data()
    {
        QTest::addColumn<bool>("box_sends");
        QTest::newRow("box to tool") << true;
        QTest::newRow("tool to box") << false;
    }

    // 3000 bytes take 260 ms on a real line; the bounds are wide because
    // the tests share a busy machine.
    void throttles_to_the_line_rate()
    {
        QFETCH(bool, box_sends);
        const int count = 3000;
        BoxSimulator box(link_path());
        BoxClient client(link_path());
        BoxFaults faults;
        faults.throttle = true;
        QVERIFY(start_with_client(box, faults, client));

        QElapsedTimer clock;
        clock.start();
        if (box_sends) {
            box.send_raw(QByteArray(count, '\x55'));
            QCOMPARE(client.receive(count).size(), count);
        } else {
            const QByteArray reply = box_reply(0xB1, default_version_payload());
            // The zeros are no frame and are skipped, but they still take their time on the line.
            // With the 5 bytes of the request they make 3000, and the reply cannot come before the
            // last of them is through.
            QCOMPARE(client.ask(QByteArray(count - 5, '\0') + host_frame(0xB1), reply.size()), reply);
        }
        // Ten bits per byte, with start and stop bit, at 115200 bits a second: 260 ms, so between
        // 234 and 1040 ms are accepted.
        const qint64 line_ms = count * 10 * 1000 / 115200;
        QVERIFY2(clock.elapsed() >= line_ms * 9 / 10 && clock.elapsed() <= line_ms * 4,
                 qPrintable(QString::number(clock.elapsed())));
    }

    void program_links_until_terminated()
    {
        QProcess program;
        program.start(QStringLiteral(K7_DIST_DIR "/k7q2-boxsim"),
                      {QStringLiteral("--link"), link_path(), QStringLiteral("--box-version"), QStringLiteral("V2.0.0.1")});
        QVERIFY(program.waitForStarted(5000));
        // The printed path is taken as the sign that the link can be opened; waitForStarted()
        // alone says no more than that the process runs.
        QVERIFY(wait_until([&] { return program.canReadLine(); }, 10000));
        QCOMPARE(QString::fromLocal8Bit(program.readLine()).trimmed(), link_path());

        BoxClient client(link_path());
        QVERIFY(client.open());
        const QByteArray reply = client.ask(host_frame(0xB1), 57);
        QCOMPARE(reply.mid(4 + 16, 8), QByteArray("V2.0.0.1"));
        client.close();

        // A process ended by the signal itself would count as crashed. A normal exit with code 0
        // and the link gone show that it handled the request and cleaned up.
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo(link_path()).isSymLink());
    }

    // One program, three boxes: serial numbers counted up, options of one box
    // for that box only.
    void program_serves_several_boxes()
    {
        QProcess program;
        program.start(QStringLiteral(K7_DIST_DIR "/k7q2-boxsim"),
                      {"--link", link_path(), "--boxes", "3", "--box", "2:box-version=V2.0.0.1", "--box", "3:silent"});
        QVERIFY(program.waitForStarted(5000));
        QStringList links;
        QVERIFY(wait_until([&] {
            while (program.canReadLine())
                links << QString::fromLocal8Bit(program.readLine()).trimmed();
            return links.size() == 3;
        }, 10000));
        links.sort();
        QCOMPARE(links, QStringList({link_path() + ".1", link_path() + ".2", link_path() + ".3"}));

        const struct
        {
            const char *version;
            const char *serial;
        } expected[] = {{"V1.0.6.6", "K7Q2A0000001"}, {"V2.0.0.1", "K7Q2A0000002"}};
        for (int i = 0; i < 2; ++i) {
            BoxClient client(links.at(i));
            QVERIFY(client.open());
            const QByteArray reply = client.ask(host_frame(0xB1), 57);
            QCOMPARE(reply.mid(4 + 16, 8), QByteArray(expected[i].version));
            QCOMPARE(reply.mid(4 + 32, 12), QByteArray(expected[i].serial));
        }
        BoxClient silent(links.at(2));
        QVERIFY(silent.open());
        QVERIFY(silent.ask(host_frame(0xB1), 1, kQuietMs).isEmpty());
        silent.close();

        program.terminate();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitCode(), 0);
        for (const QString &link : links)
            QVERIFY(!QFileInfo(link).isSymLink());
    }

    void serves_from_its_own_thread()
    {
        QThread thread;
        // No parent, because an object with a parent cannot be moved to another thread. It is
        // deleted through the thread's finished signal, and so must not be used after quit().
        auto *box = new BoxSimulator(link_path());
        box->moveToThread(&thread);
        connect(&thread, &QThread::finished, box, &QObject::deleteLater);
        thread.start();
        QVERIFY(box->start());

        BoxClient client(link_path());
        QVERIFY(client.open());
        const QByteArray reply = box_reply(0xB1, default_version_payload());
        QCOMPARE(client.ask(host_frame(0xB1), reply.size()), reply);
        QCOMPARE(box->request_count(0xB1), 1);
        box->stop();
        QVERIFY(!QFileInfo(link_path()).isSymLink());
        // The QThread is on the stack and must have ended before it is destroyed, hence the wait;
        // the box is stopped first so that the removal of the link can be checked.
        thread.quit();
        QVERIFY(thread.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestBoxSim)
#include "tst_boxsim.moc"
