// Moved to tests/support/pictures.h; kept for the fuzz seeds' writer.
#pragma once

#include "tests/support/pictures.h"
