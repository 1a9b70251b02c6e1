/*
 * Creates a pseudo-terminal pair, publishes its slave device through a symbolic link and passes
 * bytes through the master without blocking. Opening runs in stages, each relying on what the one
 * before stored; a stage that fails goes through fail(), which undoes the earlier ones. After that
 * the event loop drives the traffic: one notifier leads to reads that end in bytes_arrived, the
 * other resumes writes left over in `pending`. A negative `master` means closed.
 */
#include "pseudoterminal.h"

#include "utilities/logentry.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kReadChunk = 4096;

// Reads errno, so it has to run before another library call can change it.
QString system_error()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}

PseudoTerminal::PseudoTerminal(QObject *parent) : QObject(parent) {}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

// Can be called again on an open terminal: the old pair and its link go first, while `link` still
// holds the old path. The notifiers come last, so no stage can fail once they exist.
bool PseudoTerminal::open(const QString &link_path)
{
    close();
    link = link_path;
    if (!open_master() || !open_own_slave() || !place_link())
        return false;
    watch_master();
    LOG_ENTRY() << "box terminal" << device << "linked at" << link;
    return true;
}

bool PseudoTerminal::open_master()
{
    // Close-on-exec: a program the box's own process starts (a test runs the
    // tool so) must not keep the terminal alive after the box unplugs it.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return fail(QStringLiteral("posix_openpt"));
    // The slave cannot be opened until unlockpt() has released it, so this precedes
    // open_own_slave().
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return fail(QStringLiteral("grantpt/unlockpt"));
    const char *name = ::ptsname(master);
    if (!name)
        return fail(QStringLiteral("ptsname"));
    device = QString::fromLocal8Bit(name);
    return true;
}

bool PseudoTerminal::open_own_slave()
{
    own_slave = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own_slave < 0)
        return fail(QStringLiteral("open ") + device);
    // Raw mode belongs to the terminal, not to this descriptor, so it also holds for whoever opens
    // the link. Without it the line discipline would echo the box's own bytes back to the master
    // and translate line-end bytes inside binary data.
    termios raw;
    if (::tcgetattr(own_slave, &raw) != 0)
        return fail(QStringLiteral("tcgetattr"));
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B115200);
    if (::tcsetattr(own_slave, TCSANOW, &raw) != 0)
        return fail(QStringLiteral("tcsetattr"));
    return true;
}

bool PseudoTerminal::place_link()
{
    // A link left behind by a box that was killed is stale: replace it. Any
    // other file at that path is not ours to remove.
    const QFileInfo existing(link);
    // isSymLink() is asked first because exists() follows links and is false for one whose target
    // is gone.
    if (existing.isSymLink())
        QFile::remove(link);
    else if (existing.exists())
        return fail(QStringLiteral("path is taken: ") + link);
    if (::symlink(QFile::encodeName(device).constData(), QFile::encodeName(link).constData()) != 0)
        return fail(QStringLiteral("symlink ") + link);
    return true;
}

void PseudoTerminal::watch_master()
{
    read_notifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(read_notifier, &QSocketNotifier::activated, this, &PseudoTerminal::read_available);
    write_notifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    write_notifier->setEnabled(false);
    connect(write_notifier, &QSocketNotifier::activated, this, &PseudoTerminal::write_pending);
}

bool PseudoTerminal::fail(const QString &what)
{
    last_error = what + QStringLiteral(": ") + system_error();
    LOG_ENTRY() << "box terminal failed:" << last_error;
    // Keep the reason: close() must not overwrite it.
    const QString reason = last_error;
    close();
    last_error = reason;
    return false;
}

void PseudoTerminal::close()
{
    delete read_notifier;
    read_notifier = nullptr;
    delete write_notifier;
    write_notifier = nullptr;
    pending.clear();
    // The link is removed only while it still points to this device, so one that has since been
    // redirected elsewhere stays. The comparison needs `device`, which is therefore cleared last.
    if (!link.isEmpty() && QFileInfo(link).isSymLink()
        && QFileInfo(link).symLinkTarget() == QFileInfo(device).absoluteFilePath())
        QFile::remove(link);
    if (own_slave >= 0)
        ::close(own_slave);
    own_slave = -1;
    if (master >= 0)
        ::close(master);
    master = -1;
    device.clear();
}

bool PseudoTerminal::is_open() const
{
    return master >= 0;
}

QString PseudoTerminal::device_path() const
{
    return device;
}

QString PseudoTerminal::error_text() const
{
    return last_error;
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    if (master < 0)
        return;
    // New bytes queue behind any leftover, which keeps the order.
    pending.append(bytes);
    write_pending();
}

void PseudoTerminal::write_pending()
{
    while (!pending.isEmpty()) {
        const ssize_t written = ::write(master, pending.constData(), size_t(pending.size()));
        if (written > 0) {
            pending.remove(0, int(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        break;
    }
    // Enabled only while bytes are left: a terminal with room is writable nearly all the time, and
    // the notifier would fire without pause. If 5000 bytes are pending and 4096 are accepted, the
    // remaining 904 wait for it.
    if (write_notifier)
        write_notifier->setEnabled(!pending.isEmpty());
}

void PseudoTerminal::read_available()
{
    char buffer[kReadChunk];
    QByteArray arrived;
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            arrived.append(buffer, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || errno != EAGAIN) {
            // A master that reports an error stays readable; listening on
            // would spin, so the line goes deaf until it is opened anew.
            LOG_ENTRY() << "box terminal read failed:" << system_error();
            read_notifier->setEnabled(false);
        }
        break;
    }
    // Emitted once after draining, so reads of 4096 and 904 bytes arrive as one array of 5000;
    // bytes read before an error are still delivered.
    if (!arrived.isEmpty())
        emit bytes_arrived(arrived);
}

int PseudoTerminal::unread_by_peer() const
{
    int count = 0;
    // Counts the slave's input queue, so bytes still in `pending` are not included.
    if (own_slave < 0 || ::ioctl(own_slave, FIONREAD, &count) != 0)
        return 0;
    return count;
}
