/*
 * Reads one switch from three settings files and folds the values into a single state. read()
 * gathers the sources and of() decides from them without touching a file. A value that cannot be
 * understood outweighs everything else; after that the shared files decide, and the personal one
 * can only add the requirement.
 */
#include "process/signingrequirement.h"

#include "utilities/installationfolder.h"
#include "utilities/utf8text.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

const char kKeyPath[] = "security/require_signed";

// kAbsent is kept apart from kOff because a missing system value lets the installation's value
// count, while an explicit off overrides it.
enum class Switch { kAbsent, kOn, kOff, kUnknown };

Switch switch_of(const QVariant &value)
{
    if (!value.isValid())
        return Switch::kAbsent;
    static const QStringList on {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes"),
                                 QStringLiteral("on")};
    static const QStringList off {QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no"),
                                  QStringLiteral("off")};
    // A list ("1, 0") is no switch at all.
    const QString text = value.toString().trimmed().toLower();
    if (on.contains(text))
        return Switch::kOn;
    // A key that is present but empty matches neither list and so is kUnknown, not kAbsent.
    return off.contains(text) ? Switch::kOff : Switch::kUnknown;
}

SigningRequirement::Source source_of(const QString &file)
{
    // A missing file yields an invalid value, which reads the same as a file without the key.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {QVariant(), file};
    QSettings settings(file, QSettings::IniFormat);
    Utf8Text::use_for(settings);
    return {settings.value(QLatin1String(kKeyPath)), file};
}

}

SigningRequirement SigningRequirement::read()
{
    return of(source_of(InstallationFolder::settings_file()), source_of(InstallationFolder::system_settings_file()),
              source_of(InstallationFolder::personal_settings_file()));
}

SigningRequirement SigningRequirement::of(const Source &installation, const Source &system, const Source &personal)
{
    SigningRequirement requirement;
    // The first file in this order is the one named when several hold a bad value.
    for (const Source *source : {&installation, &system, &personal}) {
        if (switch_of(source->value) == Switch::kUnknown) {
            requirement.found = State::kUnknown;
            requirement.bad_value = source->value.toStringList().join(QLatin1String(", "));
            requirement.bad_file = source->file;
            return requirement;
        }
    }
    // With the installation on and the system off, the shared switch is off; a personal "on" still
    // makes signing required, while a personal "off" has no effect.
    const Switch shared = switch_of(system.value) != Switch::kAbsent ? switch_of(system.value)
                                                                     : switch_of(installation.value);
    const bool required = shared == Switch::kOn || switch_of(personal.value) == Switch::kOn;
    requirement.found = required ? State::kRequired : State::kNotRequired;
    return requirement;
}

QString SigningRequirement::problem_text() const
{
    if (found != State::kUnknown)
        return QString();
    return QStringLiteral("the setting [security] require_signed of %1 holds \"%2\", which is neither "
                          "1/true/yes/on nor 0/false/no/off")
        .arg(bad_file, bad_value);
}
