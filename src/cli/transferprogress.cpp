/*
 * Sorts the engine's progress signals into a kept failure code, plain progress, and transfer
 * progress with a byte count.
 */
#include "transferprogress.h"

#include "process/deviceupgrade.h"
#include "process/protocol.h"
#include "progressprinter.h"

TransferProgress::TransferProgress(ProgressPrinter &printer) : printer(printer)
{
}

void TransferProgress::show(BurnStage stage, int value, qint64 total_size)
{
    if (stage == BurnStage::kUpgradeFailed) {
        failure_code = value;
        return;
    }
    if (stage != BurnStage::kTransferring) {
        printer.update(value);
        return;
    }
    // Emitted before packet n goes out, so n - 1 packets have gone already.
    const qint64 sent = qMin(packets * Protocol::kPacketDataSize, qMax<qint64>(total_size, 0));
    // Counted after use: the first packet shows 0 bytes sent, the second one packet's worth, never
    // beyond the file's size.
    ++packets;
    printer.update(value, sent);
}

void TransferProgress::restart()
{
    packets = 0;
}
