// Platform core: placeholder until the core lands.
#include "platform/host.h"
