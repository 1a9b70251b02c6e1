/*
 * Drives a Communication object over a Uart against a BoxSimulator and checks what crosses the
 * link and how long each step takes. init() builds a fresh simulator, link and port for each test
 * and data row, and cleanup() takes them down, link first. Bytes travel two ways: send_data() and
 * the queries write frames that the box records, while send_raw() or a box reply fills the port
 * that read_data() decodes into get_frame(). Arrival is asynchronous, so tests wait through
 * box_receives() or tool_receives() before they compare. Sent frames start with aa dd, received
 * ones with bb dd, and both end in an XOR checksum.
 */
#include "boxsimulator.h"
#include "hostframes.h"
#include "linkwait.h"
#include "logcapture.h"
#include "process/communication.h"
#include "process/protocol.h"
#include "utilities/serialline.h"
#include "utilities/uart.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// "cmd:payload" in hex, the way the tables below name decoded frames.
QString describe(const UartFrame &frame)
{
    // The len field is not part of the text, so a test that cares about it has to compare it
    // separately. A zero-length a5 frame reads "a5:".
    return QString::number(frame.cmd, 16) + QLatin1Char(':') + QString::fromLatin1(frame.payload.toHex());
}

// Neighbouring bytes differ by 13 modulo 256, so a lost or shifted byte shows in a comparison: 01,
// 0e, 1b and so on, with i = 20 giving 261, stored as 05. The step also means that bb is followed
// by c8 and aa by b7, so no start pair appears inside such a payload.
QByteArray counting_bytes(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(i * 13 + 1));
    return bytes;
}

// Works on its own copy and appends the XOR of all bytes given, so the start bytes have to be
// included. For aa dd b1 00 the steps are aa ^ dd = 77, 77 ^ b1 = c6 and c6 ^ 00 = c6, the last
// byte of the version query below.
QByteArray with_xor(QByteArray bytes)
{
    char checksum = 0;
    for (char byte : bytes)
        checksum ^= byte;
    return bytes.append(checksum);
}

}

// A slot ending in _data fills the table for the slot of the same name without that ending. QFETCH
// finds columns by name and type at run time, so a renamed or retyped column has to be changed in
// both places.
class TestCommunication : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir workdir;
    std::unique_ptr<BoxSimulator> box;
    std::unique_ptr<Communication> link;
    // Borrowed from link, which owns the port; it is stale as soon as link is reset.
    Uart *uart = nullptr;

    // Looks at the size of the box's whole record, not at what the latest call added. A longer
    // record passes too, so callers compare the bytes themselves afterwards.
    bool box_receives(int byte_count)
    {
        return wait_until([&] { return box->received_bytes().size() >= byte_count; }, 3000);
    }

    // The target is what lies unread plus the new bytes and has to be taken before the send: with
    // 2 bytes waiting and 3 sent it is 5. Nothing may read the port during the wait, as that would
    // lower the size and the target might not be reached.
    bool tool_receives(const QByteArray &bytes)
    {
        const int expected = uart->get_rx_size() + bytes.size();
        box->send_raw(bytes);
        return wait_until([&] { return uart->get_rx_size() >= expected; }, 3000);
    }

