#ifndef IMAGEPLACES_H
#define IMAGEPLACES_H

#include "firmware/setverdict.h"

#include <QString>
#include <functional>

// The image folders a packing command may be built with: every folder key of
// the upgrade configuration, and each with every pair text of the settings
// file's table for it. The settings file is not part of the firmware set, so
// whatever it says, the folders must stay inside the set.
class ImagePlaces
{
public:
    // A value of group "upgrade" of the upgrade configuration.
    using ConfigValue = std::function<QString(const QString &key)>;
    // The settings file's pair text of a unit code in one of its tables.
    using PairText = std::function<QString(quint8 code, int table)>;

    ImagePlaces(ConfigValue value, PairText pair) : value(std::move(value)), pair(std::move(pair)) {}

    // kOutside naming the first key or pair text that leads out of the set
    // in set_folder; kSigned (nothing to say) when none does.
    SetVerdict check(const QString &set_folder) const;

private:
    ConfigValue value;
    PairText pair;
};

#endif
