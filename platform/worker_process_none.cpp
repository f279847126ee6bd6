// Systems other than Windows start no workers: they make no thumbnails either.
#include "platform/worker_process.h"

bool worker_processes_exist() { return false; }

WorkerProcess* worker_start(const char*, int64_t, const std::atomic<int>*) { return nullptr; }

int worker_write(void*, const void*, size_t) { return -1; }

int worker_read(void*, void*, size_t, int) { return -1; }

void worker_stop(WorkerProcess*) {}

int worker_input_read(void*, void*, size_t, int) { return -1; }

int worker_output_write(void*, const void*, size_t) { return -1; }

void worker_quiet_faults() {}
