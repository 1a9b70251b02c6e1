/*
 * Runs the upgrade engine against a simulated box and compares what the box recorded with what the
 * engine was given. For each test, init builds the box and the engine and collects the progress
 * values, and cleanup takes the fixture down again. Tests of a bad link hand their faults to the
 * box before they send, because the faults shape how it answers that transfer. Afterwards the
 * result code, the link error, the log and the raw bytes the box received are checked, with those
 * bytes split into frames by command: 0xA1 for the chip type, 0xA2 for name and size, 0xA3 for the
 * packets.
 */
#include "enginefixture.h"
#include "hostframes.h"
#include "linkwait.h"
#include "logcapture.h"
#include "process/unitchecks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

// Streaming one file to the box over a pseudo-terminal: the two header
// requests, the numbered packets with their acknowledgements and resends,
// the progress values, and every way the transfer ends.

namespace {

// Without the XOR the bytes would repeat every 256, and packets swapped or stored twice would go
// unnoticed. With seed 7, byte 0 is 7, while byte 256 is 7943, low byte 7, XOR 1, which gives 6.
// The same seed makes a shorter pattern the beginning of a longer one.
QByteArray pattern(int size, int seed = 7)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) ^ (i >> 8));
    return bytes;
}

// Replaces whatever the file held, since opening for writing alone truncates it. A failed write
// returns -1, which matches no size, so it counts as failure. The file is closed when the function
// returns.
bool write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}

// Lets the result codes travel through the QVariant based columns of the data tables.
Q_DECLARE_METATYPE(EngineResult)

class TestDeviceUpgradeTransfer : public QObject, private EngineFixture
{
    Q_OBJECT

private:
    // Values from burn_progress in the order they came. The test object outlives each single test,
    // so init has to empty the list.
    QVector<int> progress;

    // Returns an empty path when the file could not be written.
    QString file_with(const QString &name, const QByteArray &content)
    {
        const QString path = installation->file_path(name);
        return write_file(path, content) ? path : QString();
    }

    // Type 0 leaves the engine as make_engine built it, with no process type chosen. A failed
    // comparison in here ends only this helper, though the test is still marked as failed.
    void use_process_type(int type)
    {
        if (type != 0)
            QCOMPARE(set_process_type(ProcessType(type)), ProcessTypeSetting::kSet);
    }

    // Picks the packets out of everything the box has received in this test, so a resent packet
    // appears once for each time it was sent.
    QVector<HostFrame> packets_sent() const
    {
        return host_frames(box->received_bytes(), 0xA3);
    }

private slots:
    void init()
    {
        // A failure here makes Qt Test skip the test function, so no test runs without a box.
        QVERIFY2(set_up_with_box(), qPrintable(set_up_failure()));
        make_engine();
        progress.clear();
        connect(engine.get(), &DeviceUpgrade::burn_progress, this,
                [this](BurnStage stage, int value) {
                    // A wrong stage fails the test and leaves the lambda before the value is
                    // stored.
                    QCOMPARE(stage, BurnStage::kTransferring);
                    progress.append(value);
                });
    }

    void cleanup()
    {
        tear_down();
    }

    void progress_values_data()
    {
        QTest::addColumn<int>("process_type");
        QTest::addColumn<QVector<int>>("values");
        // Four packets share the range of the process type. A normal upgrade gives the transfer 0
        // to 500, so each packet adds 500 / 4 = 125.
        QTest::newRow("normal upgrade") << 3 << QVector<int>{125, 250, 375, 500};
        // The second stage goes on from the 100 at which the first one ends: 100 + 400 / 4 = 200
        // after the first packet, 500 after the last.
        QTest::newRow("second stage") << 2 << QVector<int>{200, 300, 400, 500};
        QTest::newRow("first stage") << 1 << QVector<int>{25, 50, 75, 100};
        QTest::newRow("no process type chosen") << 0 << QVector<int>{250, 500, 750, 1000};
    }

    void progress_values()
    {
        QFETCH(int, process_type);
        QFETCH(QVector<int>, values);
        use_process_type(process_type);
        // Exactly four packets of 1024 bytes, so every expected value is a whole number.
        const QByteArray content = pattern(4096);
        const QString path = file_with(QStringLiteral("four.bin"), content);

        LogCapture log;
        QCOMPARE(engine->send_data_to_box(path), EngineResult::kSucceeded);
        QCOMPARE(progress, values);
        QVERIFY(log.contains(QStringLiteral("finish send")));
        QCOMPARE(box->received_file(), content);
        QCOMPARE(box->received_file_name(), QStringLiteral("four.bin"));
    }

