#pragma once
// CPU time of threads, for the figures of the benchmarks: the serial steps of a run on many
// processes are each on a thread of their own (the ordered merge, the record files, the spilled
// bodies of the identity test, the messages), and the figures give each one's share.
#include <cstdint>

namespace kalvira {

// The calling thread's CPU time so far, in seconds.
double threadCpuSeconds();

// The helper threads of the ordered path add their CPU time when they end.
enum class HelperThread { Records, Spill };
void addHelperCpu(HelperThread thread, double seconds);
// Their CPU time so far in this process.
double helperCpuSeconds(HelperThread thread);

}  // namespace kalvira
