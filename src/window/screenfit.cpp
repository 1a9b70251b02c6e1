/*
 * Records the layout of a form and its child widgets once, then derives each smaller size from
 * that record, so rounding never builds up over repeated fits. A show event, a change of screen or
 * a change of its free area leads to fit(), which works out a factor, lets apply() rescale the
 * recorded widgets if it differs from the current one, and moves a top-level form back inside the
 * area. The current factor is shared with the scaled() helpers, which translate design coordinates
 * for callers as well.
 */
#include "window/screenfit.h"

#include <QEvent>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtMath>

namespace {

// However far a form is scaled down, no text gets smaller than this: below
// it an operator at arm's length no longer reads it at a glance.
constexpr double kSmallestPoints = 10.0;

double scaled_points(double design, double factor)
{
    // The floor is 10 pt or the design size, whichever is smaller, so small text is never
    // enlarged. At a factor of 0.5, 12 pt becomes 10 and 8 pt stays 8.
    return qMax(qMin(design, kSmallestPoints), design * factor);
}

QSize scaled_size(const QSize &design, double factor)
{
    // Sizes that mean "none" or "no limit" stay as they are.
    const auto one = [factor](int length) {
        return length <= 0 || length >= QWIDGETSIZE_MAX ? length : qMax(1, qRound(length * factor));
    };
    return QSize(one(design.width()), one(design.height()));
}

QFont scaled_font(QFont font, double factor)
{
    // A font set in pixels reports a point size of -1, so it is scaled by its pixel size instead.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(scaled_points(font.pointSizeF(), factor));
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    return font;
}

bool managed_by_layout(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(widget)) >= 0;
}

}

// The form goes in first, and fit() relies on that when it takes the design size from the first
// entry. Widgets added to the form later have no entry, so apply() passes them by.
ScreenFit::ScreenFit(QWidget *form) : QObject(form), form(form)
{
    QList<QWidget *> widgets{form};
    widgets += form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // A widget without a font of its own inherits its parent's. Setting one on it would cut
        // that link, so just the form and widgets with an explicit font are marked for scaling.
        const bool own_font = widget == form || widget->testAttribute(Qt::WA_SetFont);
        designs.append({widget, widget->geometry(), !managed_by_layout(widget), widget->minimumSize(),
                        widget->maximumSize(), own_font, widget->font(), widget->styleSheet()});
    }
    form->installEventFilter(this);
}

double ScreenFit::factor_for(const QSize &design, const QSize &available)
{
    if (design.isEmpty() || available.isEmpty())
        return 1.0;
    // The tighter direction decides: a 1920 x 1080 design in 1280 x 1040 gives 0.667 by width and
    // 0.963 by height, so 0.667 is used.
    const double factor = qMin(double(available.width()) / design.width(), double(available.height()) / design.height());
    return qMin(1.0, factor);
}

QString ScreenFit::scaled_style_sheet(const QString &style, double factor)
{
    static const QRegularExpression length(QStringLiteral("(\\d+(?:\\.\\d+)?)(px|pt)\\b"));
    QString result;
    int copied = 0;
    QRegularExpressionMatchIterator it = length.globalMatch(style);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const double value = match.captured(1).toDouble();
        const bool pixels = match.captured(2) == QLatin1String("px");
        // Whole pixels rounded down, so a round corner never outgrows half its
        // scaled widget; a visible line stays at least a pixel wide.
        const QString number = pixels ? QString::number(value > 0 ? qMax(1, qFloor(value * factor)) : 0)
                                      : QString::number(scaled_points(value, factor), 'f', 1);
        // The text between matches is copied unchanged, so colours, percentages and selectors
        // survive. At 0.5, "border: 1px; font-size: 12pt" becomes "border: 1px; font-size:
        // 10.0pt".
        result += style.mid(copied, match.capturedStart() - copied) + number + match.captured(2);
        copied = match.capturedEnd();
    }
    return result + style.mid(copied);
}

