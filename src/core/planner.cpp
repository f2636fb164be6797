#include "core/planner.h"
