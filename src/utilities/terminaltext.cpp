#include "terminaltext.h"

#include <QTextCodec>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <langinfo.h>
#endif

namespace {

// Read from the system, not from Qt's locale codec: the log handler sets that
// one to UTF-8 for its own use.
QByteArray system_encoding()
{
#ifdef Q_OS_WIN
    const UINT page = GetConsoleOutputCP() ? GetConsoleOutputCP() : GetACP();
    return page == 936 ? QByteArray("GBK") : page == 65001 ? QByteArray("UTF-8") : "CP" + QByteArray::number(uint(page));
#else
    return QByteArray(nl_langinfo(CODESET));
#endif
}

QTextCodec *terminal_codec()
{
    static QTextCodec *const codec = [] {
        const QByteArray name = system_encoding();
        QTextCodec *found = QTextCodec::codecForName(name);
        const bool plain_ascii = name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name.isEmpty();
        return found && !plain_ascii ? found : QTextCodec::codecForName("UTF-8");
    }();
    return codec;
}

}

QByteArray TerminalText::encoding_name()
{
    return terminal_codec()->name();
}

QByteArray TerminalText::encoded(const QString &text)
{
    return terminal_codec()->fromUnicode(text);
}

void TerminalText::write(FILE *stream, const QString &text)
{
    const QByteArray bytes = encoded(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
