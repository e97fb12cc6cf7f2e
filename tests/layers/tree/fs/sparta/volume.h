#include "dos/disk.h"
