/*
 * Sorts the engine's emissions into three: a failure code to keep, a plain figure, and a burn
 * figure with the bytes sent so far.
 */
#include "transferprogress.h"

#include "process/deviceupgrade.h"
#include "process/protocol.h"
#include "progressprinter.h"

TransferProgress::TransferProgress(ProgressPrinter &printer) : printer(printer)
{
}

void TransferProgress::show(const QString &status, int value, qint64 total_size)
{
    if (DeviceUpgrade::is_failure_status(status)) {
        failure_code = value;
        return;
    }
    if (status != DeviceUpgrade::kBurnProgressStatus) {
        printer.update(value);
        return;
    }
    // Emitted before packet n goes out, so n - 1 packets have gone already.
    const qint64 sent = qMin(packets * Protocol::kPacketDataSize, qMax<qint64>(total_size, 0));
    // Counted after sent is worked out: the first emission shows 0 bytes, the third two packets'
    // worth, capped at total_size.
    ++packets;
    printer.update(value, sent);
}

void TransferProgress::restart()
{
    packets = 0;
}
