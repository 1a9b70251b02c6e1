/*
 * Measures texts against the labels and buttons that show them, using each widget's own font and
 * size, without comparing any pixels. The tests take the texts from a window switched to one
 * language, fill their placeholders with long values and hand them to check, which fails with the
 * reason that misfit returns. The language must be switched before any text is read or measured.
 * The last test scales whole forms down for a small screen and looks at the resulting font sizes
 * instead.
 */
#include "offscreen_leaks.h"

#include "window/burnfiledialog.h"
#include "window/closequestion.h"
#include "window/mainwindowwidget.h"
#include "window/screenfit.h"
#include "window/toast.h"
#include "widgetparts.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QFontDatabase>
#include <QPushButton>
#include <QtTest>

namespace {

// Gives the data rows 0 to 4, which are also the indexes in the window's language box.
constexpr int kShippedLanguages = 5;
// The smallest text the window may show at its design size.
constexpr qreal kSmallestPoint = 10.0;
// Padding and border of the visible panel's buttons, each side (their style sheet).
constexpr int kButtonFrame = 6 + 1;
// Four digits, to measure the texts with a longer run time than a short run would give.
const int kManySeconds = 9999;

// Works on its own copy and replaces every %d; a text without one comes back unchanged, so lists
// that mix both kinds can go through it.
QString with_number(QString text, int number)
{
    return text.replace(QLatin1String("%d"), QString::number(number));
}

// Why the text does not fit the label as it is laid out, or empty when it does.
QString misfit(QLabel *label, const QString &text)
{
    // Style sheet fonts are applied when a widget is polished, which normally happens on showing
    // it. The window is not shown by these tests, so without this call the default font could be
    // measured.
    label->ensurePolished();
    // pointSizeF gives -1 for a font sized in pixels, so such a label is reported here as well.
    if (label->font().pointSizeF() < kSmallestPoint)
        return QStringLiteral("font below %1 pt").arg(kSmallestPoint);
    const QRect room = label->contentsRect();
    // With the wrap flag, boundingRect breaks lines at the width of the room and grows downwards;
    // without it, a long text grows sideways.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = label->fontMetrics().boundingRect(room, flags, text);
    if (needed.width() > room.width() || needed.height() > room.height())
        return QStringLiteral("needs %1 x %2 in %3 x %4")
            .arg(needed.width())
            .arg(needed.height())
            .arg(room.width())
            .arg(room.height());
    return QString();
}

// A button's text is one line, so only its advance and the font height count. The caller passes
// the padding and border of one side: a text 100 wide with a frame of 7 needs 114, and a button
// 110 wide is reported.
QString misfit(QPushButton *button, const QString &text, int frame)
{
    button->ensurePolished();
    if (button->font().pointSizeF() < kSmallestPoint)
        return QStringLiteral("font below %1 pt").arg(kSmallestPoint);
    const int needed = button->fontMetrics().horizontalAdvance(text) + 2 * frame;
    if (needed > button->width() || button->fontMetrics().height() > button->height())
        return QStringLiteral("needs %1 in %2").arg(needed).arg(button->width());
    return QString();
}

// Asks for a family that covers Simplified Chinese; open_language takes the answer for Japanese
// too.
bool has_cjk_font()
{
    return !QFontDatabase().families(QFontDatabase::SimplifiedChinese).isEmpty();
}

}

// Every text of every shipped language, measured with the font of the place
// it is shown in, at the window's design size: nothing clipped, cut short or
// wrapped where a caption must stay on one line.
class TestTextFit : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // An empty text fits anywhere, so it is refused first; otherwise a missing translation would
    // pass. A failed QVERIFY2 returns from this helper alone: the test is marked failed but goes
    // on, so one run can report misfits in several widgets, with the first bad text of each.
    void check(QLabel *label, const QStringList &shown)
    {
        for (const QString &text : shown) {
            QVERIFY2(!text.isEmpty(), qPrintable(label->objectName()));
            const QString why = misfit(label, text);
            QVERIFY2(why.isEmpty(), qPrintable(label->objectName() + ": \"" + text + "\" " + why));
        }
    }

    void check(QPushButton *button, const QString &text, int frame)
    {
        QVERIFY2(!text.isEmpty(), qPrintable(button->objectName()));
        const QString why = misfit(button, text, frame);
        QVERIFY2(why.isEmpty(), qPrintable(button->objectName() + ": \"" + text + "\" " + why));
    }

    // Loads the language into a window, or skips a language whose letters
    // this machine has no font for (the measure would be of empty boxes).
    void open_language(MainWindowWidget &window, int language)
    {
        if ((language == 0 || language == 3) && !has_cjk_font())
            QSKIP("no font with Chinese and Japanese letters (fonts-wqy-microhei) on this machine");
        // Switching through the language box takes the window's own path; the comparison below
        // then proves that the texts really changed, since everything measured afterwards is read
        // from them.
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
        QCOMPARE(window.language_texts().lang_index, language);
    }

