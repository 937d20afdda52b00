// MAILSTORE: MailOpen, MailMessage, MailCopy, MailListWrite, MailClose,
// MailVerify.
// One store (a mailbox and its list) is open at a time; a program may open
// one after another. The record bytes follow host/mail_store.h.
#include "host/package_mailstore.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/mail_store.h"
#include "host/mailbox_check.h"
#include "platform/error_text.h"
#include "platform/mail_file.h"
#include "platform/signals.h"

namespace host {
namespace {

class FileSink final : public ByteSink {
 public:
  explicit FileSink(platform::AppendFile& file) : file_(file) {}
  std::error_code Write(std::string_view bytes) override { return file_.Write(bytes); }

 private:
  platform::AppendFile& file_;
};

// Passes a record's bytes on to the mailbox and adds up those written,
// leaving out the first `skip` (the mending, which is no part of it).
class ChecksumSink final : public ByteSink {
 public:
  ChecksumSink(ByteSink& to, std::size_t skip) : to_(to), skip_(skip) {}
  std::error_code Write(std::string_view bytes) override {
    const std::error_code error = to_.Write(bytes);
    if (error) return error;
    const std::size_t skipped = std::min(skip_, bytes.size());
    skip_ -= skipped;
    sum_.Add(bytes.substr(skipped));
    return {};
  }
  RecordSum Sum() const { return {sum_.Value(), sum_.size()}; }

 private:
  ByteSink& to_;
  std::size_t skip_;
  RecordChecksum sum_;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::MessageFile& file) : file_(file) {}
  long Read(char* buffer, std::size_t size, std::error_code* error) override {
    return file_.Read(buffer, size, error);
  }

 private:
  platform::MessageFile& file_;
};

bool Interrupted() { return platform::InterruptRequested(); }

struct Output {
  const char* role;  // as results name it: MAILBOX or LIST
  std::string path;
  platform::AppendFile file;
  std::string mending;  // written ahead of the first bytes of this run
  std::error_code failed;

  std::string Failure() const {
    return std::string("FAILED ") + role + " " + platform::ErrorText(failed);
  }
  // Writes `bytes` behind the mending still due; after a failure nothing more.
  bool Write(std::string_view bytes) {
    if (failed) return false;
    if (!mending.empty()) {
      failed = file.Write(mending + std::string(bytes));
      mending.clear();
    } else {
      failed = file.Write(bytes);
    }
    return !failed;
  }
};

// What MailVerify compares the mailbox with: the records written since
// MailOpen, which began at `start`. Kept when the store is closed.
struct Written {
  std::string path;
  std::uint64_t start = 0;
  std::vector<RecordSum> records;
};

struct Store {
  bool open = false;
  std::optional<Written> written;
  Output mailbox{"MAILBOX", {}, {}, {}, {}};
  Output list{"LIST", {}, {}, {}, {}};
  platform::MessageFile message;
  RecordCopier copier;
};

Store& TheStore() {
  static Store* const store = new Store;  // kept to the end of the process
  return *store;
}

void CloseStore(Store& store) {
  store.message.Close();
  store.mailbox.file.Close();
  store.list.file.Close();
  store.mailbox = Output{"MAILBOX", {}, {}, {}, {}};
  store.list = Output{"LIST", {}, {}, {}, {}};
  store.open = false;
}

std::string KindText(platform::MessageFile::Kind kind) {
  switch (kind) {
    case platform::MessageFile::Kind::kDirectory:
      return "Is a directory";
    case platform::MessageFile::Kind::kFifo:
      return "Is a FIFO";
    case platform::MessageFile::Kind::kSocket:
      return "No such device or address";  // what opening one says
    case platform::MessageFile::Kind::kDevice:
      return "Is a device";
    default:
      return "Not a regular file";
  }
}

// MailOpen(mailbox, list)
std::optional<std::string> MailOpen(const Arguments& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) return std::nullopt;
  Store& store = TheStore();
  if (store.open) return std::nullopt;
  platform::InterruptRequested();  // from now on a signal is noted here too

  Output* outputs[] = {&store.mailbox, &store.list};
  const std::string paths[] = {std::string(args[0]), std::string(args[1])};
  for (int i = 0; i < 2; ++i) {
    Output& out = *outputs[i];
    out.path = paths[i];
    std::error_code error;
    out.file = platform::AppendFile::Open(out.path, &error);
    if (error) {
      out.failed = error;
      const std::string failure = out.Failure();
      CloseStore(store);
      return failure;
    }
  }
  bool unlocked = false;
  for (Output* out : outputs) {
    std::error_code error;
    switch (out->file.Lock(&error)) {
      case platform::AppendFile::LockOutcome::kLocked:
        break;
      case platform::AppendFile::LockOutcome::kNoLocks:
        unlocked = true;
        break;
      case platform::AppendFile::LockOutcome::kHeld: {
        const std::string busy = std::string("BUSY ") + out->role;
        CloseStore(store);
        return busy;
      }
      case platform::AppendFile::LockOutcome::kFailed: {
        out->failed = error;
        const std::string failure = out->Failure();
        CloseStore(store);
        return failure;
      }
    }
  }
  // Read under the lock: no other run is adding to the files now.
  std::string result = "READY";
  if (unlocked) result += " UNLOCKED";
  for (Output* out : outputs) {
    const std::optional<std::string> end = out->file.ReadEnd(kMendingLookBack);
    const std::size_t size = static_cast<std::size_t>(out->file.size());
    const std::string* tail = end ? &*end : nullptr;
    out->mending = out == &store.mailbox ? MailboxMending(tail, size) : ListMending(tail, size);
    if (!out->mending.empty()) result += std::string(" ") + out->role + "MENDED";
  }
  store.written =
      Written{store.mailbox.path, store.mailbox.file.size() + store.mailbox.mending.size(), {}};
  store.open = true;
  return result;
}

