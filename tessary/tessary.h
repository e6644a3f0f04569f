// The program's library: inspection of one CSV file and its conversion to new output files.
#pragma once

#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/export.h"
#include "tessary/inspect.h"
#include "tessary/save.h"
#include "tessary/table.h"
#include "tessary/transform.h"
