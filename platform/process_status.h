// What the status of a child that ended (as waitpid reports it) means as a
// number: its exit status, or 128 + the signal's number when a signal ended
// it, as a shell reports it in $?.
#ifndef PLATFORM_PROCESS_STATUS_H_
#define PLATFORM_PROCESS_STATUS_H_

namespace platform {

// -1 when `wait_status` says the child has not ended (stopped or continued).
int DecodeWaitStatus(int wait_status);

}  // namespace platform

#endif  // PLATFORM_PROCESS_STATUS_H_
