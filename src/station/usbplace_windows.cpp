#include "usbplace.h"

#include "utilities/portnames.h"

#include <QRegularExpression>

#include <windows.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

namespace {

// A USB serial adapter's port is a device of the "Ports" class, or a child
// of one: its own location is a driver's ("0000.0014.0000.001.003...") or
// none; the USB device above it has the hub's port.
constexpr int kMostLevels = 8;

QString registry_text(HKEY key, const wchar_t *value)
{
    wchar_t text[256] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return QString();
    return QString::fromWCharArray(text);
}

QString location_of(DEVINST node)
{
    wchar_t text[256] = {};
    ULONG size = sizeof text - sizeof(wchar_t);
    if (::CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_INFORMATION, nullptr, text, &size, 0) != CR_SUCCESS)
        return QString();
    return QString::fromWCharArray(text);
}

// The first node from the port's up whose location is a hub's port.
QString hub_port_above(DEVINST node)
{
    static const QRegularExpression hub_port(QStringLiteral("^Port_#\\d+\\.Hub_#\\d+$"));
    for (int level = 0; level < kMostLevels; ++level) {
        const QString location = location_of(node);
        if (hub_port.match(location).hasMatch())
            return location;
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS)
            break;
        node = parent;
    }
    return QString();
}

// The device whose "PortName" is the port's, among the present ports.
QString usb_location(const QString &port)
{
    const QString name = PortNames::normalized(port);
    HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return QString();
    QString location;
    SP_DEVINFO_DATA device {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; location.isEmpty() && ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const bool same = registry_text(key, L"PortName").compare(name, Qt::CaseInsensitive) == 0;
        ::RegCloseKey(key);
        if (same)
            location = hub_port_above(device.DevInst);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return location;
}

}

QString UsbPlace::of(const QString &port, const QString &root)
{
    Q_UNUSED(root);
    const QString place = usb_location(port);
    return place.isEmpty() ? PortNames::normalized(port) : place;
}

bool UsbPlace::is_usb(const QString &port, const QString &root)
{
    Q_UNUSED(root);
    return !usb_location(port).isEmpty();
}
