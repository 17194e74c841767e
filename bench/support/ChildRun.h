#pragma once

// Measuring a load in a fresh process of the benchmark program, so that what earlier cases freed cannot change
// its time; the child reports a plain result struct back on a pipe.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Kilobytes of a "Vm..." line of /proc/self/status.
inline long StatusKB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0)
      return std::stol(line.substr(key.size()));
  return 0;
}

inline void ResetPeakRSS() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Touches `bytes` of heap and frees them again, so a following run finds its memory mapped ("warm").
inline void PrefaultHeap(size_t bytes) {
  if (bytes == 0)
    return;
  auto* block = static_cast<volatile char*>(malloc(bytes));
  for (size_t i = 0; i < bytes; i += 4096)
    block[i] = 1;
  free(const_cast<char*>(block));
}

// Starts this program again as "<program> <flag> <kind> <path> <prefaultBytes> <fd>" and returns what the child
// wrote to fd (a default Result when it failed). With prefaultBytes the child's heap keeps every freed block.
template <class Result>
Result RunInChild(const char* program, const char* flag, const std::string& kind, const std::string& path,
                  size_t prefaultBytes) {
  int channel[2];
  if (pipe(channel) != 0)
    return {};
  const std::string prefault = std::to_string(prefaultBytes);
  const std::string output = std::to_string(channel[1]);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    // Keep every freed block in the heap, and map no block apart from it.
    if (prefaultBytes > 0)
      setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=1099511627776", 1);
    const char* args[] = {program, flag, kind.c_str(), path.c_str(), prefault.c_str(), output.c_str(), nullptr};
    execv("/proc/self/exe", const_cast<char* const*>(args));
    _exit(127);
  }
  close(channel[1]);
  Result result;
  if (pid < 0 || read(channel[0], &result, sizeof result) != sizeof result)
    result = {};
  if (pid > 0)
    waitpid(pid, nullptr, 0);
  close(channel[0]);
  return result;
}

// The child's side: when argv is a child run for `flag`, runs `measure(kind, path, prefaultBytes)`, reports its
// Result on the pipe and ends the process; otherwise returns.
template <class Measure>
void ServeChildRun(int argc, char** argv, const char* flag, Measure measure) {
  if (argc != 6 || std::string(argv[1]) != flag)
    return;
  const auto result = measure(std::string(argv[2]), std::string(argv[3]), std::stoull(argv[4]));
  const int output = std::stoi(argv[5]);
  const bool sent = write(output, &result, sizeof result) == sizeof result;
  _exit(sent ? 0 : 1);
}
