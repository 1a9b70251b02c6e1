/*
 * Mounts a size-limited tmpfs over a folder for the object's lifetime; without the privilege to
 * mount, mounted stays false and why_not says why.
 */
#include "smallfilesystem.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

SmallFileSystem::SmallFileSystem(const QString &folder, int kilobytes) : where(folder)
{
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    mounted = ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      options.constData()) == 0;
    if (!mounted)
        why_not = QStringLiteral("cannot mount a small file system on %1: %2")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH lets the unmount succeed even while files there are open.
    if (mounted)
        ::umount2(where.toLocal8Bit().constData(), MNT_DETACH);
}
