#include "tests/support/fixture_builder.h"
