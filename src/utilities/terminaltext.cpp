#include "terminaltext.h"

#include <QTextCodec>

QTextCodec *TerminalText::codec()
{
    static QTextCodec *const chosen = [] {
        const QByteArray name = system_encoding();
        QTextCodec *found = QTextCodec::codecForName(name);
        const bool plain_ascii = name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name.isEmpty();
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

void TerminalText::write_bytes(FILE *stream, const QString &text)
{
    const QByteArray bytes = encoded(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
