/*
 * Drives MainWindowWidget through its slots and its child widgets, which are looked up by object
 * name, and reads the outcome from labels, settings, dialogs and the log. The fixture is set up
 * and torn down around each test and each data row. Settings are changed and reloaded before a
 * window is built, since the window takes its language while it is constructed. A refresh test
 * plugs its boxes first, starts the refresh by its slot, and waits for the run to end before it
 * reads the final texts. Where a dialog is expected, a ModalCloser has to exist beforehand to
 * record it.
 */
#include "offscreen_leaks.h"
#include "hangingdevice.h"

#include "logcapture.h"
#include "widgetparts.h"
#include "windowfixture.h"
#include "linkwait.h"
#include "window/devicelabels.h"
#include "window/mainwindowwidget.h"
#include "window/noticeline.h"
#include "core/messagetables.h"
#include "modalcloser.h"
#include "core/toolversion.h"
#include "utilities/configs.h"
#include "process/boundedprobe.h"
#include "utilities/uart.h"
#include <QTemporaryDir>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QtMath>
#include <QtTest>

// The window on its own and with simulated boxes behind pseudo-terminals:
// construction, the start-up check, languages, the status line and refresh.
class TestMainWindow : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // Plugs a box that differs from the default identity in its version only. This name hides the
    // fixture's plug_box, so tests that need faults or another identity call
    // WindowFixture::plug_box in full. The box belongs to the fixture and must not be deleted by
    // the test.
    BoxSimulator *plug_box(const QString &version)
    {
        BoxIdentity identity;
        identity.version = version;
        return &WindowFixture::plug_box({}, {}, identity);
    }

    // True only if refresh, start and the language choice can all be used; tests call it after a
    // refresh to see that the run has given the controls back.
    static bool controls_enabled(MainWindowWidget &window)
    {
        return part(window, "btn_new_refresh")->isEnabled() && part(window, "btn_new_start_upg")->isEnabled()
               && part(window, "cb_panel_lang_select")->isEnabled();
    }

