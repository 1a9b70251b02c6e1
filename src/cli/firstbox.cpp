#include "firstbox.h"

#include "process/devicecheck.h"

bool FirstBox::find()
{
    DeviceCheck check;
    const QStringList entries = check.check_K7Q2_devices();
    const QList<SnCodeInfo> records = check.get_sn_info_list();
    refused = check.get_refused_ports();
    if (entries.isEmpty() || records.isEmpty())
        return false;
    entry = entries.first();
    codes = records.first();
    return true;
}
