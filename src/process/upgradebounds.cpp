/*
 * Holds one set of bounds for the whole process, built with its defaults on first use.
 */
#include "upgradebounds.h"

namespace {

UpgradeBounds &bounds_in_force()
{
    static UpgradeBounds bounds;
    return bounds;
}

}

const UpgradeBounds &UpgradeBounds::current()
{
    return bounds_in_force();
}

void UpgradeBounds::set_for_tests(const UpgradeBounds &bounds)
{
    bounds_in_force() = bounds;
}
