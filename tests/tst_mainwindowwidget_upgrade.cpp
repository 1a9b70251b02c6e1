#include "offscreen_leaks.h"

#include "window/closequestion.h"
#include "widgetparts.h"
#include "windowfixture.h"
#include "hostframes.h"
#include "logcapture.h"
#include "window/mainwindowwidget.h"
#include "window/progressanimation.h"
#include "modalcloser.h"
#include "modalwatcher.h"
#include "shorttimings.h"
#include "utilities/uart.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The window with the end of the process replaced by a note of it.
class ClosingWindow : public MainWindowWidget
{
public:
    bool ended = false;

protected:
    void end_tool() override { ended = true; }
};

}

// The upgrade as the operator starts it from the window, against a simulated
// box: what the window shows at each kind of end, and the animated bar.
class TestMainWindowUpgrade : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    static bool controls_enabled(MainWindowWidget &window)
    {
        return part(window, "btn_new_refresh")->isEnabled() && part(window, "btn_new_start_upg")->isEnabled();
    }

    // What the line above the status showed at one look during a run.
    struct NoticeSample
    {
        bool shown;
        QString text;
        QString style;
    };

    // A stage line as the operator reads it: a turning sign, what the run
    // does, and for a long wait what is left of its bound (-1: no countdown).
    struct StageLine
    {
        QString sign;
        QString activity;
        int left = -1;
    };

    static StageLine stage_line(const LanguageTexts &texts, const QString &text)
    {
        StageLine line;
        line.sign = text.left(1);
        QString rest = text.mid(2);
        const QStringList around = texts.op_msg_wait_left.split(QStringLiteral("%d"));
        const QRegularExpression countdown(QRegularExpression::escape(around.value(0)) + QStringLiteral("(\\d+)")
                                           + QRegularExpression::escape(around.value(1)) + QLatin1Char('$'));
        const QRegularExpressionMatch match = countdown.match(rest);
        if (match.hasMatch()) {
            line.left = match.captured(1).toInt();
            rest.chop(match.capturedLength());
        }
        line.activity = rest;
        return line;
    }

    static NoticeSample notice_of(MainWindowWidget &window)
    {
        auto *line = part<QLabel>(window, "lb_new_wrong_indicator");
        return {line->isVisibleTo(&window), line->text(), line->styleSheet()};
    }

    // During the run the line said which stage the upgrade was in, or what it
    // waited for, and for how many seconds it had run, counting up, and did not
    // look like a warning.
    static void check_stage_line(MainWindowWidget &window, const QList<NoticeSample> &notices)
    {
        const LanguageTexts &texts = window.language_texts();
        const QStringList stages = {texts.op_msg_stage_preparing,    texts.op_msg_stage_burning,
                                    texts.op_msg_stage_waiting_for_box, texts.op_msg_stage_following_box,
                                    texts.op_msg_stage_verifying,   texts.op_msg_wait_port_back,
                                    texts.op_msg_wait_box_ready,    texts.op_msg_wait_box_report,
                                    texts.op_msg_wait_port_reopen};
        window.show_wrong_indicator(QStringLiteral("a warning"), 1000);
        const QString warning_style = notice_of(window).style;
        QSet<QString> stages_seen;
        int last_seconds = 0;
        QSet<QString> signs;
        // The line goes as the end is told, a moment before the run has tidied up.
        QList<NoticeSample> during = notices;
        while (!during.isEmpty() && !during.last().shown)
            during.removeLast();
        for (const NoticeSample &notice : during) {
            QVERIFY2(notice.shown, qPrintable(notice.text));
            QVERIFY2(notice.style != warning_style, qPrintable(notice.text));
            const StageLine line = stage_line(texts, notice.text);
            signs << line.sign;
            const auto stage = std::find_if(stages.begin(), stages.end(), [&line](const QString &text) {
                return with_any_seconds(text).match(line.activity).hasMatch();
            });
            QVERIFY2(stage != stages.end(), qPrintable(notice.text));
            stages_seen << *stage;
            const int seconds = QRegularExpression("\\d+").match(line.activity).captured().toInt();
            QVERIFY(seconds >= last_seconds);
            last_seconds = seconds;
        }
        // The pause while the box restarts, the wait for its report and its own upgrade.
        for (const QString &wait : {texts.op_msg_stage_waiting_for_box, texts.op_msg_wait_box_report,
                                    texts.op_msg_stage_following_box})
            QVERIFY2(stages_seen.contains(wait), qPrintable(wait));
        // The sign in front turns while the run goes on.
        QVERIFY2(signs.size() >= 3, qPrintable(QStringList(signs.values()).join(' ')));
        // The box takes five seconds or more to come back after the burn.
        QVERIFY2(last_seconds >= 5, qPrintable(QString::number(last_seconds)));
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

    void verified_upgrade_ends_with_the_success_text_and_a_full_bar_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("verified");
        QTest::addColumn<bool>("text_missing");
        QTest::newRow("Chinese") << 0 << "^升级完成，耗时\\d+ 秒$" << false;
        QTest::newRow("English") << 1 << "^Upgrade complete in \\d+ s$" << false;
        QTest::newRow("Russian") << 2 << "^Обновление завершено за \\d+ с$" << false;
        QTest::newRow("Japanese") << 3 << "^アップグレード完了、所要時間\\d+ 秒$" << false;
        QTest::newRow("French") << 4 << "^Mise à jour terminée en \\d+ s$" << false;
        QTest::newRow("a language file written before the text")
            << 1 << "^Flashing succeeded in \\d+ s, waiting for the charging case to upgrade$" << true;
    }

    void verified_upgrade_ends_with_the_success_text_and_a_full_bar()
    {
        QFETCH(int, language);
        QFETCH(QString, verified);
        QFETCH(bool, text_missing);
        if (text_missing) {
            installation->remove_setting("language_1", "op_msg_upgrade_verified");
            installation->reload_settings();
        }
        plug_box();
        // The shipped pause after the burn, whose seconds the line shows.
        RunTimings timings = short_timings();
        timings.after_burn_msec = RunTimings().after_burn_msec;
        MainWindowWidget window(timings);
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        QCOMPARE(window.device_list().size(), 1);

        QList<int> bar_values;
        connect(part<QProgressBar>(window, "pb_new_progress"), &QProgressBar::valueChanged,
                [&bar_values](int value) { bar_values << value; });
        QList<int> progress_values;
        connect(part<QProgressBar>(window, "pgb_show_upg_status"), &QProgressBar::valueChanged,
                [&progress_values](int value) { progress_values << value; });
        QList<NoticeSample> notices;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] { notices << notice_of(window); });
        look.start(50);
        connect(&window, &MainWindowWidget::run_ended, &look, &QTimer::stop);
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));
        look.stop();

        const QString status = text_of(window, "lb_new_status");
        // The seconds of the whole run stand where the text has "%d".
        QVERIFY2(QRegularExpression(verified).match(status).hasMatch(), qPrintable(status));
        // And the text stays: the upgrading animation leaves a result alone.
        QTest::qWait(700);
        QCOMPARE(text_of(window, "lb_new_status"), status);
        QCOMPARE(part<QProgressBar>(window, "pb_new_progress")->value(), 1000);
        QVERIFY(bar_values.contains(500));
        QVERIFY(std::is_sorted(bar_values.begin(), bar_values.end()));
        // Through the box's own upgrade the progress is 500 + 5 x the percentage
        // it reports (the simulated box: 25, 50, 75, then 100 at its end).
        for (int percent : {25, 50, 75, 100})
            QVERIFY2(progress_values.contains(500 + 5 * percent), qPrintable(QString::number(percent)));
        QVERIFY(std::any_of(bar_values.begin(), bar_values.end(), [](int value) { return value > 500 && value < 1000; }));
        QVERIFY(window.device_list().isEmpty());
        QCOMPARE(window.device_record_count(), 0);
        QVERIFY(part(window, "lb_new_wrong_indicator")->isHidden());
        // Under the success, the case unit's version before and after.
        const QString units = text_of(window, "lb_new_failure_reason");
        QVERIFY2(units.startsWith(window.language_texts().op_msg_case_unit_versions.section("%1", 0, 0))
                     && !units.contains(QStringLiteral("…")),
                 qPrintable(units));
        QVERIFY(controls_enabled(window));
        QCOMPARE(box->reboot_count(), 1);
        QVERIFY(box->holds_package());
        check_stage_line(window, notices);

        // The lists are empty now, so the next upgrade asks for a refresh first.
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));
        QCOMPARE(text_of(window, "lb_new_status"), window.language_texts().op_msg_refresh_no_device);
    }

    // The longest quiet wait of a run: a box that does not answer after its
    // reboot gets its port closed and opened again 30 s later. The line says
    // so, and its seconds go on every second.
    void reopening_the_port_is_shown_with_its_seconds()
    {
        plug_box();
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        const LanguageTexts &texts = window.language_texts();
        // Silent from its reboot until the tool starts to wait for the port.
        connect(box, &BoxSimulator::unplugged, box, [this] {
            BoxFaults faults;
            faults.status_silent = true;
            box->set_faults(faults);
        });
        const QRegularExpression reopening = with_any_seconds(texts.op_msg_wait_port_reopen);
        QList<int> seconds_shown;
        QList<int> left_shown;
        QSet<QString> signs;
        QSet<int> bar_values;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            const NoticeSample notice = notice_of(window);
            const StageLine line = stage_line(texts, notice.text);
            if (!notice.shown || !reopening.match(line.activity).hasMatch())
                return;
            box->set_faults({});
            signs << line.sign;
            bar_values << part<QProgressBar>(window, "pb_new_progress")->value();
            const int seconds = QRegularExpression("\\d+").match(line.activity).captured().toInt();
            if (seconds_shown.isEmpty() || seconds_shown.last() != seconds)
                seconds_shown << seconds;
            if (left_shown.isEmpty() || left_shown.last() != line.left)
                left_shown << line.left;
        });
        look.start(100);
        connect(&window, &MainWindowWidget::run_ended, &look, &QTimer::stop);
        LogCapture log;
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));
        look.stop();

        QVERIFY(log.contains("uart open not ok, get status timeout, wait comport 30S"));
        // The seconds of the wait went on, one after the other. A look may
        // miss one when a busy machine holds the test up for a moment, never
        // two in a row, and most are seen.
        const auto one_by_one = [](const QList<int> &shown, int direction) {
            for (int i = 1; i < shown.size(); ++i) {
                const int step = (shown.at(i) - shown.at(i - 1)) * direction;
                if (step < 1 || step > 2)
                    return false;
            }
            return shown.size() >= 20;
        };
        const auto listed = [](const QList<int> &shown) {
            QStringList texts;
            for (int value : shown)
                texts << QString::number(value);
            return texts.join(' ');
        };
        QVERIFY2(one_by_one(seconds_shown, 1), qPrintable(listed(seconds_shown)));
        // While the bar stands still, the line counts down to the wait's 30 s
        // bound and its sign keeps turning.
        QCOMPARE(bar_values.size(), 1);
        QVERIFY2(left_shown.first() >= 28 && left_shown.first() <= 30, qPrintable(listed(left_shown)));
        QVERIFY2(one_by_one(left_shown, -1), qPrintable(listed(left_shown)));
        QCOMPARE(signs.size(), 4);
        QVERIFY2(with_any_seconds(texts.op_msg_upgrade_verified).match(text_of(window, "lb_new_status")).hasMatch(),
                 qPrintable(text_of(window, "lb_new_status")));
    }

    void upgrade_without_a_refresh_takes_the_no_device_path()
    {
        plug_box();
        ModalCloser closer;
        MainWindowWidget window(short_timings());
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        const QString no_device = window.language_texts().op_msg_refresh_no_device;
        for (const char *name : {"lb_new_status", "lb_new_wrong_indicator"})
            QCOMPARE(text_of(window, name), no_device);
        for (const char *name : {"lb_new_device", "lb_new_dev_ver"})
            QCOMPARE(text_of(window, name), window.language_texts().pan_left_lb_msg_wait_refresh);
        QVERIFY(part(window, "lb_new_wrong_indicator")->isVisibleTo(&window));
        QVERIFY(controls_enabled(window));
        QCOMPARE(box->request_count(0xB1), 0);
        QCOMPARE(closer.count(), 0);
    }

    void failed_transfer_shows_its_reason_with_the_seconds_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<QString>("reason_key");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("next_step_key");
        BoxFaults chip_type_refused;
        chip_type_refused.refuse_chip_type = true;
        QTest::newRow("chip type refused") << chip_type_refused << "error_msg_5" << "-5" << "op_msg_hint_retry";
        // A port that went away is named, not taken for a box that kept silent.
        BoxFaults vanishing;
        vanishing.vanish_at_packet = 3;
        QTest::newRow("port gone mid-transfer") << vanishing << "op_msg_burn_port_gone" << "-3"
                                                << "op_msg_hint_port_lost";
    }

    void failed_transfer_shows_its_reason_with_the_seconds()
    {
        QFETCH(BoxFaults, faults);
        QFETCH(QString, reason_key);
        QFETCH(QString, code);
        QFETCH(QString, next_step_key);
        plug_box(faults);
        MainWindowWidget window(short_timings());
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        const LanguageTexts &texts = window.language_texts();
        const QString detail = text_of(window, "lb_show_running_status");
        const QString shown = texts.text(reason_key);
        QVERIFY2(with_any_seconds(shown + texts.op_msg_burn_failed_tell_msg).match(detail).hasMatch(),
                 qPrintable(detail));
        QCOMPARE(text_of(window, "lb_new_status"), texts.op_msg_fail_head_burning);
        // Under the headline, on the visible panel: the specific reason and its
        // code, the seconds of the run, and what to do next.
        const QString reason = text_of(window, "lb_new_failure_reason");
        QVERIFY2(with_any_seconds(shown + " (" + code + ") · " + texts.op_msg_fail_ran).match(reason).hasMatch(),
                 qPrintable(reason));
        QCOMPARE(text_of(window, "lb_new_next_step"), texts.text(next_step_key));
        QVERIFY(part(window, "lb_new_failure_reason")->isVisibleTo(&window));
        QCOMPARE(part<QProgressBar>(window, "pgb_show_upg_status")->value(), 0);
        QVERIFY(window.device_list().isEmpty());
        QVERIFY(controls_enabled(window));
        QCOMPARE(box->reboot_count(), 0);

        // The next refresh starts afresh.
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        QVERIFY(text_of(window, "lb_new_failure_reason").isEmpty());
        QVERIFY(text_of(window, "lb_new_next_step").isEmpty());
    }

    void failure_reported_by_the_box_warns_and_fails_the_run()
    {
        BoxFaults faults;
        faults.fail_code = 7;
        plug_box(faults);
        MainWindowWidget window(short_timings());
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        LogCapture log;
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        QVERIFY(log.contains("\"升级失败\" set_upg_process_type error, 状态码为 =  7"));
        // The engine reports the box's code in place of a progress value.
        QCOMPARE(part<QProgressBar>(window, "pb_new_progress")->value(), 7);
        QCOMPARE(part<QProgressBar>(window, "pgb_show_upg_status")->value(), 7);
        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(text_of(window, "lb_new_status"), texts.op_msg_fail_head_box_reported);
        // The box's own failure code, not the engine's answer.
        const QString reason = text_of(window, "lb_new_failure_reason");
        QVERIFY2(with_any_seconds(texts.op_msg_fail_box_reported + " (7) · " + texts.op_msg_fail_ran).match(reason).hasMatch(),
                 qPrintable(reason));
        QCOMPARE(text_of(window, "lb_new_next_step"), texts.op_msg_hint_retry);
        QVERIFY(part(window, "lb_new_wrong_indicator")->isHidden());
        QVERIFY(controls_enabled(window));
    }

    // A configuration that cannot be used is refused before the box is
    // asked anything, with the file that was looked for; the box stays listed.
    void unusable_shipped_configuration_is_refused_before_the_box_is_asked_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "internal_upg" << "internal_upg/K7Q2A/K7Q2A_upg.ini does not exist";
        QTest::newRow("empty image") << "internal_upg/K7Q2A/firmware/tx/tx_01/txapp.bin"
                                     << "firmware/tx/tx_01/txapp.bin is empty";
    }

    void unusable_shipped_configuration_is_refused_before_the_box_is_asked()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        plug_box();
        if (QFileInfo(installation->file_path(damage)).isDir()) {
            QVERIFY(installation->remove_folder(damage));
        } else {
            QFile image(installation->file_path(damage));
            QVERIFY(image.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        MainWindowWidget window(short_timings());
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        box->clear_received_bytes();
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        QCOMPARE(text_of(window, "lb_new_status"), window.language_texts().op_msg_fail_head_preparing);
        QVERIFY2(text_of(window, "lb_new_failure_reason").contains(installation->path() + "/") &&
                     text_of(window, "lb_new_failure_reason").contains(reason),
                 qPrintable(text_of(window, "lb_new_failure_reason")));
        QCOMPARE(box->received_bytes(), QByteArray());
        QCOMPARE(window.device_list().size(), 1);
        QVERIFY(controls_enabled(window));
    }

    void firmware_set_for_another_model_is_refused_in_the_operators_language()
    {
        BoxIdentity identity;
        identity.model = QStringLiteral("K7Q2B");
        plug_box({}, {}, identity);
        MainWindowWidget window(short_timings());
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        const LanguageTexts &texts = window.language_texts();
        QString expected = texts.op_msg_firmware_model_mismatch;
        expected.replace("%1", "K7Q2A").replace("%2", "K7Q2B");
        QCOMPARE(text_of(window, "lb_new_status"), texts.op_msg_fail_head_firmware);
        // The reason, then the seconds the run took.
        QVERIFY2(text_of(window, "lb_new_failure_reason").startsWith(expected),
                 qPrintable(text_of(window, "lb_new_failure_reason")));
        // Nothing but the queries that told the box's model reached it.
        QSet<quint8> commands;
        for (const HostFrame &frame : host_frames(box->received_bytes()))
            commands.insert(frame.cmd);
        QVERIFY(commands.subtract({0xB1, 0xA5}).isEmpty());
        QVERIFY(controls_enabled(window));
    }

    void box_without_status_reports_gets_the_special_first_stage()
    {
        BoxUpgradePlan plan;
        plan.legacy_firmware = true;
        plug_box({}, plan);
        MainWindowWidget window(short_timings());
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        LogCapture log;
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        QVERIFY(log.contains("该收纳盒不支持获取升级进度和状态"));
        QVERIFY(log.contains("特殊升级文件夹存在="));
        // Two packages: the special one that replaces the old firmware, then the normal one.
        QCOMPARE(box->reboot_count(), 2);
        QCOMPARE(log.count("upg ret = 0"), 2);
        QVERIFY2(with_any_seconds(window.language_texts().op_msg_upgrade_verified)
                     .match(text_of(window, "lb_new_status"))
                     .hasMatch(),
                 qPrintable(text_of(window, "lb_new_status")));
        QCOMPARE(part<QProgressBar>(window, "pb_new_progress")->value(), 1000);
    }

    void closing_during_a_run_asks_first_data()
    {
        QTest::addColumn<bool>("during_transfer");
        QTest::addColumn<bool>("by_window_system");
        QTest::addColumn<bool>("close");
        QTest::newRow("close button during the transfer, keep upgrading") << true << false << false;
        QTest::newRow("window system's close while the box upgrades, keep upgrading") << false << true << false;
        QTest::newRow("close button while the box upgrades, close anyway") << false << false << true;
    }

    void closing_during_a_run_asks_first()
    {
        QFETCH(bool, during_transfer);
        QFETCH(bool, by_window_system);
        QFETCH(bool, close);
        plug_box();
        ClosingWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        const LanguageTexts &texts = window.language_texts();

        QString title;
        QString consequence;
        ModalWatcher answer([&](QWidget *modal) {
            auto *question = qobject_cast<CloseQuestion *>(modal);
            QVERIFY(question);
            title = question->title();
            consequence = question->consequence();
            part<QPushButton>(*question, close ? "btn_close_anyway" : "btn_keep_running")->click();
        });
        // The bar fills to 500 with the transfer, and on to 1000 with the box's own upgrade.
        bool asked = false;
        connect(part<QProgressBar>(window, "pb_new_progress"), &QProgressBar::valueChanged, [&](int value) {
            const bool now = during_transfer ? value > 0 && value < 500 : value > 500;
            if (asked || !now)
                return;
            asked = true;
            if (by_window_system)
                window.close();
            else
                part<QPushButton>(window, "btn_close_window")->click();
        });
        LogCapture log;
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        QVERIFY(asked);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(title, texts.op_msg_close_title);
        const QString meaning = during_transfer ? texts.op_msg_close_during_burn : texts.op_msg_close_during_box_upgrade;
        QCOMPARE(log.count("asked before closing: \"" + meaning + "\""), 1);
        if (!during_transfer)
            QCOMPARE(consequence, meaning);
        QCOMPARE(window.ended, close);
        // The question did not hold the run up: it went on to its verified end.
        QVERIFY(window.isVisible());
        QVERIFY2(with_any_seconds(texts.op_msg_upgrade_verified).match(text_of(window, "lb_new_status")).hasMatch(),
                 qPrintable(text_of(window, "lb_new_status")));

        // With nothing running the tool closes without a question.
        part<QPushButton>(window, "btn_close_window")->click();
        QVERIFY(window.ended);
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(answer.count(), 1);
    }

    // Closing anyway stops the run where it stands: the port closes at once,
    // the run returns, and the window closes, which ends the tool the
    // normal way (the test process would not survive an exit).
    void closing_anyway_stops_the_run_and_frees_the_port_data()
    {
        QTest::addColumn<bool>("during_transfer");
        QTest::newRow("during the transfer") << true;
        QTest::newRow("while the box upgrades") << false;
    }

    void closing_anyway_stops_the_run_and_frees_the_port()
    {
        QFETCH(bool, during_transfer);
        BoxSimulator &plugged = plug_box();
        MainWindowWidget window(short_timings());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        ModalWatcher answer([&](QWidget *modal) {
            auto *question = qobject_cast<CloseQuestion *>(modal);
            QVERIFY(question);
            part<QPushButton>(*question, "btn_close_anyway")->click();
        });
        bool asked = false;
        connect(part<QProgressBar>(window, "pb_new_progress"), &QProgressBar::valueChanged, [&](int value) {
            const bool now = during_transfer ? value > 0 && value < 500 : value > 500;
            if (asked || !now)
                return;
            asked = true;
            part<QPushButton>(window, "btn_close_window")->click();
        });
        LogCapture log;
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        QVERIFY(asked);
        QCOMPARE(answer.count(), 1);
        QVERIFY(log.contains("the upgrade is stopped"));
        QVERIFY(log.contains("the tool closes"));
        QVERIFY(!window.isVisible());
        QVERIFY(!with_any_seconds(window.language_texts().op_msg_upgrade_verified)
                     .match(text_of(window, "lb_new_status"))
                     .hasMatch());
        if (during_transfer)
            QCOMPARE(plugged.reboot_count(), 0);
        Uart again(plugged.link_path());
        QVERIFY2(again.is_uart_open(), qPrintable(again.last_error_text()));
    }

    // A question left open when the run ends closes itself, so the end shows;
    // closing after that asks nothing.
    void unanswered_close_question_goes_when_the_run_ends()
    {
        BoxUpgradePlan plan;
        plan.upgrading_replies = 8;
        plug_box({}, plan);
        ClosingWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        QPointer<CloseQuestion> question;
        ModalWatcher seen([&](QWidget *modal) { question = qobject_cast<CloseQuestion *>(modal); });
        bool asked = false;
        connect(part<QProgressBar>(window, "pb_new_progress"), &QProgressBar::valueChanged, [&](int value) {
            if (asked || value <= 500)
                return;
            asked = true;
            part<QPushButton>(window, "btn_close_window")->click();
        });
        LogCapture log;
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        QVERIFY(asked);
        QCOMPARE(seen.count(), 1);
        QTRY_VERIFY(!question || !question->isVisible());
        QVERIFY(log.contains("the run ended: the question before closing is withdrawn"));
        QVERIFY(!log.contains("closing cancelled"));
        QVERIFY(!window.ended);
        QVERIFY2(with_any_seconds(window.language_texts().op_msg_upgrade_verified)
                     .match(text_of(window, "lb_new_status"))
                     .hasMatch(),
                 qPrintable(text_of(window, "lb_new_status")));
        part<QPushButton>(window, "btn_close_window")->click();
        QVERIFY(window.ended);
        QCOMPARE(seen.count(), 1);
    }

    // A failed end names its stage in the headline, for each stage a box can
    // make it fail at here.
    void failed_end_names_its_stage_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<QString>("headline_key");
        BoxFaults refused;
        refused.refuse_file_name = true;
        QTest::newRow("sending the package") << refused << "op_msg_fail_head_burning";
        BoxFaults reported;
        reported.fail_code = 9;
        QTest::newRow("the box's own upgrade") << reported << "op_msg_fail_head_box_reported";
        BoxFaults versions;
        versions.wrong_versions_after_upgrade = true;
        QTest::newRow("the check of the versions") << versions << "op_msg_fail_head_versions";
    }

    void failed_end_names_its_stage()
    {
        QFETCH(BoxFaults, faults);
        QFETCH(QString, headline_key);
        plug_box(faults);
        MainWindowWidget window(short_timings());
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(2);
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(text_of(window, "lb_new_status"), texts.text(headline_key));
        QVERIFY(with_any_seconds(texts.op_msg_fail_ran).match(text_of(window, "lb_new_failure_reason").section(" · ", -1)).hasMatch());
        QVERIFY(!text_of(window, "lb_new_next_step").isEmpty());
        QVERIFY(controls_enabled(window));
    }

    void return_starts_the_focused_action_and_focus_moves_on()
    {
        plug_box();
        MainWindowWidget window(short_timings());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), part(window, "btn_new_refresh"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(run_to_end(window));
        QCOMPARE(window.device_list().size(), 1);
        // A box was found: upgrading it is next.
        QCOMPARE(QApplication::focusWidget(), part(window, "btn_new_start_upg"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(run_to_end(window));
        QCOMPARE(box->reboot_count(), 1);
        QCOMPARE(part<QProgressBar>(window, "pb_new_progress")->value(), 1000);
        // The upgrade used up the refresh: the next box needs a new one.
        QCOMPARE(QApplication::focusWidget(), part(window, "btn_new_refresh"));
    }

    void large_progress_jump_is_animated_in_steps_of_its_hundredth()
    {
        QProgressBar bar;
        bar.setRange(0, 1000);
        bar.setValue(0);
        ProgressAnimation animation(&bar);
        QList<int> shown;
        connect(&bar, &QProgressBar::valueChanged, [&shown](int value) { shown << value; });
        QSignalSpy settled(&animation, &ProgressAnimation::settled);

        animation.show(150);

        // The steps come from a timer: the call returns before the first one.
        QVERIFY(shown.isEmpty());
        QVERIFY(settled.wait());
        // Each step adds the whole part of 1.5; the bar stops at the last value not above 150.
        QCOMPARE(shown.size(), 149);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), i + 1);
    }
};

QTEST_MAIN(TestMainWindowUpgrade)
#include "tst_mainwindowwidget_upgrade.moc"
