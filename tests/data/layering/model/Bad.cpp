// A model file that includes a widget header.
#include "base/A.h"

#include "controls/C.h"