private slots:
    // The simulator has to be started before the Uart is made, because the Uart opens the path
    // that the simulator offers. The last check puts the decoder in its reset state and shows that
    // a reset on an open port returns true.
    void init()
    {
        QVERIFY(workdir.isValid());
        box = std::make_unique<BoxSimulator>(workdir.filePath(QStringLiteral("box")));
        QVERIFY2(box->start(), qPrintable(box->error_text()));
        link = std::make_unique<Communication>(std::make_unique<Uart>(box->link_path()));
        uart = link->port();
        QVERIFY(uart->is_uart_open());
        QVERIFY(link->read_data(true));
    }

    // The link and its port go before the simulator, so the port never outlives the other end.
    // Without this order the teardown would look like a vanishing box.
    void cleanup()
    {
        link.reset();
        uart = nullptr;
        box.reset();
    }

    // The wire column holds start bytes, command, length, payload and checksum: for the chip type,
    // aa ^ dd ^ a1 ^ 01 ^ 35 = e2. The last row gives five payload bytes with len 3 and expects
    // the same wire as the first, so len and not the payload's size decides how much is sent.
    void frames_go_out_byte_for_byte_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("len");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("three payload bytes") << 0xB1 << 3 << QByteArray::fromHex("010203")
                                             << QByteArray::fromHex("aaddb103010203c5");
        QTest::newRow("version query") << 0xB1 << 0 << QByteArray() << QByteArray::fromHex("aaddb100c6");
        QTest::newRow("code query") << 0xA5 << 0 << QByteArray() << QByteArray::fromHex("aadda500d2");
        QTest::newRow("chip type") << 0xA1 << 1 << QByteArray::fromHex("35") << QByteArray::fromHex("aadda10135e2");
        QTest::newRow("only len bytes of a longer payload") << 0xB1 << 3 << QByteArray::fromHex("0102030405")
                                                            << QByteArray::fromHex("aaddb103010203c5");
    }

    void frames_go_out_byte_for_byte()
    {
        QFETCH(int, cmd);
        QFETCH(int, len);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, wire);
        box->set_faults([] { BoxFaults silent; silent.silent = true; return silent; }());
        UartFrame frame;
        frame.cmd = quint8(cmd);
        frame.len = quint8(len);
        frame.payload = payload;
        QCOMPARE(link->send_data(&frame), 0);
        QVERIFY(box_receives(wire.size()));
        QCOMPARE(box->received_bytes().toHex(), wire.toHex());
    }

    // One length byte cannot hold 1026, so the marker cc stands there and the sender takes a fixed
    // count. The payload given is 2 + 1024 + 2 = 1028 bytes, and the two ee bytes at its end must
    // stay behind. On the wire that makes 4 header bytes + 1026 + 1 checksum = 1031.
    void a_long_frame_carries_1026_payload_bytes()
    {
        box->set_faults([] { BoxFaults silent; silent.silent = true; return silent; }());
        UartFrame frame;
        frame.cmd = Protocol::kCmdDataPacket;
        frame.len = Protocol::kLongFrameMarker;
        frame.payload = QByteArray::fromHex("3501") + counting_bytes(1024) + QByteArray::fromHex("eeee");
        QCOMPARE(link->send_data(&frame), 0);
        QVERIFY(box_receives(1031));
        const QByteArray wire = box->received_bytes();
        QCOMPARE(wire.size(), 1031);
        QCOMPARE(wire, with_xor(QByteArray::fromHex("aadda3cc") + frame.payload.left(1026)));
    }

    // Each entry of arrivals is sent before one read_data() call, and the entry of results at the
    // same index is what that call yields: "false" or the described frame. An empty arrival means
    // a call without new bytes, which shows what the calls before it left unread.
    void received_bytes_decode_into_frames_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QStringList>("results");
        const QByteArray b1 = QByteArray::fromHex("bbddb103010203d4");
        const QByteArray a5 = QByteArray::fromHex("bbdda500c3");
        const QString b1_frame = QStringLiteral("b1:010203");
        QTest::newRow("one frame") << QList<QByteArray>{b1} << QStringList{b1_frame};
        QTest::newRow("garbage before the start byte")
            << QList<QByteArray>{QByteArray::fromHex("00dd42ccaa") + b1} << QStringList{b1_frame};
        // The second bb fails the match for dd and is not taken as a new start, so the dd after it
        // finds no start either and the whole b1 frame is passed over. The same call goes on to
        // the a5 frame.
        QTest::newRow("bb bb does not start a frame")
            << QList<QByteArray>{QByteArray::fromHex("bb") + b1 + a5} << QStringList{"a5:"};
        // The first call sees bb dd b1 03 and returns false but keeps its place, so the second can
        // finish the frame from 01 02 03 d4.
        QTest::newRow("split over two reads")
            << QList<QByteArray>{b1.left(4), b1.mid(4)} << QStringList{"false", b1_frame};
        QTest::newRow("split inside the start bytes")
            << QList<QByteArray>{b1.left(1), b1.mid(1)} << QStringList{"false", b1_frame};
        QTest::newRow("two frames waiting")
            << QList<QByteArray>{b1 + a5, QByteArray(), QByteArray()} << QStringList{b1_frame, "a5:", "false"};
        // The right checksum is d4, so d5 fails. That ends the call with false, and the a5 frame
        // behind it comes out of the next call.
        QTest::newRow("bad checksum, then a good frame")
            << QList<QByteArray>{QByteArray::fromHex("bbddb103010203d5") + a5, QByteArray()}
            << QStringList{"false", "a5:"};
        // The checksum d7 is right, but b2 is turned down at the command byte already. The search
        // for a start goes on within the same call, so no "false" comes in between as it does
        // after a bad checksum.
        QTest::newRow("refused command byte")
            << QList<QByteArray>{QByteArray::fromHex("bbddb203010203d7") + a5} << QStringList{"a5:"};
        QTest::newRow("zero-length frame has only its checksum")
            << QList<QByteArray>{QByteArray::fromHex("bbddf10097") + b1, QByteArray()}
            << QStringList{"f1:", b1_frame};
        // Receiving differs from sending: after cc the decoder takes 1024 payload bytes, not 1026.
        // Two more would swallow the checksum and the first byte of the a5 frame.
        const QByteArray long_payload = counting_bytes(1024);
        QTest::newRow("a received long frame ends after 1024 payload bytes")
            << QList<QByteArray>{with_xor(QByteArray::fromHex("bbdda3cc") + long_payload) + a5, QByteArray()}
            << QStringList{"a3:" + QString::fromLatin1(long_payload.toHex()), "a5:"};
    }

    void received_bytes_decode_into_frames()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QStringList, results);
        for (int call = 0; call < results.size(); ++call) {
            // value() gives an empty array past the end of the list, so a row may have fewer
            // arrivals than results.
            if (!arrivals.value(call).isEmpty())
                QVERIFY(tool_receives(arrivals.at(call)));
            const bool decoded = link->read_data(false);
            QCOMPARE(decoded ? describe(link->get_frame()) : QStringLiteral("false"), results.at(call));
        }
    }

    // The input is a refused b2 header followed by a good b1 frame of length zero. The two hex
    // dumps run from each frame start to the end of the waiting bytes: all nine for the first
    // start, the last five for the second.
    void decoding_logs_frame_starts_and_command_bytes()
    {
        LogCapture log;
        QVERIFY(tool_receives(QByteArray::fromHex("bbddb203bbddb100d7")));
        QVERIFY(link->read_data(false));
        QCOMPARE(log.count(QStringLiteral("state cmd data wrong= b2")), 1);
        QCOMPARE(log.count(QStringLiteral("state cmd data correct= b1")), 1);
        QCOMPARE(log.count(QStringLiteral("\"BBDDB203BBDDB100D7\"")), 1);
        QCOMPARE(log.count(QStringLiteral("\"BBDDB100D7\"")), 1);
    }

    // The first link is left with bb dd while the other port gets b1 00 d7 without start bytes. If
    // the links shared decoder state, the other one would finish the frame. It has to return
    // false, and the first link completes b1 once its own bytes arrive.
    void each_link_decodes_its_own_port_alone()
    {
        BoxSimulator other_box(workdir.filePath(QStringLiteral("other")));
        QVERIFY2(other_box.start(), qPrintable(other_box.error_text()));
        // Declared after other_box and so destroyed before it, the same order as in cleanup().
        Communication other(std::make_unique<Uart>(other_box.link_path()));
        QVERIFY(tool_receives(QByteArray::fromHex("bbdd")));
        QVERIFY(!link->read_data(false));
        other_box.send_raw(QByteArray::fromHex("b100d7"));
        QVERIFY(wait_until([&] { return other.port()->get_rx_size() >= 3; }, 3000));
        QVERIFY(!other.read_data(false));
        QVERIFY(tool_receives(QByteArray::fromHex("b100d7")));
        QVERIFY(link->read_data(false));
        QCOMPARE(describe(link->get_frame()), QStringLiteral("b1:"));
    }

    // Before the reset the decoder holds bb dd b1 03 01 and the port holds 02 03 unread. Had both
    // survived, the d4 sent next would complete a b1 frame; after the reset it is a stray byte in
    // front of the a5 frame. The full b1 frame at the start gives get_frame() something to lose.
    void reset_drops_a_partial_frame_and_waiting_bytes()
    {
        const QByteArray b1 = QByteArray::fromHex("bbddb103010203d4");
        QVERIFY(tool_receives(b1));
        QVERIFY(link->read_data(false));
        QVERIFY(tool_receives(b1.left(5)));
        QVERIFY(!link->read_data(false));
        QVERIFY(tool_receives(QByteArray::fromHex("0203")));
        LogCapture log;
        QVERIFY(link->read_data(true));
        QCOMPARE(log.count(QStringLiteral("reset decode")), 1);
        QCOMPARE(link->get_raw_rx_data(), QByteArray());
        QCOMPARE(int(link->get_frame().cmd), 0);
        QVERIFY(tool_receives(QByteArray::fromHex("d4") + QByteArray::fromHex("bbdda500c3")));
        QVERIFY(link->read_data(false));
        QCOMPARE(describe(link->get_frame()), QStringLiteral("a5:"));
    }

    // In send_after_msec, 0 puts the bytes in the port before the wait, a positive number sends
    // them during it and -1 sends none. The bounds belong to a 1000 ms wait: the floor of 140
    // shows that it did not end before the bytes came, the floor of 1000 that an empty wait runs
    // its full time.
    void waiting_for_bytes_ends_when_they_arrive_data()
    {
        QTest::addColumn<int>("send_after_msec");
        QTest::addColumn<bool>("arrives");
        QTest::addColumn<int>("least_msec");
        QTest::addColumn<int>("most_msec");
        QTest::newRow("already waiting") << 0 << true << 0 << 200;
        QTest::newRow("arriving during the wait") << 150 << true << 140 << 1200;
        QTest::newRow("nothing arrives") << -1 << false << 1000 << 1800;
    }

    void waiting_for_bytes_ends_when_they_arrive()
    {
        QFETCH(int, send_after_msec);
        QFETCH(bool, arrives);
        QFETCH(int, least_msec);
        QFETCH(int, most_msec);
        const QByteArray bytes = QByteArray::fromHex("bbdd");
        if (send_after_msec == 0)
            QVERIFY(tool_receives(bytes));
        else if (send_after_msec > 0)
            QTimer::singleShot(send_after_msec, box.get(), [&] { box->send_raw(bytes); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link->wait_for_bytes(1000), arrives);
        QVERIFY2(clock.elapsed() >= least_msec && clock.elapsed() <= most_msec,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // Nothing else here runs the event loop, so the timer can fire only if delay_msec() handles
    // events while it waits. CPU time below a fifth of the wall time, about 200 ms for this pause,
    // rules out a loop that polls without sleeping.
    void a_pause_handles_events_without_spinning()
    {
        bool timer_fired = false;
        QTimer::singleShot(100, [&] { timer_fired = true; });
        const double cpu_before = process_cpu_msec();
        QElapsedTimer clock;
        clock.start();
        Communication::delay_msec(1000);
        const qint64 wall = clock.elapsed();
        const double cpu = process_cpu_msec() - cpu_before;
        QVERIFY(timer_fired);
        QVERIFY2(wall >= 1000 && wall <= 1800, qPrintable(QString::number(wall)));
        QVERIFY2(cpu < wall * 0.2, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(wall)));
    }

    // A pause sleeps out its time; a question ends as soon as the port
    // closes, since no answer can come through a closed port.
    void the_box_vanishing_mid_wait_closes_the_port_without_spinning_data()
    {
        // The box stops at 200 ms. The query's ceiling of 900 lies below the 1000 ms it takes with
        // a box that is merely silent, so running into the deadline does not pass as noticing the
        // closed port.
        QTest::addColumn<bool>("version_query");
        QTest::addColumn<int>("least_msec");
        QTest::addColumn<int>("most_msec");
        QTest::newRow("pause") << false << 1000 << 1800;
        QTest::newRow("version query") << true << 150 << 900;
    }

    void the_box_vanishing_mid_wait_closes_the_port_without_spinning()
    {
        QFETCH(bool, version_query);
        QFETCH(int, least_msec);
        QFETCH(int, most_msec);
        // An answering box would end the version query before the stop at 200 ms, and the closed
        // port would not be what is tested.
        box->set_faults([] { BoxFaults silent; silent.silent = true; return silent; }());
        QTimer::singleShot(200, box.get(), [&] { box->stop(); });
        const double cpu_before = process_cpu_msec();
        QElapsedTimer clock;
        clock.start();
        if (version_query)
            QCOMPARE(link->run_get_version(), QByteArray());
        else
            Communication::delay_msec(1000);
        const qint64 wall = clock.elapsed();
        const double cpu = process_cpu_msec() - cpu_before;
        QVERIFY2(wall >= least_msec && wall <= most_msec, qPrintable(QString::number(wall)));
        QVERIFY2(cpu < wall * 0.2, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(wall)));
        // No close_port() is called in either row; the port has to close by itself when the other
        // end goes.
        QVERIFY(!uart->is_uart_open());
    }

    void an_answering_box_reports_its_records_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QByteArray>("request");
        const QByteArray version = QByteArray("K7Q2A").leftJustified(16, '\0') + QByteArray("V1.0.6.6").leftJustified(16, '\0')
                                   + QByteArray("SN0001").leftJustified(16, '\0') + QByteArray::fromHex("01020304");
        QTest::newRow("version") << 0xB1 << QByteArray::fromHex("aaddb100c6");
        QTest::newRow("code") << 0xA5 << QByteArray::fromHex("aadda500d2");
        // 0x1A5 is not a command: a value above 0xFF selects ask_sn_code(), which hands back the
        // whole frame, and the cast to a byte leaves a5.
        QTest::newRow("code frame") << 0x1A5 << QByteArray::fromHex("aadda500d2");
    }

    void an_answering_box_reports_its_records()
    {
        QFETCH(int, cmd);
        QFETCH(QByteArray, request);
        const bool whole_frame = cmd > 0xFF;
        const quint8 command = quint8(cmd);
        const QByteArray payload = counting_bytes(command == Protocol::kCmdVersion ? 60 : 36);
        box->set_reply_payload(command, payload);
        QElapsedTimer clock;
        clock.start();
        if (whole_frame) {
            const UartFrame frame = link->ask_sn_code().frame;
            QCOMPARE(int(frame.cmd), 0xA5);
            QCOMPARE(int(frame.len), 36);
            QCOMPARE(frame.payload, payload);
        } else if (command == Protocol::kCmdVersion) {
            QCOMPARE(link->run_get_version(), payload);
        } else {
            QCOMPARE(link->run_get_sn_code(), payload);
        }
        QVERIFY2(clock.elapsed() <= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(box->received_bytes().toHex(), request.toHex());
    }

    // In the query column 0 is run_get_version(), 1 run_get_sn_code() and 2 ask_sn_code(). With
    // bad checksums the box does answer, but no frame passes the decoder, so the query has to last
    // as long as with a silent box.
    void a_silent_box_gives_nothing_by_the_deadline_data()
    {
        QTest::addColumn<int>("query");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<int>("deadline_msec");
        QTest::addColumn<QString>("logged");
        QTest::newRow("version, silent") << 0 << false << 1000 << QString();
        QTest::newRow("version, bad checksums") << 0 << true << 1000 << QString();
        QTest::newRow("code, silent") << 1 << false << 3000 << "return false 2";
        QTest::newRow("code frame, silent") << 2 << false << 3000 << "return false 2";
    }

    void a_silent_box_gives_nothing_by_the_deadline()
    {
        QFETCH(int, query);
        QFETCH(bool, corrupt);
        QFETCH(int, deadline_msec);
        QFETCH(QString, logged);
        BoxFaults faults;
        faults.silent = !corrupt;
        faults.corrupt_checksum = corrupt;
        box->set_faults(faults);
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        switch (query) {
        case 0:
            QCOMPARE(link->run_get_version(), QByteArray());
            break;
        case 1:
            QCOMPARE(link->run_get_sn_code(), QByteArray());
            break;
        default:
            QCOMPARE(int(link->ask_sn_code().frame.cmd), 0);
            break;
        }
        const qint64 wall = clock.elapsed();
        QVERIFY2(wall >= deadline_msec && wall <= deadline_msec * 18 / 10, qPrintable(QString::number(wall)));
        const int requests = host_frames(box->received_bytes()).size();
        // Two requests or more show that an unanswered question is repeated. The ceiling, 1000 /
        // 200 = 5 or 3000 / 200 = 15, keeps the repeats from flooding the link.
        QVERIFY2(requests >= 2 && requests <= deadline_msec / 200, qPrintable(QString::number(requests)));
        if (!logged.isEmpty())
            QCOMPARE(log.count(logged), 1);
    }

    // The version query gives up on the first good frame of another command, well before its 1000
    // ms deadline. It does not drop waiting bytes first, as the code query does, yet its request
    // still goes out: aa dd b1 00 c6, five bytes.
    void a_stale_code_frame_ends_the_version_query_at_once()
    {
        QVERIFY(tool_receives(QByteArray::fromHex("bbdda503aabbcc1d")));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link->run_get_version(), QByteArray());
        QVERIFY2(clock.elapsed() <= 900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(box_receives(5));
        QCOMPARE(box->received_bytes().toHex(), QByteArray("aaddb100c6"));
    }

    // One b1 frame waits before the query and another comes 50 ms into it. Command 177 is b1, and
    // its single log line shows that the first was dropped undecoded and the second decoded and
    // passed over. The answer, 165 or a5 with length 24 hex = 36, comes at 250 ms, by when a
    // second request has gone out.
    void the_code_query_drops_stale_bytes_and_passes_over_other_frames()
    {
        const QByteArray version_frame = QByteArray::fromHex("bbddb103010203d4");
        const QByteArray payload = counting_bytes(36);
        QVERIFY(tool_receives(version_frame));
        box->set_faults([] { BoxFaults silent; silent.silent = true; return silent; }());
        QTimer::singleShot(50, box.get(), [&] { box->send_raw(version_frame); });
        QTimer::singleShot(250, box.get(), [&] { box->send_raw(with_xor(QByteArray::fromHex("bbdda524") + payload)); });
        LogCapture log;
        QCOMPARE(link->run_get_sn_code(), payload);
        QCOMPARE(log.count(QStringLiteral("frame cmd =  177")), 1);
        QCOMPARE(log.count(QStringLiteral("frame cmd =  165")), 1);
        QCOMPARE(box->received_bytes().toHex(), QByteArray("aadda500d2aadda500d2"));
    }

    // open_port() tells whether this call opened the port, so false for a port that is already
    // open is not a failure.
    void port_services_data()
    {
        QTest::addColumn<bool>("close_first");
        QTest::addColumn<bool>("opened");
        QTest::newRow("already open") << false << false;
        QTest::newRow("closed") << true << true;
    }

    void port_services()
    {
        QFETCH(bool, close_first);
        QFETCH(bool, opened);
        if (close_first)
            link->close_port();
        QCOMPARE(uart->is_uart_open(), !close_first);
        QCOMPARE(link->open_port(), opened);
        QVERIFY(uart->is_uart_open());
        QVERIFY(tool_receives(QByteArray::fromHex("bbdd")));
        // Looking at the raw bytes must not consume them, hence the size of 2 afterwards.
        QCOMPARE(link->get_raw_rx_data(), QByteArray::fromHex("bbdd"));
        QCOMPARE(uart->get_rx_size(), 2);
    }

    void without_a_port_everything_gives_its_no_port_result()
    {
        LogCapture log;
        Communication lonely(nullptr);
        QCOMPARE(log.count(QStringLiteral("Communication::Communication: uart is null")), 1);
        UartFrame frame;
        frame.cmd = Protocol::kCmdVersion;
        QCOMPARE(lonely.send_data(&frame), -1);
        QVERIFY(!lonely.read_data(true));
        QVERIFY(!lonely.read_data(false));
        QCOMPARE(lonely.get_raw_rx_data(), QByteArray());
        lonely.close_port();
        // Drops the messages of the calls above. The version query then has to log nothing, while
        // the two code queries log one line each, which makes the count of 2 below.
        log.clear();
        QCOMPARE(lonely.run_get_version(), QByteArray());
        QCOMPARE(log.messages().size(), 0);
        QCOMPARE(lonely.run_get_sn_code(), QByteArray());
        const LinkReply nothing = lonely.ask_sn_code();
        QCOMPARE(int(nothing.error), int(LinkError::kNoPort));
        const UartFrame none = nothing.frame;
        QCOMPARE(int(none.cmd), 0);
        QCOMPARE(int(none.len), 0);
        QVERIFY(none.payload.isEmpty());
        QCOMPARE(log.count(QStringLiteral("uart is null")), 2);
        QVERIFY(!lonely.open_port());
        QCOMPARE(log.count(QStringLiteral("uart is not init")), 1);
    }

    // Each byte is written as a signed number without leading zeros: f0 is -16 and gives "-10", 80
    // is -128 and gives "-80". The text cannot be turned back into bytes, since 01 00 0a 03 and 10
    // 0a 03 both give "10a3".
    void bytes_to_hex_string_writes_signed_unpadded_hex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0a") << QByteArray::fromHex("0a") << "a";
        QTest::newRow("10") << QByteArray::fromHex("10") << "10";
        QTest::newRow("00") << QByteArray::fromHex("00") << "0";
        QTest::newRow("f0") << QByteArray::fromHex("f0") << "-10";
        QTest::newRow("01 00 0a 03") << QByteArray::fromHex("01000a03") << "10a3";
        QTest::newRow("7f 80") << QByteArray::fromHex("7f80") << "7f-80";
    }

    void bytes_to_hex_string_writes_signed_unpadded_hex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Communication::bytes_to_hex_string(bytes.constData(), quint8(bytes.size())), text);
    }

    // A null pointer gives a null string even with a count of 4, so the pointer must be checked
    // before a byte is read.
    void bytes_to_hex_string_of_nothing_is_null()
    {
        const char byte = 1;
        QVERIFY(Communication::bytes_to_hex_string(&byte, 0).isNull());
        QVERIFY(Communication::bytes_to_hex_string(nullptr, 4).isNull());
    }
};

// Supplies a main() with a QCoreApplication, whose event loop the timers need. The moc file is
// included because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCommunication)
#include "tst_communication.moc"
