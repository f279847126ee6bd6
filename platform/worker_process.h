// This executable started again as a worker, in a box of the system's making: on Windows a job
// object that limits its memory and kills it when the job is closed (or the server's process
// ends), its standard input and output pipes to the starter and nothing else of the starter's
// inherited. Other systems start none here. Each worker belongs to the one thread that started it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>

struct WorkerProcess;

// Whether this system starts workers at all.
bool worker_processes_exist();
// Starts the executable with the one argument `switch_arg`, its memory (the whole process's)
// limited to memory_limit bytes; once *cancel (which must outlive the worker) turns non-zero,
// reads from it give up at once. Null when it cannot, or when its limits could not be set: a
// worker is never run without them.
WorkerProcess* worker_start(const char* switch_arg, int64_t memory_limit, const std::atomic<int>* cancel);
// Writes all n bytes to the worker's standard input. 0, or -1 when it is gone.
int worker_write(void* worker, const void* buf, size_t n);
// Reads exactly n bytes of the worker's standard output within timeout_ms (a negative one waits
// as long as it takes). 0; -1 when the worker ended (or crashed) first, the time ran out or the
// read was cancelled.
int worker_read(void* worker, void* buf, size_t n, int timeout_ms);
// Kills the worker if it still runs, waits for it (briefly) and frees everything. Null does nothing.
void worker_stop(WorkerProcess* worker);

// The worker's own side: its standard input and output, as worker_read and worker_write take
// them (the first argument unused; reads wait as long as it takes).
int worker_input_read(void* unused, void* buf, size_t n, int timeout_ms);
int worker_output_write(void* unused, const void* buf, size_t n);
// In the worker: a fault ends it quietly, without the system's error box or debugger.
void worker_quiet_faults();
