// The program's library: inspection of one CSV file and its conversion to new output files.
#pragma once

#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/inspect.h"
#include "tessary/table.h"
