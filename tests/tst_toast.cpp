#include "offscreen_leaks.h"
#include "window/toast.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

class TestToast : public QObject
{
    Q_OBJECT

private:
    static QWidget *part(Toast &toast, const char *name) { return toast.findChild<QWidget *>(name); }

    // A QPlainTextEdit gets its mouse events through its viewport, so the press has to go there
    // rather than to the edit itself. No release follows, so a toast that reacts must do so on the
    // press alone.
    static void press_on(Toast &toast, const char *name)
    {
        QWidget *target = part(toast, name);
        if (auto *text = qobject_cast<QPlainTextEdit *>(target))
            target = text->viewport();
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 10));
    }

private slots:
    void variants_fill_title_and_message_and_sit_beside_the_window()
    {
        Toast plain(10, 20, "no device", true);
        QCOMPARE(plain.title(), QString());
        QCOMPARE(plain.message(), QString("no device"));
        // The toast is placed 200 to the right of and 100 below the point passed in: 10 + 200 =
        // 210 and 20 + 100 = 120.
        QCOMPARE(plain.geometry().topLeft(), QPoint(210, 120));
        QVERIFY(plain.closes_on_click());

        Toast titled(0, 0, "Configure Not Found", "line one\nline two", false);
        QCOMPARE(titled.title(), QString("Configure Not Found"));
        QCOMPARE(titled.message(), QString("line one\nline two"));
        QVERIFY(!titled.closes_on_click());

        // A number after the message selects the timed form, which has no title; a string there
        // would make the first text the title.
        Toast timed(0, 0, "refreshed", 2000, true);
        QCOMPARE(timed.title(), QString());
        QCOMPARE(timed.message(), QString("refreshed"));
    }

    void form_is_a_frameless_translucent_panel()
    {
        Toast toast(0, 0, "text", false);
        QCOMPARE(toast.size(), QSize(715, 405));
        QCOMPARE(toast.windowTitle(), QString("Dialog"));
        QVERIFY(toast.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(toast.testAttribute(Qt::WA_TranslucentBackground));
        // Positions are relative to the form, so the panel leaves 50 rows free above it. The title
        // ends at x = 620, before the button begins at 630, and at y = 135, above the text that
        // begins at 140.
        QCOMPARE(part(toast, "label_3")->geometry(), QRect(0, 50, 711, 351));
        QCOMPARE(part(toast, "pte_show_msg")->geometry(), QRect(40, 140, 631, 231));
        QCOMPARE(part(toast, "pushButton")->geometry(), QRect(630, 80, 50, 50));
        QCOMPARE(part(toast, "lb_toast_title")->geometry(), QRect(40, 64, 581, 72));
        QCOMPARE(qobject_cast<QPushButton *>(part(toast, "pushButton"))->text(), QString("×"));
        auto *text = qobject_cast<QPlainTextEdit *>(part(toast, "pte_show_msg"));
        QVERIFY(text->isReadOnly());
        QVERIFY(!text->isUndoRedoEnabled());
        // The title lies above the text, the panel below everything.
        const QObjectList stack = toast.children();
        // Qt paints sibling widgets in the order of the child list, so a lower index means further
        // back.
        QVERIFY(stack.indexOf(part(toast, "label_3")) < stack.indexOf(part(toast, "pte_show_msg")));
        QVERIFY(stack.indexOf(part(toast, "pushButton")) < stack.indexOf(part(toast, "lb_toast_title")));
    }

    // The rounded corners must not cut the title or the last line of the text.
    void title_and_text_lie_inside_the_rounded_panel()
    {
        Toast toast(0, 0, "title", "text", false);
        const QRegion panel = PanelDialog::rounded(part(toast, "label_3")->geometry(), PanelDialog::kPanelRadius);
        for (const char *name : {"lb_toast_title", "pte_show_msg", "pushButton"}) {
            const QRect area = part(toast, name)->geometry();
            // The right and bottom corners of a QRect are its last pixels inside, not one past
            // them. The rounded shape is convex, so four corners inside it mean the whole
            // rectangle is.
            for (const QPoint &corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
                QVERIFY2(panel.contains(corner), name);
        }
    }

    // Without a compositing manager the transparent corners would show black.
    void without_compositing_the_toast_is_cut_to_its_panel()
    {
        Toast toast(0, 0, "title", "text", false);
        const QRect panel = part(toast, "label_3")->geometry();
        toast.cut_to_panel(false);
        QVERIFY(toast.mask().contains(panel.center()));
        QVERIFY(toast.mask().contains(QPoint(panel.left() + 1, panel.center().y())));
        // At (3, 53) the point is inside the panel's rectangle but outside its rounded corner, so
        // a plain rectangular mask would fail here.
        QVERIFY(!toast.mask().contains(panel.topLeft() + QPoint(3, 3)));
        QVERIFY(!toast.mask().contains(QPoint(panel.center().x(), panel.top() - 10)));

        // The second call has to undo the first: an empty mask leaves the window uncut.
        toast.cut_to_panel(true);
        QVERIFY(toast.mask().isEmpty());
    }

    void long_message_scrolls_inside_the_text_area()
    {
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QString("line %1").arg(i);
        Toast toast(0, 0, lines.join('\n'), false);
        toast.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toast));
        auto *text = qobject_cast<QPlainTextEdit *>(part(toast, "pte_show_msg"));
        // The maximum stays 0 while the text fits, so a positive one shows that the 60 lines
        // overflow the area.
        QVERIFY(text->verticalScrollBar()->maximum() > 0);
        QCOMPARE(text->verticalScrollBar()->width(), 15);
        QCOMPARE(toast.title(), QString());
    }

    // Wherever the text is scrolled, no line is cut by the area's lower edge.
    void long_message_shows_whole_lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("latin") << QStringLiteral("line %1: plug the charging case in with a data cable");
        QTest::newRow("chinese") << QStringLiteral("第 %1 行：用数据线连接收纳盒并打开电源");
        QTest::newRow("russian") << QStringLiteral("строка %1: подключите зарядный кейс кабелем USB");
    }

    void long_message_shows_whole_lines()
    {
        QFETCH(QString, line);
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << line.arg(i);
        Toast toast(0, 0, lines.join('\n'), false);
        toast.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toast));
        auto *text = qobject_cast<QPlainTextEdit *>(part(toast, "pte_show_msg"));
        QScrollBar *bar = text->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        for (int value : {0, 1, bar->maximum() / 2, bar->maximum()}) {
            bar->setValue(value);
            QCoreApplication::processEvents();
            const QRegion shown = text->viewport()->mask();
            const int bottom = shown.isEmpty() ? text->viewport()->height() - 1 : shown.boundingRect().bottom();
            const QRect at_edge = text->cursorRect(text->cursorForPosition(QPoint(4, bottom)));
            QVERIFY2(at_edge.bottom() <= bottom,
                     qPrintable(QStringLiteral("scrolled to %1: the line at the edge ends at %2, the shown area at %3")
                                    .arg(value)
                                    .arg(at_edge.bottom())
                                    .arg(bottom)));
        }
        // Scrolled to the end, the last line is shown. Lines are laid out as
        // they come into view, so the end may move while it is approached.
        for (int tries = 0; tries < 10 && bar->value() != bar->maximum(); ++tries) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QTextCursor end(text->document());
        end.movePosition(QTextCursor::End);
        const QRegion shown = text->viewport()->mask();
        const int bottom = shown.isEmpty() ? text->viewport()->height() - 1 : shown.boundingRect().bottom();
        QVERIFY(text->cursorRect(end).bottom() <= bottom);
    }

    void presses_close_only_a_toast_that_closes_on_click_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("close_on_click");
        for (const char *target : {"label_3", "lb_toast_title", "pte_show_msg"}) {
            QTest::addRow("%s closes", target) << QByteArray(target) << true;
            QTest::addRow("%s ignored", target) << QByteArray(target) << false;
        }
    }

    void presses_close_only_a_toast_that_closes_on_click()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, close_on_click);
        Toast toast(0, 0, "title", "message", close_on_click);
        toast.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toast));
        press_on(toast, target.constData());
        // Lets a close queued by the press take effect before visibility is compared.
        QCoreApplication::processEvents();
        QCOMPARE(toast.isVisible(), !close_on_click);
    }

    void close_button_and_escape_always_close_data()
    {
        QTest::addColumn<bool>("by_button");
        QTest::newRow("close button") << true;
        QTest::newRow("escape") << false;
    }

    void close_button_and_escape_always_close()
    {
        QFETCH(bool, by_button);
        Toast toast(0, 0, "title", "message", false);
        toast.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toast));
        if (by_button)
            QTest::mouseClick(part(toast, "pushButton"), Qt::LeftButton);
        else
            QTest::keyClick(&toast, Qt::Key_Escape);
        QVERIFY(!toast.isVisible());
    }

    void timed_toast_closes_itself_after_its_time()
    {
        Toast toast(0, 0, "message", 1000, true);
        QElapsedTimer clock;
        clock.start();
        toast.exec();
        // The bounds around 1000 ms leave room for an inexact timer and a slow event loop.
        QVERIFY2(clock.elapsed() >= 900 && clock.elapsed() <= 1800, qPrintable(QString::number(clock.elapsed())));
    }

    void timed_toast_closes_early_on_a_press_and_leaves_no_timer()
    {
        QElapsedTimer clock;
        clock.start();
        {
            Toast toast(0, 0, "message", 60000, true);
            // exec() blocks, so the press is scheduled beforehand and delivered by the toast's own
            // event loop.
            QTimer::singleShot(50, &toast, [&toast] { press_on(toast, "label_3"); });
            toast.exec();
            // Checked while the toast still exists, since its child timer is destroyed with it.
            QVERIFY(!toast.findChild<QTimer *>()->isActive());
        }
        QVERIFY(clock.elapsed() < 10000);
    }
};

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
