#include "view/rows.h"
#include "ui/wx/window.h"
