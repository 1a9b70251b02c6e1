#include "boxsimulator.h"
#include "hangingdevice.h"
#include "linkwait.h"
#include "logcapture.h"
#include "utilities/uart.h"

#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestUart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir workdir;
    // Declared after workdir, so a box that is still there is destroyed before the directory that
    // holds its link.
    std::unique_ptr<BoxSimulator> box;

    std::unique_ptr<Uart> open_to_box()
    {
        return std::make_unique<Uart>(box->link_path());
    }

    // Pushes bytes from the box and lets them arrive.
    static bool arrive(BoxSimulator &from, Uart &to, const QByteArray &bytes)
    {
        // The target includes bytes still unread in the wrapper and is taken before sending, so
        // quick arrivals are not counted twice. With 3 bytes waiting and 12 sent it waits for 15,
        // and gives false after 3 seconds.
        const int expected = to.get_rx_size() + bytes.size();
        from.send_raw(bytes);
        return wait_until([&] { return to.get_rx_size() >= expected; }, 3000);
    }

private slots:
    void init()
    {
        QVERIFY(workdir.isValid());
        box = std::make_unique<BoxSimulator>(workdir.filePath(QStringLiteral("box")));
        QVERIFY2(box->start(), qPrintable(box->error_text()));
    }

    void cleanup()
    {
        box.reset();
    }

    void a_box_port_opens_and_logs_it()
    {
        LogCapture log;
        const auto uart = open_to_box();
        QVERIFY(uart->is_uart_open());
        QCOMPARE(log.count(QStringLiteral("open succeed")), 1);
    }

    void read_byte_on_an_empty_buffer_leaves_the_byte_alone()
    {
        const auto uart = open_to_box();
        // A value other than 0 shows that a failed read does not even clear the caller's byte.
        quint8 byte = 0x5A;
        QCOMPARE(uart->read_byte(byte), -1);
        QCOMPARE(int(byte), 0x5A);
        QCOMPARE(uart->get_rx_size(), 0);
    }

    void bursts_are_kept_in_arrival_order_data()
    {
        QTest::addColumn<QList<QByteArray>>("bursts");
        QTest::newRow("two short bursts") << QList<QByteArray>{QByteArray::fromHex("010203"), QByteArray::fromHex("0405")};
        QByteArray long_burst;
        // 7 is odd, so the values run through all 256 bytes before they repeat, and a lost or
        // swapped piece shows in the comparison.
        for (int i = 0; i < 700; ++i)
            long_burst.append(char(i * 7));
        QTest::newRow("bursts beyond the port's own 64 bytes")
            << QList<QByteArray>{long_burst, QByteArray(1, char(0xBB)), long_burst.left(65)};
    }

    void bursts_are_kept_in_arrival_order()
    {
        QFETCH(QList<QByteArray>, bursts);
        const auto uart = open_to_box();
        QByteArray all;
        for (const QByteArray &burst : bursts) {
            QVERIFY(arrive(*box, *uart, burst));
            all += burst;
        }
        QCOMPARE(uart->get_rx_data(), all);
        // Asked twice on purpose: get_rx_data() only looks, while read_byte() takes one byte from
        // the front.
        QCOMPARE(uart->get_rx_data(), all);
        quint8 first = 0;
        QCOMPARE(uart->read_byte(first), 0);
        QCOMPARE(first, quint8(all.at(0)));
        QCOMPARE(uart->get_rx_data(), all.mid(1));
        uart->clear_rx_data();
        QCOMPARE(uart->get_rx_size(), 0);
    }

    // Taking bytes one by one while more arrive keeps every byte in order,
    // across the points where the taken ones are dropped.
    void bytes_taken_one_by_one_while_more_arrive()
    {
        const auto uart = open_to_box();
        QByteArray sent;
        QByteArray taken;
        // The bursts are 7, 12, 17, 22, 27 and 32 bytes long and 4 to 9 bytes are taken after
        // each, so a rest always stays behind: 3 after the first round, 117 - 39 = 78 after the
        // last. Each burst has its own letter, which shows up bursts that are mixed.
        for (int burst = 0; burst < 6; ++burst) {
            const QByteArray bytes(7 + burst * 5, char('a' + burst));
            QVERIFY(arrive(*box, *uart, bytes));
            sent += bytes;
            for (int i = 0; i < 4 + burst; ++i) {
                quint8 byte = 0;
                QCOMPARE(uart->read_byte(byte), 0);
                taken += char(byte);
            }
            QCOMPARE(uart->get_rx_size(), int(sent.size() - taken.size()));
            QCOMPARE(taken + uart->get_rx_data(), sent);
        }
    }

    void arriving_bytes_are_announced()
    {
        const auto uart = open_to_box();
        QSignalSpy announced(uart.get(), &Uart::bytes_received);
        QVERIFY(arrive(*box, *uart, QByteArray::fromHex("bbdd")));
        // The bytes may come in one piece or several, so the number of signals is not fixed.
        QVERIFY(announced.count() >= 1);
    }

    void written_bytes_reach_the_box()
    {
        const auto uart = open_to_box();
        // Includes a zero byte, which would cut the data short if it were handled as a C string,
        // and values on both sides of the sign bit.
        const QByteArray bytes = QByteArray::fromHex("00ff7f80");
        QCOMPARE(uart->write_data(bytes.constData(), bytes.size()), 1);
        QVERIFY(wait_until([&] { return box->received_bytes().size() >= bytes.size(); }, 3000));
        QCOMPARE(box->received_bytes(), bytes);
    }

    // A port is this wrapper's alone: one held by another wrapper is refused
    // as held, whichever path leads to the device, even for root.
    void a_port_that_cannot_be_opened_gives_a_closed_wrapper_data()
    {
        QTest::addColumn<QString>("holder_path");  // empty: nobody holds it
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("held");
        QTest::newRow("absent") << "" << "no-such-port" << false;
        QTest::newRow("held by another wrapper") << "box" << "box" << true;
        QTest::newRow("held through another link to the device") << "box" << "other-link" << true;
        QTest::newRow("held, asked for through its link") << "other-link" << "box" << true;
    }

    void a_port_that_cannot_be_opened_gives_a_closed_wrapper()
    {
        QFETCH(QString, holder_path);
        QFETCH(QString, path);
        QFETCH(bool, held);
        // The directory is shared by all rows, and QFile::link() fails on a name that exists, so
        // the link of the previous row has to go first.
        QFile::remove(workdir.filePath("other-link"));
        // Points at the device itself and not at the box's link, so the two names have only the
        // device in common.
        QVERIFY(QFile::link(QFileInfo(box->link_path()).symLinkTarget(), workdir.filePath("other-link")));
        const auto holder = holder_path.isEmpty()
                                ? nullptr
                                : std::make_unique<Uart>(workdir.filePath(holder_path));
        // Without an open holder the refusal below would have some other cause.
        QVERIFY(!holder || holder->is_uart_open());
        const QString name = workdir.filePath(path);
        LogCapture log;
        Uart uart(name);
        QVERIFY(!uart.is_uart_open());
        QCOMPARE(log.count(QStringLiteral("open faild error msg:")), 1);
        QCOMPARE(uart.open_refusal().kind(), held ? PortRefusal::kHeld : PortRefusal::kNone);
        const QString held_text = QStringLiteral("port %1 is held by another program").arg(name);
        QCOMPARE(log.count(held_text), held ? 1 : 0);
        if (held)
            QVERIFY(uart.open_refusal().text().startsWith(held_text));
        const QByteArray bytes = QByteArray::fromHex("aaddb100c6");
        // write_data() returns 1 on a closed wrapper too, so its result does not tell whether
        // bytes went out.
        QCOMPARE(uart.write_data(bytes.constData(), bytes.size()), 1);
        QCOMPARE(uart.get_rx_size(), 0);
    }

    // The open runs where its deadline can end it: the wrapper comes back
    // closed, naming the port as one that does not open, and a second open
    // meets that answer at once instead of a second hanging open.
    void a_port_whose_open_never_returns_is_named_and_passed_over()
    {
        QTemporaryDir mount_point;
        HangingDevice device(mount_point.path());
        if (!device.is_mounted())
            QSKIP(qPrintable(device.reason()));
        QElapsedTimer took;
        took.start();
        Uart first(device.path());
        QVERIFY(!first.is_uart_open());
        QCOMPARE(first.open_refusal().kind(), PortRefusal::kDoesNotOpen);
        QCOMPARE(first.open_refusal().code(), QStringLiteral("does-not-open"));
        QVERIFY2(first.open_refusal().text().startsWith(QStringLiteral("port %1 does not open").arg(device.path())),
                 qPrintable(first.open_refusal().text()));
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        took.restart();
        QVERIFY(!first.open_uart());
        QCOMPARE(first.open_refusal().kind(), PortRefusal::kDoesNotOpen);
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        // Another port opens as before meanwhile.
        QVERIFY(open_to_box()->is_uart_open());
    }

    void a_banned_port_is_neither_listed_nor_opened()
    {
        const QString port = box->link_path();
        Uart::set_named_ports({port, workdir.filePath("other")});
        Uart::set_banned_ports({QString(), port});
        const QStringList listed = Uart::get_uart_list();
        Uart uart(port);
        Uart::set_banned_ports({});
        Uart::set_named_ports({});
        QVERIFY(!listed.contains(port));
        QVERIFY(listed.contains(workdir.filePath("other")));
        QVERIFY(!uart.is_uart_open());
        QCOMPARE(uart.open_refusal().kind(), PortRefusal::kBanned);
        QVERIFY(box->received_bytes().isEmpty());
    }

    void opening_again_only_after_a_close()
    {
        const auto uart = open_to_box();
        LogCapture log;
        // Opening a port that is already open fails and is logged. The capture began after the
        // first open, so only this attempt is counted.
        QVERIFY(!uart->open_uart());
        QCOMPARE(log.count(QStringLiteral("open faild error No:")), 1);
        QCOMPARE(log.count(QStringLiteral("uart open flag is false")), 1);
        uart->close_uart();
        QVERIFY(!uart->is_uart_open());
        QVERIFY(uart->open_uart());
        QCOMPARE(log.count(QStringLiteral("uart open flag is true")), 1);
        QVERIFY(uart->is_uart_open());
    }

    void the_box_vanishing_closes_the_port_and_keeps_the_bytes()
    {
        const auto uart = open_to_box();
        QVERIFY(arrive(*box, *uart, QByteArray::fromHex("bbddb1")));
        LogCapture log;
        box->stop();
        QVERIFY(wait_until([&] { return !uart->is_uart_open(); }, 3000));
        // Either error may be reported when the device goes away, but only one message in all may
        // appear.
        QCOMPARE(log.count(QStringLiteral("ReadError")) + log.count(QStringLiteral("ResourceError")), 1);
        QCOMPARE(uart->get_rx_data(), QByteArray::fromHex("bbddb1"));
    }

    void destroying_the_wrapper_releases_the_port()
    {
        LogCapture log;
        // The temporary wrapper is destroyed within this statement, so its closing message is
        // already logged on the next line.
        open_to_box().reset();
        QCOMPARE(log.count(QStringLiteral("close uart com")), 1);
        QVERIFY(log.messages().last().contains(QFileInfo(box->link_path()).fileName()));
        QVERIFY2(open_to_box()->is_uart_open(), "the port is free again");
    }

    void named_ports_follow_the_listed_ones()
    {
        // Builds the expected list from the system's ports, leaving out those with this one
        // description as get_uart_list() does.
        QStringList listed;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            if (info.description() != QStringLiteral("通信端口"))
                listed << info.portName();
        const QStringList named = {box->link_path(), QStringLiteral("/dev/pts/bridge")};
        Uart::set_named_ports(named);
        QCOMPARE(Uart::get_uart_list(), listed + named);
        // The named ports are static and outlive the test, so they are emptied again for whatever
        // runs later.
        Uart::set_named_ports({});
        QCOMPARE(Uart::get_uart_list(), listed);
    }
};

// Serial port signals need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestUart)
#include "tst_uart.moc"
