/*
 * Builds DeviceUpgrade engines for the fixture's box and lets go of its own engine before the base
 * class removes what it uses.
 */
#include "enginefixture.h"

EngineFixture::~EngineFixture()
{
    engine.reset();
}

void EngineFixture::tear_down()
{
    engine.reset();
    BoxesFixture::tear_down();
}

void EngineFixture::make_engine()
{
    engine = engine_for(installation->upgrade_ini());
}

std::unique_ptr<DeviceUpgrade> EngineFixture::engine_for(const QString &upg_ini) const
{
    return std::make_unique<DeviceUpgrade>(box_entry(), upg_ini, DeviceUpgrade::ProcessType::kNormalUpgrade);
}

ProcessTypeSetting EngineFixture::set_process_type(ProcessType type)
{
    // Needs make_engine() first: `engine` is empty until then and again after tear_down().
    return engine->set_upg_process_type(type, installation->upgrade_ini(), installation->special_upgrade_ini());
}
