/*
 * Drives the main window through its slots and through synthetic mouse presses, then checks the
 * texts, logs, progress and dialogs that follow. Tests that need a found port or a chosen file
 * first bring the older panel to that state with prepare_legacy_panel(). A watcher must exist
 * before the action that opens a modal dialog, because its callback has to read and close the
 * dialog while it is open. What the callback learns goes into locals of the test, which are
 * compared once the dialog has been dealt with. The watchers also count, so a test can show that
 * no dialog came up.
 */
#include "offscreen_leaks.h"

#include "window/burnfiledialog.h"
#include "window/closequestion.h"
#include "choosingfile.h"
#include "widgetparts.h"
#include "windowfixture.h"
#include "logcapture.h"
#include "window/mainwindowwidget.h"
#include "modalcloser.h"
#include "modalwatcher.h"
#include "process/communication.h"
#include "window/toast.h"
#include "utilities/configs.h"
#include "utilities/uart.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

using ChoosingWindow = ChoosingFile<MainWindowWidget>;

}

// The older panel's slots, the help and the hidden entry to the direct burn,
// against a simulated box.
class TestMainWindowLegacy : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // A file of that name in a folder of its own inside the installation.
    QString make_file(const QString &folder, const QString &name) const
    {
        // Creates missing parent folders too, and an existing folder is fine. Its result needs no
        // check, since opening the file below fails if the folder is not there.
        QDir().mkpath(installation->file_path(folder));
        const QString path = installation->file_path(folder + "/" + name);
        QFile file(path);
        // Opening for writing leaves an empty file, which is enough where only its name and folder
        // matter. QVERIFY cannot be used on failure: it expands to a plain return, which a
        // function returning a QString does not allow.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The older panel's refresh finds the box; the shipped configuration is chosen.
    void prepare_legacy_panel(ChoosingWindow &window, bool port, bool configuration)
    {
        // Lives only as long as this helper, so the notice of the refresh is closed and counted
        // here and does not reach a watcher the test makes afterwards. A failed check in here
        // returns from the helper alone; the calling test still goes on.
        ModalCloser closer;
        if (port) {
            window.on_btn_refresh_device_clicked();
            QVERIFY(run_to_end(window));
            // The refresh says what it found.
            QTRY_COMPARE(closer.count(), 1);
        }
        if (configuration) {
            // The path has to be set before the slot is called, because the slot takes it as the
            // answer of the file dialog.
            window.next_choice = installation->upgrade_ini();
            window.on_btn_get_upg_dir_clicked();
        }
    }

    // Sends the events straight to the window, so no child widget lying at that point takes them
    // first. sendEvent() delivers synchronously: the window has handled the presses when this
    // returns, and a test may check at once that nothing opened.
    static void press(QWidget &window, int times)
    {
        for (int i = 0; i < times; ++i) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(600, 30), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&window, &press);
            // The button state after the event is empty here, as the left button is already up,
            // whereas the press above carries it as held.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(600, 30), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(&window, &release);
        }
    }

    // Closes each direct burn dialog by its "×" as soon as it shows.
    static ModalWatcher close_burn_dialogs()
    {
        // The callback captures nothing, so it can outlive this function. For a modal widget of
        // another type the check fails the test and returns from the callback before the click.
        return ModalWatcher([](QWidget *modal) {
            QVERIFY(qobject_cast<BurnFileDialog *>(modal));
            part<QPushButton>(*modal, "btn_close_dialog")->click();
        });
    }

