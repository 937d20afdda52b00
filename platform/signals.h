// Who answers Ctrl+C (SIGINT), SIGTERM, SIGHUP and SIGQUIT, and Ctrl+Z
// during a key wait. The process is always in one of three states, and this
// module alone changes them:
//  - A program runs: each of the four is noted here and by the interpreter's
//    own Ctrl+C handler, which turns it into the HALT condition at the
//    program's next clause (never anything that leaves a function call half
//    done). InterruptRequested() tells C++ work inside one function call
//    that a signal came, so that it can end early.
//  - The launcher talks to the user (the listing, the help paging): no
//    program is there to be halted, so the default actions answer (the
//    signal ends the process).
//  - A key wait (a KeyWait object is alive): the terminal is raw, and a
//    signal first puts its mode back; Ctrl+Z gives the shell its mode back
//    and the wait turns raw again once the job is continued.
// A signal the process was started with ignored stays ignored in every state.
#ifndef PLATFORM_SIGNALS_H_
#define PLATFORM_SIGNALS_H_

#include <chrono>
#include <span>

namespace platform {

// The signals that end a run: SIGINT, SIGTERM, SIGHUP and SIGQUIT.
std::span<const int> InterruptSignals();

// Takes over the handlers that the interpreter installed when the host
// registered its packages, and enters the state in which the launcher talks
// to the user. REQUIRES: called once, before any program runs.
void TakeOverInterpreterSignals();

// Enters the state in which a program runs: the interpreter's handlers
// answer again, each behind a flag that InterruptRequested() reads.
void HandSignalsToInterpreter();

// Puts this module's handlers in front of those the interpreter installs
// when a program starts (called as the program starts).
void PutInterruptHandlersInFront();

// True once an interrupt signal arrived while a program was running. The
// first call also puts this module's handlers in front of any the
// interpreter installed again when the program started.
bool InterruptRequested();

// From now on to the end of the process, SIGPIPE and SIGXFSZ do not end it:
// a write to a pipe nobody reads or beyond the file size limit fails with
// EPIPE or EFBIG instead, for the caller to handle. For programs that write
// files that must not be left half done (a mail store); other programs keep
// the default, so that a loop writing into `head -1` still ends. A signal
// the process was started with ignored stays ignored; commands started
// later get the default action (exec resets a handler). The interpreter's
// ADDRESS SYSTEM sets SIGPIPE back to the default after its command: call
// this again after one.
void TurnWriteSignalsIntoErrors();

// A key wait on the process's terminal: raw mode and the key-wait handlers
// for as long as the object lives; the state before it comes back after.
// At most one may be alive at a time, and only while no program runs.
class KeyWait {
 public:
  KeyWait();
  ~KeyWait();
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

  // False without a terminal; then Read gives -1 at once.
  bool available() const;
  // Waits up to `timeout` (for ever when negative) for key bytes and reads
  // what is there, at most `capacity` bytes. Returns the number read, 0 when
  // the time passed without input, -1 when there is no terminal or its input
  // has ended.
  int Read(char* out, int capacity, std::chrono::milliseconds timeout) const;

 private:
  bool active_ = false;
};

}  // namespace platform

#endif  // PLATFORM_SIGNALS_H_
