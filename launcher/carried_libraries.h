// The shared libraries a self-contained executable carries as resources of
// its container, in the order the launcher opens them: each one's
// dependencies come before it, so that the loader finds them already open
// under their DT_SONAME.
#ifndef LAUNCHER_CARRIED_LIBRARIES_H_
#define LAUNCHER_CARRIED_LIBRARIES_H_

#include <cstdint>
#include <span>

namespace launcher {

struct CarriedLibrary {
  uint16_t id;            // its resource id
  const char* file_name;  // its DT_SONAME, and its file's name in the runtime folder
};

// libtinfo is there for the interpreter's RexxUtil (libregutil.so), which
// needs it; ploverc gives each the DT_SONAME of its own name (Debian's
// libregutil.so has none; tools/library_soname.h), so that both
// the host's RexxUtil functions and the interpreter's RxFuncAdd find it
// already open.
inline constexpr CarriedLibrary kCarriedLibraries[] = {
    {1001, "libtinfo.so.6"},
    {1002, "libregina.so.3"},
    {1003, "libregutil.so"},
};

// The resource whose presence makes an executable self-contained.
inline constexpr uint16_t kCarriedInterpreterId = 1002;
// What the interpreter's RexxUtil needs, which a target's own may stand in for.
inline constexpr uint16_t kCarriedTerminfoId = 1001;
// The interpreter's RexxUtil, which the functions of that name then use.
inline constexpr uint16_t kCarriedRexxUtilId = 1003;

inline std::span<const CarriedLibrary> CarriedLibraries() { return kCarriedLibraries; }

}  // namespace launcher

#endif  // LAUNCHER_CARRIED_LIBRARIES_H_
