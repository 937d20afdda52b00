// The launcher's mode selection: run image 1, run a program of the library by
// name, page the library's help text or list its programs.
#ifndef LAUNCHER_DISPATCH_H_
#define LAUNCHER_DISPATCH_H_

#include <functional>
#include <optional>
#include <string>

#include "container/container.h"
#include "container/program_directory.h"
#include "launcher/console.h"
#include "launcher/invocation.h"

namespace launcher {

inline constexpr int kExitInvalidProgram = 1;    // EXIT_INVALID_PROGRAM
inline constexpr int kExitListingShown = 12;     // EXIT_LISTING_SHOWN
inline constexpr int kExitProgramNotFound = 20;  // EXIT_PROGRAM_NOT_FOUND
inline constexpr int kHelpPageLines = 22;        // HELP_PAGE_LINES

inline constexpr std::string_view kInvalidProgramMessage = "Invalid Compiled REXX Program.";
inline constexpr std::string_view kNotFoundMessage = "REXX Program Not Found.";
inline constexpr std::string_view kListingHeading = "Compiled PLOVER Lib.\nAvailable Programs:";
inline constexpr std::string_view kMorePrompt = "\nPress any key for more...";

// Runs a loaded image. The launcher's runner (RunProgramImage) ends the
// process and never returns; a runner that returns, as a test's does, makes
// DispatchProgram return kRunnerReturned.
using ProgramRunner =
    std::function<void(Program program, bool library_mode, const Arguments& args)>;
inline constexpr int kRunnerReturned = -1;

// Chooses the road from two facts, whether the container has a program
// directory (resource 999) and whether an argument was given, and takes it.
// Returns the exit status that the caller ends the process with, or nullopt
// when a container without directory has no loadable image 1 (the caller then
// reports "Invalid Compiled REXX Program." with status 1).
std::optional<int> DispatchProgram(const Arguments& args, const container::Container& container,
                                   Console& console, const ProgramRunner& run);

// Writes the help text byte by byte to the screen, pausing for a key after
// every kHelpPageLines line feeds.
void PageHelpText(std::string_view text, Console& console);

// Writes the listing heading and, per directory entry, a tab to the screen
// and the name to standard output.
void ListPrograms(const std::vector<std::string>& names, Console& console);

}  // namespace launcher

#endif  // LAUNCHER_DISPATCH_H_
