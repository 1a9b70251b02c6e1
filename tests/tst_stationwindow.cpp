#include "offscreen_leaks.h"

#include "core/languagetexts.h"
#include "window/closequestion.h"
#include "window/mainwindowwidget.h"
#include "utilities/configs.h"
#include "window/stationtile.h"
#include "window/stationwindow.h"
#include "widgetparts.h"
#include "windowfixture.h"
#include "window/windowmodes.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

// The station window against simulated boxes, each upgraded by the real
// k7q2tool worker: the tiles' ends, the counters, the record lines, a box
// plugged in again, Retry, closing during a look and during an upgrade (as
// the program builds it, deleted on close), the slots, the words of a
// failure in every language, and the locked station.
class TestStationWindow : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    static constexpr int kUpgradeMsec = 60000;

    std::unique_ptr<QTemporaryDir> records;

    BoxSimulator &plug(const QString &serial, const BoxFaults &faults = {})
    {
        BoxIdentity identity;
        identity.serial = serial;
        return plug_box(faults, {}, identity);
    }

    // The links the fixture gives the boxes it plugs, in order: a station
    // names them all, so that a box plugged later has its slot.
    QStringList box_links(int count) const
    {
        QStringList links;
        for (int i = 0; i < count; ++i)
            links << installation->file_path(QStringLiteral("box%1").arg(i));
        return links;
    }

    StationBoard::Options board_options(const QString &records_folder = QString()) const
    {
        StationBoard::Options options;
        options.worker_program = QStringLiteral(K7_DIST_DIR "/k7q2tool");
        options.records_folder = records_folder.isEmpty() ? records->path() : records_folder;
        options.named_ports = box_links(4);
        return options;
    }

    std::unique_ptr<StationWindow> open_station(const StationBoard::Options &options)
    {
        StationSettings settings;
        settings.start = true;
        settings.records_folder = options.records_folder;
        auto window = std::make_unique<StationWindow>(settings, options);
        window->show();
        return window;
    }

    std::unique_ptr<StationWindow> open_station(const QString &records_folder = QString())
    {
        return open_station(board_options(records_folder));
    }

    // The station settings of an installation, the way the program reads them.
    void set_station_settings(bool start)
    {
        installation->set_setting("station", "start", start ? 1 : 0);
        installation->set_setting("station", "records", records->path());
        installation->reload_settings();
    }

    QStringList program_arguments(int boxes) const
    {
        QStringList arguments{QStringLiteral("k7q2-upgrader")};
        for (const QString &link : box_links(boxes))
            arguments << QStringLiteral("--port") << link;
        return arguments;
    }

    static int slot_of(StationWindow &window, const QString &port)
    {
        const auto &ports = window.board().station_slots();
        for (int i = 0; i < int(ports.size()); ++i) {
            if (ports[size_t(i)].port == port)
                return i;
        }
        return -1;
    }

    static QString verdict_of(StationWindow &window, const QString &port)
    {
        const int index = slot_of(window, port);
        return index < 0 || index >= int(window.tiles().size()) ? QString() : window.tiles()[size_t(index)]->verdict();
    }

    static StationSlot::State state_of(StationWindow &window, const QString &port)
    {
        const int index = slot_of(window, port);
        return index < 0 ? StationSlot::kWaiting : window.board().station_slots()[size_t(index)].state;
    }

    static QList<QJsonObject> record_lines(const QString &path)
    {
        QList<QJsonObject> lines;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        while (!file.atEnd())
            lines << QJsonDocument::fromJson(file.readLine()).object();
        return lines;
    }

