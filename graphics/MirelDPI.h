#pragma once

// Makes the process DPI-aware: call in main before the application object exists. Qt then works in device
// independent pixels at the screen's exact scale (no rounding of fractional scales), and the program's own
// scaling routines (MirelFrmUtils) see the logical DPI that remains.
void InitializeMirelDPI();
