#ifndef SIGNINGREQUIREMENT_H
#define SIGNINGREQUIREMENT_H

#include <QString>
#include <QVariant>

// Whether firmware sets must be signed: [security] require_signed of the
// installation's settings file, where the system's settings file
// (InstallationFolder::system_settings_file) overrides it; the user's own
// settings file may require signing but never lift it. The switch takes
// 1/true/yes/on and 0/false/no/off in any case; any other value, in any of
// the files, leaves the requirement unknown, and a run refuses to start.
class SigningRequirement
{
public:
    enum class State { kRequired, kNotRequired, kUnknown };

    // A file's value and the file it is from; an invalid value: no such key.
    struct Source
    {
        QVariant value;
        QString file;
    };

    static SigningRequirement read();
    static SigningRequirement of(const Source &installation, const Source &system, const Source &personal);

    State state() const { return found; }
    bool is_known() const { return found != State::kUnknown; }
    bool required() const { return found == State::kRequired; }
    // kUnknown: the value as the file holds it, and the sentence naming it.
    QString unknown_value() const { return bad_value; }
    QString problem_text() const;

private:
    State found = State::kNotRequired;
    QString bad_value;
    QString bad_file;
};

#endif
