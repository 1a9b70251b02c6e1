#include "offscreen_leaks.h"

#include "shorttimings.h"
#include "widgetparts.h"
#include "windowfixture.h"
#include "window/mainwindowwidget.h"
#include "window/toast.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

// What the visible panel shows against a simulated box is what is true:
// across a language change, at the moment a run ends, and for each way a
// box or a firmware set can make it fail.
class TestMainWindowTruth : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    static void choose_language(MainWindowWidget &window, int language)
    {
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
    }

    static bool upgrade(MainWindowWidget &window)
    {
        window.on_btn_new_refresh_clicked();
        if (!run_to_end(window) || window.device_list().isEmpty())
            return false;
        window.on_btn_new_start_upg_clicked();
        return run_to_end(window);
    }

private slots:
    void init()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    // Another language re-words the box found, the status and the end, and
    // forgets none of them; the upgrade does not unplug the box either.
    void language_change_rewords_and_keeps_the_box()
    {
        plug_box();
        MainWindowWidget window(short_timings());
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        const QString model = text_of(window, "lb_new_device");
        const QString version = text_of(window, "lb_new_dev_ver");
        QVERIFY(version != window.language_texts().pan_left_lb_msg_wait_refresh);

        choose_language(window, 4);
        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(text_of(window, "lb_new_device"), model);
        QCOMPARE(text_of(window, "lb_new_dev_ver"), version);
        QCOMPARE(text_of(window, "lb_new_status"), with_count(texts.op_msg_refresh_have_device, 1));

        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));
        choose_language(window, 1);
        QCOMPARE(text_of(window, "lb_new_device"), model);
        QCOMPARE(text_of(window, "lb_new_dev_ver"), version);
        const QString status = text_of(window, "lb_new_status");
        QVERIFY2(with_any_seconds(texts.op_msg_upgrade_verified).match(status).hasMatch(), qPrintable(status));

        // The version shown is the box's own, and says so; the verified end
        // shows the units' versions as a station's tile does.
        QCOMPARE(part(window, "lb_new_dev_ver")->toolTip(), texts.op_msg_version_own);
        const QString units = text_of(window, "lb_new_failure_reason");
        QVERIFY2(QRegularExpression(QStringLiteral("^Case unit: V1\\.3\\.0\\.6 → V[0-9.]+$")).match(units).hasMatch(),
                 qPrintable(units));
        QVERIFY(!units.endsWith(QStringLiteral("V1.3.0.6")));
        // In the colour of a note, not of a failure.
        QCOMPARE(part(window, "lb_new_failure_reason")->palette().color(QPalette::WindowText), QColor(60, 80, 100));
        const QString tip = part(window, "lb_new_failure_reason")->toolTip();
        QVERIFY2(tip.startsWith(texts.op_msg_unit_versions) && tip.contains(QStringLiteral("\nTX1: V1.1.0.6 → V")),
                 qPrintable(tip));
    }

    void language_change_rewords_a_failed_end()
    {
        BoxFaults faults;
        faults.refuse_file_name = true;
        plug_box(faults);
        MainWindowWidget window(short_timings());
        QVERIFY(upgrade(window));
        const QString reason = text_of(window, "lb_new_failure_reason");
        QVERIFY(!reason.isEmpty());
        QCOMPARE(part(window, "lb_new_failure_reason")->palette().color(QPalette::WindowText), QColor(200, 40, 40));

        choose_language(window, 2);
        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(text_of(window, "lb_new_status"), texts.op_msg_fail_head_burning);
        QCOMPARE(text_of(window, "lb_new_next_step"), texts.op_msg_hint_retry);
        // The reason and its code stay; the seconds follow the new language.
        QCOMPARE(text_of(window, "lb_new_failure_reason").section(" · ", 0, 0), reason.section(" · ", 0, 0));
        QVERIFY(with_any_seconds(texts.op_msg_fail_ran).match(text_of(window, "lb_new_failure_reason").section(" · ", -1))
                    .hasMatch());
        QCOMPARE(text_of(window, "lb_new_dev_ver"), QStringLiteral("V1.0.6.6"));
    }

    // The status never tells a failed end while the line above still turns
    // through the stage the run was in.
    void the_end_and_the_stage_line_change_together()
    {
        BoxFaults faults;
        faults.refuse_file_name = true;
        plug_box(faults);
        MainWindowWidget window(short_timings());
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        const LanguageTexts &texts = window.language_texts();
        QStringList both;
        int ends_seen = 0;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            const QString status = text_of(window, "lb_new_status");
            if (!texts.error_msgs.mid(1).contains(status))
                return;
            ++ends_seen;
            if (part(window, "lb_new_wrong_indicator")->isVisibleTo(&window))
                both << status + " | " + text_of(window, "lb_new_wrong_indicator");
        });
        look.start(5);
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));
        look.stop();

        QVERIFY(ends_seen > 0);
        QVERIFY2(both.isEmpty(), qPrintable(both.join('\n')));
    }

    // After the special first stage the box's port comes back but the box
    // never answers: the headline says so, not that it did not come back.
    void a_box_back_but_silent_is_named()
    {
        RunTimings shortened = short_timings();
        shortened.ready_msec = 1000;
        BoxFaults faults;
        faults.status_silent = true;
        BoxUpgradePlan plan;
        plan.legacy_firmware = true;
        plug_box(faults, plan);
        MainWindowWidget window(shortened);
        choose_language(window, 1);
        QVERIFY(upgrade(window));

        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(box->reboot_count(), 1);
        QCOMPARE(text_of(window, "lb_new_status"), texts.op_msg_fail_head_box_back_silent);
        const QString reason = text_of(window, "lb_new_failure_reason");
        QVERIFY2(reason.startsWith(texts.op_msg_fail_box_back_silent + " (20) · "), qPrintable(reason));
        QCOMPARE(text_of(window, "lb_new_next_step"), texts.op_msg_hint_box_back_silent);
    }

    // Versions not confirmed: the unit is named with what it reports and
    // what was packed, and the bar, however far it came, shows a failed end.
    void unconfirmed_versions_name_the_unit_and_the_bar_fails()
    {
        BoxFaults faults;
        faults.wrong_versions_after_upgrade = true;
        plug_box(faults);
        MainWindowWidget window(short_timings());
        choose_language(window, 1);
        QVERIFY(upgrade(window));

        QCOMPARE(text_of(window, "lb_new_status"), window.language_texts().op_msg_fail_head_versions);
        const QString reason = text_of(window, "lb_new_failure_reason");
        const QRegularExpression named("\\(\\d+\\): (TX1|TX2|RX)( RTX)? reports V[-.\\d]+, the package holds V[.\\d]+ · ");
        QVERIFY2(named.match(reason).hasMatch(), qPrintable(reason));
        auto *bar = part<QProgressBar>(window, "pb_new_progress");
        QVERIFY(bar->value() > 0);
        const QImage drawn = bar->grab().toImage();
        const QColor chunk = drawn.pixelColor(drawn.width() * bar->value() / bar->maximum() / 2, drawn.height() / 2);
        QVERIFY2(chunk.red() > 150 && chunk.blue() < 100, qPrintable(chunk.name()));

        // The next run starts with the bar in its usual colour.
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        bar->setValue(bar->maximum());
        const QImage again = bar->grab().toImage();
        QVERIFY(again.pixelColor(again.width() / 2, again.height() / 2).blue() > 150);
    }

    // During a run the help opens and the panel goes on; the language and
    // the station look disabled and say why on hover.
    void controls_during_a_run_work_or_say_why_not()
    {
        plug_box();
        MainWindowWidget window(short_timings());
        window.show();
        QWidget *language = part(window, "cb_panel_lang_select");
        QWidget *station = part(window, "btn_station");
        const QImage language_idle = language->grab().toImage();
        const QImage station_idle = station->grab().toImage();
        const LanguageTexts &texts = window.language_texts();

        window.on_btn_new_refresh_clicked();
        QVERIFY(window.is_running());
        QVERIFY(part(window, "btn_new_help")->isEnabled());
        part<QPushButton>(window, "btn_new_help")->click();
        const QList<Toast *> shown = window.findChildren<Toast *>();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->isVisible());
        QVERIFY(shown.first()->message().startsWith(texts.main_use_help_panel));
        for (QWidget *waiting : {language, station}) {
            QVERIFY(!waiting->isEnabled());
            QCOMPARE(waiting->toolTip(), texts.op_msg_tip_after_run);
        }
        QVERIFY(language->grab().toImage() != language_idle);
        QVERIFY(station->grab().toImage() != station_idle);

        QVERIFY(run_to_end(window));
        QVERIFY(language->isEnabled() && station->isEnabled());
        QCOMPARE(language->toolTip(), texts.tooltip_cb_lang_select);
        QVERIFY(station->toolTip().isEmpty());
        shown.first()->close();
    }

    // A package that crawls out is timed, and the operator is told what
    // holds it up.
    void a_crawling_transfer_is_timed_and_named()
    {
        BoxFaults faults;
        faults.ack_delay_ms = 1200;
        plug_box(faults);
        MainWindowWidget window(short_timings());
        choose_language(window, 1);
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        window.on_btn_new_start_upg_clicked();

        const LanguageTexts &texts = window.language_texts();
        QTRY_COMPARE_WITH_TIMEOUT(text_of(window, "lb_new_next_step"), texts.op_msg_hint_send_slow, 30000);
        const QString line = text_of(window, "lb_new_wrong_indicator");
        const QRegularExpression paced(" · 0\\.\\d KB/s, about \\d+ min left$");
        QVERIFY2(paced.match(line).hasMatch(), qPrintable(line));
        QVERIFY(window.is_running());
    }

    // A set refused for another model says which set to ask for, and its code.
    void refused_firmware_names_its_step_and_code()
    {
        BoxIdentity identity;
        identity.model = QStringLiteral("K7Q2B");
        plug_box({}, {}, identity);
        MainWindowWidget window(short_timings());
        choose_language(window, 1);
        QVERIFY(upgrade(window));

        const QString reason = text_of(window, "lb_new_failure_reason");
        QVERIFY2(reason.contains(" (model-mismatch) · "), qPrintable(reason));
        const QString step = text_of(window, "lb_new_next_step");
        QVERIFY2(step.endsWith("ask for the signed firmware set for model K7Q2B."), qPrintable(step));
        QVERIFY2(step.contains("model K7Q2A"), qPrintable(step));
    }
};

QTEST_MAIN(TestMainWindowTruth)
#include "tst_mainwindowwidget_truth.moc"