private slots:
    // QtTest calls init and cleanup around every data row, so each language starts from a fresh
    // fixture.
    void init()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    // Shared by the data functions below. QtTest does not run slots whose names end in _data as
    // tests, so this one never counts as a test itself.
    void every_language_data()
    {
        QTest::addColumn<int>("language");
        for (int language = 0; language < kShippedLanguages; ++language)
            QTest::addRow("language %d", language) << language;
    }

    void window_texts_fit_their_places_data()
    {
        every_language_data();
    }

    void window_texts_fit_their_places()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        open_language(window, language);
        // A reference into the window, so it is valid only while the window lives.
        const LanguageTexts &texts = window.language_texts();

        // Captions and the header stay on one line.
        for (const char *name : {"lb_new_dev_type_left", "lb_new_dev_ver_left", "lb_new_status_left",
                                 "lb_top_pan_company_name", "lb_new_device", "lb_new_dev_ver"})
            QVERIFY2(!part<QLabel>(window, name)->wordWrap(), name);
        // misfit accepts a second line when a label wraps and is tall enough, hence the wrap flags
        // checked above; from here on, a caption that is too long shows up as too wide.
        check(part<QLabel>(window, "lb_new_dev_type_left"), {texts.pan_left_lb_device_type});
        check(part<QLabel>(window, "lb_new_dev_ver_left"), {texts.pan_left_lb_device_version});
        check(part<QLabel>(window, "lb_new_status_left"), {texts.pan_right_lb_status_bar});
        check(part<QLabel>(window, "lb_top_pan_company_name"), {texts.pan_top_company_name});
        // This label and the next show either the waiting text or a value, so both kinds are
        // measured.
        check(part<QLabel>(window, "lb_new_device"), {texts.pan_left_lb_msg_wait_refresh, "Pelo 220"});
        check(part<QLabel>(window, "lb_new_dev_ver"), {texts.pan_left_lb_msg_wait_refresh, "V1.0.6.6"});
        check(part<QLabel>(window, "lb_top_pan_show_lang"), {texts.pan_top_show_lang});
        check(part<QPushButton>(window, "btn_new_refresh"), texts.pan_right_btn_refresh, kButtonFrame);
        check(part<QPushButton>(window, "btn_new_start_upg"), texts.pan_right_btn_start_burn, kButtonFrame);

        // The status line wraps, within its room, every text it shows.
        QStringList status = {texts.op_msg_status_idle,
                              texts.op_msg_refreshing + QStringLiteral("●●●"),
                              texts.op_msg_burning + QStringLiteral("●●●"),
                              texts.op_msg_refresh_no_device,
                              with_number(texts.op_msg_refresh_have_device, 99)};
        // All results go in with the long run time, including those that carry no number.
        for (const QString &result : texts.error_msgs)
            status << with_number(result, kManySeconds);
        status << with_number(texts.op_msg_upgrade_verified, kManySeconds);
        // A failed end: its headline, with the reason and the next step under it.
        const QStringList headlines = {texts.op_msg_fail_head_preparing,    texts.op_msg_fail_head_burning,
                                       texts.op_msg_fail_head_port,         texts.op_msg_fail_head_box_not_back,
                                       texts.op_msg_fail_head_box_reported, texts.op_msg_fail_head_box_silent,
                                       texts.op_msg_fail_head_versions,     texts.op_msg_fail_head_box_back_silent};
        // The status label may wrap, so check alone would let a headline take two lines; its plain
        // advance is compared with the label's width first.
        for (const QString &headline : headlines)
            QVERIFY2(part<QLabel>(window, "lb_new_status")->fontMetrics().horizontalAdvance(headline)
                         <= part<QLabel>(window, "lb_new_status")->width(),
                     qPrintable(headline + ": more than one line"));
        check(part<QLabel>(window, "lb_new_status"), status + headlines);

        // Under it, after a failure, the reason with its code.
        QStringList reasons;
        // Entry 0 of error_msgs is left out here, although the status line above was measured with
        // it. Each reason is measured with a code of three characters and the long run time behind
        // it, as one string.
        for (const QString &reason : texts.error_msgs.mid(1) + QStringList{texts.op_msg_fail_box_not_back,
                                                                         texts.op_msg_fail_box_reported,
                                                                         texts.op_msg_fail_box_silent,
                                                                         texts.op_msg_fail_versions,
                                                                         texts.op_msg_check_nothing_compared,
                                                                         texts.op_msg_fail_box_back_silent})
            reasons << reason + QStringLiteral(" (-10) · ") + with_number(texts.op_msg_fail_ran, kManySeconds);
        // A version not confirmed names its unit and both versions.
        reasons << texts.op_msg_fail_versions + QStringLiteral(" (17): ")
                       + QString(texts.op_msg_fail_unit_differs).replace("%1", "TX2 RTX").replace("%2", "V-12.-12.-12.-12")
                             .replace("%3", "V1.2.0.7") + QStringLiteral(" · ") + with_number(texts.op_msg_fail_ran, kManySeconds);
        // Under a verified end, the case unit's versions, at their longest.
        reasons << QString(texts.op_msg_case_unit_versions)
                       .replace("%1", "V-12.-12.-12.-12")
                       .replace("%2", "V-12.-12.-12.-12");
        // This label carries three kinds of text: reasons with a code, the unit that differs with
        // both its versions, and the versions shown after a verified end. All have to fit the same
        // room.
        check(part<QLabel>(window, "lb_new_failure_reason"), reasons);
        check(part<QLabel>(window, "lb_new_next_step"),
              {texts.op_msg_hint_retry, texts.op_msg_hint_box_silent, texts.op_msg_hint_port_lost,
               texts.op_msg_hint_port_not_opened, texts.op_msg_hint_box_not_back, texts.op_msg_hint_port_forbidden,
               texts.op_msg_hint_port_held, texts.op_msg_hint_box_back_silent, texts.op_msg_hint_send_slow});
        // A refused firmware set's step, with the longest names it can carry.
        QStringList steps;
        // QString::replace changes the string in place and the texts are const, so each step is
        // copied first. A step without %2 is simply left as it is.
        for (const QString &step : {texts.op_msg_hint_firmware_unsigned, texts.op_msg_hint_firmware_altered,
                                    texts.op_msg_hint_firmware_model_mismatch, texts.op_msg_hint_firmware_other})
            steps << QString(step).replace("%1", "firmware/tx/tx_01/txapp.bin").replace("%2", "K7Q2B");
        steps << QString(texts.op_msg_hint_firmware_untrusted).replace("%1", "a1b2:c3d4:e5f6:0718").replace("%2", "K7Q2B");
        check(part<QLabel>(window, "lb_new_next_step"), steps);

        // The line above says what a run is doing, or warns.
        QStringList notices = {texts.op_msg_refresh_no_device, texts.error_msg_10};
        // The mark, the stage with its elapsed seconds and the time left are measured joined
        // together, because parts that fit one by one can still be too long as a whole.
        for (const QString &stage : {texts.op_msg_stage_preparing, texts.op_msg_stage_burning,
                                     texts.op_msg_stage_waiting_for_box, texts.op_msg_stage_following_box,
                                     texts.op_msg_stage_verifying, texts.op_msg_wait_port_back,
                                     texts.op_msg_wait_box_ready, texts.op_msg_wait_box_report,
                                     texts.op_msg_wait_port_reopen})
            notices << QStringLiteral("◐ ") + with_number(stage, kManySeconds)
                           + with_number(texts.op_msg_wait_left, 480);
        // While the package goes out: its pace and the time left.
        notices << QStringLiteral("◐ ") + with_number(texts.op_msg_stage_burning, kManySeconds) + QStringLiteral(" · ")
                       + QString(texts.op_msg_send_pace_minutes).replace("%1", "10.5").replace("%2", "59");
        check(part<QLabel>(window, "lb_new_wrong_indicator"), notices);
        // Chinese shows the contact picture with the address under it.
        check(part<QLabel>(window, language == 0 ? "lb_new_contact_address" : "lb_new_contact"),
              {text_of(window, language == 0 ? "lb_new_contact_address" : "lb_new_contact")});
    }

    void dialog_texts_fit_their_places_data()
    {
        every_language_data();
    }

    void dialog_texts_fit_their_places()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        open_language(window, language);
        const LanguageTexts &texts = window.language_texts();

        // The title is read back from the toast, so what is measured is what the toast itself
        // holds.
        Toast help(0, 0, texts.op_msg_open_help_title, texts.main_use_help, false);
        check(part<QLabel>(help, "lb_toast_title"), {help.title()});

        // Built with one of its two messages, yet both are measured below: misfit takes the text
        // as an argument and uses only the label's font, room, alignment and wrapping.
        CloseQuestion question(0, 0, texts.op_msg_close_title, texts.op_msg_close_during_burn,
                               texts.op_msg_close_confirm, texts.op_msg_close_cancel);
        check(part<QLabel>(question, "lb_question_title"), {texts.op_msg_close_title});
        check(part<QLabel>(question, "lb_question_text"),
              {texts.op_msg_close_during_burn, texts.op_msg_close_during_box_upgrade});
        // These buttons are padded by their rounded corners only.
        check(part<QPushButton>(question, "btn_close_anyway"), texts.op_msg_close_confirm, 12);
        check(part<QPushButton>(question, "btn_keep_running"), texts.op_msg_close_cancel, 12);

        // The direct burn dialog, in the same language.
        BurnFileDialog burn(0, 0, QString(), QString());
        // Must come before the result_text calls below, which build their texts inside the dialog.
        burn.use_language(texts);
        check(part<QLabel>(burn, "lb_port_caption"), {texts.op_msg_direct_port_caption});
        QString succeeded = texts.op_msg_direct_succeeded;
        // A long file name, an eight-digit number and two digits stretch the success message.
        succeeded.replace("%1", "K7Q2A_V1.0.6.6.img").replace("%2", "16777215").replace("%3", "99");
        check(part<QLabel>(burn, "lb_show_burn_result"),
              {texts.op_msg_direct_waiting, texts.op_msg_direct_no_port, succeeded,
               burn.result_text(EngineResult::kBoxTimedOut, LinkError::kTimedOut),
               burn.result_text(EngineResult::kBoxTimedOut, LinkError::kPortGone),
               burn.result_text(EngineResult::kFileNameSizeRefused, LinkError::kWrongReply)});
        // The frames differ from button to button and are given by hand; they have to follow the
        // dialog's styling, or the room for the text is judged wrongly.
        check(part<QPushButton>(burn, "btn_select_firm"), texts.op_msg_direct_choose_file, 10);
        // One button shows both the start text and the burning text, so it is measured twice.
        check(part<QPushButton>(burn, "btn_burn_start"), texts.op_msg_direct_start, 30);
        check(part<QPushButton>(burn, "btn_burn_start"), texts.op_msg_direct_burning, 30);
    }

    // On a 1024 x 768 screen everything is scaled down, but no text that the
    // visible panel or a dialog shows gets smaller than 10 pt.
    void no_text_below_ten_points_at_1024_by_768_data()
    {
        every_language_data();
    }

    void no_text_below_ten_points_at_1024_by_768()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        open_language(window, language);
        BurnFileDialog burn(0, 0, QString(), QString());
        burn.use_language(window.language_texts());
        Toast toast(0, 0, QStringLiteral("title"), QStringLiteral("message"), false);
        // The casts give the three forms one common type, which the braced list needs for the
        // loop.
        for (QWidget *form : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&burn),
                              static_cast<QWidget *>(&toast)}) {
            // Each form is expected to have a ScreenFit among its children; without one nothing
            // would be scaled and the size check would say little.
            auto *fit = form->findChild<ScreenFit *>();
            QVERIFY(fit);
            const double factor = ScreenFit::factor_for(form->size(), QSize(1024, 768));
            // Only the main window has to shrink clearly, below 0.9. This keeps the test honest:
            // at a factor near 1 the fonts would hardly change and could not fall below the limit.
            QVERIFY(form != &window || factor < 0.9);
            // Scaling comes before any font is read, as the sizes after it are the ones under
            // test.
            fit->apply(factor);
            // Collected per form, so one failure lists all its widgets that are too small and not
            // just the first.
            QStringList small;
            for (QWidget *widget : form->findChildren<QWidget *>()) {
                // Pictures and the hidden entry button hold no text: their font is never seen.
                const auto *label = qobject_cast<QLabel *>(widget);
                const auto *button = qobject_cast<QAbstractButton *>(widget);
                // Labels and buttons count only while they hold a text; combo boxes and line edits
                // always count, since their content changes in use. Widgets without an object name
                // are passed over. The page lookup uses the main window for all three forms, so
                // for the dialogs it excludes nothing.
                const bool shows_text = (label && !label->text().isEmpty()) || (button && !button->text().isEmpty())
                                        || qobject_cast<QComboBox *>(widget) || qobject_cast<QLineEdit *>(widget);
                // The older panel is never shown.
                if (!shows_text || widget->objectName().isEmpty() || part(window, "page")->isAncestorOf(widget))
                    continue;
                widget->ensurePolished();
                // A font sized in pixels gives -1 and is left out. Otherwise 9.5 pt is reported
                // and exactly 10 pt passes.
                const qreal points = widget->font().pointSizeF();
                if (points > 0 && points < kSmallestPoint)
                    small << QStringLiteral("%1 %2 pt").arg(widget->objectName()).arg(points);
            }
            QVERIFY2(small.isEmpty(), qPrintable(small.join(", ")));
        }
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
