#include "config/types.h"
