#include "fs/dos2/disk.h"
