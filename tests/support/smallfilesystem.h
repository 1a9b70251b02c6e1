#ifndef SMALLFILESYSTEM_H
#define SMALLFILESYSTEM_H

#include <QString>

// A file system of a few kilobytes mounted on an existing empty folder, so
// that writing more than it holds fails the way a full disk does. Mounting
// needs the right to mount (root in a container that allows it); where that
// is missing the folder stays an ordinary folder and reason() says why.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, int kilobytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool is_mounted() const { return mounted; }
    QString reason() const { return why_not; }

private:
    QString where;
    bool mounted = false;
    QString why_not;
};

#endif
