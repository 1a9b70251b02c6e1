/*
 * Drives the direct burn dialog through its named child widgets and compares what it shows with
 * what the simulated box received. QtTest calls init() and cleanup() around each data row, so a
 * row starts with its own installation and box. Burn tests choose or type a file and hand the
 * dialog to burn_and_watch(), which samples it on a timer; first_showing() and first_success()
 * then search those samples for a result. Refusal tests read the modal toast through a
 * ModalWatcher or ModalCloser instead. The closing tests open the box's port a second time to
 * learn whether the dialog has let go of it.
 */
#include "offscreen_leaks.h"

#include "window/burnfiledialog.h"
#include "choosingfile.h"
#include "widgetparts.h"
#include "windowfixture.h"
#include "modalcloser.h"
#include "modalwatcher.h"
#include "shorttimings.h"
#include "window/toast.h"
#include "utilities/uart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

// Lets EngineResult be a column of a test table: addColumn() and QFETCH keep the cells by
// metatype, which has to be declared before they are used.
Q_DECLARE_METATYPE(EngineResult)

namespace {

// The expected wording is spelled out here instead of being read from LanguageTexts, so a changed
// default text fails these tests. The comparison with LanguageTexts is left to
// every_text_in_every_language().
const QString kWaitingText = QStringLiteral("烧录需要时间，请耐心等候");
const QString kStartText = QStringLiteral("开始烧入");
const QString kBurningText = QStringLiteral("烧录中");
// Ends in a line break because the refused path is appended to it.
const QString kForeignFileText = QStringLiteral("文件路径中没有“K7Q2”，不是本产品的升级文件，未采用：\n");
const QString kNoPortText = QStringLiteral("未选择串口：请关闭此窗口，刷新找到收纳盒后再打开");
// Languages are numbered from 0, so 5 gives the rows 0 to 4. A further language is tested once
// this is raised.
constexpr int kShippedLanguages = 5;

using ChoosingBurnDialog = ChoosingFile<BurnFileDialog>;

// What the dialog showed, looked at every few milliseconds while it works.
struct Sample
{
    // Counted from just before the press on start, on the clock of burn_and_watch().
    qint64 at_msec;
    QString result;
    QString start_text;
    bool start_enabled;
    bool file_enabled;
    // The bar's raw value from 0 to 1000, not a percentage.
    int bar;
};

}

// The direct burn dialog on its own, against a simulated box: its look, the
// file choice, the refusals before a burn, and the burn with its result.
class TestBurnFileDialog : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // Writes a patterned file into the private installation and returns its path; the folder must
    // exist already, and size 0 gives an empty file. QVERIFY cannot be used here because it
    // returns without a value, so a failed write ends the run through qFatal.
    QString write_firmware(const QString &name, int size, QByteArray *content = nullptr)
    {
        QByteArray bytes;
        // i * 7 alone repeats after 256 bytes and would make all blocks of 1024 alike. Adding i /
        // 1024 shifts each block by one: byte 0 is 0 and byte 1024 is 7168 + 1, which is 1 in a
        // char. A packet sent twice or out of order therefore changes the content the box
        // receives.
        for (int i = 0; i < size; ++i)
            bytes.append(char(i * 7 + i / 1024));
        const QString path = installation->file_path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        // Lets a caller compare the box's received bytes with the file without reading it back.
        if (content)
            *content = bytes;
        return path;
    }

    // Presses start and records what the dialog shows until the burn and its pause are over.
    static QList<Sample> burn_and_watch(ChoosingBurnDialog &dialog)
    {
        // The samples come back in order of time, which the searches below rely on. A burn that
        // has not ended after 60 seconds shows up in the caller as a missing result.
        QList<Sample> samples;
        QElapsedTimer clock;
        clock.start();
        const auto take_sample = [&] {
            samples.append({clock.elapsed(), part<QLabel>(dialog, "lb_show_burn_result")->text(),
                            part<QPushButton>(dialog, "btn_burn_start")->text(),
                            part(dialog, "btn_burn_start")->isEnabled(), part(dialog, "btn_select_firm")->isEnabled(),
                            part<QProgressBar>(dialog, "progressBar")->value()});
        };
        // Declared after the list and the clock that take_sample refers to, so it is destroyed
        // before them and cannot fire into either.
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, take_sample);
        sampler.start(20);
        part<QPushButton>(dialog, "btn_burn_start")->click();
        // Taken by hand as click() returns, without waiting for the next tick of the timer.
        take_sample();
        // The burn has ended once the dialog takes another one again.
        QTest::qWaitFor([&] { return part(dialog, "btn_burn_start")->isEnabled(); }, 60000);
        // The wait can end between two ticks, so this sample makes sure the list holds the state
        // in which start is enabled again.
        take_sample();
        return samples;
    }

    // The pointer leads into the caller's list and is valid as long as that list is unchanged. A
    // sample at exactly `after` does not count, and the default of -1 admits one taken at 0 ms.
    static const Sample *first_showing(const QList<Sample> &samples, const QString &result, qint64 after = -1)
    {
        for (const Sample &sample : samples)
            if (sample.at_msec > after && sample.result == result)
                return &sample;
        return nullptr;
    }

    // The success line names the file sent, its size and the whole seconds taken.
    static const Sample *first_success(const QList<Sample> &samples, const QString &name, int size)
    {
        // The name is escaped because its dot would otherwise match any character. The anchors
        // demand the whole line: for K7Q2_box.img of 8192 bytes only the number of seconds may
        // vary.
        const QRegularExpression success(QStringLiteral("^烧录成功：已发送 %1（%2 字节），耗时 \\d+ 秒$")
                                             .arg(QRegularExpression::escape(name))
                                             .arg(size));
        for (const Sample &sample : samples)
            if (success.match(sample.result).hasMatch())
                return &sample;
        return nullptr;
    }

