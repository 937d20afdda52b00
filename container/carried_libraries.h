// The shared libraries a self-contained executable carries as resources of
// its container, in the order the launcher opens them: each one's
// dependencies come before it, so that the loader finds them already open
// under their DT_SONAME.
#ifndef CONTAINER_CARRIED_LIBRARIES_H_
#define CONTAINER_CARRIED_LIBRARIES_H_

#include <cstdint>
#include <span>

namespace container {

struct CarriedLibrary {
  uint16_t id;            // its resource id
  const char* file_name;  // its file's name in the system and in the runtime folder
  const char* loaded_as;  // its DT_SONAME, and the name of its kept copy
};

// libtinfo is there for the interpreter's RexxUtil (libregutil.so), which
// needs it; ploverc gives each its DT_SONAME (Debian's libregutil.so has
// none; tools/library_soname.h), so that both the host's RexxUtil functions
// and the interpreter's RxFuncAdd find it already open.
//
// RexxUtil is known as "regutil", not by its file's name: for
// RxFuncAdd(name, module, entry) the interpreter looks in its add-on folder
// for libMODULE.so in the letter case given, and then asks the loader for
// MODULE, libMODULE.so and the same in small and in capital letters. The
// system's RexxUtil lies in the add-on folder alone, so that only
// 'regutil' (and 'RexxUtil', which the interpreter takes for it) finds it;
// the carried one, were it known to the loader as libregutil.so, would be
// found for 'regUtil' or 'REGUTIL' too.
inline constexpr CarriedLibrary kCarriedLibraries[] = {
    {1001, "libtinfo.so.6", "libtinfo.so.6"},
    {1002, "libregina.so.3", "libregina.so.3"},
    {1003, "libregutil.so", "regutil"},
};

// The resource whose presence makes an executable self-contained.
inline constexpr uint16_t kCarriedInterpreterId = 1002;
// What the interpreter's RexxUtil needs, which a target's own may stand in for.
inline constexpr uint16_t kCarriedTerminfoId = 1001;
// The interpreter's RexxUtil, which the functions of that name then use.
inline constexpr uint16_t kCarriedRexxUtilId = 1003;

inline std::span<const CarriedLibrary> CarriedLibraries() { return kCarriedLibraries; }

}  // namespace container

#endif  // CONTAINER_CARRIED_LIBRARIES_H_
