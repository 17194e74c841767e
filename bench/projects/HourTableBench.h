#pragma once

// The activity table's fill (HourTableBench.cpp).
void RegisterHourTableBenchmarks();
// The summary lines "<name> <measured>" of the fills that ran.
void PrintHourTableSummary();
