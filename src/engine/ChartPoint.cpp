#include "engine/ChartPoint.h"
