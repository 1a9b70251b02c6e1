#ifndef PACKAGEVERSIONS_H
#define PACKAGEVERSIONS_H

// The versions a package holds, as the builder numbers them (v1.2.6.5 gives
// 1265): what was packed, what the box says it stores, and what the units
// must report after the upgrade are all compared in this one shape.
struct PackageVersions
{
    int item_count = 0;
    int tx1 = 0;
    int tx2 = 0;
    int rx = 0;
    int box = 0;
    int rtx = 0;
};

#endif
