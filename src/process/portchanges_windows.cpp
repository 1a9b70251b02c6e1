#include "portchanges.h"

#include "utilities/portnames.h"

#include <QSerialPortInfo>

#include <windows.h>
#include <dbt.h>

// Device notifications reach a window: a message-only one, which the
// system never shows and which gets no broadcasts, only what it registered
// for. They arrive on the thread that made the window, the one this object
// lives on, whose event loop dispatches them; nothing crosses threads.
// (CM_Register_Notification would call back on a thread of the system's
// pool instead, and needs Windows 8.)
//
// Notifications come for device interfaces of every class: a USB serial
// adapter's driver need not announce the COM port interface, but its
// device announces some interface when it comes and goes.
//
// A port whose device never announces itself (a port a driver makes
// without a device, Wine's ports on the machine's own devices) is still
// found by the backstop look.
const int PortChanges::kBackstopMsec = 5000;

namespace {

const wchar_t kWindowClass[] = L"K7Q2PortChanges";

LRESULT CALLBACK device_window(HWND window, UINT message, WPARAM kind, LPARAM details)
{
    if (message == WM_DEVICECHANGE && (kind == DBT_DEVICEARRIVAL || kind == DBT_DEVICEREMOVECOMPLETE)) {
        auto *changes = reinterpret_cast<PortChanges *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (changes)
            emit changes->changed();
        return TRUE;
    }
    return ::DefWindowProcW(window, message, kind, details);
}

bool register_window_class()
{
    static const bool registered = [] {
        WNDCLASSEXW window_class {};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = device_window;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&window_class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}

struct PortChanges::Native
{
    HWND window = nullptr;
    HDEVNOTIFY notification = nullptr;
    DWORD error = 0;

    ~Native()
    {
        if (notification)
            ::UnregisterDeviceNotification(notification);
        if (window)
            ::DestroyWindow(window);
    }
};

// Every device's changes are heard, named ports' or not.
PortChanges::PortChanges(const QStringList &, QObject *parent) : QObject(parent), native(std::make_unique<Native>())
{
}

PortChanges::~PortChanges() = default;

bool PortChanges::listen()
{
    if (native->notification)
        return true;
    if (!native->window && register_window_class()) {
        native->window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                           ::GetModuleHandleW(nullptr), nullptr);
        if (native->window)
            ::SetWindowLongPtrW(native->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    if (!native->window) {
        native->error = ::GetLastError();
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    native->notification = ::RegisterDeviceNotificationW(
        native->window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    native->error = native->notification ? 0 : ::GetLastError();
    return native->notification != nullptr;
}

QStringList PortChanges::unreported() const
{
    if (native->notification)
        return {};
    return {QStringLiteral("device notifications (error %1)").arg(native->error)};
}

// A named port is there when the system lists it; COM ports are no files.
QSet<QString> PortChanges::present(const QStringList &named_ports)
{
    QSet<QString> listed;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        listed.insert(info.portName().toUpper());
    QSet<QString> ports;
    for (const QString &port : named_ports) {
        if (listed.contains(PortNames::normalized(port).toUpper()))
            ports.insert(port);
    }
    return ports;
}
