#include "workerprocesses.h"

#include <QProcess>
#include <windows.h>

namespace {

// Every worker of this station belongs to one job that ends its processes
// when its last handle closes; the station holds that handle until it ends,
// so the system ends the workers with it even when the station is killed.
HANDLE station_job()
{
    static HANDLE job = [] {
        HANDLE created = ::CreateJobObjectW(nullptr, nullptr);
        if (created) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return created;
    }();
    return job;
}

// Whatever comes from a console (Ctrl-C, Ctrl-Break, its window closed)
// is the station's to decide; the worker goes on with its box.
BOOL WINAPI ignore_console_event(DWORD)
{
    return TRUE;
}

void join_station_job(const QProcess &process)
{
    HANDLE job = station_job();
    if (!job || process.processId() == 0)
        return;
    HANDLE child = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (!child)
        return;
    ::AssignProcessToJobObject(job, child);
    ::CloseHandle(child);
}

}

// A worker starts suspended and runs only once it is in the station's job:
// a station that ends between the two leaves no worker outside the job.
void WorkerProcesses::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    PROCESS_INFORMATION *created = nullptr;
    // Ctrl-C, Ctrl-Break and the closing of its window reach every process
    // attached to a console: a worker gets a console of its own, without a
    // window (its output goes to the station through pipes), and a process
    // group of its own, so that none of them reaches it from the station's.
    process.setCreateProcessArgumentsModifier([&created](QProcess::CreateProcessArguments *creation) {
        creation->flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW | CREATE_SUSPENDED;
        created = creation->processInformation;
    });
    process.start(program, arguments);
    process.setCreateProcessArgumentsModifier({});
    if (!process.waitForStarted() || !created)
        return;
    join_station_job(process);
    ::ResumeThread(created->hThread);
}

void WorkerProcesses::shield_worker()
{
    // A null handler would ignore Ctrl-C alone: Ctrl-Break's default ends
    // the process. A console's closing cannot be refused for long, but a
    // worker's own console is closed by nobody, and the station's job ends
    // the worker with the station anyway.
    ::SetConsoleCtrlHandler(ignore_console_event, TRUE);
}
