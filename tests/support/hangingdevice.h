#ifndef HANGINGDEVICE_H
#define HANGINGDEVICE_H

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// A file whose open never returns, as a serial device whose driver waits
// for a line that is not there: a FUSE file system of one file, served by a
// thread that answers every question about the file but never its open.
// Mounting needs the right to mount and /dev/fuse; where either is missing
// nothing is mounted and reason() says why. The destructor ends the file
// system: the opens still waiting on it then fail. Linux lets no process
// end while one of its threads waits in such an open (not even when the
// server is a thread of that process), so each open fails after
// fail_after_msec in any case: a program that waits for it fails its test
// instead of hanging for good. With kLineClosesHang every open answers at
// once, and so does the close of a file only opened and closed again; the
// close (its flush) of a file that was used as a line (asked a terminal
// question) is kept waiting in the same way, as a port that a quick trial
// opens and closes but that never lets its real user go.
class HangingDevice
{
public:
    enum Hang { kOpenHangs, kLineClosesHang };

    // Mounted on folder, an existing empty folder; the file is path().
    explicit HangingDevice(const QString &folder, int fail_after_msec = 15000, Hang hang = kOpenHangs);
    ~HangingDevice();
    HangingDevice(const HangingDevice &) = delete;
    HangingDevice &operator=(const HangingDevice &) = delete;

    bool is_mounted() const { return mounted; }
    QString reason() const { return why_not; }
    QString path() const;

private:
    void serve();
    // False once the destructor asks the server to end.
    bool answer(const char *request, size_t size);
    void answer_open(uint64_t unique, uint64_t node);
    void answer_flush(uint64_t unique, uint64_t handle);
    // Fails the requests that waited fail_after_msec; how long until the
    // next is due, or -1 when none waits.
    int fail_due_opens();

    QString where;
    int device = -1;
    // Written by the destructor to wake the server.
    int wake[2] = {-1, -1};
    int fail_after = 15000;
    Hang what_hangs = kOpenHangs;
    uint64_t last_handle = 0;
    std::vector<uint64_t> line_handles;
    struct WaitingOpen
    {
        uint64_t unique;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<WaitingOpen> waiting_opens;
    bool mounted = false;
    QString why_not;
    std::thread server;
};

#endif
