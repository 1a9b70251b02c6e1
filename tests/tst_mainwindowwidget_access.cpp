#include "offscreen_leaks.h"

#include "widgetparts.h"
#include "windowfixture.h"
#include "window/mainwindowwidget.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QtTest>

namespace {

// The roles of what an operator acts on or reads without words of its own.
bool needs_a_name(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ComboBox:
    case QAccessible::ProgressBar:
    case QAccessible::Graphic:
    case QAccessible::CheckBox:
    case QAccessible::EditableText:
        return true;
    default:
        return false;
    }
}

}

// The panel as a screen reader sees it: every control has a name in the
// operator's language, a bar says its value, and a failed end is described.
class TestMainWindowAccess : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // A name of one sign ("×", "?") says nothing when read aloud.
    static void walk(QAccessibleInterface *node, QStringList &unnamed)
    {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            if (!child)
                continue;
            const QString who = child->object() ? child->object()->objectName() : QStringLiteral("?");
            if (needs_a_name(child->role()) && child->text(QAccessible::Name).trimmed().size() < 2)
                unnamed << who + " named '" + child->text(QAccessible::Name) + "'";
            if (child->role() == QAccessible::ProgressBar && child->text(QAccessible::Value).isEmpty())
                unnamed << who + " without a value";
            walk(child, unnamed);
        }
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

    void every_control_is_named_data()
    {
        QTest::addColumn<int>("language");
        for (int language = 0; language < 5; ++language)
            QTest::newRow(QByteArray::number(language)) << language;
    }

    void every_control_is_named()
    {
        QFETCH(int, language);
        MainWindowWidget window;
        part<QComboBox>(window, "cb_panel_lang_select")->setCurrentIndex(language);
        window.show();
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(root);

        QStringList unnamed;
        walk(root, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
        // In the operator's language.
        const LanguageTexts &texts = window.language_texts();
        QCOMPARE(part(window, "btn_close_window")->accessibleName(), texts.tooltip_btn_close_window);
        QCOMPARE(part(window, "pb_new_progress")->accessibleName(), texts.pan_right_lb_progress);
    }

    // A reader on the status hears, besides the headline, why the run
    // failed and what to do next.
    void a_failed_end_is_described_to_a_reader()
    {
        BoxFaults faults;
        faults.refuse_file_name = true;
        plug_box(faults);
        MainWindowWidget window;
        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        window.on_btn_new_start_upg_clicked();
        QVERIFY(run_to_end(window));

        const QString description = part(window, "lb_new_status")->accessibleDescription();
        QCOMPARE(description, text_of(window, "lb_new_failure_reason") + '\n' + text_of(window, "lb_new_next_step"));
        QVERIFY(!text_of(window, "lb_new_next_step").isEmpty());

        window.on_btn_new_refresh_clicked();
        QVERIFY(run_to_end(window));
        QVERIFY(part(window, "lb_new_status")->accessibleDescription().isEmpty());
    }
};

QTEST_MAIN(TestMainWindowAccess)
#include "tst_mainwindowwidget_access.moc"
