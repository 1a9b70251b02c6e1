/*
 * Builds and clears the setting of a test: an installation folder, the simulated boxes whose links
 * are placed in it, and the named ports that point to them. set_up() must succeed before a box is
 * plugged in, because each link path is taken from the installation. Each box that starts also has
 * the links of the whole list published again.
 */
#include "boxesfixture.h"

#include "utilities/uart.h"

BoxesFixture::~BoxesFixture()
{
    // From a destructor this reaches this class's own tear_down(), never an override, so a derived
    // class must clear its own additions itself.
    tear_down();
}

bool BoxesFixture::set_up(const QString &folder_name)
{
    failure.clear();
    installation = std::make_unique<Installation>(QStringLiteral(K7_DIST_DIR), folder_name);
    if (!installation->is_valid())
        failure = QStringLiteral("cannot copy the installation folder %1").arg(QStringLiteral(K7_DIST_DIR));
    return failure.isEmpty();
}

bool BoxesFixture::set_up_with_box()
{
    return set_up() && try_plug_box({}, {}, {});
}

void BoxesFixture::tear_down()
{
    box = nullptr;
    boxes.clear();
    Uart::set_named_ports({});
    installation.reset();
}

BoxSimulator &BoxesFixture::plug_box(const BoxFaults &faults, const BoxUpgradePlan &plan,
                                     const BoxIdentity &identity)
{
    BoxSimulator *plugged = try_plug_box(faults, plan, identity);
    if (!plugged)
        qFatal("%s", qPrintable(failure));
    return *plugged;
}

BoxSimulator *BoxesFixture::try_plug_box(const BoxFaults &faults, const BoxUpgradePlan &plan,
                                         const BoxIdentity &identity)
{
    boxes.push_back(std::make_unique<BoxSimulator>(next_box_link()));
    BoxSimulator &plugged = *boxes.back();
    plugged.set_faults(faults);
    plugged.set_upgrade_plan(plan);
    plugged.set_identity(identity);
    if (!plugged.start()) {
        failure = QStringLiteral("the simulated box did not start: %1").arg(plugged.error_text());
        return nullptr;
    }
    if (!box)
        box = &plugged;
    QStringList links;
    for (const auto &each : boxes)
        links << each->link_path();
    Uart::set_named_ports(links);
    return &plugged;
}

QString BoxesFixture::next_box_link() const
{
    // Numbered by the boxes already in the list, and asked before the new one is added: the first
    // is box0, the third box2.
    return installation->file_path(QStringLiteral("box%1").arg(boxes.size()));
}

QString BoxesFixture::box_entry() const
{
    return box->link_path() + QStringLiteral(" : ") + box->identity().version;
}
