#include "windowfixture.h"

#include <QStringList>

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
