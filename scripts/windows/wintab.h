/* The window system plugin's pen-tablet support includes <wintab.h>, which Debian's Qt source
   leaves out. Wine's header declares the same interface; it takes two macros from Wine's own
   Windows headers, defined here for MinGW-w64's. */
#ifndef TESSARY_WINTAB_H
#define TESSARY_WINTAB_H
#include <windows.h>
#ifdef UNICODE
#define DECL_WINELIB_TYPE_AW(type) typedef type##W type;
#define WINELIB_NAME_AW(name) name##W
#else
#define DECL_WINELIB_TYPE_AW(type) typedef type##A type;
#define WINELIB_NAME_AW(name) name##A
#endif
#ifndef API
#define API WINAPI
#endif
#include "wine/wintab.h"
#endif
