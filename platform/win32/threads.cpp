// CreateThread and friends over POSIX threads. A handle stays valid until CloseHandle even after
// its thread has ended, as on Windows; unknown or closed handles are refused, never followed.
// Creation flags are not supported: a thread starts running at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/debug_channel.h"
#include "platform/win32.h"

namespace {

struct ThreadObject {
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;

    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    pid_t tid = 0;                 // known once the thread runs
    bool priorityPending = false;  // asked for before the thread knew its tid
    int pendingNice = 0;
    int references = 2;  // the handle and the running thread
};

// Handles that have not been closed.
std::mutex liveMutex;
std::unordered_set<ThreadObject*> live;

// The object behind an open handle, with a reference the caller must Release.
ThreadObject* Retain(HANDLE handle) {
    std::lock_guard<std::mutex> lock(liveMutex);
    auto it = live.find(static_cast<ThreadObject*>(handle));
    if (it == live.end()) return nullptr;
    std::lock_guard<std::mutex> objectLock((*it)->mutex);
    ++(*it)->references;
    return *it;
}

void Release(ThreadObject* thread) {
    bool last;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        last = --thread->references == 0;
    }
    if (last) delete thread;
}

// Sets a thread's nice value. An unprivileged user may not go below what RLIMIT_NICE allows, so
// a raise is taken as far as permitted and otherwise left alone.
void ApplyNice(pid_t tid, int nice) {
    const id_t who = static_cast<id_t>(tid);
    if (setpriority(PRIO_PROCESS, who, nice) == 0) return;
    if (errno != EPERM && errno != EACCES) return;
    rlimit limit;
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const int lowest = 20 - static_cast<int>(limit.rlim_cur);
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, who);
    if (errno == 0 && lowest < current) setpriority(PRIO_PROCESS, who, lowest);
}

// Windows' levels -2..2, idle (-15) and time critical (15), relative to the process as Windows
// priorities are relative to the process's class.
bool NiceFor(int priority, int* nice) {
    int offset;
    switch (priority) {
        case -15:
            offset = 19;
            break;
        case 15:
            offset = -20;
            break;
        default:
            if (priority < -2 || priority > 2) return false;
            offset = -5 * priority;
    }
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (errno != 0) base = 0;
    *nice = std::clamp(base + offset, -20, 19);
    return true;
}

void* Run(void* argument) {
    auto* thread = static_cast<ThreadObject*>(argument);
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->tid = static_cast<pid_t>(syscall(SYS_gettid));
        if (thread->priorityPending) ApplyNice(thread->tid, thread->pendingNice);
    }
    // Runs on return and on ExitThread alike: pthread_exit unwinds through this frame.
    struct Finish {
        ThreadObject* thread;
        ~Finish() {
            {
                std::lock_guard<std::mutex> lock(thread->mutex);
                thread->finished = true;
            }
            thread->ended.notify_all();
            Release(thread);
        }
    } finish{thread};
    thread->start(thread->parameter);
    return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD, DWORD* threadId) {
    if (start == nullptr) return nullptr;
    auto* thread = new ThreadObject;
    thread->start = start;
    thread->parameter = parameter;
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        live.insert(thread);
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t id;
    const int error = pthread_create(&id, &attributes, Run, thread);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        {
            std::lock_guard<std::mutex> lock(liveMutex);
            live.erase(thread);
        }
        delete thread;
        return nullptr;
    }
    static std::atomic<DWORD> nextId{1};
    if (threadId != nullptr) *threadId = nextId.fetch_add(1);
    return thread;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    int nice;
    if (!NiceFor(priority, &nice))
        return platform::Refuse(platform::Channel::kWin32, FALSE, "no such priority");
    ThreadObject* thread = Retain(handle);
    if (thread == nullptr)
        return platform::Refuse(platform::Channel::kWin32, FALSE, "no such thread");
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        if (thread->tid != 0) {
            if (!thread->finished) ApplyNice(thread->tid, nice);
        } else {
            thread->priorityPending = true;
            thread->pendingNice = nice;
        }
    }
    Release(thread);
    return TRUE;
}

void ExitThread(DWORD) {
    pthread_exit(nullptr);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ThreadObject* thread = Retain(handle);
    if (thread == nullptr)
        return platform::Refuse(platform::Channel::kWin32, WAIT_FAILED, "no such thread");
    bool finished;
    {
        std::unique_lock<std::mutex> lock(thread->mutex);
        auto done = [thread] { return thread->finished; };
        if (milliseconds == INFINITE) {
            thread->ended.wait(lock, done);
            finished = true;
        } else {
            finished = thread->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
        }
    }
    Release(thread);
    return finished ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    ThreadObject* thread;
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        auto it = live.find(static_cast<ThreadObject*>(handle));
        if (it == live.end())
            return platform::Refuse(platform::Channel::kWin32, FALSE, "no such handle");
        thread = *it;
        live.erase(it);
    }
    Release(thread);
    return TRUE;
}
