#include "offscreen_leaks.h"

#include "window/closequestion.h"
#include "utilities/configs.h"
#include "window/stationtile.h"
#include "window/stationwindow.h"
#include "widgetparts.h"
#include "windowfixture.h"
#include "window/windowmodes.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The station window against simulated boxes, each upgraded by the real
// k7q2tool worker: the tiles' ends, the counters, the record lines, a box
// plugged in again, Retry, closing during an upgrade and the locked station.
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

    std::unique_ptr<StationWindow> open_station(const QString &records_folder = QString())
    {
        StationSettings settings;
        settings.start = true;
        settings.records_folder = records_folder.isEmpty() ? records->path() : records_folder;
        StationBoard::Options options;
        options.worker_program = QStringLiteral(K7_DIST_DIR "/k7q2tool");
        options.records_folder = settings.records_folder;
        auto window = std::make_unique<StationWindow>(settings, options);
        window->show();
        return window;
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
    }

    void box_plugged_in_again_is_upgraded_again()
    {
        BoxSimulator &box = plug(QStringLiteral("K7Q2A0000001"));
        const QString port = box.link_path();
        auto window = open_station();
        QTRY_COMPARE_WITH_TIMEOUT(verdict_of(*window, port), QStringLiteral("PASS"), kUpgradeMsec);
        // It stays PASS while it is plugged in.
        QTest::qWait(2500);
        QCOMPARE(window->board().yield().passed(), 1);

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
        QCOMPARE(text_of(*window, "lb_passed"), QStringLiteral("Passed: 1"));
        QCOMPARE(text_of(*window, "lb_failed"), QStringLiteral("Failed: 1"));
        QCOMPARE(text_of(*window, "lb_yield"), QStringLiteral("First-pass yield today: 0%"));
        QCOMPARE(record_lines(window->board().records_file()).size(), 2);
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
