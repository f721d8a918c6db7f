#pragma once
// The program's own random generator: a 32-bit linear congruential generator
// (state = state * 214013 + 2531011 mod 2^32, output (state >> 16) & 32767). Its state starts at 1
// when the program starts and is never reseeded, so every rank test of every dependence command of
// one program run continues one sequence. The exact sequence matters: results and the tolerances in
// the statistics depend on it, and the runtime library's rand differs between platforms.
#include <cstddef>
#include <cstdint>

namespace kalvira {

// One draw: the generator's next output (0 .. 32767).
int programRandNext();
// One drawn value: the next output times 2^-15, in [0, 32767/32768].
double programRandValue();
// Fills values[0 .. count-1] with drawn values in order (one lock for the whole fill).
void programRandFill(double* values, std::size_t count);
// The current state; tests and benchmarks use these to restart the sequence (state 1 is the
// program start).
std::uint32_t programRandState();
void resetProgramRandom(std::uint32_t state = 1);

}  // namespace kalvira