// MailMessage(file)
std::optional<std::string> MailMessage(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::nullopt;
  store.message.Close();
  std::error_code error;
  platform::MessageFile::Kind kind;
  platform::MessageFile file = platform::MessageFile::Open(std::string(args[0]), &error, &kind);
  if (error) return "UNREADABLE " + platform::ErrorText(error);
  if (!file.is_open()) return "UNREADABLE " + KindText(kind);
  for (const Output* out : {&store.mailbox, &store.list}) {
    if (file.identity() == out->file.identity()) return std::string("OUTPUT ") + out->role;
  }
  store.message = std::move(file);
  return std::string("READY");
}

// MailCopy(header [, entry])
std::optional<std::string> MailCopy(const Arguments& args) {
  if (args.size() < 1 || args.size() > 2) return std::nullopt;
  Store& store = TheStore();
  if (!store.open || !store.message.is_open()) return std::nullopt;
  platform::MessageFile message = std::move(store.message);
  if (store.mailbox.failed) return store.mailbox.Failure();

  FileSource source(message);
  FileSink file_sink(store.mailbox.file);
  ChecksumSink sink(file_sink, store.mailbox.mending.size());
  const CopyResult copied =
      store.copier.Copy(store.mailbox.mending, args[0], source, sink, Interrupted);
  store.mailbox.mending.clear();
  message.Close();
  // A record that is in the mailbox, whole or closed early, is read back.
  if (copied.outcome != CopyResult::Outcome::kWriteFailed) {
    store.written->records.push_back(sink.Sum());
  }
  switch (copied.outcome) {
    case CopyResult::Outcome::kWriteFailed:
      store.mailbox.failed = copied.error;
      return store.mailbox.Failure();
    case CopyResult::Outcome::kCut:
      return "CUT " + platform::ErrorText(copied.error);
    case CopyResult::Outcome::kInterrupted:
      return std::string("HALTED");
    case CopyResult::Outcome::kCopied:
      break;
  }
  if (!args[1].empty() && !store.list.Write(args[1])) return store.list.Failure();
  return std::string("DONE");
}

// MailListWrite(text)
std::optional<std::string> MailListWrite(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::nullopt;
  if (!store.list.Write(args[0])) return store.list.Failure();
  return std::string("DONE");
}

// MailClose()
std::optional<std::string> MailClose(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::string("DONE");
  std::string result = "DONE";
  for (Output* out : {&store.mailbox, &store.list}) {
    if (out->failed) continue;  // already said
    out->failed = out->file.Sync();
    if (!out->failed && out->file.created()) {
      out->failed = platform::SyncFolder(platform::FolderOf(out->path));
    }
    if (out->failed && result == "DONE") result = out->Failure();
  }
  CloseStore(store);
  return result;
}

// MailVerify(): reads the mailbox of the store closed last back and compares
// its records with those written.
std::optional<std::string> MailVerify(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  const Store& store = TheStore();
  if (store.open || !store.written) return std::nullopt;
  std::error_code error;
  platform::MessageFile::Kind kind;
  platform::MessageFile file = platform::MessageFile::Open(store.written->path, &error, &kind);
  if (!error && !file.is_open()) return "FAILED " + KindText(kind);
  if (error) return "FAILED " + platform::ErrorText(error);
  FileSource source(file);
  const ReadBackResult read = ReadBack(source, store.written->start, store.written->records);
  switch (read.outcome) {
    case ReadBackResult::Outcome::kReadFailed:
      return "FAILED " + platform::ErrorText(read.error);
    case ReadBackResult::Outcome::kDifferent:
      return "DIFFERENT " + std::to_string(read.different);
    case ReadBackResult::Outcome::kVerified:
      break;
  }
  return "VERIFIED " + std::to_string(read.records);
}

constexpr std::array kMailStore = {
    PackageFunction{"MailOpen", FunctionHandler<MailOpen>},
    PackageFunction{"MailMessage", FunctionHandler<MailMessage>},
    PackageFunction{"MailCopy", FunctionHandler<MailCopy>},
    PackageFunction{"MailListWrite", FunctionHandler<MailListWrite>},
    PackageFunction{"MailClose", FunctionHandler<MailClose>},
    PackageFunction{"MailVerify", FunctionHandler<MailVerify>},
};

}  // namespace

std::span<const PackageFunction> MailStoreFunctions() { return kMailStore; }

}  // namespace host
