// The interpreter's SAA interface, with every part this folder uses switched on.
// Include this instead of <rexxsaa.h>, whose parts depend on what was defined
// before its first inclusion.
#ifndef REXX_API_H_
#define REXX_API_H_

#define INCL_RXFUNC
#define INCL_RXQUEUE
#define INCL_RXSHV
#define INCL_RXSUBCOM
#define INCL_RXSYSEXIT
#include <rexxsaa.h>

#endif  // REXX_API_H_
