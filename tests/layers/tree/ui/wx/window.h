#include "ui/presenter.h"
#include "res/icon.xpm"
