// Turns REXX source into the interpreter's tokenised form, the program image
// that a container carries.
#ifndef TOOLS_TOKENISE_H_
#define TOOLS_TOKENISE_H_

#include <string>
#include <string_view>

namespace tools {

// Tokenises `source` without running it, in a child process, so that a crash
// of the interpreter is reported as "NAME: the REXX interpreter crashed while
// tokenising it (Segmentation fault)". A program without clauses (see
// HasNoClauses) gets the image of "nop", which runs the same. A NUL byte is
// refused as "NAME:LINE: Error 13: Invalid character in program", as the
// interpreter refuses it when it runs the source. On a REXX error returns
// false and puts into *error the interpreter's report, one
// "NAME:LINE: Error N: text" line per message (see FormatRexxError).
bool TokeniseProgram(const std::string& display_name, const std::string& source, std::string* image,
                     std::string* error);

// True when `source` holds nothing the interpreter makes a clause of: an
// optional first line starting with "#!", blanks (space, tab, CR, LF, FF,
// VT), semicolons, nested /* comments */ and -- comments (to the next CR or
// LF). Anything else, an unterminated comment included, answers false, and
// the interpreter decides.
bool HasNoClauses(std::string_view source);

// Rewrites what the interpreter printed for an error in `display_name`
// ("Error 35 running "f", line 3: Invalid expression", then "Error 35.1:
// ...") as compiler-style lines: "f:3: Error 35: Invalid expression". The
// line is taken from the report when it names one. Lines that are no error
// message are dropped; when none is left, "f: Error N" stands for the whole
// report. Lines are separated by '\n', without a final one.
std::string FormatRexxError(std::string_view display_name, std::string_view report,
                            long error_number);

}  // namespace tools

#endif  // TOOLS_TOKENISE_H_
