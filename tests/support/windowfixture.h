#ifndef WINDOWFIXTURE_H
#define WINDOWFIXTURE_H

#include "boxesfixture.h"

#include <QRegularExpression>
#include <QString>

class MainWindowWidget;

// The window's surroundings for a test: its images, and a private
// installation with the boxes the test plugs in, made afresh for every test
// function (set_up() from init(), tear_down() from cleanup()).
class WindowFixture : public BoxesFixture
{
public:
    WindowFixture();
};

// A language text with its "%d" standing for any number of seconds.
QRegularExpression with_any_seconds(const QString &text);

// Waits until the refresh, upgrade or burn the window runs has ended and the
// window shows its end; true at once when none runs, false when it never ends.
bool run_to_end(MainWindowWidget &window);

#endif
