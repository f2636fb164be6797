#include "core/holidays.h"
