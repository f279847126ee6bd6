// A worker: this executable again, suspended until it is in its job, with two anonymous pipes.
#include "platform/worker_process.h"

#include <windows.h>
#include <stdlib.h>
#include <wchar.h>

// One started worker. It is allocated zeroed, so a null handle means "not opened", which lets
// worker_stop clean up after a start that failed at any step. It owns its four handles but only
// borrows `cancel`.
struct WorkerProcess {
  HANDLE process;
  HANDLE job;
  HANDLE to_worker;    // our end of its standard input
  HANDLE from_worker;  // our end of its standard output
  const std::atomic<int>* cancel;
};

namespace {
const DWORD PIPE_BUFFER_BYTES = 64 * 1024;  // a whole request fits: writing one never waits on the worker
const DWORD PIPE_POLL_MS = 5;               // anonymous pipes have no timed read: a look this often
const DWORD STOP_WAIT_MS = 2000;            // for a killed worker to be gone
const DWORD WIDE_PATH_UNITS = 32768;
const size_t SWITCH_UNITS = 64;

// Nulling the handle makes a second close harmless.
void close_handle(HANDLE* handle) {
  if (*handle) CloseHandle(*handle);
  *handle = nullptr;
}

// "\"C:\\...\\FerryLink.exe\" --switch" into a heap block; null when it does not fit.
wchar_t* command_line(const wchar_t* exe, const char* switch_arg) {
  wchar_t* line = (wchar_t*)malloc((WIDE_PATH_UNITS + SWITCH_UNITS) * sizeof(wchar_t));
  wchar_t wide_switch[SWITCH_UNITS];
  const size_t units = strlen(switch_arg);
  if (!line || units >= SWITCH_UNITS) {
    free(line);
    return nullptr;
  }
  // Each byte becomes one unit, so a switch beyond ASCII would not survive; the <= copies the NUL
  // too.
  for (size_t i = 0; i <= units; i++) wide_switch[i] = (wchar_t)(unsigned char)switch_arg[i];
  _snwprintf(line, WIDE_PATH_UNITS + SWITCH_UNITS, L"\"%ls\" %ls", exe, wide_switch);
  line[WIDE_PATH_UNITS + SWITCH_UNITS - 1] = L'\0';
  return line;
}

HANDLE limited_job(int64_t memory_limit) {
  // Without security attributes the job handle is not inheritable. A copy of it in the worker
  // would keep the job open after the starter's handle is gone, and closing that one would no
  // longer kill the worker.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  limits.ProcessMemoryLimit = (SIZE_T)memory_limit;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Starts the worker suspended with only its two pipe ends inherited (the server's sockets are
// inheritable handles too), puts it in its job, then lets it run.
bool launch(WorkerProcess* w, HANDLE child_in, HANDLE child_out, const char* switch_arg) {
  wchar_t* exe = (wchar_t*)malloc(WIDE_PATH_UNITS * sizeof(wchar_t));
  // A path too long for the buffer is cut and reported as the full buffer size, hence the strict
  // comparison on the next line.
  const DWORD exe_units = exe ? GetModuleFileNameW(nullptr, exe, WIDE_PATH_UNITS) : 0;
  wchar_t* line = exe_units > 0 && exe_units < WIDE_PATH_UNITS ? command_line(exe, switch_arg) : nullptr;
  SIZE_T list_size = 0;
  // This call is expected to fail: it only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  LPPROC_THREAD_ATTRIBUTE_LIST list = line ? (LPPROC_THREAD_ATTRIBUTE_LIST)malloc(list_size) : nullptr;
  HANDLE inherited[2] = {child_in, child_out};
  bool listed = list && InitializeProcThreadAttributeList(list, 1, 0, &list_size);
  // Kept apart from `listed`, since an initialized list has to be deleted even when the update
  // after it fails.
  const bool initialized = listed;
  // The list refers to the `inherited` array rather than copying it, so the array must live until
  // the process is created and the list deleted.
  listed = listed && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                               nullptr, nullptr);
  STARTUPINFOEXW start = {};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = child_in;
  start.StartupInfo.hStdOutput = child_out;
  start.StartupInfo.hStdError = nullptr;  // whatever a runtime says on a fault must not mix with the answers
  start.lpAttributeList = list;
  PROCESS_INFORMATION info = {};
  // The handle list works only with inheritance turned on (TRUE), and EXTENDED_STARTUPINFO_PRESENT
  // is what makes the system look at lpAttributeList.
  bool started = listed && CreateProcessW(exe, line, nullptr, nullptr, TRUE,
                                          CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                          nullptr, &start.StartupInfo, &info);
  if (started) {
    w->process = info.hProcess;
    // The order matters: resumed before it joined the job, the worker could run and allocate
    // without its limits.
    started = AssignProcessToJobObject(w->job, info.hProcess) && ResumeThread(info.hThread) != (DWORD)-1;
    // A worker left suspended would never end by itself. Its handle stays in w->process for
    // worker_stop to close.
    if (!started) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
  }
  if (initialized) DeleteProcThreadAttributeList(list);
  free(list);
  free(line);
  free(exe);
  return started;
}
}  // namespace

