#ifndef UPGRADEBOUNDS_H
#define UPGRADEBOUNDS_H

// The longest an upgrade waits for each thing after the package went out,
// and for its turn at the package folder. The shipped values stand unless a
// test shortens them through set_for_tests(); nothing else changes them.
struct UpgradeBounds
{
    int port_back_msec = 60000;        // the box's port is back after its reboot
    int ready_msec = 120000;           // after a special first stage, the box answers "ready"
    int finish_msec = 140000;          // the box reports the end of its own upgrade
    int package_lock_msec = 60000;     // another run packing into the same folder lets go

    static const UpgradeBounds &current();
    static void set_for_tests(const UpgradeBounds &bounds);
};

#endif
