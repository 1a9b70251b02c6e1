#ifndef TOOLVERSION_H
#define TOOLVERSION_H

#include <QString>

// The programs' one version, set in the build (project version in CMake).
namespace ToolVersion {

// "1.0.0"
QString number();
// What --version prints: the program's name and the version.
QString version_line(const QString &program);
// The window's title: the tool's name and its version.
QString window_title();
// The version as the window's top panel shows it: "V1.0.0".
QString panel_text();

}

#endif
