// The MAILSTORE function package: a mailbox and its list of converted
// files, written with the guarantees a conversion needs (appending only, one
// writer at a time, every write complete or reported, flushed to the disk at
// the end). Documented in host/README.md.
#ifndef HOST_PACKAGE_MAILSTORE_H_
#define HOST_PACKAGE_MAILSTORE_H_

#include <span>

#include "host/rexx_boundary.h"

namespace host {

std::span<const PackageFunction> MailStoreFunctions();

}  // namespace host

#endif  // HOST_PACKAGE_MAILSTORE_H_
