/*
 * Mounts a FUSE file system on a folder and answers the kernel directly through /dev/fuse,
 * offering one file whose open or close can be made to hang. The constructor mounts it and starts
 * a thread in serve(), which polls the device and a wake pipe and passes each request to answer().
 * Requests that must hang are queued in waiting_opens, and fail_due_opens() fails them when their
 * time is up. The destructor wakes and joins the thread before it unmounts.
 */
#include "hangingdevice.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

constexpr char kFileName[] = "ttyHANG";
// FUSE keeps node 1 for the root folder, so the file takes the next number.
constexpr uint64_t kFileNode = 2;
// 128 KiB, since one read must hold a whole request; the 4096-byte max_write agreed in FUSE_INIT
// stays far below it.
constexpr size_t kRequestBytes = 1 << 17;

void fill_attributes(uint64_t node, fuse_attr &attr)
{
    std::memset(&attr, 0, sizeof attr);
    attr.ino = node;
    // The file is a regular one in spite of its name: opening a device node would go to a kernel
    // driver and never reach this server.
    attr.mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0666);
    attr.nlink = node == FUSE_ROOT_ID ? 2 : 1;
}

template <typename Body>
void reply(int device, uint64_t unique, const Body &body)
{
    // Header and body leave in a single write, because FUSE takes each write as one complete
    // reply; `unique` ties it to its request.
    std::vector<char> out(sizeof(fuse_out_header) + sizeof(Body));
    fuse_out_header header {uint32_t(out.size()), 0, unique};
    std::memcpy(out.data(), &header, sizeof header);
    std::memcpy(out.data() + sizeof header, &body, sizeof body);
    (void)::write(device, out.data(), out.size());
}

void reply_error(int device, uint64_t unique, int error)
{
    // The protocol wants the error negated. An error of 0 is a plain success without a body, as
    // flush and release use it.
    fuse_out_header header {uint32_t(sizeof header), -error, unique};
    (void)::write(device, &header, sizeof header);
}

}

