#include "songfiles/ProjectPaths.h"
