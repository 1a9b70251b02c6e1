#ifndef TRANSFERPROGRESS_H
#define TRANSFERPROGRESS_H

#include "process/engineresults.h"

#include <QtGlobal>

class ProgressPrinter;

// Turns the engine's burn_progress signals into what the progress printer
// shows. The engine emits its burn progress once before each packet, so the
// emissions counted give the bytes on their way, and with them the rate; a
// failure status carries the box's failure code instead of progress.
class TransferProgress
{
public:
    explicit TransferProgress(ProgressPrinter &printer);

    // stage and value as the engine emits them; total_size is the size of
    // the file being sent.
    void show(BurnStage stage, int value, qint64 total_size);
    // Back to no transfer, before a new file goes out.
    void restart();

    // The failure code the box reported, 0 when it reported none.
    int box_failure_code() const { return failure_code; }

private:
    ProgressPrinter &printer;
    qint64 packets = 0;
    int failure_code = 0;
};

#endif
