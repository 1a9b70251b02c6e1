/*
 * Converts text to the terminal's encoding and makes control characters visible. Encoding goes
 * through codec(), which settles on one codec at first use. Escaping is a separate step that
 * write_bytes() does not take, so text from outside has to pass through escaped() before it is
 * written.
 */
#include "terminaltext.h"

#include <QTextCodec>

QTextCodec *TerminalText::codec()
{
    // Initialised once, so a change of locale after the first use has no effect.
    static QTextCodec *const chosen = [] {
        const QByteArray name = system_encoding();
        QTextCodec *found = QTextCodec::codecForName(name);
        const bool plain_ascii = name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name.isEmpty();
        // An ASCII or unknown encoding falls back to UTF-8, which keeps ASCII text byte for byte
        // the same.
        return found && !plain_ascii ? found : QTextCodec::codecForName("UTF-8");
    }();
    return chosen;
}

QByteArray TerminalText::encoding_name()
{
    return codec()->name();
}

QByteArray TerminalText::encoded(const QString &text)
{
    return codec()->fromUnicode(text);
}

QString TerminalText::escaped(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        // This category covers U+0000 to U+001F and U+007F to U+009F, so two hex digits are enough
        // below: a bell, 0x07, becomes \x07.
        if (c.category() != QChar::Other_Control) {
            shown += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            shown += QStringLiteral("\\n");
            break;
        case '\r':
            shown += QStringLiteral("\\r");
            break;
        case '\t':
            shown += QStringLiteral("\\t");
            break;
        case 0x1B:
            shown += QStringLiteral("\\e");
            break;
        default:
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

void TerminalText::write_bytes(FILE *stream, const QString &text)
{
    const QByteArray bytes = encoded(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
