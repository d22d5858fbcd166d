#pragma once
// The old place of the header, while the program's menu and its tests include it from here.
#include "client/visit/ui/visit_program.h"
