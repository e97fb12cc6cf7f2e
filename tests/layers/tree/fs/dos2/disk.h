#include "fs/dos2/mount.h"
#include "config/file_types.h"