private slots:
    void init()
    {
        // Runs before each test function and before each row of its data, so a body can rely on
        // the box and the installation being there.
        QVERIFY2(set_up_with_box(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    // A dialog's words may come from a box or a file: markup in them is
    // shown as the characters it is.
    void dialogs_show_their_texts_as_they_are_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("direct burn") << "burn";
        QTest::newRow("close question") << "close";
        QTest::newRow("message") << "toast";
    }

    void dialogs_show_their_texts_as_they_are()
    {
        QFETCH(QString, dialog);
        const QString markup = "<h1>PWNED</h1>";
        std::unique_ptr<QWidget> shown;
        if (dialog == "burn")
            shown = std::make_unique<BurnFileDialog>(0, 0, markup, installation->upgrade_ini());
        else if (dialog == "close")
            shown = std::make_unique<CloseQuestion>(0, 0, markup, markup, "Close", "Keep");
        else
            shown = std::make_unique<Toast>(0, 0, markup, false);
        // The dialogs are only built, not shown. The list must not be empty, or the loop below
        // would pass without having checked a label.
        const QList<QLabel *> labels = shown->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        // The default format of a QLabel is Qt::AutoText, which would render the <h1> as a
        // heading. Each label is checked, also those that do not carry the markup.
        for (const QLabel *label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }

    void configuration_file_choice_data()
    {
        QTest::addColumn<QString>("chosen_name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("required name") << "K7Q2A_upg.ini" << true;
        // Accepted although the name goes on after ".ini", so a test for the exact file name would
        // break this row.
        QTest::newRow("required name with a further extension") << "K7Q2A_upg.ini.bak" << true;
        QTest::newRow("other name") << "upgrade.ini" << false;
        QTest::newRow("nothing chosen") << "" << false;
    }

    void configuration_file_choice()
    {
        QFETCH(QString, chosen_name);
        QFETCH(bool, accepted);
        ChoosingWindow window;
        // A good choice comes first in each row, so that there is a remembered folder and a shown
        // path which the second choice can replace, clear or leave.
        const QString first = make_file("first", "K7Q2A_upg.ini");
        const QString first_folder = QFileInfo(first).absolutePath();
        window.next_choice = first;
        window.on_btn_get_upg_dir_clicked();
        QCOMPARE(Configs::get_instance()->get_last_path(), first_folder);

        // The second file lies in another folder, which makes a change of the remembered one
        // visible: it ends as "second" for an accepted name and stays "first" for a refused one.
        // An empty string stands for a dialog left without a choice.
        window.next_choice = chosen_name.isEmpty() ? QString() : make_file("second", chosen_name);
        ModalCloser closer;
        window.on_btn_get_upg_dir_clicked();

        // The file dialog opens where the last good choice was made.
        QCOMPARE(window.asked_folder(), first_folder);
        const LanguageTexts &texts = window.language_texts();
        const QString line = part<QLineEdit>(window, "le_show_dir_select")->text();
        if (accepted) {
            QCOMPARE(line, window.next_choice);
            QCOMPARE(Configs::get_instance()->get_last_path(), QFileInfo(window.next_choice).absolutePath());
            QCOMPARE(text_of(window, "lb_show_running_status"), texts.op_msg_refresh_find_ini_file_succeed);
            QCOMPARE(closer.count(), 0);
            return;
        }
        const QString notice = chosen_name.isEmpty() ? texts.op_msg_refresh_find_ini_file_failed_no_file
                                                     : texts.op_msg_refresh_find_ini_file_failed_wrong_file;
        QTRY_COMPARE(closer.count(), 1);
        QCOMPARE(closer.seen().first().message, notice);
        QCOMPARE(text_of(window, "lb_show_running_status"), notice);
        // A wrong file clears the choice; no choice at all keeps the one made before.
        QCOMPARE(line, chosen_name.isEmpty() ? first : QString());
        // With "upgrade.ini" the file did exist in "second", yet its folder must not be
        // remembered.
        QCOMPARE(Configs::get_instance()->get_last_path(), first_folder);
    }

    // Six presses open the direct burn whenever nothing runs: with or without
    // a port, after an upgrade has ended, and whatever presses came before.
    void sixth_press_opens_the_direct_burn_data()
    {
        QTest::addColumn<bool>("port");
        QTest::addColumn<bool>("configuration");
        QTest::addColumn<bool>("visible_refresh");
        QTest::addColumn<bool>("after_upgrade");
        QTest::addColumn<bool>("earlier_presses");
        QTest::newRow("port and configuration") << true << true << false << false << false;
        QTest::newRow("fresh start: no port yet") << false << true << false << false << false;
        QTest::newRow("no configuration: the shipped one") << true << false << false << false << false;
        QTest::newRow("older panel empty, box of the visible refresh") << false << false << true << false << false;
        QTest::newRow("after an upgrade attempt") << true << true << false << true << false;
        QTest::newRow("after a verified upgrade") << false << false << true << true << false;
        QTest::newRow("presses before the refresh") << false << false << true << false << true;
    }

    void sixth_press_opens_the_direct_burn()
    {
        QFETCH(bool, port);
        QFETCH(bool, configuration);
        QFETCH(bool, visible_refresh);
        QFETCH(bool, after_upgrade);
        QFETCH(bool, earlier_presses);
        ChoosingWindow window;
        // Four presses are too few to open anything. With the five further down they make nine, so
        // if the old ones still counted, the dialog would open before the sixth new press.
        if (earlier_presses)
            press(window, 4);
        prepare_legacy_panel(window, port, configuration);
        if (visible_refresh) {
            window.on_btn_new_refresh_clicked();
            QVERIFY(run_to_end(window));
        }
        if (after_upgrade) {
            window.on_btn_new_start_upg_clicked();
            QVERIFY(run_to_end(window));
        }
        // Presses more than a second old count for nothing, and spoil nothing.
        if (earlier_presses)
            Communication::delay_msec(1100);
        // The dialog holds the box's port while it is open; without one it says
        // that a port must be found first.
        bool port_taken = false;
        // The callback holds these by reference, so they are declared before the watcher and
        // outlive it.
        QString port_field;
        QString says;
        ModalWatcher watcher([&](QWidget *modal) {
            QVERIFY(qobject_cast<BurnFileDialog *>(modal));
            // A second attempt to open the same port fails while the dialog holds it, so a probe
            // that is not open means the port is taken. This and the two texts must be read before
            // the click closes the dialog.
            Uart probe(box->link_path());
            port_taken = !probe.is_uart_open();
            port_field = part<QLineEdit>(*modal, "le_port")->text();
            says = text_of(*modal, "lb_show_burn_result");
            part<QPushButton>(*modal, "btn_close_dialog")->click();
        });
        LogCapture log;

        // Checks both sides of the limit: five presses neither open the dialog nor log the entry,
        // and one more does.
        press(window, 5);
        QCOMPARE(watcher.count(), 0);
        QVERIFY(!log.contains("click btn direct burn"));
        press(window, 1);
        QTRY_COMPARE(watcher.count(), 1);
        // The older panel's refresh gives a port that lasts through an upgrade attempt; a port
        // known only from the visible refresh counts until an upgrade has run. So "after a
        // verified upgrade" (port false, visible_refresh true, after_upgrade true) gives false,
        // and the dialog must show an empty port field and ask for a port.
        const bool has_port = port || (visible_refresh && !after_upgrade);
        QCOMPARE(port_taken, has_port);
        QCOMPARE(port_field.isEmpty(), !has_port);
        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(says, has_port ? texts.op_msg_direct_waiting : texts.op_msg_direct_no_port);
        QVERIFY(!log.contains("has not get into the direct burn, is working"));
        // Waits, since this line may be logged only after the dialog has closed. The words must
        // match the log letter for letter, "drect" included.
        QTRY_VERIFY(log.contains("finish drect burn"));
    }

    void presses_count_within_any_second()
    {
        ChoosingWindow window;
        prepare_legacy_panel(window, true, true);
        ModalWatcher watcher = close_burn_dialogs();

        // Five presses, a pause of 1.2 s and five more make ten in all, but only five within one
        // second, so nothing opens. The next press is the sixth of its second and does open the
        // dialog.
        press(window, 5);
        Communication::delay_msec(1200);
        // The first five are too old to count with these.
        press(window, 5);
        QCOMPARE(watcher.count(), 0);
        press(window, 1);
        QTRY_COMPARE(watcher.count(), 1);
        // A series that opened the dialog is used up.
        press(window, 5);
        // Were the six used presses still counted, the first of these five would open a second
        // dialog.
        QCOMPARE(watcher.count(), 1);
    }

    // While an upgrade runs the presses cannot open the dialog, and a notice
    // that does not hold up the run says why.
    void presses_during_an_upgrade_are_refused_with_a_reason()
    {
        BoxUpgradePlan plan;
        plan.upgrading_replies = 8;
        box->set_upgrade_plan(plan);
        ChoosingWindow window;
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        QString notice;
        bool pressed = false;
        QTimer during;
        connect(&during, &QTimer::timeout, [&] {
            // The timer ticks while run_to_end() waits, so the presses fall inside the run. The
            // flag is set before pressing, so that a tick arriving meanwhile does not press again.
            if (pressed || part<QProgressBar>(window, "pb_new_progress")->value() <= 500)
                return;
            pressed = true;
            press(window, 6);
            // The notice is not modal and no watcher reports it, so it is looked for among the
            // visible top-level widgets right after the presses.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *toast = qobject_cast<Toast *>(top); toast && toast->isVisible())
                    notice = toast->message();
        });
        during.start(20);
        ModalWatcher never = close_burn_dialogs();
        LogCapture log;

        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        // Without this check a run that never got past 500 on the bar would satisfy the zero count
        // below without one press made.
        QVERIFY(pressed);
        QCOMPARE(never.count(), 0);
        QCOMPARE(notice, window.language_texts().op_msg_direct_refused_running);
        QVERIFY(log.contains("has not get into the direct burn, is working"));
        const QString status = text_of(window, "lb_new_status");
        QVERIFY2(with_any_seconds(window.language_texts().op_msg_upgrade_verified).match(status).hasMatch(),
                 qPrintable(status));
    }

    void closing_the_direct_burn_frees_the_port_for_the_window()
    {
        ChoosingWindow window;
        prepare_legacy_panel(window, true, true);
        bool port_taken_while_open = false;
        ModalWatcher watcher([&](QWidget *modal) {
            Uart probe(box->link_path());
            port_taken_while_open = !probe.is_uart_open();
            part<QPushButton>(*modal, "btn_close_dialog")->click();
        });

        window.on_btn_direct_burn_clicked();

        QTRY_COMPARE(watcher.count(), 1);
        QVERIFY(port_taken_while_open);
        // The refresh has to open the port itself, so finding the one box shows that the closed
        // dialog let go of it.
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        QCOMPARE(window.device_list().size(), 1);
    }

    void help_shows_the_language_help_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }

    void help_shows_the_language_help()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
        // Loaded apart from the window, so the comparison fails if the window keeps showing
        // another language.
        LanguageTexts expected;
        expected.load_language(language);
        QString title;
        QString message;
        // Both flags start at the opposite of what is expected, so they cannot pass unless the
        // callback has set them.
        bool open_after_presses = false;
        bool open_after_button = true;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *toast = qobject_cast<Toast *>(modal);
            QVERIFY(toast);
            title = toast->title();
            message = toast->message();
            for (const char *name : {"label_3", "lb_toast_title"})
                QTest::mouseClick(part(*toast, name), Qt::LeftButton);
            // A QPlainTextEdit takes its mouse events on the viewport, so the click goes there.
            // Clicks on the labels, the text and the toast itself must all leave the help open;
            // only the button closes it.
            QTest::mouseClick(part<QPlainTextEdit>(*toast, "pte_show_msg")->viewport(), Qt::LeftButton);
            QTest::mouseClick(toast, Qt::LeftButton);
            open_after_presses = toast->isVisible();
            part<QPushButton>(*toast, "pushButton")->click();
            open_after_button = toast->isVisible();
        });

        window.on_btn_show_help_clicked();

        QTRY_COMPARE(watcher.count(), 1);
        QCOMPARE(title, expected.op_msg_open_help_title);
        // simplified() folds runs of white space, so differing line breaks do not matter.
        QCOMPARE(message.simplified(), expected.main_use_help.simplified());
        QVERIFY(open_after_presses);
        QVERIFY(!open_after_button);
    }

    void legacy_burn_success_is_shown_for_three_seconds()
    {
        ChoosingWindow window;
        prepare_legacy_panel(window, true, true);
        QElapsedTimer clock;
        qint64 shown_at = -1;
        QString message;
        bool closes_on_click = false;
        // Turns null by itself if the toast is deleted, so the wait below never touches a dead
        // widget.
        QPointer<Toast> shown;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *toast = qobject_cast<Toast *>(modal);
            QVERIFY(toast);
            shown = toast;
            shown_at = clock.elapsed();
            message = toast->message();
            closes_on_click = toast->closes_on_click();
        });
        // Must run before the burn starts, because the callback reads the clock.
        clock.start();

        window.on_btn_start_burn_clicked();
        QVERIFY(run_to_end(window));
        // The count is tested first: before the toast appears the pointer is null too, which alone
        // would look like a closed toast. The callback clicks nothing, so the toast has to close
        // on its own.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.count() == 1 && (!shown || !shown->isVisible()), 10000);
        const qint64 closed_at = clock.elapsed();

        const QString success = window.language_texts().error_msg_0;
        QCOMPARE(watcher.count(), 1);
        QVERIFY2(with_any_seconds(success).match(message).hasMatch(), qPrintable(message));
        QCOMPARE(text_of(window, "lb_show_running_status"), message);
        QVERIFY(closes_on_click);
        // The toast's time starts when it is made, a moment before it shows.
        const qint64 shown_for = closed_at - shown_at;
        // The range leaves room around three seconds: shown at 4000 and closed at 6900 gives 2900,
        // which passes, while a toast closed at once or left open past six seconds fails.
        QVERIFY2(shown_for >= 2500 && shown_for <= 6000, qPrintable(QString::number(shown_for)));
        QCOMPARE(part<QProgressBar>(window, "pgb_show_upg_status")->value(), 1000);
        QVERIFY(box->holds_package());
        QVERIFY(part(window, "btn_start_burn")->isEnabled());
        QVERIFY(part(window, "btn_new_refresh")->isEnabled());
    }

    void legacy_burn_failure_names_its_reason()
    {
        BoxFaults faults;
        faults.refuse_chip_type = true;
        box->set_faults(faults);
        ChoosingWindow window;
        prepare_legacy_panel(window, true, true);
        // Made after the preparation, so the only notice it counts is the one of the burn.
        ModalCloser closer;

        window.on_btn_start_burn_clicked();
        QVERIFY(run_to_end(window));

        const LanguageTexts &texts = window.language_texts();
        QTRY_COMPARE(closer.count(), 1);
        const QString shown = closer.seen().first().message;
        QVERIFY2(with_any_seconds(texts.error_msg_5 + texts.op_msg_burn_failed_tell_msg).match(shown).hasMatch(),
                 qPrintable(shown));
        QCOMPARE(text_of(window, "lb_show_running_status"), shown);
        // A failed burn puts the bar back to 0, where a successful one leaves it at 1000.
        QCOMPARE(part<QProgressBar>(window, "pgb_show_upg_status")->value(), 0);
        QVERIFY(part(window, "btn_start_burn")->isEnabled());

        // An ended burn does not keep the hidden entry shut.
        ModalWatcher watcher = close_burn_dialogs();
        press(window, 6);
        QTRY_COMPARE(watcher.count(), 1);
    }
};

QTEST_MAIN(TestMainWindowLegacy)
#include "tst_mainwindowwidget_legacy.moc"
