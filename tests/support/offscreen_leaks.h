#ifndef OFFSCREEN_LEAKS_H
#define OFFSCREEN_LEAKS_H

// Qt 5.15's offscreen platform plugin never frees its screen, cursor and their
// private data when the application object goes away. The leak checker would
// fail every widget test for it, so widget tests hand it these suppressions.
// Include this header from exactly one source file of a test program.
//
// The checker unwinds allocations through Qt's libraries only a frame or two
// deep, so the patterns name the frames it actually sees.

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QPlatformCursor::QPlatformCursor\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QObject::QObject\n";
}

#endif
