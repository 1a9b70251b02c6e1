/*
 * Shows a dialog as a frameless panel with rounded corners. make_panel() sets the window up once,
 * and each show then picks between real transparency around the panel and a mask that cuts the
 * window to its shape.
 */
#include "paneldialog.h"

#include "screenfit.h"

#include <QGuiApplication>
#include <QPainterPath>
#ifdef K7_HAVE_X11EXTRAS
#include <QX11Info>
#endif

PanelDialog::PanelDialog(QWidget *parent) : QDialog(parent)
{
}

bool PanelDialog::translucency_available()
{
    // Other window systems always composite; X11 only with a compositing manager.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
#ifdef K7_HAVE_X11EXTRAS
    return QX11Info::isCompositingManagerRunning();
#else
    // Without the X11 helper the compositor cannot be asked, so the mask is used, which needs
    // none.
    return false;
#endif
}

QRegion PanelDialog::rounded(const QRect &panel, int radius)
{
    QPainterPath path;
    path.addRoundedRect(panel, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void PanelDialog::cut_to_panel(bool translucent)
{
    // An old mask is cleared because compositing may have changed between two shows. A set panel
    // implies a set fit, as make_panel() assigns both.
    if (translucent || !panel)
        clearMask();
    else
        setMask(rounded(panel->geometry(), fit->scaled(kPanelRadius)));
}

void PanelDialog::make_panel(QWidget *panel_widget)
{
    panel = panel_widget;
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    fit = new ScreenFit(this);
}

void PanelDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    cut_to_panel(translucency_available());
}
