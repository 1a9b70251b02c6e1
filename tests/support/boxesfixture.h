#ifndef BOXESFIXTURE_H
#define BOXESFIXTURE_H

#include "boxsimulator.h"
#include "installation.h"

#include <QString>
#include <memory>
#include <vector>

// A private copy of the installation with simulated boxes plugged in beside
// its files, made afresh for every test function: set_up() from init(),
// tear_down() from cleanup(). The boxes are the named ports a refresh asks
// after the ports the system lists, in the order they were plugged in.
class BoxesFixture
{
public:
    BoxesFixture() = default;
    virtual ~BoxesFixture();
    BoxesFixture(const BoxesFixture &) = delete;
    BoxesFixture &operator=(const BoxesFixture &) = delete;

    // A fresh installation, in a folder of that name when one is given. False,
    // and the reason in set_up_failure(), when it cannot be made.
    bool set_up(const QString &folder_name = QString());
    // The installation and one box plugged in, as it comes.
    bool set_up_with_box();
    QString set_up_failure() const { return failure; }
    // Unplugs every box, forgets their ports and removes the installation.
    virtual void tear_down();

    // A box that behaves and reports as given, plugged in. One that cannot be
    // plugged in ends the run: every check after it would fail more obscurely.
    BoxSimulator &plug_box(const BoxFaults &faults = {}, const BoxUpgradePlan &plan = {},
                           const BoxIdentity &identity = {});

    // Where the next box will be plugged in, for a program told of it before it is there.
    QString next_box_link() const;

    // The first box's entry in the device list: its port and its version text.
    QString box_entry() const;

    std::unique_ptr<Installation> installation;
    std::vector<std::unique_ptr<BoxSimulator>> boxes;
    // The first box plugged in, for the tests that need only one.
    BoxSimulator *box = nullptr;

protected:
    // The box, plugged in; null, with the reason in set_up_failure(), when it cannot be.
    BoxSimulator *try_plug_box(const BoxFaults &faults, const BoxUpgradePlan &plan, const BoxIdentity &identity);

    QString failure;
};

#endif
