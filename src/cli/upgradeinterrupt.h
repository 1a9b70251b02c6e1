#ifndef UPGRADEINTERRUPT_H
#define UPGRADEINTERRUPT_H

#include "interruptwatch.h"
#include "process/upgradeflow.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

struct CommandContext;

// What Ctrl-C does to a single upgrade. Before anything goes to the box the
// run stops at once. Once the package goes out, stopping has a price for the
// box: the first Ctrl-C says what it is and lets the run go on; a second one
// within kConfirmMsec stops anyway. Stopping ends the process at once with
// kInterrupted, after the failure line (and its JSON object) with code
// "interrupted"; the box's port closes with the process, and its lock with it.
class UpgradeInterrupt : public QObject
{
    Q_OBJECT

public:
    static constexpr int kConfirmMsec = 5000;

    UpgradeInterrupt(const CommandContext &context, const QString &command);

    // Where the run is now; "discovery" until the flow begins.
    void set_stage(UpgradeFlow::Stage stage, const QString &name);

private:
    void interrupted();
    bool box_has_work() const;
    QString price_of_stopping() const;
    [[noreturn]] void stop_now(const QString &reason);

    const CommandContext &context;
    QString command;
    InterruptWatch watch;
    QElapsedTimer since_warning;
    bool flow_started = false;
    UpgradeFlow::Stage stage = UpgradeFlow::kPreparing;
    QString stage_name = QStringLiteral("discovery");
};

#endif
