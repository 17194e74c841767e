#pragma once

// The project list's fill and the find box's debounced keystroke (FillProjectsBench.cpp).
void RegisterFillProjectsBenchmarks();
// The summary lines "<name> <measured>" of the benchmarks that ran and of ten keystrokes in one debounce; the
// benchmarks' window is closed then (call it before the application object goes).
void PrintFillProjectsSummary();
