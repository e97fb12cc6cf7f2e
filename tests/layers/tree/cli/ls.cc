#include <vector>
#include "view/rows.h"
#include "ui/presenter.h"
