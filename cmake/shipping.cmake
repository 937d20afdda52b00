# What ships: binaries that need no libstdc++ on the target and are stripped in
# Release builds before any container is appended, and where the libraries
# that `ploverc --self-contained` packs are found.

# Links `target` so that it needs only glibc besides what it opens itself:
# the C++ run-time is linked in, and the REXX interpreter is opened at run
# time (rexx/entry_points.h). Dropping the unused sections keeps
# only the parts of the C++ run-time that are called (a Release plover goes
# from 1.5 MB to 0.5 MB). Release builds are stripped by the linker, so a
# container is only ever appended to a stripped launcher; the linker keeps the
# compilers' version notes (.comment), which Debian's strip removes as well.
function(plover_standalone_executable target)
  if(NOT PLOVER_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
  target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  set(release $<CONFIG:Release,MinSizeRel>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<${release}:${CMAKE_OBJCOPY}> $<${release}:--remove-section=.comment>
            $<${release}:$<TARGET_FILE:${target}>>
    COMMAND_EXPAND_LISTS
    VERBATIM)
endfunction()

# The oldest glibc the launcher runs on, whatever glibc it is built with:
# every symbol whose default version is newer is bound under an older version
# or replaced by its system call (platform/glibc_baseline_posix.cc), and
# libdl.so.2 and libpthread.so.0, where glibc before 2.34 keeps the dl and
# pthread functions, are needed as well (they are empty on newer glibc):
# after libc.so.6, so that the loader's symbol lookups, which go through the
# needed libraries in their order, find libc's first (2 % fewer instructions
# per start than with them ahead of it). For
# x86-64 builds without sanitizers (whose run-time needs the build's glibc).
set(PLOVER_GLIBC_BASELINE 2.17)
set(PLOVER_GLIBC_BASELINE_WRAPPED
  __libc_start_main __libc_single_threaded _dl_find_object
  dlopen dlsym dlerror pthread_once __pthread_key_create pthread_key_create
  pthread_create pthread_join pthread_detach pthread_attr_setstacksize pthread_sigmask
  pthread_getspecific pthread_setspecific __cxa_thread_atexit_impl
  stat fstat lstat fstatat memfd_create renameat2 getentropy arc4random)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND NOT PLOVER_SANITIZE AND NOT PLOVER_FUZZ)
  set(PLOVER_GLIBC_BASELINE_HELD ON)
else()
  set(PLOVER_GLIBC_BASELINE_HELD OFF)
endif()
function(plover_glibc_baseline target)
  if(NOT PLOVER_GLIBC_BASELINE_HELD)
    return()
  endif()
  target_link_libraries(${target} PRIVATE plover_glibc_baseline)
  foreach(symbol IN LISTS PLOVER_GLIBC_BASELINE_WRAPPED)
    target_link_options(${target} PRIVATE "LINKER:--wrap=${symbol}")
  endforeach()
  target_link_options(${target} PRIVATE
    "SHELL:-Wl,--push-state,--no-as-needed -l:libc.so.6 -l:libdl.so.2 -l:libpthread.so.0 -Wl,--pop-state")
endfunction()

# The interpreter's libraries as a self-contained executable carries them
# (container/carried_libraries.h): ploverc reads them where the Debian packages
# libtinfo6 and libregina3 install them, by the names that stay across their
# updates, and gives libregutil.so its DT_SONAME itself
# (tools/library_soname.h). Nothing of them is copied into the build or the
# package.
find_library(PLOVER_SYSTEM_LIBTINFO NAMES libtinfo.so.6 REQUIRED)
find_library(PLOVER_SYSTEM_LIBREGINA NAMES libregina.so.3 REQUIRED)
get_filename_component(REGINA_LIBRARY_DIR ${PLOVER_SYSTEM_LIBREGINA} DIRECTORY)
file(GLOB PLOVER_REGUTIL_CANDIDATES ${REGINA_LIBRARY_DIR}/regina-rexx/*/libregutil.so)
list(SORT PLOVER_REGUTIL_CANDIDATES)
list(POP_BACK PLOVER_REGUTIL_CANDIDATES PLOVER_SYSTEM_LIBREGUTIL)
if(NOT PLOVER_SYSTEM_LIBREGUTIL)
  message(FATAL_ERROR "libregutil.so not found under ${REGINA_LIBRARY_DIR}/regina-rexx")
endif()
