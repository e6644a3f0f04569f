/* Wine's packet layout header, beside its <wintab.h> (see wintab.h here). */
#include "wine/pktdef.h"
