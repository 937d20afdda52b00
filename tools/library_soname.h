// Giving a shared library the DT_SONAME a self-contained executable opens it
// under. The loader matches a later dlopen("regutil") against the
// DT_SONAME of the libraries already open, and Debian's libregutil.so has
// none; ploverc adds it to the bytes it carries, so the libraries come
// unchanged from the system's packages and no tool is needed to edit them.
#ifndef TOOLS_LIBRARY_SONAME_H_
#define TOOLS_LIBRARY_SONAME_H_

#include <string>
#include <string_view>

namespace tools {

// Makes the DT_SONAME of the 64-bit little-endian ELF shared library in
// *library `soname`: unchanged when it already is, else the entry is added
// (or pointed at the new name) in the unused zero slots after the end of the
// dynamic section, where the name itself is put too; no other byte moves.
// False, saying why in *error and leaving *library as it was, when the bytes
// are not such a library or its dynamic section has no room left.
bool GiveSoname(std::string* library, std::string_view soname, std::string* error);

// The library's DT_SONAME, or "" when it has none or the bytes are not a
// 64-bit little-endian ELF shared library.
std::string SonameOf(std::string_view library);

// GiveSoname, and the DT_RPATH `rpath` too: the folders the loader searches
// first for the libraries this one needs and those it opens by name
// ("$ORIGIN" is the folder it was opened from). Both entries and both names
// go into the unused slots together; refused as GiveSoname refuses.
bool GiveSonameAndRpath(std::string* library, std::string_view soname, std::string_view rpath,
                        std::string* error);

// The library's DT_RPATH, or "" as for SonameOf.
std::string RpathOf(std::string_view library);

}  // namespace tools

#endif  // TOOLS_LIBRARY_SONAME_H_