bool worker_processes_exist() { return true; }

WorkerProcess* worker_start(const char* switch_arg, int64_t memory_limit, const std::atomic<int>* cancel) {
  WorkerProcess* w = (WorkerProcess*)calloc(1, sizeof(WorkerProcess));
  if (!w) return nullptr;
  w->cancel = cancel;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr;
  // The steps run in order and the first failure skips the rest. Both ends of each pipe are
  // created inheritable, so the flag is cleared on our two before launch.
  bool ready = (w->job = limited_job(memory_limit)) != nullptr &&
               CreatePipe(&child_in, &w->to_worker, &inheritable, PIPE_BUFFER_BYTES) &&
               CreatePipe(&w->from_worker, &child_out, &inheritable, PIPE_BUFFER_BYTES) &&
               SetHandleInformation(w->to_worker, HANDLE_FLAG_INHERIT, 0) &&
               SetHandleInformation(w->from_worker, HANDLE_FLAG_INHERIT, 0) &&
               launch(w, child_in, child_out, switch_arg);
  // The worker holds its own ends now: once it ends, our reads and writes fail at once.
  close_handle(&child_in);
  close_handle(&child_out);
  if (!ready) {
    worker_stop(w);
    return nullptr;
  }
  return w;
}

int worker_write(void* worker, const void* buf, size_t n) {
  WorkerProcess* w = (WorkerProcess*)worker;
  const char* at = (const char*)buf;
  while (n > 0) {
    DWORD written = 0;
    // Capping the chunk before the cast keeps a size_t beyond 32 bits from being cut short; the
    // loop also covers partial writes.
    const DWORD want = n > PIPE_BUFFER_BYTES ? PIPE_BUFFER_BYTES : (DWORD)n;
    if (!WriteFile(w->to_worker, at, want, &written, nullptr) || written == 0) return -1;
    at += written;
    n -= written;
  }
  return 0;
}

int worker_read(void* worker, void* buf, size_t n, int timeout_ms) {
  WorkerProcess* w = (WorkerProcess*)worker;
  // One deadline covers all n bytes, not each chunk. For a negative timeout the value is a
  // placeholder that the check below skips.
  const ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(timeout_ms < 0 ? 0 : timeout_ms);
  char* at = (char*)buf;
  while (n > 0) {
    DWORD available = 0;
    if (!PeekNamedPipe(w->from_worker, nullptr, 0, nullptr, &available, nullptr)) return -1;  // it ended
    if (available > 0) {
      DWORD got = 0;
      // Asking for no more than the peek found keeps ReadFile from blocking, which would put the
      // deadline and the cancel flag out of reach.
      const DWORD want = available < n ? available : (DWORD)n;
      if (!ReadFile(w->from_worker, at, want, &got, nullptr) || got == 0) return -1;
      at += got;
      n -= got;
      continue;
    }
    // Checked only when the pipe is empty, so bytes that have already arrived are still delivered
    // after the deadline or a cancel.
    if ((timeout_ms >= 0 && GetTickCount64() >= deadline) || (w->cancel && w->cancel->load() != 0)) return -1;
    Sleep(PIPE_POLL_MS);
  }
  return 0;
}

// Also takes a half-built worker from worker_start, where any of the handles may still be null.
void worker_stop(WorkerProcess* w) {
  if (!w) return;
  if (w->process) {
    TerminateProcess(w->process, 1);
    WaitForSingleObject(w->process, STOP_WAIT_MS);
  }
  close_handle(&w->process);
  close_handle(&w->to_worker);
  close_handle(&w->from_worker);
  close_handle(&w->job);  // kills whatever is still in it
  free(w);
}

// Plain blocking reads are enough on this side: once the starter closes its end or dies, ReadFile
// fails and the -1 tells the worker to finish.
int worker_input_read(void*, void* buf, size_t n, int) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char* at = (char*)buf;
  while (n > 0) {
    DWORD got = 0;
    const DWORD want = n > PIPE_BUFFER_BYTES ? PIPE_BUFFER_BYTES : (DWORD)n;
    if (!ReadFile(input, at, want, &got, nullptr) || got == 0) return -1;
    at += got;
    n -= got;
  }
  return 0;
}

// Returns 0 only when all n bytes are in the pipe; it blocks while the pipe is full, until the
// starter reads or its end closes.
int worker_output_write(void*, const void* buf, size_t n) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const char* at = (const char*)buf;
  while (n > 0) {
    DWORD written = 0;
    const DWORD want = n > PIPE_BUFFER_BYTES ? PIPE_BUFFER_BYTES : (DWORD)n;
    if (!WriteFile(output, at, want, &written, nullptr) || written == 0) return -1;
    at += written;
    n -= written;
  }
  return 0;
}

// The mode holds for the whole process, but only from this call on, so it belongs before any work
// that may fault.
void worker_quiet_faults() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX); }
