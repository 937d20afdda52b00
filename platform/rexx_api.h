// The interpreter's SAA interface, with every part this folder uses switched on.
// Include this instead of <rexxsaa.h>, whose parts depend on what was defined
// before its first inclusion.
#ifndef PLATFORM_REXX_API_H_
#define PLATFORM_REXX_API_H_

#define INCL_RXFUNC
#define INCL_RXSHV
#define INCL_RXSUBCOM
#include <rexxsaa.h>

#endif  // PLATFORM_REXX_API_H_