private slots:
    void init()
    {
        // A failure here keeps QtTest from running the test function, so the tests can use box and
        // installation without checking them.
        QVERIFY2(set_up_with_box(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        // QtTest calls cleanup() after a failed test function too, so one failure does not leave
        // its surroundings to the next.
        tear_down();
    }

    void widget_tree_data()
    {
        // The rows describe a dialog opened without a port, which is why the result label is
        // expected to show kNoPortText at once.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("panel") << "label_3" << QRect(0, 50, 971, 501) << QString();
        QTest::newRow("close") << "btn_close_dialog" << QRect(890, 80, 50, 50) << QString("×");
        QTest::newRow("result") << "lb_show_burn_result" << QRect(100, 468, 761, 50) << kNoPortText;
        QTest::newRow("choose") << "btn_select_firm" << QRect(700, 170, 161, 41) << QString("选择升级文件");
        QTest::newRow("path") << "lineEdit" << QRect(120, 170, 561, 41) << QString();
        QTest::newRow("port") << "le_port" << QRect(230, 110, 451, 41) << QString();
        QTest::newRow("start") << "btn_burn_start" << QRect(160, 290, 611, 61) << kStartText;
    }

    void widget_tree()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        BurnFileDialog dialog(0, 0, QString(), QString());
        QWidget *widget = part(dialog, qPrintable(name));
        QCOMPARE(widget->geometry(), geometry);
        // Reading the text as a property lets one check serve labels, buttons and line edits
        // alike. A widget without that property would read as an empty string.
        QCOMPARE(widget->property("text").toString(), text);
    }

    void dialog_look_and_place()
    {
        BurnFileDialog dialog(300, 200, QString(), QString());
        QCOMPARE(dialog.size(), QSize(973, 552));
        QCOMPARE(dialog.windowTitle(), QString("Dialog"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        // The dialog stands 45 to the right of and 10 below the coordinates it is given: 300 + 45
        // and 200 + 10.
        QCOMPARE(dialog.pos(), QPoint(345, 210));

        auto *bar = part<QProgressBar>(dialog, "progressBar");
        QCOMPARE(bar->geometry(), QRect(100, 420, 761, 36));
        QCOMPARE(bar->minimum(), 0);
        // With 1000 steps, one step is a tenth of a percent; the burn tests below count in these
        // units.
        QCOMPARE(bar->maximum(), 1000);
        QCOMPARE(bar->value(), 0);
        QVERIFY(bar->isTextVisible());
        // The percentage has room inside the bar's border.
        QVERIFY(bar->font().pointSize() >= 10);
        // With a bar 36 high, the font may be at most 32 high to leave the 4 spare pixels.
        QVERIFY(bar->fontMetrics().height() + 4 <= bar->height());
        // A path can be typed or pasted.
        QVERIFY(!part<QLineEdit>(dialog, "lineEdit")->isReadOnly());
        QVERIFY(part<QPushButton>(dialog, "btn_burn_start")->isDefault());

        // Qt draws children in list order, later ones on top. label_3 has to come first because it
        // covers the area of the controls and would hide those created before it. Children that
        // are not widgets are passed over.
        QStringList stacking;
        for (QObject *child : dialog.children())
            if (child->isWidgetType())
                stacking << child->objectName();
        QCOMPARE(stacking, QStringList({"label_3", "progressBar", "btn_close_dialog", "lb_show_burn_result",
                                        "btn_select_firm", "lineEdit", "btn_burn_start", "lb_port_caption",
                                        "le_port"}));
    }

    // While a transfer runs the start and file buttons are off, and look it.
    void disabled_buttons_look_disabled()
    {
        BurnFileDialog dialog(0, 0, QString(), QString());
        for (const char *name : {"btn_burn_start", "btn_select_firm"}) {
            // Both pictures are of the same button in a dialog that is not shown, since grab()
            // renders without a window on screen. The enabled state is thus what differs between
            // the two middle pixels.
            QWidget *button = part(dialog, name);
            const QPoint middle = button->rect().center();
            const QRgb enabled = button->grab().toImage().pixel(middle);
            button->setEnabled(false);
            const QRgb disabled = button->grab().toImage().pixel(middle);
            QVERIFY2(enabled != disabled, name);
        }
    }

    void file_choice_data()
    {
        // A row has one of three outcomes: the path is taken, it is refused with a toast, or
        // nothing happens because no file was chosen. The rule looks at the whole path and minds
        // the case, so the refused rows also need an installation path without "K7Q2" in it.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("refused");
        QTest::newRow("product image") << "K7Q2_box.img" << true << false;
        QTest::newRow("product folder") << "K7Q2A/box.bin" << true << false;
        QTest::newRow("lower-case name") << "k7q2_box.img" << false << true;
        QTest::newRow("other product") << "other.img" << false << true;
        QTest::newRow("nothing chosen") << "" << false << false;
    }

    // Only files whose path marks them as this product's are taken.
    void file_choice()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, taken);
        QFETCH(bool, refused);
        // One row runs with a port and the others without, so the choice of a file is seen not to
        // depend on having one.
        const bool with_port = QTest::currentDataTag() == QByteArray("product image");
        ChoosingBurnDialog dialog(0, 0, with_port ? box_entry() : QString(), installation->upgrade_ini());
        // A first, valid choice fills the path field, so that a refused or cancelled second choice
        // can be seen to leave it as it was.
        const QString previous = write_firmware("K7Q2_previous.img", 16);
        dialog.next_choice = previous;
        part<QPushButton>(dialog, "btn_select_firm")->click();
        // The file dialog opens where the shipped configuration's packages are built.
        QCOMPARE(dialog.asked, QStringList({"选择升级文件", QFileInfo(installation->upgrade_ini()).absolutePath(),
                                            "升级文件 (*.img *.bin)"}));

        // Made after the first choice, so it counts the toasts of the second one.
        ModalCloser closer;
        QString path;
        if (!chosen.isEmpty()) {
            // The row with a folder in its name needs that folder, and write_firmware() does not
            // create it.
            QDir().mkpath(QFileInfo(installation->file_path(chosen)).absolutePath());
            path = write_firmware(chosen, 16);
        }
        // For the row without a name the path is still empty, which stands for a cancelled file
        // dialog.
        dialog.next_choice = path;
        part<QPushButton>(dialog, "btn_select_firm")->click();
        QCOMPARE(part<QLineEdit>(dialog, "lineEdit")->text(), taken ? path : previous);
        // A refused file is named, with the rule it breaks.
        QTRY_COMPARE(closer.count(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(closer.seen().first().message, kForeignFileText + path);
    }

    // A file that cannot reach the box whole is named with what is wrong
    // with it; "%1" stands for the chosen path.
    void start_is_refused_before_anything_is_sent_data()
    {
        QTest::addColumn<bool>("with_port");
        // -1: none chosen; -2: deleted once chosen; -3: a folder; -4, -5, -6: a file of
        // another product's name, typed in, of 20 MiB, empty and of 1 KiB
        QTest::addColumn<qint64>("file_size");
        QTest::addColumn<QString>("typed");     // typed into the path field instead of chosen
        QTest::addColumn<QString>("notice");
        // How long the toast is expected to stay; the test allows a margin on both sides.
        QTest::addColumn<int>("shown_msec");
        QTest::newRow("no file") << true << qint64(-1) << "" << "文件路径异常！" << 1000;
        QTest::newRow("blanks only") << true << qint64(-1) << "   " << "文件路径异常！" << 1000;
        // A file that is not there is missing first, whatever its name.
        QTest::newRow("missing file of another product") << true << qint64(-1) << "/fw/other.img"
                                                         << "文件不存在：\n/fw/other.img" << 3000;
        // The repeated part has 28 characters, so 112 of them stand before "20MiB.img". The notice
        // has to carry the path whole, however long it is.
        QTest::newRow("missing 20 MiB-named file with a long name")
            << true << qint64(-1) << "/fw/" + QString("firmware-of-another-product-").repeated(4) + "20MiB.img"
            << "文件不存在：\n/fw/" + QString("firmware-of-another-product-").repeated(4) + "20MiB.img" << 3000;
        // This row and the next two fix the order of the checks: size and emptiness are reported
        // ahead of a foreign name, which is named when nothing else is wrong with the file. 20 MiB
        // are 20 * 1024 * 1024 = 20971520 bytes.
        QTest::newRow("another product's 20 MiB file") << true << qint64(-4) << "" << "文件过大：20971520 字节，收纳盒最多接收 16777215 字节（16 MiB 以下）：\n%1" << 3000;
        QTest::newRow("another product's empty file") << true << qint64(-5) << "" << "文件为空，没有可烧录的内容：\n%1" << 3000;
        QTest::newRow("another product's good file") << true << qint64(-6) << "" << kForeignFileText + "%1" << 3000;
        // The file itself is good here, which leaves the missing port as the reason for the
        // refusal.
        QTest::newRow("no port") << false << qint64(1024) << "" << "初始化异常，请关掉刷新出串口后重新打开" << 3000;
        QTest::newRow("file deleted once chosen") << true << qint64(-2) << "" << "文件不存在：\n%1" << 3000;
        QTest::newRow("a folder") << true << qint64(-3) << "" << "所选的是文件夹，不是文件：\n%1" << 3000;
        QTest::newRow("empty file") << true << qint64(0) << "" << "文件为空，没有可烧录的内容：\n%1" << 3000;
        // 16 * 1024 * 1024 is 16777216, one byte more than the largest size accepted.
        QTest::newRow("16 MiB") << true << qint64(16 * 1024 * 1024) << ""
                                << "文件过大：16777216 字节，收纳盒最多接收 16777215 字节（16 MiB 以下）：\n%1" << 3000;
        // The size is 4294967296 + 2048. Cut to 32 bits it would read as 2048 and pass, so this
        // row fails if the size is narrowed anywhere on its way to the check.
        QTest::newRow("4 GiB and 2 KiB, sparse")
            << true << qint64(0x100000000LL + 2048) << ""
            << "文件过大：4294969344 字节，收纳盒最多接收 16777215 字节（16 MiB 以下）：\n%1" << 3000;
    }

    void start_is_refused_before_anything_is_sent()
    {
        QFETCH(bool, with_port);
        QFETCH(qint64, file_size);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QFETCH(int, shown_msec);
        ChoosingBurnDialog dialog(300, 200, with_port ? box_entry() : QString(), installation->upgrade_ini());
        // The codes -4, -5 and -6 are the files of another product's name; the remaining codes and
        // real sizes use a name that the choice accepts.
        const bool foreign = file_size <= -4;
        const QString path = installation->file_path(foreign ? "other-product.img" : "K7Q2_box.img");
        if (foreign) {
            QFile file(path);
            const qint64 sizes[] = {20 * 1024 * 1024, 0, 1024};
            // Turns the code into an index: -4 gives 0 (20 MiB), -5 gives 1 (empty) and -6 gives 2
            // (1 KiB). resize() sets the length without writing the content.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(sizes[-file_size - 4]));
            // Hands the path to the common step below that types into the field, since choosing
            // this file would be refused.
            typed = path;
        } else if (file_size != -1) {
            if (file_size == -3) {
                QVERIFY(QDir().mkdir(path));
            } else {
                QFile file(path);
                // The file to be deleted gets one byte, so that it is an ordinary, non-empty file
                // at the time it is chosen.
                QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(file_size == -2 ? 1 : file_size));
            }
            // A good file is chosen (and may go away later); a bad one is typed,
            // since the choice itself would refuse it.
            if (file_size == -2 || file_size == 1024) {
                dialog.next_choice = path;
                part<QPushButton>(dialog, "btn_select_firm")->click();
            } else {
                part<QLineEdit>(dialog, "lineEdit")->setText(path);
            }
            QCOMPARE(part<QLineEdit>(dialog, "lineEdit")->text(), path);
            if (file_size == -2)
                QVERIFY(QFile::remove(path));
        }
        if (!typed.isEmpty())
            part<QLineEdit>(dialog, "lineEdit")->setText(typed);
        // Rows whose notice has no "%1" pass through unchanged, whereas arg() would warn about the
        // missing place marker.
        notice.replace("%1", path);

        QElapsedTimer clock;
        QString message;
        QRect place;
        bool closes_on_click = false;
        // Becomes null if the toast is deleted. The wait below takes a deleted toast and a hidden
        // one both as closed.
        QPointer<Toast> shown;
        // Copies what is needed while the toast is up and does not close it, so that its own timer
        // has to. A failing QVERIFY in here leaves just this callback, and the comparisons after
        // the wait then see the empty values.
        ModalWatcher watcher([&](QWidget *modal) {
            auto *toast = qobject_cast<Toast *>(modal);
            QVERIFY(toast);
            shown = toast;
            message = toast->message();
            place = toast->geometry();
            closes_on_click = toast->closes_on_click();
        });
        clock.start();
        part<QPushButton>(dialog, "btn_burn_start")->click();
        QTRY_VERIFY_WITH_TIMEOUT(watcher.count() == 1 && (!shown || !shown->isVisible()), 10000);
        // Read as soon as the toast is gone. The check allows from nine tenths to twice the
        // expected time, which is 2700 to 6000 ms for a toast of 3000.
        const qint64 closed_at = clock.elapsed();

        QCOMPARE(watcher.count(), 1);
        QCOMPARE(message, notice);
        // Toasts appear next to the window that opened the dialog, as far as the screen allows.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.contains(place));
        // The wanted place is 200 right of and 100 below the coordinates given to the dialog.
        // QRect::right() is the last column inside, hence the + 1: on a screen 800 wide from 0, a
        // toast 400 wide would move from 500 to 400.
        QCOMPARE(place.topLeft(), QPoint(qMin(500, screen.right() + 1 - place.width()),
                                         qMin(300, screen.bottom() + 1 - place.height())));
        QVERIFY(closes_on_click);
        // The toast goes away by itself, about its time after the press.
        QVERIFY2(closed_at >= shown_msec * 9 / 10 && closed_at <= shown_msec * 2, qPrintable(QString::number(closed_at)));
        QCOMPARE(box->request_count(0xA1), 0);
        // The refusal is told by the toast alone; the result label keeps the text it had on
        // opening.
        QCOMPARE(part<QLabel>(dialog, "lb_show_burn_result")->text(), with_port ? kWaitingText : kNoPortText);
    }

    void successful_burn_keeps_its_result_until_the_next_burn()
    {
        BoxFaults faults;
        faults.ack_delay_ms = 30;  // long enough to watch the dialog during the transfer
        box->set_faults(faults);
        // Left without short_timings(), because the pause after the burn is itself measured below.
        ChoosingBurnDialog dialog(0, 0, box_entry(), installation->upgrade_ini());
        QByteArray content;
        dialog.next_choice = write_firmware("K7Q2_box.img", 8 * 1024, &content);
        part<QPushButton>(dialog, "btn_select_firm")->click();
        // valueChanged comes only when the value differs, so setting a bar that is already at 0
        // back to 0 adds no entry. With 8 KiB in packets of 1024 bytes, the first entry is 1000 /
        // 8 = 125.
        QList<int> bar_values;
        connect(part<QProgressBar>(dialog, "progressBar"), &QProgressBar::valueChanged,
                [&bar_values](int value) { bar_values << value; });

        const QList<Sample> samples = burn_and_watch(dialog);

        // Eight packets fill the whole bar when the dialog sends a file on its own.
        QCOMPARE(bar_values, QList<int>({125, 250, 375, 500, 625, 750, 875, 1000}));
        QCOMPARE(box->received_file(), content);
        QCOMPARE(box->received_file_name(), QString("K7Q2_box.img"));

        // Without this flag the loop would also pass if no sample had caught the transfer.
        bool watched_transfer = false;
        for (const Sample &sample : samples) {
            if (sample.start_text != kBurningText)
                continue;
            watched_transfer = true;
            QVERIFY(!sample.start_enabled);
            QVERIFY(!sample.file_enabled);
        }
        QVERIFY(watched_transfer);

        const Sample *result = first_success(samples, "K7Q2_box.img", 8 * 1024);
        QVERIFY(result);
        // The caption returns together with the result, while the button itself stays off until
        // the pause is over.
        QCOMPARE(result->start_text, kStartText);
        QCOMPARE(result->bar, 1000);
        QVERIFY(!result->start_enabled);
        // Five seconds before the dialog takes another burn; the result stays after them.
        const auto ready = std::find_if(samples.begin(), samples.end(), [result](const Sample &sample) {
            return sample.at_msec > result->at_msec && sample.start_enabled;
        });
        QVERIFY(ready != samples.end());
        // Both moments are known only to the nearest sample, about 20 ms apart, so slightly under
        // five seconds is accepted; the wide upper bound leaves room for a slow machine.
        const qint64 held_for = ready->at_msec - result->at_msec;
        QVERIFY2(held_for >= 4800 && held_for <= 9000, qPrintable(QString::number(held_for)));
        // The waiting text must not come back over the result, neither during the pause nor at its
        // end.
        QVERIFY(!first_showing(samples, kWaitingText, result->at_msec));

        const QString shown = part<QLabel>(dialog, "lb_show_burn_result")->text();
        QVERIFY2(shown.contains("K7Q2_box.img") && shown.contains(QString::number(8 * 1024)), qPrintable(shown));
        QCOMPARE(part<QPushButton>(dialog, "btn_burn_start")->text(), kStartText);
        QCOMPARE(part<QProgressBar>(dialog, "progressBar")->value(), 1000);
        QVERIFY(part(dialog, "btn_burn_start")->isEnabled());
        QVERIFY(part(dialog, "btn_select_firm")->isEnabled());
    }

    // A path copied from a file manager arrives as a file URL, often with blanks around it.
    void pasted_file_url_is_burnt()
    {
        ChoosingBurnDialog dialog(0, 0, box_entry(), installation->upgrade_ini());
        dialog.set_timings(short_timings());
        QByteArray content;
        // The name has a blank inside, which must survive although the blanks around the URL are
        // dropped.
        const QString path = write_firmware("K7Q2 box.img", 2 * 1024, &content);
        part<QLineEdit>(dialog, "lineEdit")->setText("  " + QUrl::fromLocalFile(path).toString() + " ");

        const QList<Sample> samples = burn_and_watch(dialog);

        QVERIFY(first_success(samples, "K7Q2 box.img", 2 * 1024));
        QCOMPARE(box->received_file(), content);
        QCOMPARE(box->received_file_name(), QString("K7Q2 box.img"));
    }

    void box_that_stops_acknowledging_shows_the_timeout_result()
    {
        // The box takes the header and then goes quiet from the first packet on.
        connect(box, &BoxSimulator::frame_received, box, [this](quint8 cmd, const QByteArray &) {
            // Frames before the first packet pass untouched. The fault then stays set, so the
            // repeated packet goes unanswered as well.
            if (cmd != 0xA3)
                return;
            BoxFaults faults;
            faults.silent = true;
            box->set_faults(faults);
        });
        ChoosingBurnDialog dialog(0, 0, box_entry(), installation->upgrade_ini());
        dialog.set_timings(short_timings());
        // Three packets long, so a dialog that went on to the second one would push the count
        // checked below past 2.
        dialog.next_choice = write_firmware("K7Q2_box.img", 3 * 1024);
        part<QPushButton>(dialog, "btn_select_firm")->click();

        const QList<Sample> samples = burn_and_watch(dialog);

        const Sample *result = first_showing(samples, "烧录失败，等待收纳盒接收超时，可能设备已断开 -3");
        QVERIFY(result);
        // A bar still at 0 shows that not even the first packet was acknowledged.
        QCOMPARE(result->bar, 0);
        // The first packet went out twice: once, and once more after its time ran out.
        QCOMPARE(box->request_count(0xA3), 2);
        // The failure stays until the next burn.
        QCOMPARE(part<QLabel>(dialog, "lb_show_burn_result")->text(), result->result);
        QCOMPARE(part<QPushButton>(dialog, "btn_burn_start")->text(), kStartText);
        QVERIFY(part(dialog, "btn_burn_start")->isEnabled());
    }

    // Every text of the dialog comes from the operator's language.
    void every_text_in_every_language_data()
    {
        QTest::addColumn<int>("language");
        for (int language = 0; language < kShippedLanguages; ++language)
            QTest::addRow("language %d", language) << language;
    }

    void every_text_in_every_language()
    {
        QFETCH(int, language);
        // Declared before the dialog, so the texts are destroyed after it.
        LanguageTexts texts;
        texts.load_language(language);
        ChoosingBurnDialog dialog(0, 0, QString(), installation->upgrade_ini());
        dialog.use_language(texts);
        QCOMPARE(text_of(dialog, "lb_port_caption"), texts.op_msg_direct_port_caption);
        QCOMPARE(text_of(dialog, "lb_show_burn_result"), texts.op_msg_direct_no_port);
        QCOMPARE(part<QPushButton>(dialog, "btn_select_firm")->text(), texts.op_msg_direct_choose_file);
        QCOMPARE(part<QPushButton>(dialog, "btn_burn_start")->text(), texts.op_msg_direct_start);
        QCOMPARE(part<QLineEdit>(dialog, "lineEdit")->placeholderText(), texts.op_msg_direct_path_placeholder);
        // A screen reader names the bar, which shows no words of its own.
        QCOMPARE(part(dialog, "progressBar")->accessibleName(), texts.pan_right_lb_progress);
        // An empty choice cancels the file dialog; what matters here is what it was asked.
        dialog.next_choice = QString();
        part<QPushButton>(dialog, "btn_select_firm")->click();
        // asked holds the title, the folder and the filter in that order. value() gives an empty
        // string if the list is shorter, which fails the comparison instead of stopping the
        // program.
        QCOMPARE(dialog.asked.value(0), texts.op_msg_direct_choose_file);
        QCOMPARE(dialog.asked.value(2), texts.op_msg_direct_file_filter);
        // A translation may change the words of the filter but not the patterns in brackets, which
        // select the files.
        QVERIFY(texts.op_msg_direct_file_filter.endsWith("(*.img *.bin)"));

        // This path is deliberately not created, unlike the four that follow.
        const QString missing = installation->file_path("K7Q2_none.img");
        const QString folder = installation->file_path("K7Q2_folder");
        QVERIFY(QDir().mkdir(folder));
        const QString empty = write_firmware("K7Q2_empty.img", 0);
        const QString large = installation->file_path("K7Q2_large.img");
        QFile large_file(large);
        QVERIFY(large_file.open(QIODevice::WriteOnly) && large_file.resize(20 * 1024 * 1024));
        const QString foreign = write_firmware("other.img", 16);
        QCOMPARE(dialog.file_problem_text(missing), texts.op_msg_direct_file_missing + "\n" + missing);
        QCOMPARE(dialog.file_problem_text(folder), texts.op_msg_direct_file_directory + "\n" + folder);
        QCOMPARE(dialog.file_problem_text(empty), texts.op_msg_direct_file_empty + "\n" + empty);
        QString too_large = texts.op_msg_direct_file_too_large;
        too_large.replace("%1", "20971520").replace("%2", "16777215");
        QCOMPARE(dialog.file_problem_text(large), too_large + "\n" + large);
        QCOMPARE(dialog.file_problem_text(foreign), texts.op_msg_direct_foreign_file + "\n" + foreign);
        // The same engine result gets a different text when the link error says the port is gone;
        // the code -3 at the end stays.
        QCOMPARE(dialog.result_text(EngineResult::kBoxTimedOut, LinkError::kTimedOut), texts.error_msg_3 + " -3");
        QCOMPARE(dialog.result_text(EngineResult::kBoxTimedOut, LinkError::kPortGone),
                 texts.op_msg_burn_port_gone + " -3");

        // Without a port a start press says to find one first, in the language.
        ModalCloser closer;
        // The typed file is empty, yet the toast expected is the one about the missing port: the
        // port is checked before the file. The second press, with no path, shows that a missing
        // path is reported even before the port.
        part<QLineEdit>(dialog, "lineEdit")->setText(empty);
        part<QPushButton>(dialog, "btn_burn_start")->click();
        // Waits for the first toast to be seen and closed before the second press, so that the two
        // messages arrive in a known order.
        QTRY_COMPARE(closer.count(), 1);
        part<QLineEdit>(dialog, "lineEdit")->clear();
        part<QPushButton>(dialog, "btn_burn_start")->click();
        QTRY_COMPARE(closer.count(), 2);
        QCOMPARE(closer.seen().at(0).message, texts.op_msg_direct_no_engine);
        QCOMPARE(closer.seen().at(1).message, texts.op_msg_direct_no_path);
        // These texts do not come up in the steps above, so it is only checked that the language
        // has them.
        for (const QString &text : {texts.op_msg_direct_waiting, texts.op_msg_direct_burning,
                                    texts.op_msg_direct_prepare_failed, texts.op_msg_direct_file_unreadable,
                                    texts.op_msg_direct_file_not_regular, texts.op_msg_direct_succeeded})
            QVERIFY(!text.isEmpty());
    }

    void results_are_named_from_the_burn_table_data()
    {
        QTest::addColumn<EngineResult>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("chip type") << EngineResult::kChipTypeRefused << "烧录失败，发送芯片类型返回错误 -5";
        QTest::newRow("file") << EngineResult::kFileRefused << "烧录失败，文件错误 -7";
        // -10 shares its general wording with the two rows below, which have no entry of their
        // own; there the number is what tells the results apart.
        QTest::newRow("last entry") << EngineResult::kStoredPackageNotBurnt << "烧录失败 -10";
        QTest::newRow("beyond the table") << EngineResult(-11) << "烧录失败 -11";
        QTest::newRow("not a failure code") << EngineResult(3) << "烧录失败 3";
    }

    void results_are_named_from_the_burn_table()
    {
        QFETCH(EngineResult, result);
        QFETCH(QString, text);
        // The link error is the same for all rows, so the differences between the texts come from
        // the result.
        QCOMPARE(BurnFileDialog(0, 0, QString(), QString()).result_text(result, LinkError::kWrongReply), text);
    }

    void closing_during_a_burn_stops_it_and_frees_the_port_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("Escape") << true;
    }

    // The burn stops where it stands, the dialog closes once it has returned,
    // and the next refresh finds the port free.
    void closing_during_a_burn_stops_it_and_frees_the_port()
    {
        QFETCH(bool, escape);
        BoxFaults faults;
        faults.ack_delay_ms = 100;  // 64 packets: several seconds of sending
        box->set_faults(faults);
        ChoosingBurnDialog dialog(0, 0, box_entry(), installation->upgrade_ini());
        dialog.next_choice = write_firmware("K7Q2_box.img", 64 * 1024);
        part<QPushButton>(dialog, "btn_select_firm")->click();
        // Shown on screen because the test sends it a key and later asks whether it is still
        // visible.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Set up before the burn starts, so that an early close is recorded and the isEmpty()
        // check below can notice it.
        QSignalSpy finished(&dialog, &QDialog::finished);
        part<QPushButton>(dialog, "btn_burn_start")->click();
        // A bar above 0 means the transfer is under way, so the close falls into the middle of it.
        QTRY_VERIFY(part<QProgressBar>(dialog, "progressBar")->value() > 0);

        QElapsedTimer clock;
        clock.start();
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            part<QPushButton>(dialog, "btn_close_dialog")->click();
        // Open until the burn has returned and let go of the port.
        QVERIFY(finished.isEmpty() && dialog.isVisible());
        QVERIFY(finished.wait(10000));
        // 64 packets at 100 ms take at least 6.4 seconds. Closing within 3 shows that the dialog
        // did not wait for the whole file.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.is_burning());
        // The box must have seen fewer packets than the file has, or the burn ran to its end.
        QVERIFY2(box->request_count(0xA3) < 64, qPrintable(QString::number(box->request_count(0xA3))));
        // The Uart opens the port when it is constructed, so a new one made here tells whether the
        // port is free at this moment.
        Uart after_close(box->link_path());
        QVERIFY(after_close.is_uart_open());
    }

    void destroying_the_dialog_releases_the_port()
    {
        // Held by a pointer so that it can be destroyed in the middle of the test, without being
        // shown or closed first.
        auto dialog = std::make_unique<BurnFileDialog>(0, 0, box_entry(), installation->upgrade_ini());
        Uart while_open(box->link_path());
        // The dialog holds the port from its construction on, and a second open fails meanwhile.
        // Without this check the last one would also pass for a dialog that had not opened the
        // port.
        QVERIFY(!while_open.is_uart_open());
        dialog.reset();
        Uart after_close(box->link_path());
        QVERIFY(after_close.is_uart_open());
    }
};

// Provides main() with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBurnFileDialog)
#include "tst_burnfiledialog.moc"