private slots:
    void init()
    {
        // Qt Test does not run the test body when init fails, so a broken set-up is reported with
        // its own reason and not as a wrong label later on.
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    void construction_shows_the_new_panel_only()
    {
        MainWindowWidget window;
        // Read before show, when the window still has its design size; on a smaller screen it is
        // scaled down once it is shown.
        QCOMPARE(window.size(), QSize(1200, 805));
        // The title names the tool and its version, which is set once in the build.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(ToolVersion::number()).hasMatch());
        QCOMPARE(window.windowTitle(), "K7Q2 Upgrader " + ToolVersion::number());
        // The task bar shows that title and the icon, and the window system may minimise it.
        QVERIFY(!window.windowIcon().isNull());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(part<QStackedWidget>(window, "stackedWidget")->currentIndex(), 1);
        // Both the index and the name are checked, so moving the pages about in the form does not
        // go unnoticed.
        QCOMPARE(part<QStackedWidget>(window, "stackedWidget")->currentWidget()->objectName(), QString("page_2"));
        QVERIFY(!part(window, "btn_direct_burn")->isEnabled());
        QVERIFY(part<QPushButton>(window, "btn_new_refresh")->isDefault());
        // Neither Tab nor a click gives this button the keyboard focus, so a space meant for
        // another control does not press it.
        QCOMPARE(part(window, "btn_close_window")->focusPolicy(), Qt::NoFocus);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Together with being disabled, a width of zero means the button can be neither seen nor
        // pressed. Sizes are checked after the window is exposed, when its layout has settled.
        QVERIFY2(part(window, "btn_direct_burn")->width() == 0, "btn_direct_burn");
        QVERIFY(part(window, "btn_minimize_window")->isVisible());
        QVERIFY(part(window, "btn_minimize_window")->width() > 0);
        // The language choice and the help are on the top bar.
        for (const char *name : {"lb_top_pan_show_lang", "cb_panel_lang_select", "btn_new_help"})
            QVERIFY2(part(window, name)->isVisible() && part(window, name)->height() > 0, name);
        QVERIFY(part(window, "btn_show_help")->isHidden());
        QVERIFY(part(window, "lb_new_wrong_indicator")->isHidden());
        QVERIFY(part(window, "lb_new_status")->isVisible());
        // Before anything was tried the panel waits; it does not report a failure.
        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(text_of(window, "lb_new_status"), texts.op_msg_status_idle);
        QCOMPARE(text_of(window, "lb_new_device"), texts.pan_left_lb_msg_wait_refresh);
        QCOMPARE(text_of(window, "lb_new_dev_ver"), texts.pan_left_lb_msg_wait_refresh);
    }

    void minimise_button_minimises_the_window()
    {
        MainWindowWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A frameless window has no title bar from the system, so the panel carries its own button
        // for this.
        part<QPushButton>(window, "btn_minimize_window")->click();
        QVERIFY(window.isMinimized());
    }

    // The offscreen screen (800 x 600) is smaller than the window's design.
    void window_is_scaled_down_to_fit_a_small_screen()
    {
        MainWindowWidget window;
        // Far enough from the corner that scaling alone is not enough: at 800 x 600 the window is
        // still 800 wide after scaling and would reach x = 1100, so it has to be moved as well.
        window.move(300, 200);
        // The design values are noted before show, because showing the window changes them.
        const QRect design_button = part(window, "btn_new_start_upg")->geometry();
        const QRect design_contact = part(window, "lb_new_contact")->geometry();
        const qreal design_point = part(window, "lb_new_status")->font().pointSizeF();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QRect screen = window.screen()->availableGeometry();
        if (screen.width() >= 1200 && screen.height() >= 805)
            QSKIP("the screen holds the whole window; nothing to scale");
        // The smaller ratio decides, so that both sides fit. For 800 x 600 these are 0.667 and
        // 0.745; with 0.667 the window becomes about 800 x 537.
        const qreal factor = qMin(screen.width() / 1200.0, screen.height() / 805.0);
        QVERIFY(screen.contains(window.frameGeometry()));
        QVERIFY(qAbs(window.width() - 1200 * factor) <= 1);
        QVERIFY(qAbs(window.height() - 805 * factor) <= 1);
        // Every part keeps its place and its size in proportion.
        const auto near = [factor](const QRect &shown, const QRect &design) {
            return qAbs(shown.x() - design.x() * factor) <= 1 && qAbs(shown.y() - design.y() * factor) <= 1
                   && qAbs(shown.width() - design.width() * factor) <= 1
                   && qAbs(shown.height() - design.height() * factor) <= 1;
        };
        QVERIFY(near(part(window, "btn_new_start_upg")->geometry(), design_button));
        QVERIFY(near(part(window, "lb_background")->geometry(), QRect(0, 0, 1200, 805)));
        // Text shrinks with the rest, but never below 10 pt.
        QVERIFY(qAbs(part(window, "lb_new_status")->font().pointSizeF() - qMax(10.0, design_point * factor)) < 0.01);
        // The corner radius is written in the style sheet, which does not follow the geometry and
        // has to be scaled for itself: 20 * 0.667 is 13.3, written as 13px.
        QVERIFY(part<QPushButton>(window, "btn_close_window")->styleSheet().contains(
            QString("border-radius: %1px").arg(qFloor(20 * factor))));

        // Parts placed by the language keep their place in proportion too.
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(0);
        // Choosing a language sets this label's place again, after the window was scaled. The new
        // place must be scaled too: with 0.667 the picture belongs at about (664, 373) with a side
        // of 100.
        QVERIFY(near(part(window, "lb_new_contact")->geometry(), QRect(996, 559, 150, 150)));
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(1);
        QVERIFY(near(part(window, "lb_new_contact")->geometry(), design_contact));
    }

    void start_language_follows_the_product_model_data()
    {
        // A QVariant column lets a row say that there is no value at all, which a plain int could
        // not.
        QTest::addColumn<QVariant>("model_language");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("refresh_text");
        QTest::newRow("russian") << QVariant(2) << 2 << QString("Найти");
        QTest::newRow("japanese") << QVariant(3) << 3 << QString("更新");
        QTest::newRow("model without a language") << QVariant() << 0 << QString("刷新");
    }

    void start_language_follows_the_product_model()
    {
        QFETCH(QVariant, model_language);
        QFETCH(int, expected);
        QFETCH(QString, refresh_text);
        // The stored last language is 4, which no row expects, so a window that started from it
        // would fail in each row.
        installation->set_setting("language_conf", "last_lang", 4);
        // An invalid value removes the key instead of storing something empty; the window then
        // starts in language 0.
        if (model_language.isValid())
            installation->set_setting("app_lang", "K7Q2A", model_language);
        else
            installation->remove_setting("app_lang", "K7Q2A");
        installation->reload_settings();

        MainWindowWidget window;
        QCOMPARE(window.language_texts().lang_index, expected);
        QCOMPARE(part<QPushButton>(window, "btn_new_refresh")->text(), refresh_text);
        // The language taken at the start is also stored as the last one, replacing the 4 from
        // above.
        QCOMPARE(Configs::get_instance()->get_last_lang(), expected);
    }

    void captions_fit_in_every_shipped_language_data()
    {
        QTest::addColumn<int>("language");
        // The row's number is the index in the language selector as well as the lang_index of the
        // texts.
        for (int language = 0; language < 5; ++language)
            QTest::addRow("language %d", language) << language;
    }

    void captions_fit_in_every_shipped_language()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
        QCOMPARE(window.language_texts().lang_index, language);
        for (const char *name : {"lb_new_dev_type_left", "lb_new_dev_ver_left", "lb_new_status_left"}) {
            auto *caption = part<QLabel>(window, name);
            QVERIFY2(!caption->text().isEmpty(), name);
            // Given the label's area and word wrapping, boundingRect returns the space the text
            // really takes, which may exceed that area: a long word makes it wider, too many lines
            // make it higher. Both sides are therefore compared.
            const QRect needed = caption->fontMetrics().boundingRect(
                caption->contentsRect(), Qt::TextWordWrap | int(caption->alignment()), caption->text());
            QVERIFY2(needed.width() <= caption->contentsRect().width(), name);
            QVERIFY2(needed.height() <= caption->contentsRect().height(), name);
        }
    }

    void top_bar_parts_stay_apart_data()
    {
        // Qt Test looks for the rows under the test's own name with _data added, so sharing them
        // takes a function that calls the other one.
        captions_fit_in_every_shipped_language_data();
    }

    // What the top bar shows (a label's text where it is drawn, a control
    // whole) never overlaps, in any language.
    void top_bar_parts_stay_apart()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
        QList<QPair<QString, QRect>> shown;
        for (const char *name : {"lb_top_pan_company_name", "lb_top_pan_show_tool_ver", "lb_top_pan_show_lang"}) {
            auto *label = part<QLabel>(window, name);
            // A label may be much wider than its words, so the text's own rectangle is used. It is
            // relative to the label and is moved by the label's position to match the geometry of
            // the controls below. Positions are relative to the parent, so the comparison needs
            // these parts to have the same one.
            const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()),
                                                                 label->text());
            shown << qMakePair(QString(name), text.translated(label->pos()));
        }
        for (const char *name : {"btn_station", "cb_panel_lang_select", "btn_new_help", "btn_minimize_window",
                                 "btn_close_window"})
            shown << qMakePair(QString(name), part(window, name)->geometry());
        // Compares each pair once: three labels and five controls give 28 pairs.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown.at(i).second.intersects(shown.at(j).second),
                         qPrintable(shown.at(i).first + " and " + shown.at(j).first));
    }

    void startup_check_runs_once_half_a_second_after_construction()
    {
        ModalCloser closer;
        QElapsedTimer clock;
        // Started before the window, so the measured time includes its construction.
        clock.start();
        MainWindowWidget window;
        QCOMPARE(window.startup_check_count(), 0);
        QVERIFY(wait_until([&] { return window.startup_check_count() == 1; }, 5000));
        const qint64 first_check = clock.elapsed();
        // The check is due after 500 ms. A coarse Qt timer may fire up to 5 percent early, and the
        // upper bound leaves room for building the window on a busy machine.
        QVERIFY2(first_check >= 450 && first_check <= 1800, qPrintable(QString::number(first_check)));
        // Past the 5000 ms the timer was first started with: still one check.
        QTest::qWait(int(5600 - clock.elapsed()));
        QCOMPARE(window.startup_check_count(), 1);
        // With the settings in place the start-up check has nothing to report.
        QCOMPARE(closer.count(), 0);
    }

    void missing_settings_file_is_reported_with_its_path()
    {
        QVERIFY(installation->remove_settings_file());
        // Without the reload the settings read earlier would still be held in memory, and the
        // missing file would not be noticed.
        installation->reload_settings();
        ModalCloser closer;
        MainWindowWidget window;
        QVERIFY(wait_until([&] { return closer.count() == 1; }, 5000));
        QCOMPARE(closer.seen().first().title, QString("Configure Not Found"));
        // The place looked in: the installation folder the window was given.
        const QString message = closer.seen().first().message;
        // The table's text has carriage returns where the dialog shows line breaks, so they are
        // replaced before comparing. The path follows directly after the text.
        QVERIFY2(message.startsWith(QString::fromUtf8(MessageTables::kConfigMissingMessage).replace('\r', '\n')
                                    + installation->settings_path()),
                 qPrintable(message));
        // The languages come from the settings, so without the file there is nothing to choose
        // from, and looking for the file must not create it.
        QCOMPARE(part<QComboBox>(window, "cb_panel_lang_select")->count(), 0);
        QVERIFY(!QFile::exists(installation->settings_path()));

        // Every later attempt to refresh is refused the same way.
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        // Polls, since the second dialog need not have been recorded at the moment the run ends.
        QTRY_COMPARE(closer.count(), 2);
        QCOMPARE(closer.seen().last().title, QString("Configure Not Found"));
    }

    void language_not_present_is_refused_and_the_selection_returns()
    {
        // Marks language 3 as not present. It stays in the list, which still has five entries, and
        // is refused only when it is chosen.
        installation->set_setting("language_3", "lan_is_exist", 0);
        installation->reload_settings();
        ModalCloser closer;
        MainWindowWidget window;
        auto *selector = part<QComboBox>(window, "cb_panel_lang_select");
        QCOMPARE(selector->count(), 5);
        QCOMPARE(selector->currentIndex(), 1);

        selector->setCurrentIndex(3);
        QTRY_COMPARE(closer.count(), 1);
        QCOMPARE(closer.seen().first().title, QString("Language Not Found"));
        QCOMPARE(closer.seen().first().message,
                 QString::fromUtf8(MessageTables::kLanguageMissingMessage).replace('\r', '\n'));
        // After the refusal the selector, the texts and the stored language must all still be at
        // 1; if one of them had moved on to 3, the window would show one language and start next
        // time in another.
        QCOMPARE(selector->currentIndex(), 1);
        QCOMPARE(window.language_texts().lang_index, 1);
        QCOMPARE(Configs::get_instance()->get_last_lang(), 1);

        // A present language is taken and kept for the next start.
        selector->setCurrentIndex(4);
        QCOMPARE(window.language_texts().lang_index, 4);
        QCOMPARE(part<QPushButton>(window, "btn_new_refresh")->text(), QString("Actualiser"));
        QCOMPARE(Configs::get_instance()->get_last_lang(), 4);
        // Still the one dialog from the refusal: neither putting the selection back to 1 nor
        // choosing language 4 opened another.
        QCOMPARE(closer.count(), 1);
    }

    void contact_line_and_picture_follow_the_language()
    {
        MainWindowWidget window;
        auto *contact = part<QLabel>(window, "lb_new_contact");
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(0);
        // In language 0 the label holds a square picture; in language 2 it becomes a wide line of
        // text at another place, so both its geometry and its contents have to change with the
        // choice.
        QCOMPARE(contact->geometry(), QRect(996, 559, 150, 150));
        // A label without a picture returns a null pixmap of size 0 x 0, so the size also shows
        // that the picture was loaded.
        QCOMPARE(contact->pixmap(Qt::ReturnByValue).size(), QSize(150, 150));
        QCOMPARE(part<QLabel>(window, "lb_top_pan_show_tool_ver")->text(), "V" + ToolVersion::number());
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(2);
        QCOMPARE(part<QLabel>(window, "lb_top_pan_show_tool_ver")->text(), "V" + ToolVersion::number());
        QCOMPARE(contact->geometry(), QRect(700, 708, 491, 24));
        // The caption is the language's own.
        QVERIFY2(contact->text().startsWith(QString::fromUtf8("Свяжитесь с нами:")), qPrintable(contact->text()));
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(1);
        QVERIFY(contact->text().startsWith("Contact Us:"));
    }

    // The language choice and the help are on the visible panel; a choice is
    // remembered for the next start, whatever the product model's language.
    void language_choice_is_shown_and_remembered()
    {
        ModalCloser closer;
        {
            // The inner block destroys this window before the next one is built, so the second
            // window can know the choice only from what was stored.
            MainWindowWidget window;
            auto *selector = part<QComboBox>(window, "cb_panel_lang_select");
            QCOMPARE(selector->count(), 5);
            QCOMPARE(selector->currentIndex(), 1);
            for (const char *name : {"cb_panel_lang_select", "lb_top_pan_show_lang", "btn_new_help"}) {
                QWidget *shown = part(window, name);
                // The window is not shown in this test, so isVisible would be false for each part.
                // isVisibleTo tells whether the part would appear once the window is shown.
                QVERIFY2(shown->isVisibleTo(&window) && shown->width() > 0 && shown->height() > 0, name);
            }
            QCOMPARE(selector->toolTip(), window.language_texts().tooltip_cb_lang_select);
            selector->setCurrentIndex(3);
            QCOMPARE(text_of(window, "lb_top_pan_show_lang"), window.language_texts().pan_top_show_lang);
            QCOMPARE(part(window, "btn_new_help")->toolTip(), window.language_texts().tooltip_btn_show_help);
        }
        // The user's choice has a getter of its own beside get_last_lang. It outranks the product
        // model's language at the next start, whereas a mere last language does not.
        QCOMPARE(Configs::get_instance()->get_chosen_language(), 3);
        MainWindowWidget again;
        QCOMPARE(again.language_texts().lang_index, 3);
        QCOMPARE(part<QComboBox>(again, "cb_panel_lang_select")->currentIndex(), 3);
        QCOMPARE(closer.count(), 0);
    }

    // The help of the visible panel, by its button and by F1, in every
    // language; the older panel's help keeps its own text.
    void help_of_the_visible_panel_data()
    {
        QTest::addColumn<int>("language");
        for (int language = 0; language < 5; ++language)
            QTest::addRow("language %d", language) << language;
    }

    void help_of_the_visible_panel()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        window.show();
        window.activateWindow();
        // Qt matches shortcuts in the active window, so F1 is pressed only after the window has
        // become active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
        const LanguageTexts &texts = window.language_texts();
        ModalCloser closer;
        QTest::keyClick(&window, Qt::Key_F1);
        QTRY_COMPARE(closer.count(), 1);
        part<QPushButton>(window, "btn_new_help")->click();
        QTRY_COMPARE(closer.count(), 2);
        // Both dialogs are checked, the one from F1 and the one from the button, so the two ways
        // cannot drift apart.
        for (const ModalCloser::Seen &help : closer.seen()) {
            QCOMPARE(help.title, texts.op_msg_open_help_title);
            QVERIFY(help.message.startsWith(texts.main_use_help_panel + "\n\n"));
            // The error hints it promises: each headline of a failed end with what to do.
            for (const QString &hint : {texts.op_msg_fail_head_box_not_back, texts.op_msg_hint_box_not_back,
                                        texts.op_msg_fail_head_port, texts.op_msg_hint_port_held,
                                        texts.op_msg_hint_box_back_silent})
                QVERIFY2(help.message.contains(hint), qPrintable(hint));
        }
        // The help names the buttons by their captions in the same language; a changed caption has
        // to be changed in the help text as well.
        QVERIFY(texts.main_use_help_panel.contains(texts.pan_right_btn_refresh));
        QVERIFY(texts.main_use_help_panel.contains(texts.pan_right_btn_start_burn));
        QVERIFY(texts.main_use_help != texts.main_use_help_panel);
    }

    void status_animation_runs_only_on_the_upgrading_text()
    {
        MainWindowWidget window;
        auto *status = part<QLabel>(window, "lb_new_status");
        const QString base = window.language_texts().op_msg_burning;
        // Only the label's text is set and no run is started, so the text alone must be enough to
        // start the dots.
        status->setText(base);
        // The three waits follow the cycle over its end: three dots, then none, then one again.
        // The dots are added to the text in the label, which is why the comparisons use the whole
        // text.
        QVERIFY(wait_until([&] { return status->text() == base + "●●●"; }, 4000));
        QVERIFY(wait_until([&] { return status->text() == base; }, 2000));
        QVERIFY(wait_until([&] { return status->text() == base + "●"; }, 2000));

        status->setText("Refresh succeeded");
        // Long enough for dots to have been added if the animation were still running; the text
        // must come out unchanged.
        QTest::qWait(1200);
        QCOMPARE(status->text(), QString("Refresh succeeded"));

        // A result that begins with the upgrading text is a result all the same.
        status->setText(base + " complete in 9 s");
        QTest::qWait(1200);
        QCOMPARE(status->text(), base + " complete in 9 s");
    }

    // The line that tells what a run is doing and how long a wait may last
    // is read most during a run: as large as the status and drawn dark.
    void activity_line_is_as_large_as_the_status_and_dark()
    {
        MainWindowWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *line = part<QLabel>(window, "lb_new_wrong_indicator");
        // A second NoticeLine on the window's own label lets the test begin an activity without a
        // run.
        NoticeLine notice(line);
        notice.begin_activity(QStringLiteral("Waiting for the charging case to restart, %d s"));
        // Applies the style sheet now; before that the font and the palette may still be the
        // defaults.
        line->ensurePolished();
        QVERIFY(line->font().pointSizeF() >= part<QLabel>(window, "lb_new_status")->font().pointSizeF());
        // Relative luminance as WCAG defines it: each channel is made linear first and then
        // weighted, so that black gives 0 and white gives 1.
        const auto luminance = [](const QColor &colour) {
            const auto linear = [](qreal channel) {
                return channel <= 0.03928 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
        };
        // Contrast against a white background, whose luminance of 1 plus 0.05 is the 1.05 here.
        // Black would reach 21; a contrast of 10 needs a text luminance of at most 1.05 / 10 -
        // 0.05 = 0.055.
        const qreal contrast = (1.05) / (luminance(line->palette().color(QPalette::WindowText)) + 0.05);
        QVERIFY2(contrast >= 10, qPrintable(QString::number(contrast)));
        notice.end_activity();
    }

    void wrong_indicator_hides_after_its_time()
    {
        MainWindowWidget window;
        auto *indicator = part<QLabel>(window, "lb_new_wrong_indicator");
        window.show_wrong_indicator("no box", 300);
        // The window is never shown here, so the test asks isVisibleTo and isHidden, which reflect
        // the label's own state and not that of the window.
        QVERIFY(indicator->isVisibleTo(&window));
        QCOMPARE(indicator->text(), QString("no box"));
        QVERIFY(wait_until([&] { return indicator->isHidden(); }, 3000));
    }

    void dragging_moves_the_window_by_the_mouse_travel()
    {
        MainWindowWidget window;
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read after the window is exposed, because showing it on a small screen may move it away
        // from (100, 100).
        const QPoint start = window.pos();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        // The positions are relative to the window. The travel from the press is (340 - 300, 50 -
        // 20) = (40, 30), and the window must move by just that. As in real move events, no button
        // caused the event but the left one is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(340, 50), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QCOMPARE(window.pos(), start + QPoint(40, 30));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(340, 50), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &release);
        // With the button released, further movement must leave the window where it was dropped.
        QMouseEvent after(QEvent::MouseMove, QPointF(400, 90), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &after);
        QCOMPARE(window.pos(), start + QPoint(40, 30));
    }

    void raw_version_bytes_are_shown_in_hexadecimal_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("shown");
        // One byte for each place, in hexadecimal without a leading zero: 0x0a is shown as a.
        QTest::newRow("small components") << QByteArray::fromHex("0102030a") << QString("V1.2.3.a");
        QTest::newRow("two digits") << QByteArray::fromHex("01001f10") << QString("V1.0.1f.10");
        // The bytes are taken as signed: 0xff is -1, and 0x80 is -128, which in hexadecimal is
        // -80.
        QTest::newRow("high bit is negative") << QByteArray::fromHex("01ff8000") << QString("V1.-1.-80.0");
        QTest::newRow("extra bytes ignored") << QByteArray::fromHex("0100060699") << QString("V1.0.6.6");
        // Fewer than four bytes give the word NULL as text, while a fifth byte, as in the row
        // above, is dropped.
        QTest::newRow("three bytes") << QByteArray::fromHex("010006") << QString("NULL");
        QTest::newRow("empty") << QByteArray() << QString("NULL");
    }

    void raw_version_bytes_are_shown_in_hexadecimal()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, shown);
        QCOMPARE(DeviceLabels::get_format_ver_from_raw(raw), shown);
    }

    void refresh_shows_the_first_box()
    {
        BoxSimulator *box = plug_box("V1.3.2.7");
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));

        QCOMPARE(window.device_list(), QStringList{box->link_path() + " : V1.3.2.7"});
        QCOMPARE(window.device_record_count(), 1);
        QCOMPARE(text_of(window, "lb_new_device"), QString("Pelo 220"));
        QCOMPARE(text_of(window, "lb_new_dev_ver"), QString("V1.0.2.7"));
        QCOMPARE(text_of(window, "lb_new_status"), QString("Refresh succeeded, 1 device(s) found"));
        // This label gets the same text, so both status lines agree after a refresh from the
        // visible panel.
        QCOMPARE(text_of(window, "lb_show_running_status"), QString("Refresh succeeded, 1 device(s) found"));
        QVERIFY(controls_enabled(window));
    }

    // A port that opens but never lets its close return holds up the
    // refresh for its probe's deadline only: the refresh ends, with the box
    // beside it found, and the status no longer says it is refreshing.
    void a_port_whose_probe_never_ends_does_not_hold_up_the_refresh()
    {
        // Declared before the device so that it is destroyed after it; the folder has to outlast
        // what is mounted in it.
        QTemporaryDir mount_point;
        HangingDevice device(mount_point.path(), 20000, HangingDevice::kLineClosesHang);
        // Where the device cannot be mounted the test is skipped with the reason and does not
        // count as a failure.
        if (!device.is_mounted())
            QSKIP(qPrintable(device.reason()));
        BoxSimulator *box = plug_box("V1.3.2.7");
        // The hanging port is named first, so the box can be found only if the refresh gets past
        // it.
        Uart::set_named_ports({device.path(), box->link_path()});
        MainWindowWidget window;
        QElapsedTimer clock;
        clock.start();
        window.on_btn_new_refresh_clicked();
        // The slot returns while the refresh is still running, so a spy attached here is in time
        // for run_ended.
        QSignalSpy ended(&window, &MainWindowWidget::run_ended);
        // The probe may use its whole deadline; the 3 s on top are for the box and for the rest of
        // the refresh.
        QVERIFY(ended.wait(BoundedProbe::deadline_msec() + 3000));

        QVERIFY2(clock.elapsed() < BoundedProbe::deadline_msec() + 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window.device_list(), QStringList{box->link_path() + " : V1.3.2.7"});
        QCOMPARE(text_of(window, "lb_show_running_status"), QString("Refresh succeeded, 1 device(s) found"));
        QVERIFY(controls_enabled(window));
    }

    // A box's words are its data: markup in its serial number or model is
    // shown as the characters it is, never drawn as a heading or in italics.
    void text_from_a_box_is_shown_as_it_is()
    {
        BoxIdentity identity;
        identity.serial = "<h1>PWNED</h1>";
        identity.model = "<i>K7Q2A</i>";
        WindowFixture::plug_box({}, {}, identity);
        MainWindowWidget window;
        // The serial number and the model are shown by the older panel, so its own refresh is
        // used.
        window.on_btn_refresh_device_clicked();
        QVERIFY(run_to_end(window));

        QCOMPARE(text_of(window, "lb_show_serial_text"), QString("<h1>PWNED</h1>"));
        QCOMPARE(text_of(window, "lb_show_model_text"), QString("<i>K7Q2A</i>"));
        // A QLabel's default format is AutoText, which draws anything that looks like markup as
        // rich text. Checking all labels also covers a label added later that leaves the default
        // in place.
        for (const QLabel *label : window.findChildren<QLabel *>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }

    // Closing during a refresh ends it where it stands: the port being
    // asked is let go and the ports after it are never asked.
    void closing_during_a_refresh_asks_no_more_ports()
    {
        // A box that never answers keeps the refresh at its port long enough for the window to be
        // closed in the middle.
        BoxFaults silent;
        silent.silent = true;
        for (int i = 0; i < 3; ++i)
            WindowFixture::plug_box(silent);
        LogCapture log;
        // Held by pointer so that the test can destroy the window at a chosen moment while the log
        // capture lives on.
        auto window = std::make_unique<MainWindowWidget>();
        window->on_btn_new_refresh_clicked();
        // Once the first box has received bytes, the refresh is known to be busy with its port.
        // Closing earlier would test a refresh that had not begun.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes[0]->received_bytes().isEmpty(), 20000);
        window.reset();
        // The check stops when it comes to the second port. The third must not be mentioned at
        // all, which shows that the loop ended there and did not go on to skip the ports one by
        // one.
        QVERIFY2(log.contains(QStringLiteral("DeviceCheck: stopped before \"%1\"").arg(boxes[1]->link_path())),
                 qPrintable(log.messages().join('\n')));
        QVERIFY(!log.contains(QStringLiteral("stopped before \"%1\"").arg(boxes[2]->link_path())));
    }

    void refresh_says_it_is_looking_while_it_looks()
    {
        BoxFaults slow;
        // A late answer stretches the refresh over many samples of 20 ms.
        slow.reply_delay_ms = 300;
        plug_box("V1.0.6.6")->set_faults(slow);
        MainWindowWidget window;
        auto *status = part<QLabel>(window, "lb_new_status");
        auto *device = part<QLabel>(window, "lb_new_device");
        // Known leftovers in both labels, so that a refresh which does not replace them is
        // noticed.
        status->setText("an earlier result");
        device->setText("an earlier box");
        QStringList statuses;
        QStringList devices_shown;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            statuses << status->text();
            devices_shown << device->text();
        });
        // The timer can fire only once the event loop runs, which is after the slot below has
        // returned. The slot itself therefore has to replace the old texts, or the first sample
        // would still find them.
        sampler.start(20);
        // Only what shows while the refresh runs is sampled.
        connect(&window, &MainWindowWidget::run_ended, &sampler, &QTimer::stop);

        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));

        // Without this the loop below could pass having looked at nothing.
        QVERIFY(statuses.size() > 3);
        const QString looking = window.language_texts().op_msg_refreshing;
        for (const QString &shown : statuses)
            QVERIFY2(shown.startsWith(looking), qPrintable(shown));
        QVERIFY(!devices_shown.contains("an earlier box"));
        QCOMPARE(status->text(), QString("Refresh succeeded, 1 device(s) found"));
    }

    void refresh_with_two_boxes_names_both()
    {
        plug_box("V1.0.6.6");
        plug_box("V1.0.6.7");
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));

        QCOMPARE(window.device_list().size(), 2);
        QCOMPARE(window.device_record_count(), 2);
        QCOMPARE(text_of(window, "lb_new_status"), QString("Refresh succeeded, 2 device(s) found"));
        // With more than one box the version shown is that of the first.
        QCOMPARE(text_of(window, "lb_new_dev_ver"), QString("V1.0.6.6"));
    }

    // A refresh starts from an empty bar, not from the last run's.
    void refresh_empties_the_bar_before_it_looks()
    {
        BoxSimulator *box = plug_box("V1.0.6.6");
        MainWindowWidget window;
        auto *bar = part<QProgressBar>(window, "pb_new_progress");
        bar->setValue(700);
        // Stays at -1 until the box is asked, so the final comparison with 0 also fails if no such
        // frame ever arrives.
        int bar_when_asked = -1;
        connect(box, &BoxSimulator::frame_received, box, [&](quint8 cmd, const QByteArray &) {
            // Only the first 0xB1 frame counts; by a later one the bar may already have moved.
            if (bar_when_asked < 0 && cmd == 0xB1)
                bar_when_asked = bar->value();
        });
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        QCOMPARE(bar_when_asked, 0);
    }

    void refresh_with_nothing_attached_forgets_the_last_box()
    {
        BoxSimulator *box = plug_box("V1.0.6.6");
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        // Makes sure there is a box to forget; otherwise the empty list below would prove nothing.
        QCOMPARE(window.device_list().size(), 1);

        box->stop();
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        const QString no_device = window.language_texts().op_msg_refresh_no_device;
        QVERIFY(window.device_list().isEmpty());
        QCOMPARE(window.device_record_count(), 0);
        // The device fields say there is no box; the status line says why.
        for (const char *name : {"lb_new_status", "lb_show_running_status"})
            QCOMPARE(text_of(window, name), no_device);
        // The fields return to the text they had before the first refresh, so the stopped box's
        // name and version do not stay on view.
        for (const char *name : {"lb_new_device", "lb_new_dev_ver"})
            QCOMPARE(text_of(window, name), window.language_texts().pan_left_lb_msg_wait_refresh);
        QCOMPARE(text_of(window, "lb_show_version_box"), window.language_texts().pan_left_lb_msg_wait_refresh);
        // A refresh that finds nothing must also give the controls back, or the user could not try
        // again.
        QVERIFY(controls_enabled(window));
    }

    void older_panel_refresh_fills_the_port_list_and_the_unit_versions()
    {
        BoxSimulator *box = plug_box("V1.0.6.6");
        ModalCloser closer;
        MainWindowWidget window;
        window.on_btn_refresh_device_clicked();
        QVERIFY(run_to_end(window));

        auto *ports = part<QComboBox>(window, "cb_show_valid_com");
        QCOMPARE(ports->count(), 1);
        QCOMPARE(ports->itemText(0), box->link_path() + " : V1.0.6.6");
        QCOMPARE(text_of(window, "lb_show_model_text"), QString("K7Q2A"));
        QCOMPARE(text_of(window, "lb_show_version_text"), QString("V1.0.6.6"));
        QCOMPARE(text_of(window, "lb_show_serial_text"), QString("K7Q2A0000001"));
        // The simulated box carries each unit's code in the second place of its version.
        QCOMPARE(text_of(window, "lb_show_version_box"), QString("V1.3.0.6"));
        QCOMPARE(text_of(window, "lb_show_version_tx1"), QString("V1.1.0.6"));
        QCOMPARE(text_of(window, "lb_show_version_rx"), QString("V1.2.0.6"));
        QCOMPARE(text_of(window, "lb_show_rx_rtx"), QString("V1.0.6.5"));
        // This panel's status line gets a text without a number; the number of boxes found is told
        // in the dialog below. After a refresh from the visible panel the same label carries the
        // number itself.
        QCOMPARE(text_of(window, "lb_show_running_status"), window.language_texts().op_msg_refresh_finish);
        QTRY_COMPARE(closer.count(), 1);
        QCOMPARE(closer.seen().first().message, QString("Refresh succeeded, 1 device(s) found"));
        // The visible panel's device list is not touched by the older panel.
        QVERIFY(window.device_list().isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates before the tests run. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindowwidget.moc"
