#include "image/mount.h"
#include "config/file_types.h"
