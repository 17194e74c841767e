#pragma once

// What the benchmark programs' main functions share.

#include <benchmark/benchmark.h>

// Runs the registered cases with the command line's options (read out of argc and argv) and ends the library.
inline void RunBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter* Reporter = nullptr) {
  benchmark::Initialize(&argc, argv);
  if (Reporter)
    benchmark::RunSpecifiedBenchmarks(Reporter);
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
