/*
 * Gives a frameless dialog its rounded shape, by transparency where the desktop composites and by
 * a window mask where it does not. A derived dialog hands its drawn widget to make_panel(), which
 * also creates the ScreenFit, so a set panel goes with a set fit. Each show then asks
 * translucency_available() again and passes the answer to cut_to_panel(). On X11 the answer comes
 * from one of three versions of x11_compositing_manager_running(), picked when the tool is built.
 */
#include "window/paneldialog.h"

#include "window/screenfit.h"

#include <QGuiApplication>
#include <QPainterPath>
#if defined(K7_HAVE_X11EXTRAS)
#include <QX11Info>
#elif defined(K7_HAVE_XCB)
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace {

#if defined(K7_HAVE_XCB) && !defined(K7_HAVE_X11EXTRAS)
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The screen of the display the application was started on.
int default_x11_screen()
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    // With no name given, xcb reads DISPLAY: ":0.1" yields display 0 and screen 1. The host string
    // is allocated by the call and must be freed here.
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen);
    std::free(host);
    return parsed ? screen : 0;
}

// A compositing manager announces itself by owning the selection
// _NET_WM_CM_S<screen> (as the desktop window-manager hints define it).
bool x11_compositing_manager_running()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(default_x11_screen());
    // The 1 asks for the atom only if it already exists. No atom means that nobody has used the
    // name, so no manager can own it.
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}
#elif defined(K7_HAVE_X11EXTRAS)
bool x11_compositing_manager_running()
{
    return QX11Info::isCompositingManagerRunning();
}
#else
// Without a way to ask, the dialogs assume an X desktop does not composite.
bool x11_compositing_manager_running()
{
    return false;
}
#endif

}

PanelDialog::PanelDialog(QWidget *parent) : QDialog(parent)
{
}

bool PanelDialog::translucency_available()
{
    // Other window systems always composite; X11 only with a compositing manager.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return x11_compositing_manager_running();
}

QRegion PanelDialog::rounded(const QRect &panel, int radius)
{
    QPainterPath path;
    path.addRoundedRect(panel, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void PanelDialog::cut_to_panel(bool translucent)
{
    // The mask is cleared, not just left alone, because an earlier show without compositing may
    // have set one.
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
