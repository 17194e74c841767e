#pragma once

// The steps of the program's start that take their while with much data (the data file's read, the model made of
// it, the fills of the project list and of the activity table) look between their pieces of work whether the start
// goes on: StartGoesOn asks the look that stands for the calling thread (TStartLook, which the owner of such a step
// makes for it). False: the step stops there and leaves what it made unfinished, which its caller drops. Work over
// which no look stands (other threads, other reads, loads and fills after the start) always goes on.

#include <functional>

// The items of a step (tokens or nodes read, activities, rows) between two looks.
constexpr int StartPieceItems = 2048;

// Whether the start goes on; true where no look stands.
bool StartGoesOn();

// The look of the calling thread while the object stands; the look it replaced stands again after it. An empty
// goesOn always goes on.
class TStartLook {
public:
  explicit TStartLook(std::function<bool()> goesOn);
  ~TStartLook();
  TStartLook(const TStartLook&) = delete;
  TStartLook& operator=(const TStartLook&) = delete;

private:
  friend bool StartGoesOn();
  std::function<bool()> fGoesOn;
  TStartLook* fBefore;
};
