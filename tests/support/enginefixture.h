#ifndef ENGINEFIXTURE_H
#define ENGINEFIXTURE_H

#include "boxesfixture.h"
#include "process/deviceupgrade.h"

#include <memory>

// The engine's surroundings for a test: a private installation and one
// simulated box plugged in (set_up_with_box()), made afresh for every test
// function, and an engine for that box when the test asks for one.
class EngineFixture : public BoxesFixture
{
public:
    ~EngineFixture() override;

    // The engine first: it holds the box's port and the settings object.
    void tear_down() override;

    // `engine`, for the box with the shipped upgrade configuration.
    void make_engine();
    // Another engine for the box, with the configuration at that path.
    std::unique_ptr<DeviceUpgrade> engine_for(const QString &upg_ini) const;
    // The engine's process type, with the installation's normal and special
    // configurations; the engine's answer.
    ProcessTypeSetting set_process_type(ProcessType type);

    std::unique_ptr<DeviceUpgrade> engine;
};

#endif
