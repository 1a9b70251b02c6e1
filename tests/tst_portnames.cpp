/*
 * Checks three readings of serial port names: whether a description is that of the built-in port,
 * how a Windows name is brought to one form and its number taken, and how a Unix name becomes a
 * device path. The first two are driven by tables: QtTest calls the test once for each row of the
 * slot with the same name and _data added.
 */
#include "utilities/portnames.h"

#include <QtTest>

class TestPortNames : public QObject
{
    Q_OBJECT

private slots:
    void only_the_exact_description_is_the_built_in_port_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("built_in");
        QTest::newRow("the built-in port") << QStringLiteral("通信端口") << true;
        // The whole text has to match, so neither extra text nor a single space after it is
        // accepted.
        QTest::newRow("longer text holding it") << QStringLiteral("通信端口 (COM1)") << false;
        QTest::newRow("with a space after it") << QStringLiteral("通信端口 ") << false;
        QTest::newRow("its English name") << QStringLiteral("Communications Port") << false;
        QTest::newRow("a USB adapter") << QStringLiteral("USB-SERIAL CH340") << false;
        QTest::newRow("no description") << QString() << false;
    }

    void only_the_exact_description_is_the_built_in_port()
    {
        QFETCH(QString, description);
        QFETCH(bool, built_in);
        QCOMPARE(PortNames::is_built_in_port(description), built_in);
    }

    void windows_port_names_are_read_as_the_system_lists_them_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<int>("number");
        QTest::newRow("as listed") << QStringLiteral("COM3") << QStringLiteral("COM3") << 3;
        QTest::newRow("lower case") << QStringLiteral("com12") << QStringLiteral("COM12") << 12;
        // The namespace prefix is dropped before the number is read, so this gives COM10 and 10.
        QTest::newRow("device namespace") << QStringLiteral("\\\\.\\COM10") << QStringLiteral("COM10") << 10;
        QTest::newRow("file namespace") << QStringLiteral("\\\\?\\com7") << QStringLiteral("COM7") << 7;
        QTest::newRow("the highest") << QStringLiteral("COM256") << QStringLiteral("COM256") << 256;
        // The range ends at 256. Beyond it the name is still returned, but the number is 0, which
        // stands for no valid COM port; that is why COM0 gives 0 as well.
        QTest::newRow("past the highest") << QStringLiteral("COM257") << QStringLiteral("COM257") << 0;
        QTest::newRow("no number") << QStringLiteral("COM") << QStringLiteral("COM") << 0;
        QTest::newRow("number zero") << QStringLiteral("COM0") << QStringLiteral("COM0") << 0;
        // COM03 is not read as 3, nor is its text shortened to COM3.
        QTest::newRow("leading zero") << QStringLiteral("COM03") << QStringLiteral("COM03") << 0;
        QTest::newRow("other text after it") << QStringLiteral("COM3:") << QStringLiteral("COM3:") << 0;
        // Only COM names are raised to upper case; a Linux name comes back as given, since case
        // matters there.
        QTest::newRow("a Linux device") << QStringLiteral("ttyUSB0") << QStringLiteral("ttyUSB0") << 0;
        QTest::newRow("a path") << QStringLiteral("/dev/COM3") << QStringLiteral("/dev/COM3") << 0;
    }

    void windows_port_names_are_read_as_the_system_lists_them()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalized);
        QFETCH(int, number);
        QCOMPARE(PortNames::normalized(name), normalized);
        QCOMPARE(PortNames::com_number(name), number);
    }

    void unix_names_are_taken_from_dev_unless_given_as_paths()
    {
        QCOMPARE(PortNames::unix_device_path(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
        // A name given as a path is kept, so a port outside /dev can be used.
        QCOMPARE(PortNames::unix_device_path(QStringLiteral("/tmp/box1")), QStringLiteral("/tmp/box1"));
    }
};

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
