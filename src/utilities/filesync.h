#ifndef FILESYNC_H
#define FILESYNC_H

class QFile;

// Hands what was written to an open file over to the disk, so that it
// survives a crash or a power cut (one implementation file per system).
class FileSync
{
public:
    static bool to_disk(QFile &file);
};

#endif
