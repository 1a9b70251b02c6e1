#include "windowfixture.h"

#include "window/mainwindowwidget.h"

#include <QSignalSpy>
#include <QStringList>

namespace {

// Longer than any run of the tests, whose bounds are shortened.
constexpr int kLongestRunMsec = 300000;

}

WindowFixture::WindowFixture()
{
    // The images live in the window's library, which registers them only when asked.
    Q_INIT_RESOURCE(pic);
}

QRegularExpression with_any_seconds(const QString &text)
{
    QStringList pieces = text.split(QStringLiteral("%d"));
    for (QString &piece : pieces)
        piece = QRegularExpression::escape(piece);
    return QRegularExpression(QLatin1Char('^') + pieces.join(QStringLiteral("\\d+")) + QLatin1Char('$'));
}

bool run_to_end(MainWindowWidget &window)
{
    if (!window.is_running())
        return true;
    QSignalSpy ended(&window, &MainWindowWidget::run_ended);
    return ended.wait(kLongestRunMsec);
}
