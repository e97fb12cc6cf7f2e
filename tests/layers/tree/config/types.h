  #  include "view/rows.h"  // spaced