    void packets_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("packets");
        QTest::newRow("whole packets") << 3 * 1024 << 3;
        // 1025 bytes need two packets, which carry 2048 bytes, so the last 1023 are filling.
        QTest::newRow("one byte more is one packet more, padded") << 1025 << 2;
    }

    void packets()
    {
        QFETCH(int, size);
        QFETCH(int, packets);
        const QByteArray content = pattern(size);
        const QString path = file_with(QStringLiteral("file.bin"), content);

        LogCapture log;
        QCOMPARE(engine->send_data_to_box(path), EngineResult::kSucceeded);
        QVERIFY(log.contains(QStringLiteral("finish send")));
        const QVector<HostFrame> sent = packets_sent();
        QCOMPARE(sent.size(), packets);

        QByteArray data;
        for (int i = 0; i < sent.size(); ++i) {
            // 0xCC marks a long frame here. It does not give the length, which is why the payload
            // size is compared separately.
            QCOMPARE(sent[i].length_byte(), quint8(0xCC));
            QVERIFY(sent[i].checksum_ok);
            QCOMPARE(quint8(sent[i].payload[0]), quint8(0x35));
            // Numbering starts at 1, not at 0.
            QCOMPARE(quint8(sent[i].payload[1]), quint8(i + 1));
            // The 0x35 byte, the packet number and 1024 bytes of data. A short last packet is
            // filled up, so it has this size too.
            QCOMPARE(sent[i].payload.size(), 1026);
            data += sent[i].payload.mid(2);
        }
        QCOMPARE(data.left(content.size()), content);
        // Whatever follows the content must be 0xFF filling. For whole packets both sides are
        // empty.
        QCOMPARE(data.mid(content.size()), QByteArray(data.size() - content.size(), char(0xFF)));
        // The log mentions the filling exactly when the size is no multiple of 1024.
        QCOMPARE(log.contains(QStringLiteral("not enough 1024 size = ")), size % 1024 != 0);
    }

    // Nothing that cannot reach the box whole is announced to it: the
    // transfer ends with -7 before the chip type goes out. The size field
    // of the 0xA2 frame has three bytes, so 16 MiB is one byte too many,
    // and 4 GiB and 2 KiB would wrap to 2 KiB.
    void file_that_cannot_be_sent_whole_is_refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");  // -1: no such file; -2: a folder
        QTest::addColumn<QString>("log_text");
        QTest::newRow("empty") << "empty.bin" << qint64(0) << "empty.bin is empty";
        QTest::newRow("no such file") << "absent.bin" << qint64(-1) << "absent.bin does not exist";
        QTest::newRow("a folder") << "folder.bin" << qint64(-2) << "folder.bin is a folder";
        QTest::newRow("16 MiB") << "sixteen.bin" << qint64(16 * 1024 * 1024)
                                << "sixteen.bin has 16777216 bytes; the box takes files of at most 16777215 bytes";
        QTest::newRow("4 GiB and 2 KiB, sparse") << "huge.bin" << qint64(0x100000000LL + 2048)
                                                 << "huge.bin has 4294969344 bytes";
    }

    void file_that_cannot_be_sent_whole_is_refused()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, log_text);
        const QString path = installation->file_path(name);
        // For -1 neither branch runs, and the path stays without a file.
        if (size == -2)
            QVERIFY(QDir().mkdir(path));
        // Resizing sets the length without writing the content, which keeps the row with more than
        // 4 GiB cheap where the file system supports sparse files. Size 0 still creates an empty
        // file.
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        }

        LogCapture log;
        QCOMPARE(engine->send_data_to_box(path), EngineResult::kFileRefused);
        QVERIFY2(log.contains(log_text), qPrintable(log.messages().join('\n')));
        QCOMPARE(box->received_bytes(), QByteArray());
        QVERIFY(progress.isEmpty());
        // A refused file leaves no pieces behind that a later transfer could send.
        QVERIFY(engine->file_pieces().isEmpty());
    }

    // The pieces prepared for a file are what is sent: the file is read
    // once, even when it changes before the transfer starts.
    void prepared_pieces_are_sent_as_read()
    {
        const QByteArray content = pattern(3000, 1);
        const QString path = file_with(QStringLiteral("K7Q2_once.bin"), content);
        QVERIFY(engine->init_upg_file_frame_list(path));
        // Same length but another seed, so only the content can show which version was sent.
        QVERIFY(write_file(path, pattern(3000, 2)));

        QCOMPARE(engine->send_data_to_box(path), EngineResult::kSucceeded);
        QCOMPARE(box->received_file(), content);
    }

    // Acknowledgements a second late still carry a whole package through:
    // the box takes it and reboots.
    void slow_acknowledgements_deliver_a_whole_package()
    {
        BoxFaults faults;
        faults.ack_delay_ms = 1000;
        box->set_faults(faults);
        QVERIFY(write_file(installation->file_path("txapp.bin"), pattern(1500)));
        // The box reboots only for a package it accepts, so a real one is packed here instead of
        // sending plain pattern bytes.
        QCOMPARE(engine->run_pack_pkg({installation->file_path("txapp.bin"), "v1.1.0.7", installation->file_path("K7Q2A"),
                                       "v1.0.0.7"}),
                 0);

        QCOMPARE(engine->send_data_to_box(engine->package_path()), EngineResult::kSucceeded);
        QVERIFY2(box->holds_package(), qPrintable(box->package_error()));
        // The reboot may come after the transfer has returned, so it is waited for, up to 5
        // seconds.
        QVERIFY(wait_until([this] { return box->reboot_count() == 1; }, 5000));
    }

    void packet_numbers_wrap()
    {
        // One byte more than 256 full packets makes 257, enough to pass the end of the one-byte
        // packet number.
        const QByteArray content = pattern(256 * 1024 + 1);
        QCOMPARE(engine->send_data_to_box(file_with(QStringLiteral("big.bin"), content)), EngineResult::kSucceeded);
        const QVector<HostFrame> sent = packets_sent();
        QCOMPARE(sent.size(), 257);
        // Index 254 carries 255, the next one 0 and the last one 1 again. The box must take that
        // second number 1 as new data, which the comparison of the whole file shows.
        QCOMPARE(quint8(sent[254].payload[1]), quint8(255));
        QCOMPARE(quint8(sent[255].payload[1]), quint8(0));
        QCOMPARE(quint8(sent[256].payload[1]), quint8(1));
        QCOMPARE(box->received_file(), content);
    }

    // The length byte counts the 0x35 byte, the name in UTF-8, two zero bytes and three size
    // bytes, so it is the name length plus 6: 18 + 6 = 24 for the ASCII name. A name of 198 bytes
    // would give 204, which is 0xCC, the mark of a long frame. With 249 bytes it reaches 255, the
    // largest value one byte holds. A length of -1 marks the rows where nothing may be sent.
    void name_and_size_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<EngineResult>("result");
        QTest::addColumn<int>("length_byte");
        const QString chinese = QStringLiteral("固");
        QTest::newRow("ASCII name") << "K7Q2A_v1.0.0.7.img" << EngineResult::kSucceeded << 24;
        QTest::newRow("the length counts UTF-8 bytes") << chinese.repeated(2) + ".img" << EngineResult::kSucceeded << 16;
        QTest::newRow("198 bytes would mark a long frame, nothing is sent") << chinese.repeated(66) << EngineResult::kFileRefused << -1;
        QTest::newRow("199 bytes fit again") << chinese.repeated(66) + "a" << EngineResult::kSucceeded << 205;
        QTest::newRow("249 bytes fit the length byte") << chinese.repeated(83) << EngineResult::kSucceeded << 255;
        QTest::newRow("250 bytes do not, nothing is sent") << chinese.repeated(83) + "a" << EngineResult::kFileRefused << -1;
        QTest::newRow("no path at all, nothing is sent") << QString() << EngineResult::kFileRefused << -1;
    }

    void name_and_size()
    {
        QFETCH(QString, name);
        QFETCH(EngineResult, result);
        QFETCH(int, length_byte);
        // 70000 is 0x011170. All three bytes differ from zero and the outer two differ from each
        // other, so a wrong byte order or a lost byte shows in the header.
        const QByteArray content = pattern(70000);
        // A refused name needs no file: nothing is looked at before the name.
        const QString path = name.isEmpty() ? QString()
            : result == EngineResult::kSucceeded ? file_with(name, content)
                                            : installation->file_path(name);
        // Catches a test file that could not be written, which would otherwise look like a refusal
        // by the engine.
        QVERIFY(name.isEmpty() || !path.isEmpty());

        QCOMPARE(engine->send_data_to_box(path), result);
        const QVector<HostFrame> headers = host_frames(box->received_bytes(), 0xA2);
        if (length_byte < 0) {
            QCOMPARE(box->received_bytes(), QByteArray());
            return;
        }
        QCOMPARE(headers.size(), 1);
        QCOMPARE(int(headers[0].length_byte()), length_byte);
        QVERIFY(headers[0].checksum_ok);
        const QByteArray expected = QByteArray(1, char(0x35)) + name.toUtf8() + QByteArray(2, '\0')
            + QByteArray::fromHex("011170");
        QCOMPARE(headers[0].payload, expected);
        QCOMPARE(box->received_file(), content);
    }

    // After a missing acknowledgement the engine goes back one packet: with the one for 6 lost, it
    // sends 5 and 6 again and then continues with 7. That makes 12 frames for 10 packets, and the
    // box must still end up with each piece once.
    void lost_acknowledgement_sends_the_packet_before_again()
    {
        BoxFaults faults;
        faults.drop_ack_of_packet = 6;
        box->set_faults(faults);
        const QByteArray content = pattern(10 * 1024);

        LogCapture log;
        QCOMPARE(engine->send_data_to_box(file_with(QStringLiteral("ten.bin"), content)), EngineResult::kSucceeded);
        QVector<int> numbers;
        for (const HostFrame &packet : packets_sent())
            numbers.append(quint8(packet.payload[1]));
        QCOMPARE(numbers, (QVector<int>{1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10}));
        QVERIFY(log.contains(QStringLiteral("resend send cnt=")));
        QCOMPARE(box->received_file(), content);
    }

    void header_reply_missing_data()
    {
        QTest::addColumn<bool>("refuse_chip_type");
        QTest::addColumn<EngineResult>("result");
        QTest::addColumn<int>("unanswered_cmd");
        QTest::addColumn<QString>("log_text");
        QTest::newRow("no chip-type reply") << true << EngineResult::kChipTypeRefused << 0xA1 << "get send chip error!";
        QTest::newRow("no name-and-size reply") << false << EngineResult::kFileNameSizeRefused << 0xA2
                                                << "send file name size error!";
    }

    void header_reply_missing()
    {
        QFETCH(bool, refuse_chip_type);
        QFETCH(EngineResult, result);
        QFETCH(int, unanswered_cmd);
        QFETCH(QString, log_text);
        BoxFaults faults;
        faults.refuse_chip_type = refuse_chip_type;
        // Exactly one of the two requests stays unanswered, so each row reaches its own step. The
        // chip type goes first.
        faults.refuse_file_name = !refuse_chip_type;
        box->set_faults(faults);

        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(engine->send_data_to_box(file_with(QStringLiteral("f.bin"), pattern(3000))), result);
        // Unanswered, not refused: the cause says so.
        QCOMPARE(engine->transfer_link_error(), LinkError::kTimedOut);
        const qint64 elapsed = clock.elapsed();
        // The engine gives up after about two seconds. The upper bound leaves room for a slow
        // machine.
        QVERIFY2(elapsed >= 1900 && elapsed < 4000, qPrintable(QString::number(elapsed)));
        QVERIFY(log.contains(log_text));
        // Asked again while waiting, never more than every 80 looks of 5 ms.
        const int requests = box->request_count(quint8(unanswered_cmd));
        // 80 looks of 5 ms are 400 ms, so two seconds allow the first request and five repeats, 6
        // in all. At least 2 shows that the request was repeated.
        QVERIFY2(requests >= 2 && requests <= 6, qPrintable(QString::number(requests)));
        QVERIFY(packets_sent().isEmpty());
    }

    void box_never_acknowledges()
    {
        BoxFaults faults;
        // Far longer than the engine waits, so no acknowledgement arrives during the test. The two
        // header requests are still answered, otherwise no packet would go out.
        faults.ack_delay_ms = 60000;
        box->set_faults(faults);

        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(engine->send_data_to_box(file_with(QStringLiteral("f.bin"), pattern(5000))), EngineResult::kBoxTimedOut);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(engine->transfer_link_error(), LinkError::kTimedOut);
        QVERIFY2(elapsed >= 7900 && elapsed < 14000, qPrintable(QString::number(elapsed)));
        QVERIFY(log.contains(QStringLiteral("send faild! send size=")));
        const QVector<HostFrame> sent = packets_sent();
        QCOMPARE(sent.size(), 2);
        // There is no packet before the first, so the first itself is repeated. Later pieces never
        // go out.
        QCOMPARE(sent[0].payload, sent[1].payload);
    }

    void file_changes_while_sent_data()
    {
        QTest::addColumn<int>("new_size");
        QTest::newRow("grown") << 5000;
        QTest::newRow("shrunk to far less than its pieces") << 400;
    }

    // The file is changed between being cut into pieces and its size being
    // announced, while the box takes the chip type (another run packed a
    // package of its own under the same name): the box gets the file as it
    // was read, whole, with the size of what it gets.
    void file_changes_while_sent()
    {
        QFETCH(int, new_size);
        const QString path = file_with(QStringLiteral("moving.bin"), pattern(3000));
        // The file is rewritten as soon as the box has received the chip type, before the name and
        // size are announced.
        connect(box, &BoxSimulator::frame_received, this, [&](quint8 cmd) {
            if (cmd == 0xA1)
                QVERIFY(write_file(path, pattern(new_size)));
        });

        QCOMPARE(engine->send_data_to_box(path), EngineResult::kSucceeded);
        // 3000 bytes make three packets. Reading the changed file would give five for 5000 bytes
        // or one for 400.
        QCOMPARE(packets_sent().size(), 3);
        QCOMPARE(box->received_file(), pattern(3000));
    }

    void unplugged_in_the_middle()
    {
        BoxFaults faults;
        faults.vanish_at_packet = 20;
        box->set_faults(faults);
        const QByteArray content = pattern(60 * 1024);
        const QString path = file_with(QStringLiteral("sixty.bin"), content);

        QCOMPARE(engine->send_data_to_box(path), EngineResult::kBoxTimedOut);
        // The result code is the same as for a silent box. Only the link error tells that the port
        // itself went away.
        QCOMPARE(engine->transfer_link_error(), LinkError::kPortGone);
        QVERIFY(progress.last() < 1000);

        // Plugged in again, the same engine reopens the port and delivers the file.
        box->set_faults(BoxFaults());
        QVERIFY2(box->start(), qPrintable(box->error_text()));
        QCOMPARE(engine->attempt_open_comport(), DeviceUpgrade::PortOpening::kOpened);
        // Without this the last value could still stem from the broken transfer.
        progress.clear();
        QCOMPARE(engine->send_data_to_box(path), EngineResult::kSucceeded);
        // A successful transfer must also clear the link error the failed one left.
        QCOMPARE(engine->transfer_link_error(), LinkError::kNone);
        QCOMPARE(progress.last(), 1000);
        QCOMPARE(box->received_file(), content);
    }

    // With an empty port name every call has to return its own answer for a missing port, without
    // touching the box of the fixture.
    void engine_without_port()
    {
        DeviceUpgrade bare(QString(), installation->upgrade_ini());
        const QString path = file_with(QStringLiteral("f.bin"), pattern(10));
        QCOMPARE(bare.send_data_to_box(path), EngineResult::kNoPort);
        QCOMPARE(bare.get_box_status_now(3000), 20);
        QCOMPARE(bare.refresh_box_upgrade_status(), FollowResult::kTimedOut);
        QCOMPARE(bare.check_status_support(), StatusSupport::kUnsupported);
        QCOMPARE(bare.attempt_open_comport(), DeviceUpgrade::PortOpening::kNoPort);
        QCOMPARE(bare.reopen_comport_after(10), DeviceUpgrade::PortOpening::kNoPort);
        // Without a port no version can be asked for, and the answer is then to send the package.
        QCOMPARE(bare.is_need_to_send_package({1, 2, 3, 4, 5, 6}), true);
        QCOMPARE(bare.check_upg_succeed_by_sn(), UnitChecks::kNoRecord);
        QCOMPARE(bare.get_and_check_sn_code(), false);
        // Before a process type is set, the missing configuration is reported ahead of the missing
        // port. Once the type is set below, the same call gets as far as the port.
        QCOMPARE(bare.start_device_upgrade(), EngineResult::kConfigurationUnreadable);
        QCOMPARE(bare.set_upg_process_type(DeviceUpgrade::ProcessType::kNormalUpgrade, installation->upgrade_ini(),
                                           installation->special_upgrade_ini()),
                 ProcessTypeSetting::kSet);
        QCOMPARE(bare.start_device_upgrade(), EngineResult::kNoPort);
        QCOMPARE(box->received_bytes(), QByteArray());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDeviceUpgradeTransfer)
#include "tst_deviceupgrade_transfer.moc"
