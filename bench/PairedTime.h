// Ratios of two measurements that hold on a loaded machine: both sides run
// in turn within one benchmark, each timed on the thread's own processor
// clock (time spent waiting for a processor is not the code's), so whatever
// the machine does slows both sides of a pair alike.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

// Processor seconds of the calling thread.
inline double ThreadSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// Runs A and B, which return the seconds they measured, once per iteration,
// each first in every other iteration, and sets the counter time_ratio to
// the median over the iterations of time(A) / time(B): the odd disturbed
// pair does not decide.
inline void PairedRatio(benchmark::State& State, const std::function<double()>& A,
                        const std::function<double()>& B) {
  A();  // both sides warm before the first pair
  B();
  std::vector<double> Ratios;
  for (auto _ : State) {
    double TimeA = 0, TimeB = 0;
    if (Ratios.size() % 2 == 0) {
      TimeA = A();
      TimeB = B();
    } else {
      TimeB = B();
      TimeA = A();
    }
    Ratios.push_back(TimeA / TimeB);
    State.SetIterationTime(TimeA + TimeB);
  }
  std::nth_element(Ratios.begin(), Ratios.begin() + Ratios.size() / 2, Ratios.end());
  State.counters["time_ratio"] = Ratios[Ratios.size() / 2];
}