QRect ScreenFit::scaled(const QRect &design) const
{
    // Both corners are rounded, not the size, so neighbours that touch in the design still touch.
    // At 0.5, spans 0 to 5 and 5 to 10 become 0 to 3 and 3 to 5.
    const QPoint top_left(qRound(design.x() * current), qRound(design.y() * current));
    const QPoint bottom_right(qRound((design.x() + design.width()) * current),
                              qRound((design.y() + design.height()) * current));
    return QRect(top_left, QSize(bottom_right.x() - top_left.x(), bottom_right.y() - top_left.y()));
}

int ScreenFit::scaled(int design) const
{
    return qRound(design * current);
}

void ScreenFit::set_design_geometry(QWidget *widget, const QRect &design)
{
    if (Design *known = design_of(widget))
        known->geometry = design;
    widget->setGeometry(scaled(design));
}

void ScreenFit::fit()
{
    follow_screen();
    QScreen *screen = form->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize design_size = designs.first().geometry.size();
    const double wanted = factor_for(design_size, available.size());
    if (!qFuzzyCompare(wanted, current))
        apply(wanted);
    if (form->isWindow())
        keep_inside(available);
}

void ScreenFit::apply(double factor)
{
    // Set before the loop because scaled() reads it for the geometries below.
    current = factor;
    for (const Design &design : qAsConst(designs)) {
        QWidget *widget = design.widget;
        // The pointer turns null once its widget is deleted.
        if (!widget)
            continue;
        // The limits go before the geometry: Qt holds a resize within the minimum and maximum, so
        // the old minimum would stop a widget from shrinking.
        widget->setMinimumSize(scaled_size(design.minimum, factor));
        widget->setMaximumSize(scaled_size(design.maximum, factor));
        if (design.own_font)
            widget->setFont(scaled_font(design.font, factor));
        if (!design.style.isEmpty())
            widget->setStyleSheet(scaled_style_sheet(design.style, factor));
        // The form is only resized here; its position is left to keep_inside().
        if (widget == form)
            widget->resize(scaled(QRect(QPoint(), design.geometry.size())).size());
        else if (design.placed)
            widget->setGeometry(scaled(design.geometry));
    }
}

void ScreenFit::keep_inside(const QRect &available)
{
    QRect frame = form->frameGeometry();
    if (available.contains(frame))
        return;
    // QRect's right edge is inclusive, hence the + 1: an area from 0 to 1919 lets an 800 wide
    // frame start at 1120 at most. For a frame wider than the area, qMax keeps the upper bound
    // from falling below the lower, and the left edge is pinned. The same holds for the top.
    frame.moveLeft(qBound(available.left(), frame.left(), qMax(available.left(), available.right() - frame.width() + 1)));
    frame.moveTop(qBound(available.top(), frame.top(), qMax(available.top(), available.bottom() - frame.height() + 1)));
    form->move(frame.topLeft());
}

// A window that moves to another screen, or a screen whose task bar or docks
// change, is fitted again.
void ScreenFit::follow_screen()
{
    // The window handle is null until the native window exists, so each fit tries again until the
    // connection is made, and the flag keeps it to one.
    QWindow *window = form->windowHandle();
    if (window && !following_window) {
        following_window = true;
        connect(window, &QWindow::screenChanged, this, &ScreenFit::fit);
    }
    QScreen *screen = form->screen();
    if (screen == followed_screen)
        return;
    // Without this, changes on the screen left behind would go on triggering fits.
    if (followed_screen)
        disconnect(followed_screen, nullptr, this, nullptr);
    followed_screen = screen;
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::fit);
}

ScreenFit::Design *ScreenFit::design_of(QWidget *widget)
{
    for (Design &design : designs) {
        if (design.widget == widget)
            return &design;
    }
    return nullptr;
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == form && event->type() == QEvent::Show && form->isWindow())
        fit();
    return QObject::eventFilter(watched, event);
}