private slots:
    void init()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
        records = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        tear_down();
        records.reset();
    }

    void three_boxes_one_failing_end_pass_pass_fail_with_three_records()
    {
        BoxFaults failing;
        failing.fail_code = 8;
        const QString first = plug(QStringLiteral("K7Q2A0000001")).link_path();
        const QString second = plug(QStringLiteral("K7Q2A0000002")).link_path();
        const QString third = plug(QStringLiteral("K7Q2A0000003"), failing).link_path();
        auto window = open_station();

        QTRY_VERIFY_WITH_TIMEOUT(!verdict_of(*window, first).isEmpty() && !verdict_of(*window, second).isEmpty()
                                     && !verdict_of(*window, third).isEmpty(),
                                 kUpgradeMsec);
        QCOMPARE(verdict_of(*window, first), QStringLiteral("PASS"));
        QCOMPARE(verdict_of(*window, second), QStringLiteral("PASS"));
        QCOMPARE(verdict_of(*window, third), QStringLiteral("FAIL"));
        StationTile *failed = window->tiles()[size_t(slot_of(*window, third))];
        const QString reason = text_of(*failed, "lb_reason");
        QVERIFY2(reason.contains(QStringLiteral("Code 8")), qPrintable(reason));
        QVERIFY2(part<QPushButton>(*failed, "btn_retry")->isVisibleTo(failed), "no Retry on the failed tile");
        QVERIFY(!part<QPushButton>(*window->tiles()[size_t(slot_of(*window, first))], "btn_retry")->isVisibleTo(window.get()));

        QCOMPARE(text_of(*window, "lb_passed"), QStringLiteral("Passed: 2"));
        QCOMPARE(text_of(*window, "lb_failed"), QStringLiteral("Failed: 1"));
        QCOMPARE(text_of(*window, "lb_running"), QStringLiteral("Running: 0"));
        QCOMPARE(text_of(*window, "lb_yield"), QStringLiteral("First-pass yield today: 67%"));

        const QString file = window->board().records_file();
        QVERIFY2(text_of(*window, "lb_records").contains(file), qPrintable(text_of(*window, "lb_records")));
        const QList<QJsonObject> lines = record_lines(file);
        QCOMPARE(lines.size(), 3);
        QStringList results;
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value("schema").toInt(), 1);
            results << line.value("serial").toString() + QLatin1Char(' ') + line.value("result").toString();
        }
        results.sort();
        QCOMPARE(results, QStringList({"K7Q2A0000001 verified", "K7Q2A0000002 verified", "K7Q2A0000003 failed"}));

        // The box's own version as the panel shows it, and the versions the record keeps.
        StationTile *passed = window->tiles()[size_t(slot_of(*window, first))];
        QCOMPARE(text_of(*passed, "lb_own_version"), QStringLiteral("Version: V1.0.6.6"));
        const QJsonObject line = lines[0].value("serial").toString() == QLatin1String("K7Q2A0000001")
                                     ? lines[0]
                                     : lines[1].value("serial").toString() == QLatin1String("K7Q2A0000001") ? lines[1] : lines[2];
        const QJsonObject before = line.value("before").toObject();
        const QJsonObject after = line.value("after").toObject();
        QVERIFY(before.value("box") != after.value("box"));
        QCOMPARE(text_of(*passed, "lb_versions"), QStringLiteral("Case unit: %1 → %2")
                                                     .arg(before.value("box").toString(), after.value("box").toString()));
        const QString tip = part<QLabel>(*passed, "lb_versions")->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("TX1: %1 → %2").arg(before.value("tx1").toString(), after.value("tx1").toString())),
                 qPrintable(tip));
    }

    void box_plugged_in_again_is_upgraded_again()
    {
        BoxSimulator &box = plug(QStringLiteral("K7Q2A0000001"));
        const QString port = box.link_path();
        auto window = open_station();
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, port), QStringLiteral("PASS"), kUpgradeMsec);
        // It stays PASS while it is plugged in.
        QTest::qWait(2500);
        QCOMPARE(window->board().yield().boxes_passed(), 1);

        box.stop();
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, port), StationSlot::kWaiting, 10000);
        QTRY_COMPARE(text_of(*window->tiles()[size_t(slot_of(*window, port))], "lb_stage"),
                     QStringLiteral("Waiting for a charging case"));
        QVERIFY(box.start());
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, port), StationSlot::kRunning, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, port), QStringLiteral("PASS"), kUpgradeMsec);
        QCOMPARE(record_lines(window->board().records_file()).size(), 2);
    }

    void retry_starts_the_failed_box_again()
    {
        BoxFaults failing;
        failing.fail_code = 8;
        BoxSimulator &box = plug(QStringLiteral("K7Q2A0000001"), failing);
        const QString port = box.link_path();
        auto window = open_station();
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, port), QStringLiteral("FAIL"), kUpgradeMsec);

        box.set_faults({});
        StationTile *tile = window->tiles()[size_t(slot_of(*window, port))];
        part<QPushButton>(*tile, "btn_retry")->click();
        QCOMPARE(state_of(*window, port), StationSlot::kRunning);
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, port), QStringLiteral("PASS"), kUpgradeMsec);
        // One box, passed on its second attempt.
        QCOMPARE(text_of(*window, "lb_passed"), QStringLiteral("Passed: 1"));
        QCOMPARE(text_of(*window, "lb_failed"), QStringLiteral("Failed: 0"));
        QCOMPARE(text_of(*window, "lb_retries"), QStringLiteral("Retries: 1"));
        QCOMPARE(text_of(*window, "lb_yield"), QStringLiteral("First-pass yield today: 0%"));
        QCOMPARE(record_lines(window->board().records_file()).size(), 2);
    }

    // Retry pressed while the station's own look holds the box's port: the
    // worker waits for the look instead of finding the port taken.
    void retry_during_a_look_waits_for_the_port()
    {
        BoxFaults failing;
        failing.fail_code = 8;
        BoxSimulator &box = plug(QStringLiteral("K7Q2A0000001"), failing);
        const QString port = box.link_path();
        StationBoard::Options options = board_options();
        options.look_msec = 50;
        auto window = open_station(options);
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, port), QStringLiteral("FAIL"), kUpgradeMsec);

        // The look's first question reaches a box that takes most of the
        // look's window to answer it, so the look holds the port for about a
        // second; the questions after it are answered at once.
        BoxFaults slow_answer;
        slow_answer.reply_delay_ms = 900;
        box.set_faults(slow_answer);
        StationTile *tile = window->tiles()[size_t(slot_of(*window, port))];
        bool retried = false;
        connect(&box, &BoxSimulator::frame_received, window.get(), [&] {
            if (retried)
                return;
            retried = true;
            part<QPushButton>(*tile, "btn_retry")->click();
            QTimer::singleShot(100, window.get(), [&box] { box.set_faults({}); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(retried, 10000);
        QCOMPARE(state_of(*window, port), StationSlot::kRunning);
        QTRY_VERIFY_WITH_TIMEOUT(state_of(*window, port) != StationSlot::kRunning, kUpgradeMsec);
        const QList<QJsonObject> lines = record_lines(window->board().records_file());
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].value("result").toString() == QLatin1String("verified"),
                 QJsonDocument(lines[1]).toJson().constData());
        QTRY_COMPARE(verdict_of(*window, port), QStringLiteral("PASS"));
    }

    // A box gone in the middle of its transfer failed: its tile says so, with
    // the reason, until another box comes; the counters count it once.
    void box_gone_during_its_transfer_stays_failed()
    {
        BoxFaults vanishing;
        vanishing.vanish_at_packet = 3;
        const QString port = plug(QStringLiteral("K7Q2A0000001"), vanishing).link_path();
        StationBoard::Options options = board_options();
        options.look_msec = 50;
        auto window = open_station(options);
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, port), QStringLiteral("FAIL"), kUpgradeMsec);
        // Several looks at the empty port later.
        QTest::qWait(500);
        QCOMPARE(verdict_of(*window, port), QStringLiteral("FAIL"));
        StationTile *tile = window->tiles()[size_t(slot_of(*window, port))];
        QVERIFY(!text_of(*tile, "lb_reason").isEmpty());
        QCOMPARE(text_of(*window, "lb_failed"), QStringLiteral("Failed: 1"));
        QCOMPARE(text_of(*window, "lb_retries"), QStringLiteral("Retries: 0"));
    }

    // The question before closing counts the upgrades still running and goes
    // away by itself once none runs; the station then stays open.
    void close_question_follows_the_running_upgrades()
    {
        BoxFaults slow;
        slow.throttle = true;
        const QString quick = plug(QStringLiteral("K7Q2A0000001")).link_path();
        const QString slower = plug(QStringLiteral("K7Q2A0000002"), slow).link_path();
        auto window = open_station();
        QTRY_VERIFY_WITH_TIMEOUT(state_of(*window, quick) == StationSlot::kRunning
                                     && state_of(*window, slower) == StationSlot::kRunning,
                                 10000);
        window->close();
        QPointer<CloseQuestion> question;
        QTRY_VERIFY((question = window->findChild<CloseQuestion *>()) != nullptr);
        QVERIFY2(question->consequence().startsWith(QStringLiteral("2 charging case")), qPrintable(question->consequence()));

        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, quick), QStringLiteral("PASS"), kUpgradeMsec);
        QVERIFY(question);
        QVERIFY2(question->consequence().startsWith(QStringLiteral("1 charging case")), qPrintable(question->consequence()));
        QTRY_VERIFY_WITH_TIMEOUT(!question, kUpgradeMsec);
        QCOMPARE(window->board().running(), 0);
        QVERIFY(window->isVisible());
    }

    // The window as the program makes it (deleted when it closes), closed
    // while its look waits for a box that never answers, or left for the
    // panel at that moment.
    void closing_during_a_look_data()
    {
        QTest::addColumn<bool>("to_the_panel");
        QTest::newRow("closed") << false;
        QTest::newRow("single case") << true;
    }

    void closing_during_a_look()
    {
        QFETCH(bool, to_the_panel);
        BoxFaults silent;
        silent.silent = true;
        plug(QStringLiteral("K7Q2A0000001"), silent);
        set_station_settings(true);
        WindowModes windows(program_arguments(1));
        windows.show_first();
        QPointer<StationWindow> station = windows.station_window();
        QVERIFY(station);
        bool asked = false;
        // The first look starts as the window is up; the silent box keeps it
        // waiting for about a second.
        QTimer::singleShot(300, station, [&] {
            asked = true;
            if (to_the_panel)
                emit station->single_box_asked();
            else
                station->close();
        });
        QTRY_VERIFY_WITH_TIMEOUT(asked, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!station, 5000);
        // Long enough for a look that was under way to have ended.
        QTest::qWait(1500);
        QCOMPARE(windows.panel_window() != nullptr, to_the_panel);
    }

    // A board that goes while its workers run stops them without a word:
    // nothing reaches whoever listened to it.
    void board_destroyed_during_upgrades_says_nothing()
    {
        BoxFaults slow;
        slow.throttle = true;
        const QString port = plug(QStringLiteral("K7Q2A0000001"), slow).link_path();
        auto board = std::make_unique<StationBoard>(board_options());
        int signals_after = 0;
        bool dying = false;
        const auto count = [&] {
            if (dying)
                ++signals_after;
        };
        connect(board.get(), &StationBoard::slot_changed, this, count);
        connect(board.get(), &StationBoard::counts_changed, this, count);
        connect(board.get(), &StationBoard::idle, this, count);
        board->begin();
        QTRY_VERIFY_WITH_TIMEOUT(board->running() == 1, 10000);
        dying = true;
        board.reset();
        QCOMPARE(signals_after, 0);
    }

    // Entering the station from the panel starts nothing before Start; a
    // line's station PC (start=1) starts every box at once.
    void station_from_the_panel_waits_for_start()
    {
        const QString port = plug(QStringLiteral("K7Q2A0000001")).link_path();
        set_station_settings(false);
        WindowModes windows(program_arguments(1));
        windows.show_first();
        QVERIFY(windows.panel_window());
        emit windows.panel_window()->station_asked();
        StationWindow *station = windows.station_window();
        QVERIFY(station);
        QVERIFY(part<QPushButton>(*station, "btn_start")->isVisibleTo(station));
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*station, port), StationSlot::kReady, 10000);
        QTest::qWait(300);
        QCOMPARE(state_of(*station, port), StationSlot::kReady);
        part<QPushButton>(*station, "btn_start")->click();
        QVERIFY(state_of(*station, port) != StationSlot::kReady);
    }

    // Named ports are the slots, exactly; one beyond the limit is named in
    // red and in the record file, which still counts no box.
    void named_ports_are_the_slots_and_the_limit_is_said()
    {
        plug(QStringLiteral("K7Q2A0000001"));
        plug(QStringLiteral("K7Q2A0000002"));
        plug(QStringLiteral("K7Q2A0000003"));
        StationBoard::Options options = board_options();
        options.named_ports = box_links(3);
        options.slot_limit = 2;
        options.start_on_button = true;
        auto window = open_station(options);
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, box_links(3)[1]), StationSlot::kReady, 10000);
        QCOMPARE(window->tiles().size(), size_t(2));
        QTRY_VERIFY(part<QLabel>(*window, "lb_beyond")->isVisibleTo(window.get()));
        QCOMPARE(text_of(*window, "lb_beyond"),
                 QStringLiteral("1 boxes beyond this station's 2 slots are not upgraded: ") + box_links(3)[2]);
        QCOMPARE(window->board().beyond_limit(), QStringList{box_links(3)[2]});
        const QList<QJsonObject> lines = record_lines(window->board().records_file());
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).value("notice").toString(), QStringLiteral("beyond_slots"));
        QCOMPARE(lines.at(0).value("ports").toArray(), QJsonArray{box_links(3)[2]});
        QCOMPARE(lines.at(0).value("slots").toInt(), 2);
        QCOMPARE(window->board().yield().boxes(), 0);
    }

    // 32 boxes fit a 1366 x 768 screen, failed ones included, each tile
    // legible; on a 1024 x 768 screen the tiles scroll.
    void thirty_two_boxes_fit_a_laptop_screen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("fits");
        // The height a window manager's title bar leaves. On the smaller
        // screen the tiles may scroll, as legible as on the larger.
        QTest::newRow("1366 x 768, Russian") << QSize(1366, 738) << 2 << true;
        QTest::newRow("1366 x 768, Chinese") << QSize(1366, 738) << 0 << true;
        QTest::newRow("1024 x 768, French") << QSize(1024, 738) << 4 << false;
    }

    void thirty_two_boxes_fit_a_laptop_screen()
    {
        QFETCH(QSize, screen);
        QFETCH(int, language);
        QFETCH(bool, fits);
        StationBoard::Options options = board_options();
        for (int i = 0; i < 32; ++i)
            options.named_ports << records->filePath(QStringLiteral("absent-port-%1").arg(i));
        options.slot_limit = 32;
        options.start_on_button = true;
        auto window = open_station(options);
        window->resize(screen);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->tiles().size(), size_t(32));
        QTRY_VERIFY(std::all_of(window->tiles().begin(), window->tiles().end(),
                                [](const StationTile *tile) { return tile->isVisible(); }));

        StationTexts texts;
        texts.load_language(language);
        LanguageTexts panel_texts;
        panel_texts.load_language(language);
        StationSlot slot;
        slot.place = QStringLiteral("USB 1-1.4.4.3");
        slot.serial = QStringLiteral("K7Q2A0000031");
        slot.model = QStringLiteral("K7Q2A");
        slot.own_version = QStringLiteral("V1.0.6.6");
        slot.state = StationSlot::kFailed;
        slot.outcome = QJsonObject{{"result", "failed"}, {"stage", "following-box"}, {"code", 8}};
        for (size_t i = 0; i < window->tiles().size(); ++i) {
            slot.port = window->board().station_slots()[i].port;
            window->tiles()[i]->show_slot(slot, texts, panel_texts);
        }
        // Only the layout is brought up to date: the board's own looks would redraw the tiles.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        auto *area = part<QScrollArea>(*window, "sa_tiles");
        if (fits)
            QCOMPARE(area->verticalScrollBar()->maximum(), 0);
        for (StationTile *tile : window->tiles()) {
            QVERIFY(tile->width() >= StationWindow::kCompactWidth - 10);
            for (QLabel *label : tile->findChildren<QLabel *>()) {
                if (label->isHidden())
                    continue;
                QVERIFY2(QFontInfo(label->font()).pointSizeF() >= 9, label->objectName().toLatin1());
                QVERIFY2(label->height() >= label->fontMetrics().height(), label->objectName().toLatin1());
            }
            QVERIFY(!part<QLabel>(*tile, "lb_reason")->text().isEmpty());
            QVERIFY(tile->toolTip().contains(panel_texts.op_msg_hint_retry));
        }
    }

    // A failure is worded in the station's language from the codes of its
    // record: the panel's headline and next step, the stage in words, never
    // the worker's English reason nor a stage's identifier.
    void failure_is_worded_in_the_language_data()
    {
        QTest::addColumn<int>("language");
        for (int language = 0; language < 5; ++language)
            QTest::newRow(qPrintable(QStringLiteral("language %1").arg(language))) << language;
    }

    void failure_is_worded_in_the_language()
    {
        QFETCH(int, language);
        StationTexts texts;
        texts.load_language(language);
        LanguageTexts panel_texts;
        panel_texts.load_language(language);
        StationSlot slot;
        slot.port = QStringLiteral("/dev/ttyUSB0");
        slot.place = QStringLiteral("USB 1-1.3");
        slot.state = StationSlot::kFailed;
        slot.outcome = QJsonObject{{"result", "failed"}, {"stage", "following-box"}, {"code", 8},
                                   {"reason", "the box ended its upgrade with failure code 8"}};
        StationTile tile;
        tile.show_slot(slot, texts, panel_texts);
        const QString reason = text_of(tile, "lb_reason");
        QVERIFY2(reason.startsWith(panel_texts.op_msg_fail_head_box_reported + QLatin1Char('\n')), qPrintable(reason));
        QVERIFY2(reason.contains(texts.text("station_stage_following_box")), qPrintable(reason));
        QVERIFY2(!reason.contains("following-box") && !reason.contains("failure code"), qPrintable(reason));
        QCOMPARE(text_of(tile, "lb_hint"), panel_texts.op_msg_hint_retry);
    }

    // What a box says is data: markup in a serial number shows as written.
    void text_from_a_box_shows_as_written()
    {
        StationTexts texts;
        LanguageTexts panel_texts;
        panel_texts.load_language(1);
        StationSlot slot;
        slot.port = QStringLiteral("<b>port</b>");
        slot.place = slot.port;
        slot.state = StationSlot::kPassed;
        slot.serial = QStringLiteral("<h1>PWNED</h1>");
        slot.model = QStringLiteral("<i>K7Q2A</i>");
        StationTile tile;
        tile.show_slot(slot, texts, panel_texts);
        const QList<QLabel *> labels = tile.findChildren<QLabel *>();
        for (QLabel *label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        QCOMPARE(text_of(tile, "lb_serial"), QStringLiteral("Serial: <h1>PWNED</h1>"));
    }

    // One language for the program: the station remembers its choice where
    // the panel looks first, and opens in the panel's.
    void one_remembered_language()
    {
        Configs *configs = Configs::get_instance();
        configs->save_chosen_language(3);
        auto window = open_station();
        auto *language = part<QComboBox>(*window, "cb_language");
        QCOMPARE(language->currentIndex(), 3);
        language->setCurrentIndex(2);
        emit language->activated(2);
        QCOMPARE(configs->get_chosen_language(), 2);
        QCOMPARE(configs->get_last_lang(), 2);
    }

    // A record that cannot be written stops every new start and says so.
    void unwritable_records_stop_new_starts()
    {
        const QString not_a_folder = installation->settings_path();
        const QString first = plug(QStringLiteral("K7Q2A0000001")).link_path();
        auto window = open_station(not_a_folder);
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, first), QStringLiteral("PASS"), kUpgradeMsec);
        QTRY_VERIFY(part<QLabel>(*window, "lb_record_problem")->isVisibleTo(window.get()));
        QVERIFY2(text_of(*window, "lb_record_problem").startsWith(QStringLiteral("Records cannot be written")),
                 qPrintable(text_of(*window, "lb_record_problem")));

        const QString second = plug(QStringLiteral("K7Q2A0000002")).link_path();
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, second), StationSlot::kReady, 10000);
        QTest::qWait(1500);
        QCOMPARE(state_of(*window, second), StationSlot::kReady);
    }

    // Closing asks first; closing anyway stops the worker, records the stop
    // and then closes.
    void closing_during_an_upgrade_asks_and_stops_the_worker()
    {
        BoxFaults slow;
        slow.throttle = true;
        const QString port = plug(QStringLiteral("K7Q2A0000001"), slow).link_path();
        auto window = open_station();
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*window, port), StationSlot::kRunning, 10000);

        window->close();
        QVERIFY(window->isVisible());
        CloseQuestion *question = nullptr;
        QTRY_VERIFY((question = window->findChild<CloseQuestion *>()) != nullptr);
        QVERIFY2(question->consequence().startsWith(QStringLiteral("1 charging case")), qPrintable(question->consequence()));
        question->accept();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        QCOMPARE(window->board().running(), 0);
        const QList<QJsonObject> lines = record_lines(window->board().records_file());
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("result").toString(), QStringLiteral("failed"));
        QVERIFY(lines[0].value("reason").toString().startsWith(QStringLiteral("stopped")));
    }

    // Locked: the station only, no configuration choice, no direct burn and
    // no way to the single-box panel; the language may still be chosen.
    void locked_station_offers_no_configuration_and_no_direct_burn()
    {
        installation->set_setting("station", "locked", 1);
        installation->set_setting("station", "records", records->path());
        installation->reload_settings();
        WindowModes windows({QStringLiteral("k7q2-upgrader")});
        windows.show_first();
        QVERIFY(windows.station_window());
        QVERIFY(windows.station_window()->isVisible());
        windows.show_panel();
        QVERIFY(!windows.panel_window());

        StationWindow &station = *windows.station_window();
        QVERIFY(!part<QPushButton>(station, "btn_single_box")->isVisibleTo(&station));
        const QList<QPushButton *> buttons = station.findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            const QString name = button->objectName();
            QVERIFY2(name == "btn_start" || name == "btn_retry" || name == "btn_single_box", qPrintable(name));
        }
        auto *language = part<QComboBox>(station, "cb_language");
        QVERIFY(language->isEnabled());
        QCOMPARE(language->count(), 5);
    }

    // Every station text is there in every language of the shipped settings.
    void every_language_has_every_station_text()
    {
        for (int language = 0; language < 5; ++language) {
            for (const QString &key : StationTexts::keys()) {
                const QString text = Configs::get_instance()
                                         ->get_raw_data(QStringLiteral("language_%1").arg(language), key)
                                         .toString();
                QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("language_%1/%2").arg(language).arg(key)));
            }
        }
    }
};

QTEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
