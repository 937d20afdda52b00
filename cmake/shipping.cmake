# What ships: binaries that need no libstdc++ on the target and are stripped in
# Release builds before any container is appended, the runtime folder that
# `ploverc --self-contained` packs, the manual pages, and the Debian package.

# Links `target` so that it needs only glibc besides what it opens itself:
# the C++ run-time is linked in, and the REXX interpreter is opened at run
# time (platform/rexx_entry_points.h). Dropping the unused sections keeps
# only the parts of the C++ run-time that are called (a Release plover goes
# from 1.5 MB to 0.5 MB). Release builds are stripped by the linker, so a
# container is only ever appended to a stripped launcher.
function(plover_standalone_executable target)
  if(NOT PLOVER_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
  target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()

# The oldest glibc the launcher runs on, whatever glibc it is built with:
# every symbol whose default version is newer is bound under an older version
# or replaced by its system call (platform/glibc_baseline_posix.cc), and
# libdl.so.2 and libpthread.so.0, where glibc before 2.34 keeps the dl and
# pthread functions, are needed as well (they are empty on newer glibc). For
# x86-64 builds without sanitizers (whose run-time needs the build's glibc).
set(PLOVER_GLIBC_BASELINE 2.17)
set(PLOVER_GLIBC_BASELINE_WRAPPED
  __libc_start_main __libc_single_threaded _dl_find_object
  dlopen dlsym dlerror pthread_once __pthread_key_create pthread_key_create
  pthread_create pthread_join pthread_detach pthread_attr_setstacksize pthread_sigmask
  stat fstat lstat memfd_create renameat2 getentropy arc4random)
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
    "SHELL:-Wl,--push-state,--no-as-needed -l:libdl.so.2 -l:libpthread.so.0 -Wl,--pop-state")
endfunction()

# The runtime folder: the interpreter's libraries as a self-contained
# executable carries them (launcher/carried_libraries.h). libregutil.so gets
# a DT_SONAME of its own file name, so that once opened from the container
# the interpreter's RxFuncAdd finds it by that name.
find_program(PATCHELF patchelf REQUIRED)
get_filename_component(REGINA_LIBRARY_FILE ${REGINA_LIBRARY} REALPATH)
get_filename_component(REGINA_LIBRARY_DIR ${REGINA_LIBRARY_FILE} DIRECTORY)
find_library(TINFO_LIBRARY NAMES libtinfo.so.6 REQUIRED)
get_filename_component(TINFO_LIBRARY_FILE ${TINFO_LIBRARY} REALPATH)
file(GLOB PLOVER_REGUTIL_CANDIDATES ${REGINA_LIBRARY_DIR}/regina-rexx/*/libregutil.so)
list(SORT PLOVER_REGUTIL_CANDIDATES)
list(POP_BACK PLOVER_REGUTIL_CANDIDATES PLOVER_REGUTIL_FILE)
if(NOT PLOVER_REGUTIL_FILE)
  message(FATAL_ERROR "libregutil.so not found under ${REGINA_LIBRARY_DIR}/regina-rexx")
endif()

set(PLOVER_RUNTIME_DIR ${CMAKE_BINARY_DIR}/lib/plover)
set(PLOVER_RUNTIME_FILES
  ${PLOVER_RUNTIME_DIR}/libtinfo.so.6
  ${PLOVER_RUNTIME_DIR}/libregina.so.3
  ${PLOVER_RUNTIME_DIR}/libregutil.so)
add_custom_command(
  OUTPUT ${PLOVER_RUNTIME_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLOVER_RUNTIME_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${TINFO_LIBRARY_FILE} ${PLOVER_RUNTIME_DIR}/libtinfo.so.6
  COMMAND ${CMAKE_COMMAND} -E copy ${REGINA_LIBRARY_FILE} ${PLOVER_RUNTIME_DIR}/libregina.so.3
  COMMAND ${CMAKE_COMMAND} -E copy ${PLOVER_REGUTIL_FILE} ${PLOVER_RUNTIME_DIR}/libregutil.so
  COMMAND ${PATCHELF} --set-soname libregutil.so ${PLOVER_RUNTIME_DIR}/libregutil.so
  DEPENDS ${TINFO_LIBRARY_FILE} ${REGINA_LIBRARY_FILE} ${PLOVER_REGUTIL_FILE}
  COMMENT "Gathering the interpreter's libraries for self-contained executables"
  VERBATIM)
add_custom_target(plover_runtime ALL DEPENDS ${PLOVER_RUNTIME_FILES})
# Installed as they are: strip would gain nothing on Debian's stripped copies.
install(FILES ${PLOVER_RUNTIME_FILES} DESTINATION lib/plover)
