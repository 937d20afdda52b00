// MAILSTORE: MailOpen, MailMessage, MailCopy, MailListWrite, MailSize,
// MailCutBack, MailClose, MailVerify.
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
#include "platform/decimal.h"
#include "platform/error_text.h"
#include "platform/mail_file.h"
#include "platform/signals.h"

namespace host {
namespace {

class FileSink final : public CuttableSink {
 public:
  explicit FileSink(platform::AppendFile& file) : file_(file) {}
  std::error_code Write(std::string_view bytes) override { return file_.Write(bytes); }
  std::uint64_t End() const override { return file_.end(); }
  std::error_code CutBack(std::uint64_t size) override { return file_.CutBack(size); }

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
  explicit Output(const char* name) : role(name) {}
  Output(Output&&) = delete;

  const char* role;  // as results name it: MAILBOX or LIST
  std::string path;
  platform::AppendFile file;
  FileSink sink{file};
  WholeRecordEnd ends{sink};
  std::string opening_mending;  // what the file needs before this run's first bytes
  std::string mending;          // that, while it is still due
  std::error_code failed;

  void Reset() {
    file.Close();
    path.clear();
    ends = WholeRecordEnd(sink);
    opening_mending.clear();
    mending.clear();
    failed = {};
  }
  // Once the file is open and locked: where its end is, what it needs.
  void Start(std::string needs) {
    ends = WholeRecordEnd(sink);
    opening_mending = std::move(needs);
    mending = opening_mending;
  }
  std::string Failure() const {
    return std::string("FAILED ") + role + " " + platform::ErrorText(failed);
  }
  // After bytes that do not make a whole record or line: cuts them away
  // again. When that cannot be done the file ends inside them, and nothing
  // more goes into it.
  bool CutUnfinished() {
    if (std::error_code cut = ends.CutUnfinished()) {
      failed = cut;
      return false;
    }
    if (ends.whole() == file.floor()) mending = opening_mending;  // due again
    return true;
  }
  // Writes one whole line behind the mending still due; after a failure
  // nothing more.
  bool WriteLine(std::string_view bytes) {
    if (failed) return false;
    if (!mending.empty()) {
      failed = file.Write(mending + std::string(bytes));
    } else {
      failed = file.Write(bytes);
    }
    if (failed) {
      const std::error_code why = failed;
      failed = {};
      CutUnfinished();
      if (!failed) failed = why;
      return false;
    }
    mending.clear();
    ends.RecordIsWhole();
    return true;
  }
};

// What MailVerify compares the mailbox with: the whole records written
// since MailOpen, the first of them at `start`. Kept when the store is closed.
struct Written {
  std::string path;
  std::uint64_t start = 0;
  std::vector<RecordSum> records;
};

struct Store {
  bool open = false;
  std::optional<Written> written;
  Output mailbox{"MAILBOX"};
  Output list{"LIST"};
  platform::MessageFile message;
  RecordCopier copier;
};

Store& TheStore() {
  static Store* const store = new Store;  // kept to the end of the process
  return *store;
}

void CloseStore(Store& store) {
  store.message.Close();
  store.mailbox.Reset();
  store.list.Reset();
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
  // A full disk, a size limit or a screen nobody reads any more is a write
  // that fails, for the program to handle, not the end of the process.
  platform::TurnWriteSignalsIntoErrors();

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
    out->Start(out == &store.mailbox ? MailboxMending(tail, size) : ListMending(tail, size));
    if (!out->mending.empty()) result += std::string(" ") + out->role + "MENDED";
  }
  store.written =
      Written{store.mailbox.path, store.mailbox.file.end() + store.mailbox.mending.size(), {}};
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
  Output& box = store.mailbox;
  ChecksumSink sink(box.sink, box.mending.size());
  const CopyResult copied = store.copier.Copy(box.mending, args[0], source, sink, Interrupted);
  message.Close();
  if (copied.outcome != CopyResult::Outcome::kCopied) {
    // The record is not whole: it goes again, so that the mailbox ends with
    // the last whole one.
    if (!box.CutUnfinished()) return "TORN MAILBOX " + platform::ErrorText(box.failed);
    switch (copied.outcome) {
      case CopyResult::Outcome::kWriteFailed:
        box.failed = copied.error;
        return box.Failure();
      case CopyResult::Outcome::kCut:
        return "CUT " + platform::ErrorText(copied.error);
      default:
        return std::string("HALTED");
    }
  }
  box.mending.clear();
  box.ends.RecordIsWhole();
  store.written->records.push_back(sink.Sum());
  if (!args[1].empty() && !store.list.WriteLine(args[1])) return store.list.Failure();
  return std::string("DONE");
}

// MailListWrite(text)
std::optional<std::string> MailListWrite(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::nullopt;
  if (!store.list.WriteLine(args[0])) return store.list.Failure();
  return std::string("DONE");
}

// MailSize()
std::optional<std::string> MailSize(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::nullopt;
  return std::to_string(store.mailbox.file.end());
}

// MailCutBack(length): before this store has written to its mailbox, cuts
// it back to a length an earlier run of the caller recorded.
std::optional<std::string> MailCutBack(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  Store& store = TheStore();
  Output& box = store.mailbox;
  if (!store.open || box.file.end() != box.file.floor() || box.failed) return std::nullopt;
  const std::optional<std::uint64_t> length = platform::ParseDecimal(args[0], 0, box.file.end());
  if (!length) return std::nullopt;
  box.file.LowerFloor(*length);
  if (std::error_code cut = box.file.CutBack(*length)) {
    box.failed = cut;
    return box.Failure();
  }
  const std::optional<std::string> end = box.file.ReadEnd(kMendingLookBack);
  box.Start(MailboxMending(end ? &*end : nullptr, static_cast<std::size_t>(*length)));
  store.written = Written{box.path, *length + box.mending.size(), {}};
  return std::string("DONE");
}

// MailClose()
std::optional<std::string> MailClose(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  Store& store = TheStore();
  // The interpreter's ADDRESS SYSTEM puts SIGPIPE back to the default.
  platform::TurnWriteSignalsIntoErrors();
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
  if (error) return "FAILED " + platform::ErrorText(error);
  if (!file.is_open()) return "FAILED " + KindText(kind);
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
    PackageFunction{"MailSize", FunctionHandler<MailSize>},
    PackageFunction{"MailCutBack", FunctionHandler<MailCutBack>},
    PackageFunction{"MailClose", FunctionHandler<MailClose>},
    PackageFunction{"MailVerify", FunctionHandler<MailVerify>},
};

}  // namespace

std::span<const PackageFunction> MailStoreFunctions() { return kMailStore; }

}  // namespace host