HangingDevice::HangingDevice(const QString &folder, int fail_after_msec, Hang hang)
    : where(folder), fail_after(fail_after_msec), what_hangs(hang)
{
    device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        why_not = QStringLiteral("/dev/fuse: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // rootmode is octal, 40000 being the directory type. allow_other opens the mount to processes
    // of other users.
    const QByteArray options = QStringLiteral("fd=%1,rootmode=40000,user_id=0,group_id=0,allow_other")
                                   .arg(device)
                                   .toLatin1();
    if (::mount("k7q2-hanging", QFile::encodeName(folder).constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        why_not = QStringLiteral("cannot mount a FUSE file system: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(device);
        device = -1;
        return;
    }
    // `mounted` stands for both the mount and the pipe. When it is false the constructor has
    // undone its steps and started no thread, which is why the destructor can return at once.
    mounted = ::pipe2(wake, O_CLOEXEC) == 0;
    if (!mounted) {
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        ::close(device);
        why_not = QStringLiteral("no pipe");
        return;
    }
    server = std::thread([this] { serve(); });
}

HangingDevice::~HangingDevice()
{
    if (!mounted)
        return;
    (void)::write(wake[1], "x", 1);
    // The thread must end before the device is closed, since serve() still fails the waiting
    // requests through it on its way out.
    server.join();
    ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
    ::close(device);
    ::close(wake[0]);
    ::close(wake[1]);
}

QString HangingDevice::path() const
{
    return where + QLatin1Char('/') + QLatin1String(kFileName);
}

// Answers what the kernel asks about the folder and its one file; an open
// of the file is kept unanswered until fail_after_msec have passed or the
// destructor wakes the server, which then fails it.
void HangingDevice::serve()
{
    std::vector<char> request(kRequestBytes);
    for (;;) {
        pollfd watched[2] = {{device, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // The timeout is the time until the oldest waiting request is due, or -1 to wait without
        // limit. After EINTR both revents are still 0, so the loop simply comes round again.
        if (::poll(watched, 2, fail_due_opens()) < 0 && errno != EINTR)
            break;
        if (watched[1].revents != 0)
            break;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        const ssize_t got = ::read(device, request.data(), request.size());
        if (got < 0 && errno == EINTR)
            continue;
        // The cast keeps the comparison signed: a failed read's -1 would otherwise turn into a
        // huge size and pass as a full request.
        if (got < ssize_t(sizeof(fuse_in_header)) || !answer(request.data(), size_t(got)))
            break;
    }
    // Every way out of the loop leads here, so no caller stays blocked on a queued request.
    for (const WaitingOpen &open : waiting_opens)
        reply_error(device, open.unique, ENXIO);
}

int HangingDevice::fail_due_opens()
{
    const auto now = std::chrono::steady_clock::now();
    const auto due = std::chrono::milliseconds(fail_after);
    // Requests are queued in order of arrival and share one delay, so the front one is always due
    // first.
    while (!waiting_opens.empty() && now - waiting_opens.front().since >= due) {
        reply_error(device, waiting_opens.front().unique, ENXIO);
        waiting_opens.erase(waiting_opens.begin());
    }
    if (waiting_opens.empty())
        return -1;
    const auto left = due - (now - waiting_opens.front().since);
    // The cast rounds down, so 1 is added to keep poll() from waking early: 2.4 ms left gives 3,
    // and 0.3 ms gives 1 instead of a busy 0.
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
}

void HangingDevice::answer_open(uint64_t unique, uint64_t node)
{
    if (node != kFileNode)
        reply_error(device, unique, EACCES);
    else if (what_hangs == kOpenHangs)
        waiting_opens.push_back({unique, std::chrono::steady_clock::now()});
    else {
        fuse_open_out opened {};
        // Each open gets its own handle, by which a later ioctl or flush is recognised.
        opened.fh = ++last_handle;
        reply(device, unique, opened);
    }
}

void HangingDevice::answer_flush(uint64_t unique, uint64_t handle)
{
    // The kernel sends a flush when a descriptor is closed. On a handle that has seen an ioctl it
    // joins the same queue as hanging opens, so the close blocks; on others it succeeds at once.
    if (std::find(line_handles.begin(), line_handles.end(), handle) != line_handles.end()) {
        waiting_opens.push_back({unique, std::chrono::steady_clock::now()});
        return;
    }
    reply_error(device, unique, 0);
}

bool HangingDevice::answer(const char *request, size_t)
{
    fuse_in_header in;
    std::memcpy(&in, request, sizeof in);
    const char *body = request + sizeof in;
    switch (in.opcode) {
    case FUSE_INIT: {
        fuse_init_out init {};
        init.major = FUSE_KERNEL_VERSION;
        init.minor = FUSE_KERNEL_MINOR_VERSION;
        init.max_write = 4096;
        reply(device, in.unique, init);
        break;
    }
    case FUSE_LOOKUP: {
        if (std::strcmp(body, kFileName) != 0 || in.nodeid != FUSE_ROOT_ID) {
            reply_error(device, in.unique, ENOENT);
            break;
        }
        // The validity times stay zero, so the kernel does not cache the name and asks again.
        fuse_entry_out entry {};
        entry.nodeid = kFileNode;
        fill_attributes(kFileNode, entry.attr);
        reply(device, in.unique, entry);
        break;
    }
    case FUSE_GETATTR: {
        fuse_attr_out attr {};
        fill_attributes(in.nodeid, attr.attr);
        reply(device, in.unique, attr);
        break;
    }
    case FUSE_OPEN:
        answer_open(in.unique, in.nodeid);
        break;
    case FUSE_FLUSH: {
        fuse_flush_in flush;
        std::memcpy(&flush, body, sizeof flush);
        answer_flush(in.unique, flush.fh);
        break;
    }
    case FUSE_IOCTL: {
        fuse_ioctl_in ioctl;
        std::memcpy(&ioctl, body, sizeof ioctl);
        // An ioctl marks the handle as one whose close will hang. Repeated entries do no harm, as
        // only presence is checked.
        line_handles.push_back(ioctl.fh);
        reply_error(device, in.unique, ENOTTY);
        break;
    }
    case FUSE_RELEASE:
        reply_error(device, in.unique, 0);
        break;
    // Forgets take no reply in FUSE. Interrupts are ignored too, so a signal does not make this
    // server answer a waiting request sooner.
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        break;
    case FUSE_DESTROY:
        return false;
    default:
        // Unhandled requests still get an answer, or their callers would block.
        reply_error(device, in.unique, ENOSYS);
        break;
    }
    return true;
}
