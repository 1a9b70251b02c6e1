#ifndef SCREENFIT_H
#define SCREENFIT_H

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QScreen;
class QWidget;

// Keeps a form drawn at a fixed design size inside the available area of the
// screen it is shown on. When that area is smaller than the design, the whole
// form is scaled down by one factor (geometry, fonts and the lengths of its
// style sheets), so it keeps its proportions; it never grows beyond the
// design, and its text never shrinks below 10 pt. The form is fitted each
// time it is shown and whenever its screen, or the free area of that screen,
// changes.
class ScreenFit : public QObject
{
    Q_OBJECT

public:
    // Takes the form's present geometry, fonts and style sheets as its design.
    explicit ScreenFit(QWidget *form);

    // The factor that makes a design of this size fit into the available
    // size, never above 1.
    static double factor_for(const QSize &design, const QSize &available);
    // Style-sheet lengths in px and pt multiplied by the factor (pt never below 10).
    static QString scaled_style_sheet(const QString &style, double factor);

    double factor() const { return current; }
    QRect scaled(const QRect &design) const;
    int scaled(int design) const;

    // Moves a widget of the form to a geometry given in design coordinates;
    // it keeps that place through later fits.
    void set_design_geometry(QWidget *widget, const QRect &design);

    // Scales the form for its present screen and keeps it inside that screen.
    void fit();
    void apply(double factor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Design
    {
        QPointer<QWidget> widget;
        QRect geometry;
        bool placed;  // its geometry is its own, not a layout's
        QSize minimum;
        QSize maximum;
        bool own_font;
        QFont font;
        QString style;
    };

    void follow_screen();
    void keep_inside(const QRect &available);
    Design *design_of(QWidget *widget);

    QWidget *form;
    QList<Design> designs;
    double current = 1.0;
    QPointer<QScreen> followed_screen;
    bool following_window = false;
};

#endif
