/*
 * Checks how serial ports named with --port are read from the command line and added to the known
 * ports. PortOptions::named_ports parses the arguments and reports a missing name through its
 * error text; after PortOptions::apply the names stand at the end of Uart's list. That list
 * outlasts a single test, so the named ports are emptied after each one.
 */
#include "logcapture.h"
#include "utilities/portoptions.h"
#include "utilities/uart.h"

#include <QtTest>

class TestPortOptions : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function and data row; without it, ports named in one
    // test could still be listed in the next.
    void cleanup() { Uart::set_named_ports({}); }

    void reads_every_named_port_in_order_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<bool>("complete");
        QTest::newRow("none") << QStringList{"tool", "scan", "--json"} << QStringList() << true;
        QTest::newRow("one") << QStringList{"tool", "--port", "/tmp/box1"} << QStringList{"/tmp/box1"} << true;
        QTest::newRow("repeated, both spellings, among other options")
            << QStringList{"tool", "upgrade", "--port", "/tmp/box1", "--json", "--port=rfcomm0", "--config", "a.ini"}
            << QStringList{"/tmp/box1", "rfcomm0"} << true;
        // Reading starts after the first argument, so this yields no port and no error.
        QTest::newRow("the program name is not an option") << QStringList{"--port=x"} << QStringList() << true;
        QTest::newRow("name missing at the end") << QStringList{"tool", "--port", "/tmp/box1", "--port"}
                                                 << QStringList{"/tmp/box1"} << false;
        // An option is not taken as the port's name: --json sets the error, yet reading goes on
        // and /tmp/box2 is still returned.
        QTest::newRow("another option where the name belongs")
            << QStringList{"tool", "--port", "--json", "--port=/tmp/box2"} << QStringList{"/tmp/box2"} << false;
        QTest::newRow("empty name") << QStringList{"tool", "--port="} << QStringList() << false;
    }

    void reads_every_named_port_in_order()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, ports);
        QFETCH(bool, complete);
        QString error;
        QCOMPARE(PortOptions::named_ports(arguments, &error), ports);
        QCOMPARE(error.isEmpty(), complete);
        if (!complete)
            QVERIFY(error.contains(QLatin1String("--port")));
    }

    void named_ports_follow_the_listed_ones()
    {
        // Taken before apply, so that the comparison holds whatever ports the machine itself has.
        const QStringList listed = Uart::get_uart_list();
        LogCapture log;
        QString error;
        QVERIFY(PortOptions::apply({"tool", "--port", "/tmp/box1", "--port=/tmp/box2"}, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(Uart::get_uart_list(), listed + QStringList({"/tmp/box1", "/tmp/box2"}));
        // Written out the same on every Qt version.
        QVERIFY(log.contains(QStringLiteral("ports named on the command line: (\"/tmp/box1\", \"/tmp/box2\")")));
    }

    void a_port_without_a_name_is_reported_and_the_others_kept()
    {
        QString error;
        QVERIFY(!PortOptions::apply({"tool", "--port=/tmp/box1", "--port"}, &error));
        QVERIFY(error.contains(QLatin1String("--port needs the name of a serial port")));
        // A false return does not mean that nothing was applied: the port that could be read is in
        // the list.
        QVERIFY(Uart::get_uart_list().endsWith(QStringLiteral("/tmp/box1")));
    }
};

QTEST_GUILESS_MAIN(TestPortOptions)
#include "tst_portoptions.moc"
