/*
 * Checks an 8-bit XOR checksum over raw bytes: against a table of hex strings with known results,
 * with a length shorter than the buffer, and with a null pointer, which must give 0 and one log
 * line.
 */
#include "logcapture.h"
#include "utilities/checksum_xor.h"

#include <QtTest>

class TestChecksumXor : public QObject
{
    Q_OBJECT

private slots:
    void xor_of_the_frame_bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("checksum");
        QTest::newRow("one byte is itself") << QByteArray::fromHex("5a") << 0x5A;
        // 0xAA ^ 0xDD is 0x77, and 0x77 ^ 0xB1 is 0xC6; the closing 0x00 leaves that as it is.
        QTest::newRow("version query") << QByteArray::fromHex("aaddb100") << 0xC6;
        QTest::newRow("code query") << QByteArray::fromHex("aadda500") << 0xD2;
        QTest::newRow("three payload bytes") << QByteArray::fromHex("aaddb103010203") << 0xC5;
        // A value XORed with itself is 0, so appending the previous row's result 0xC5 brings the
        // checksum to 0.
        QTest::newRow("a frame and its own xor") << QByteArray::fromHex("aaddb103010203c5") << 0x00;
    }

    void xor_of_the_frame_bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, checksum);
        QCOMPARE(int(Checksum_XOR::get_checksum_XOR_8(bytes.constData(), unsigned(bytes.size()))), checksum);
    }

    void only_the_given_length_counts()
    {
        const QByteArray bytes = QByteArray::fromHex("aaddb100ffff");
        QCOMPARE(int(Checksum_XOR::get_checksum_XOR_8(bytes.constData(), 4)), 0xC6);
    }

    void no_data_gives_zero_and_a_log_line()
    {
        LogCapture log;
        QCOMPARE(int(Checksum_XOR::get_checksum_XOR_8(nullptr, 8)), 0);
        QCOMPARE(log.count(QStringLiteral("Checksum_XOR::get_checksum_XOR_8: data is NULL")), 1);
    }
};

QTEST_GUILESS_MAIN(TestChecksumXor)
#include "tst_checksum_xor.moc"
