#include "offscreen_leaks.h"

#include "boxsimulator.h"
#include "installation.h"
#include "widgetparts.h"
#include "logcapture.h"
#include "mainwindowwidget.h"
#include "modalcloser.h"
#include "process/deviceupgrade.h"
#include "utilities/uart.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

// The upgrade as the operator starts it from the window, against a simulated
// box: what the window shows at each kind of end, and the animated bar.
class TestMainWindowUpgrade : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Installation> installation;
    std::unique_ptr<BoxSimulator> box;

    // A language text with its "%d" standing for any number of seconds.
    static QRegularExpression with_any_seconds(const QString &text)
    {
        QStringList pieces = text.split("%d");
        for (QString &piece : pieces)
            piece = QRegularExpression::escape(piece);
        return QRegularExpression("^" + pieces.join("\\d+") + "$");
    }

    static bool controls_enabled(MainWindowWidget &window)
    {
        return part(window, "btn_new_refresh")->isEnabled() && part(window, "btn_new_start_upg")->isEnabled();
    }

    void plug_box(const BoxFaults &faults = {}, const BoxUpgradePlan &plan = {})
    {
        box = std::make_unique<BoxSimulator>(installation->file_path("box"));
        box->set_faults(faults);
        box->set_upgrade_plan(plan);
        QVERIFY2(box->start(), qPrintable(box->error_text()));
        Uart::set_named_ports({box->link_path()});
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(pic);
    }

    void init()
    {
        installation = std::make_unique<Installation>(K7_DIST_DIR);
        QVERIFY(installation->is_valid());
    }

    void cleanup()
    {
        box.reset();
        Uart::set_named_ports({});
        installation.reset();
    }

    void verified_upgrade_ends_with_the_success_text_and_a_full_bar()
    {
        plug_box();
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        QCOMPARE(window.device_list().size(), 1);

        QList<int> bar_values;
        connect(part<QProgressBar>(window, "pb_new_progress"), &QProgressBar::valueChanged,
                [&bar_values](int value) { bar_values << value; });
        window.on_btn_new_start_upg_clicked();

        const LanguageTexts &texts = window.language_texts();
        // The seconds of the whole run stand where the text has "%d".
        QVERIFY2(with_any_seconds(texts.error_msg_0).match(text_of(window, "lb_new_status")).hasMatch(),
                 qPrintable(text_of(window, "lb_new_status")));
        QVERIFY(!text_of(window, "lb_new_status").contains("%d"));
        QCOMPARE(part<QProgressBar>(window, "pb_new_progress")->value(), 1000);
        QVERIFY(bar_values.contains(500));
        QVERIFY(std::is_sorted(bar_values.begin(), bar_values.end()));
        QVERIFY(window.device_list().isEmpty());
        QCOMPARE(window.device_record_count(), 0);
        QVERIFY(part(window, "lb_new_wrong_indicator")->isHidden());
        QVERIFY(controls_enabled(window));
        QCOMPARE(box->reboot_count(), 1);
        QVERIFY(box->holds_package());

        // The lists are empty now, so the next upgrade asks for a refresh first.
        window.on_btn_new_start_upg_clicked();
        QCOMPARE(text_of(window, "lb_new_status"), texts.op_msg_refresh_no_device);
    }

    void upgrade_without_a_refresh_takes_the_no_device_path()
    {
        plug_box();
        ModalCloser closer;
        MainWindowWidget window;
        window.on_btn_new_start_upg_clicked();

        const QString no_device = window.language_texts().op_msg_refresh_no_device;
        for (const char *name : {"lb_new_device", "lb_new_dev_ver", "lb_new_status", "lb_new_wrong_indicator"})
            QCOMPARE(text_of(window, name), no_device);
        QVERIFY(part(window, "lb_new_wrong_indicator")->isVisibleTo(&window));
        QVERIFY(controls_enabled(window));
        QCOMPARE(box->request_count(0xB1), 0);
        QCOMPARE(closer.count(), 0);
    }

    void failed_transfer_shows_its_reason_with_the_seconds()
    {
        BoxFaults faults;
        faults.refuse_chip_type = true;
        plug_box(faults);
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        window.on_btn_new_start_upg_clicked();

        const LanguageTexts &texts = window.language_texts();
        const QString detail = text_of(window, "lb_show_runing_stauts");
        QVERIFY2(with_any_seconds(texts.error_msg_5 + texts.op_msg_burn_faild_tell_msg).match(detail).hasMatch(),
                 qPrintable(detail));
        QCOMPARE(text_of(window, "lb_new_status"), texts.error_msg_10);
        QCOMPARE(part<QProgressBar>(window, "pgb_show_upg_status")->value(), 0);
        QVERIFY(window.device_list().isEmpty());
        QVERIFY(controls_enabled(window));
        QCOMPARE(box->reboot_count(), 0);
    }

    void failure_reported_by_the_box_warns_and_fails_the_run()
    {
        BoxFaults faults;
        faults.fail_code = 7;
        plug_box(faults);
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        LogCapture log;
        window.on_btn_new_start_upg_clicked();

        QVERIFY(log.contains("\"升级失败\" set_upg_process_type error, 状态码为 =  7"));
        // The engine reports the box's code in place of a progress value.
        QCOMPARE(part<QProgressBar>(window, "pb_new_progress")->value(), 7);
        QCOMPARE(part<QProgressBar>(window, "pgb_show_upg_status")->value(), 7);
        QCOMPARE(text_of(window, "lb_new_status"), window.language_texts().error_msg_10);
        QVERIFY(part(window, "lb_new_wrong_indicator")->isHidden());
        QVERIFY(controls_enabled(window));
    }

    void missing_shipped_configuration_fails_the_run()
    {
        plug_box();
        QVERIFY(installation->remove_folder("internal_upg"));
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        LogCapture log;
        window.on_btn_new_start_upg_clicked();

        QVERIFY(log.contains("file not exist, path =  \"./internal_upg/K7Q2A/K7Q2A_upg.ini\""));
        QCOMPARE(text_of(window, "lb_new_status"), window.language_texts().error_msg_10);
        QVERIFY(window.device_list().isEmpty());
        QVERIFY(controls_enabled(window));
        QCOMPARE(box->reboot_count(), 0);
    }

    void box_without_status_reports_gets_the_special_first_stage()
    {
        BoxUpgradePlan plan;
        plan.legacy_firmware = true;
        plug_box({}, plan);
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        LogCapture log;
        window.on_btn_new_start_upg_clicked();

        QVERIFY(log.contains("该收纳盒不支持获取升级进度和状态"));
        QVERIFY(log.contains("特殊升级文件夹存在="));
        // Two packages: the special one that replaces the old firmware, then the normal one.
        QCOMPARE(box->reboot_count(), 2);
        QCOMPARE(log.count("upg ret = 0"), 2);
        QVERIFY2(with_any_seconds(window.language_texts().error_msg_0).match(text_of(window, "lb_new_status")).hasMatch(),
                 qPrintable(text_of(window, "lb_new_status")));
        QCOMPARE(part<QProgressBar>(window, "pb_new_progress")->value(), 1000);
    }

    void large_progress_jump_is_animated_in_steps_of_its_hundredth()
    {
        MainWindowWidget window;
        DeviceUpgrade engine{QString(), QString()};
        auto *bar = part<QProgressBar>(window, "pb_new_progress");
        QList<int> shown;
        connect(bar, &QProgressBar::valueChanged, [&shown](int value) { shown << value; });

        window.set_progress_bar_value(&engine, 150);

        // Each step adds the whole part of 1.5; the bar stops at the last value not above 150.
        QCOMPARE(shown.size(), 149);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), i + 1);
    }
};

QTEST_MAIN(TestMainWindowUpgrade)
#include "tst_mainwindowwidget_upgrade.moc"
