#include "platform/env.h"
#include "fs/dos2/disk.h"
