#include "platform/env.h"
#include "dos/disk.h"
