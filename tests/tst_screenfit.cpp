/*
 * Checks the three parts of fitting a form to a screen: working out the factor, rewriting the
 * lengths in a style sheet, and applying a factor to a form with child widgets. The factor comes
 * from the design size and the space available; the other two parts take it as given. ScreenFit
 * keeps the design of the form, so a later factor starts from that design and not from sizes
 * already scaled.
 */
#include "offscreen_leaks.h"

#include "window/screenfit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Scaling a form of fixed design geometry to the screen it is shown on.
class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void factor_keeps_the_whole_design_on_the_screen_data()
    {
        QTest::addColumn<QSize>("available");
        // The factor is the smaller of available width / 1200 and available height / 805, and at
        // most 1.0. For 1024 x 728 these are about 0.853 and 0.904, so the width decides.
        QTest::addColumn<double>("factor");
        // The window's design is 1200 x 805; a task bar takes about 40 lines.
        QTest::newRow("1024 x 768, limited by the width") << QSize(1024, 728) << 1024 / 1200.0;
        QTest::newRow("1366 x 768, limited by the height") << QSize(1366, 728) << 728 / 805.0;
        QTest::newRow("1920 x 1080 at scale 1.5") << QSize(1280, 690) << 690 / 805.0;
        QTest::newRow("1920 x 1080") << QSize(1920, 1040) << 1.0;
        QTest::newRow("exactly the design") << QSize(1200, 805) << 1.0;
        // A default QSize is invalid and has -1 for both sides; it must not lead to a negative
        // factor.
        QTest::newRow("no screen size known") << QSize() << 1.0;
    }

    void factor_keeps_the_whole_design_on_the_screen()
    {
        QFETCH(QSize, available);
        QFETCH(double, factor);
        QCOMPARE(ScreenFit::factor_for(QSize(1200, 805), available), factor);
    }

    void style_sheet_lengths_are_scaled_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("scaled");
        // Pixels come out whole, 20 x 0.8 = 16, while points keep one decimal, 14 x 0.8 = 11.2.
        QTest::newRow("pixels and points")
            << "border-radius: 20px; font: bold 20px; font-size: 14pt;" << 0.8
            << "border-radius: 16px; font: bold 16px; font-size: 11.2pt;";
        // Text stays readable: no size below 10 pt, and a smaller design keeps its size.
        QTest::newRow("points never below ten") << "font-size: 14pt;" << 0.5 << "font-size: 10.0pt;";
        // The floor of ten points does not enlarge a text that is already below it.
        QTest::newRow("small points kept") << "font-size: 9pt;" << 0.5 << "font-size: 9.0pt;";
        // 1 x 0.6 must not drop to 0, which would remove the border.
        QTest::newRow("hairlines stay visible") << "border: 1px outset white;" << 0.6 << "border: 1px outset white;";
        QTest::newRow("zero stays zero") << "height: 0px;" << 0.5 << "height: 0px;";
        QTest::newRow("colours, percentages and em untouched")
            << "background-color: rgba(42, 51, 66, 90%); min-width: 10em;" << 0.5
            << "background-color: rgba(42, 51, 66, 90%); min-width: 10em;";
        QTest::newRow("margins with several lengths") << "margin: 22px 0 22px 0;" << 0.5 << "margin: 11px 0 11px 0;";
        // A 40 px round button with a 20 px radius, scaled to 35 px: the radius stays within half.
        QTest::newRow("radius rounded down") << "border-radius: 20px;" << 0.894 << "border-radius: 17px;";
    }

    void style_sheet_lengths_are_scaled()
    {
        QFETCH(QString, style);
        QFETCH(double, factor);
        QFETCH(QString, scaled);
        QCOMPARE(ScreenFit::scaled_style_sheet(style, factor), scaled);
    }

    void a_scaled_form_returns_to_its_design()
    {
        QWidget form;
        form.resize(400, 300);
        auto *button = new QPushButton("go", &form);
        button->setGeometry(100, 50, 80, 40);
        button->setStyleSheet("border-radius: 20px;");
        QFont font = button->font();
        font.setPointSize(14);
        button->setFont(font);
        auto *logo = new QLabel(&form);
        logo->setGeometry(10, 10, 38, 38);
        // A maximum size limits setGeometry: if it were scaled to 19 and not restored, the 30 x 30
        // expected at the end would be cut down.
        logo->setMaximumSize(38, 38);
        auto *holder = new QWidget(&form);
        holder->setGeometry(200, 100, 100, 100);
        // The layout places this label, so only its holder's geometry is compared below.
        auto *in_layout = new QLabel("managed", holder);
        (new QVBoxLayout(holder))->addWidget(in_layout);

        // The form is complete by now: its state here is the design that apply(1.0) goes back to.
        ScreenFit fit(&form);
        fit.apply(0.5);
        QCOMPARE(form.size(), QSize(200, 150));
        QCOMPARE(button->geometry(), QRect(50, 25, 40, 20));
        // 14 x 0.5 = 7 is below the floor, so the font stops at 10.
        QCOMPARE(button->font().pointSizeF(), 10.0);
        QCOMPARE(button->styleSheet(), QString("border-radius: 10px;"));
        QCOMPARE(logo->geometry(), QRect(5, 5, 19, 19));
        QCOMPARE(holder->geometry(), QRect(100, 50, 50, 50));
        // 559 x 0.5 = 279.5 is rounded up to 280.
        QCOMPARE(fit.scaled(QRect(996, 559, 150, 150)), QRect(498, 280, 75, 75));

        // The rectangle is in design units but takes effect at once at the current factor. It also
        // replaces the logo's first design, so factor 1.0 later gives 30 x 30 and not 38 x 38.
        fit.set_design_geometry(logo, QRect(20, 20, 30, 30));
        QCOMPARE(logo->geometry(), QRect(10, 10, 15, 15));

        // Undoing the last factor would not do: the font was held at 10, and 10 / 0.5 gives 20
        // instead of 14.
        fit.apply(1.0);
        QCOMPARE(form.size(), QSize(400, 300));
        QCOMPARE(button->geometry(), QRect(100, 50, 80, 40));
        QCOMPARE(button->font().pointSizeF(), 14.0);
        QCOMPARE(button->styleSheet(), QString("border-radius: 20px;"));
        QCOMPARE(logo->geometry(), QRect(20, 20, 30, 30));
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
