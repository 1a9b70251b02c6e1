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
    // Ctrl-C reaches every process attached to the console; a worker started
    // in a process group of its own does not get it.
    process.setCreateProcessArgumentsModifier([&created](QProcess::CreateProcessArguments *creation) {
        creation->flags |= CREATE_NEW_PROCESS_GROUP;
        creation->flags |= CREATE_SUSPENDED;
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
    // Ignores Ctrl-C and Ctrl-Break for this process; closing the console
    // cannot be refused, but the station's job ends the worker then anyway.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
}
