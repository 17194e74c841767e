#pragma once

#include <algorithm>
#include <vector>

// The median of timed samples (0 without any): the machine's other work lengthens some runs, never shortens them.
inline double Median(std::vector<double> samples) {
  if (samples.empty())
    return 0;
  const auto middle = samples.begin() + static_cast<long>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}
