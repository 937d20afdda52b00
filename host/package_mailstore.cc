// MAILSTORE: MailOpen, MailMessage, MailCopy, MailListWrite, MailSize,
// MailCutBack, MailUnlisted, MailClose, MailVerify. One store (a mailbox and its list) is
// open at a time; a program may open one after another. The record bytes
// follow host/mail_store.h.
#include "host/package_mailstore.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/mail_store.h"
#include "host/mailbox_check.h"
#include "platform/files.h"
#include "platform/mail_file.h"
#include "platform/processes.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/threads.h"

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

// A name *.msg in any letter case: what PMMail calls its message files.
bool IsMessageFileName(std::string_view name) {
  return name.size() > 4 && platform::AsciiEqualFolded(name.substr(name.size() - 4), ".msg");
}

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

// Whole records taken and not yet written, with their list lines: a run of
// short messages goes to the mailbox in writes of about kWriteSize, each
// followed by one write of the list lines of exactly the records in it, so
// that the list never names a record that is not whole in the mailbox.
struct Pending {
  struct Record {
    std::size_t mailbox_end;  // where its bytes end in `mailbox`
    std::size_t list_end;     // where its list line ends in `list`
    std::size_t tag_end;      // where its tag ends in `tags`
  };
  std::string mailbox;  // whole records, then the bytes of the one in work
  std::string list;
  std::string tags;  // what the program named each record by, one after another
  std::vector<Record> records;

  std::size_t whole_bytes() const { return records.empty() ? 0 : records.back().mailbox_end; }
  std::string_view Tag(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : records[index - 1].tag_end;
    return std::string_view(tags).substr(begin, records[index].tag_end - begin);
  }
  void Clear() {
    mailbox.clear();
    list.clear();
    tags.clear();
    records.clear();
  }
};

// Messages read whole whose records are not made yet: a run of short
// messages is made into records on the writer thread, a batch at a time.
// Each message's bytes as read, behind what goes before them (what was due,
// its header), with its list line and tag. The bytes are read straight into
// `bytes`, which has room for kWriteSize and one more read. The message
// files stay open until their records are made, and are closed there (on
// the writer thread, off the interpreter's); a batch holds at most
// kMostMessages of them.
struct Unmade {
  static constexpr std::size_t kMostMessages = 64;
  struct Message {
    std::size_t due_end;    // where what was due before its record ends in `heads`
    std::size_t head_end;   // where what goes before its bytes ends in `heads`
    std::size_t bytes_end;  // where its bytes end in `bytes`
  };
  std::string heads;
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kWriteSize + kReadSize);
  std::size_t bytes_size = 0;
  std::string list;
  std::string tags;
  std::vector<Pending::Record> ends;  // of each message's list line and tag (mailbox_end unused)
  std::vector<Message> messages;
  std::vector<platform::MessageFile> files;

  bool empty() const { return messages.empty(); }
  bool full() const {
    return bytes_size >= kWriteSize || list.size() >= kWriteSize ||
           messages.size() >= kMostMessages;
  }
  char* free_room() const { return bytes.get() + bytes_size; }
  void Clear() {
    heads.clear();
    bytes_size = 0;
    list.clear();
    tags.clear();
    ends.clear();
    messages.clear();
    files.clear();
  }
};

// Makes the records of `unmade` behind the whole records of `into`, as the
// copy makes them, and takes them out of `unmade`. With `sums`, each
// record's sum (past what was due before it, as the copy sums it) is added
// to them, in order.
void MakeRecords(Unmade& unmade, Pending& into, std::vector<RecordSum>* sums) {
  std::size_t head = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < unmade.messages.size(); ++i) {
    const Unmade::Message& message = unmade.messages[i];
    const std::size_t record_start = into.mailbox.size() + (message.due_end - head);
    into.mailbox.append(unmade.heads, head, message.head_end - head);
    RecordBody body(&into.mailbox);
    body.Feed(std::string_view(unmade.bytes.get() + bytes, message.bytes_end - bytes));
    body.Finish();
    into.mailbox.append(kClosingLines);
    if (sums != nullptr) {
      RecordChecksum sum;
      sum.Add(std::string_view(into.mailbox).substr(record_start));
      sums->push_back({sum.Value(), sum.size()});
    }
    head = message.head_end;
    bytes = message.bytes_end;
    into.records.push_back({into.mailbox.size(), into.list.size() + unmade.ends[i].list_end,
                            into.tags.size() + unmade.ends[i].tag_end});
  }
  into.list.append(unmade.list);
  into.tags.append(unmade.tags);
  unmade.Clear();
}

// What writing a batch did to the records taken: the first of them that
// did not get into the list (its tag), and how many of the batch's last
// records were cut away again.
struct BatchOutcome {
  bool written = true;  // both files took all of it
  bool lost = false;
  std::string unlisted;
  std::size_t unwritten = 0;

  void Lose(std::string_view tag, std::size_t records) {
    written = false;
    lost = true;
    unlisted = std::string(tag);
    unwritten = records;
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
  // The folder of the last message reached below a base, kept open for the
  // next ones of it; `below_key` is its base and path.
  platform::FolderBelow below;
  std::string below_key;
  RecordCopier copier;
  Pending pending;
  std::string tag;       // the tag of the record in work
  std::string unlisted;  // the tag of the first record taken that is not listed
  bool lost = false;     // some record taken is not listed (its tag may be empty)
  long owner = 0;        // the process that opened it (a child does not write it)
  // A batch of whole records handed to `writer`: while it is on its way,
  // the outputs and `on_its_way` are the writer's; `batch_outcome` is what
  // its writing did, and `batch_written_end` where its last record's sum
  // ends in `written` (what the outcome's unwritten records count back from).
  std::unique_ptr<platform::JobThread> writer = std::make_unique<platform::JobThread>();
  Pending on_its_way;
  // Messages read whole, not made yet: while there are any, `pending`
  // holds nothing. `unmade_on_its_way` is made on the writer thread into
  // `on_its_way`; in a store that takes sums, their sums go into
  // `sums_on_its_way`, and take the places kept for them in `written`,
  // the last just before `batch_written_end`, when the batch is collected.
  Unmade unmade;
  Unmade unmade_on_its_way;
  std::vector<RecordSum> sums_on_its_way;
  std::string on_its_way_tag;  // the record in work when it was handed over
  bool batch_on_its_way = false;
  // A batch on its way failed, and no call has said so yet: every failure
  // the outputs hold came from it (none was there when it was handed over).
  bool unsaid = false;
  BatchOutcome batch_outcome;
  std::size_t batch_written_end = 0;
};

// Set in a child this process forked: the child has a copy of the store,
// but not the store's writer thread, which stays the parent's.
bool g_forked_child = false;

void LetGoOfTheParentsStore(Store& store);

Store& TheStore() {
  static Store* const store = [] {
    platform::CallInForkedChildren([] { g_forked_child = true; });
    return new Store;  // kept to the end of the process
  }();
  if (g_forked_child) LetGoOfTheParentsStore(*store);
  return *store;
}

// Writes the pending whole records, then their list lines. A mailbox write
// that fails keeps the records it wrote whole, cuts the rest away, and lists
// exactly the ones kept; a list write that fails cuts its lines away and the
// records of this batch with them, so that both files end with the same
// record (the Output's `failed` says which failed). `in_work` is the tag of
// the record in work. Touches the two outputs and the batch only: it runs
// on the store's writer thread too.
BatchOutcome WriteBatch(Pending& pending, Output& box, Output& list, std::string_view in_work) {
  BatchOutcome outcome;
  if (pending.records.empty()) {
    outcome.written = !box.failed && !list.failed;
    return outcome;
  }
  if (box.failed) {
    outcome.Lose(pending.Tag(0), pending.records.size());
    pending.Clear();
    return outcome;
  }
  const std::size_t whole = pending.whole_bytes();
  const std::uint64_t start = box.file.end();
  const std::uint64_t whole_before = box.ends.whole();
  if (whole > 0) {
    if (std::error_code failed =
            box.file.Write(std::string_view(pending.mailbox).substr(0, whole))) {
      // The records that reached the file whole stay, and are listed.
      const std::uint64_t written = box.file.end() - start;
      std::size_t kept = 0;
      while (kept < pending.records.size() && pending.records[kept].mailbox_end <= written) ++kept;
      std::error_code cut;
      if (kept > 0) {
        cut = box.file.CutBack(start + pending.records[kept - 1].mailbox_end);
        if (!cut) box.ends.RecordIsWhole();
      }
      if (!cut && !box.CutUnfinished()) cut = box.failed;
      box.failed = cut ? cut : failed;
      if (kept > 0) {
        list.WriteLine(
            std::string_view(pending.list).substr(0, pending.records[kept - 1].list_end));
      }
      outcome.Lose(kept < pending.records.size() ? pending.Tag(kept) : in_work,
                   pending.records.size() - kept);
      pending.Clear();
      return outcome;
    }
    box.ends.RecordIsWhole();
  }
  if (!list.WriteLine(pending.list)) {
    // Nothing of this batch is listed: its records go again too.
    if (!box.file.CutBack(whole_before)) box.ends.RecordIsWhole();
    box.CutUnfinished();
    outcome.Lose(pending.Tag(0), pending.records.size());
    pending.Clear();
    return outcome;
  }
  pending.mailbox.erase(0, whole);  // what is left belongs to the record in work
  pending.list.clear();
  pending.tags.clear();
  pending.records.clear();
  return outcome;
}

// Notes the first record taken that did not get into the list.
void NoteUnlisted(Store& store, std::string_view tag) {
  if (store.lost) return;
  store.lost = true;
  store.unlisted = std::string(tag);
}

// Notes what writing a batch lost: the first record taken that did not get
// into the list, and the records MailVerify no longer compares with, the
// last of them just before `written_end` in its list.
void TakeOutcome(Store& store, const BatchOutcome& outcome, std::size_t written_end) {
  if (outcome.lost) NoteUnlisted(store, outcome.unlisted);
  if (outcome.unwritten == 0 || !store.written) return;
  std::vector<RecordSum>& records = store.written->records;
  const std::size_t end = std::min(written_end, records.size());
  const std::size_t begin = end - std::min(outcome.unwritten, end);
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(begin),
                records.begin() + static_cast<std::ptrdiff_t>(end));
}

std::size_t WrittenCount(const Store& store) {
  return store.written ? store.written->records.size() : 0;
}

// Where the sums of records made now go: nowhere in a store that takes none.
std::vector<RecordSum>* Sums(Store& store) {
  return store.written ? &store.written->records : nullptr;
}

// Waits for the batch on its way to the files, if any, and takes what its
// writing did: afterwards the outputs are this thread's again.
void CollectBatch(Store& store) {
  if (!store.batch_on_its_way) return;
  store.writer->Wait();
  store.batch_on_its_way = false;
  if (!store.sums_on_its_way.empty()) {
    std::vector<RecordSum>& records = store.written->records;
    std::copy(store.sums_on_its_way.begin(), store.sums_on_its_way.end(),
              records.begin() + static_cast<std::ptrdiff_t>(store.batch_written_end -
                                                            store.sums_on_its_way.size()));
    store.sums_on_its_way.clear();
  }
  if (!store.batch_outcome.written) store.unsaid = true;
  TakeOutcome(store, store.batch_outcome, store.batch_written_end);
}

// The failure of `out` as a result, which says it.
std::string Said(Store& store, const Output& out) {
  store.unsaid = false;
  return out.Failure();
}

// True while the batch on its way is still being written; one whose
// writing has ended is collected.
bool StillWriting(Store& store) {
  if (!store.batch_on_its_way) return false;
  if (store.writer->busy()) return true;
  CollectBatch(store);
  return false;
}

// Writes the pending whole records and their list lines now, behind the
// batch on its way. Returns false on a failure (the Output's `failed` says
// which).
bool WritePending(Store& store) {
  CollectBatch(store);
  if (!store.unmade.empty()) MakeRecords(store.unmade, store.pending, Sums(store));
  const BatchOutcome outcome =
      WriteBatch(store.pending, store.mailbox, store.list, std::string_view(store.tag));
  TakeOutcome(store, outcome, WrittenCount(store));
  return outcome.written;
}

// Hands the pending whole records to the writer thread and returns while
// they are written, once the batch before them is written; the next call
// that needs the files waits for them. The bytes of the record in work stay
// gathered, at the start of the next batch. Returns false when a failure
// (of the batch before, or of these written at once behind it) is to be
// reported now.
bool SendPending(Store& store) {
  CollectBatch(store);
  if (store.mailbox.failed || store.list.failed) return WritePending(store);
  // The buffers change places: each keeps its room for the next batch.
  const std::size_t whole = store.pending.whole_bytes();
  std::swap(store.pending, store.on_its_way);
  store.pending.mailbox.assign(store.on_its_way.mailbox, whole);
  store.on_its_way.mailbox.resize(whole);
  store.on_its_way_tag = store.tag;
  store.batch_written_end = WrittenCount(store);
  store.batch_on_its_way = true;
  store.writer->Start([&store] {
    store.batch_outcome = WriteBatch(store.on_its_way, store.mailbox, store.list,
                                     std::string_view(store.on_its_way_tag));
  });
  return true;
}

// Hands the messages read whole to the writer thread, which makes their
// records and writes them, once the batch before them is written. Returns
// false when a failure (of the batch before, or of these made and written
// at once behind it) is to be reported now.
bool SendUnmade(Store& store) {
  CollectBatch(store);
  if (store.mailbox.failed || store.list.failed) return WritePending(store);
  std::swap(store.unmade, store.unmade_on_its_way);
  store.on_its_way_tag = store.tag;
  // The places of their sums, before those of the records taken after them.
  const bool summed = store.written.has_value();
  if (summed) {
    store.written->records.resize(store.written->records.size() +
                                  store.unmade_on_its_way.messages.size());
  }
  store.batch_written_end = WrittenCount(store);
  store.batch_on_its_way = true;
  store.writer->Start([&store, summed] {
    MakeRecords(store.unmade_on_its_way, store.on_its_way,
                summed ? &store.sums_on_its_way : nullptr);
    store.batch_outcome = WriteBatch(store.on_its_way, store.mailbox, store.list,
                                     std::string_view(store.on_its_way_tag));
  });
  return true;
}

// The bytes a copy has read already, then the rest of the message.
class PrereadSource final : public ByteSource {
 public:
  PrereadSource(std::string_view first, ByteSource& rest) : first_(first), rest_(rest) {}
  long Read(char* buffer, std::size_t size, std::error_code* error) override {
    if (first_.empty()) return rest_.Read(buffer, size, error);
    const std::size_t n = std::min(size, first_.size());
    std::memcpy(buffer, first_.data(), n);
    first_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view first_;
  ByteSource& rest_;
};

// The copy's sink: the record's bytes are gathered behind the pending
// records, in the batch itself; a record that makes the batch too long for
// one write is written as it comes, once the whole records before it are
// written and listed. With `sum`, the record's bytes (from `record_start`
// in the batch, past the mending) are added up before they leave it.
class BatchSink final : public GatheringSink {
 public:
  BatchSink(Store& store, RecordChecksum* sum, std::size_t record_start)
      : store_(store), sum_(sum), record_start_(record_start) {}
  std::string& gathered() override { return store_.pending.mailbox; }
  std::error_code Spill(std::size_t keep) override {
    Pending& pending = store_.pending;
    const std::size_t whole = pending.whole_bytes();
    if (whole > 0 && pending.mailbox.size() - whole < kWriteSize) {
      // The whole records before this one go on their way; this one stays
      // gathered, at the start of the next batch.
      if (!SendPending(store_)) {
        return store_.mailbox.failed ? store_.mailbox.failed : store_.list.failed;
      }
      record_start_ -= std::min(record_start_, whole);
      return {};
    }
    // A long record: the whole records before it go first, with their list
    // lines, then what there is of it.
    if (!WritePending(store_)) {
      return store_.mailbox.failed ? store_.mailbox.failed : store_.list.failed;
    }
    record_start_ -= std::min(record_start_, whole);
    const std::size_t count = pending.mailbox.size() - keep;
    SumUpTo(count);
    record_start_ = 0;
    const std::error_code failed =
        store_.mailbox.file.Write(std::string_view(pending.mailbox).substr(0, count));
    pending.mailbox.erase(0, count);
    return failed;
  }
  // Adds the record's bytes gathered so far, up to `end`, to the sum.
  void SumUpTo(std::size_t end) {
    if (sum_ == nullptr || end <= record_start_) return;
    sum_->Add(std::string_view(store_.pending.mailbox).substr(record_start_, end - record_start_));
    record_start_ = end;
  }

 private:
  Store& store_;
  RecordChecksum* sum_;
  std::size_t record_start_;
};

// At the end of the process, what a program took and did not close is
// written: its records were answered DONE.
void WritePendingAtExit() {
  Store& store = TheStore();
  if (!store.open || store.owner != platform::OwnProcessId()) return;
  WritePending(store);
  store.writer->Stop();  // no thread is left running at the end
}

void CloseStore(Store& store) {
  CollectBatch(store);
  store.writer->Stop();
  store.message.Close();
  store.below = platform::FolderBelow();
  store.below_key.clear();
  store.mailbox.Reset();
  store.list.Reset();
  store.pending.Clear();
  store.unmade.Clear();
  store.open = false;
}

// In a forked child the store the parent opened is closed: the parent
// writes it and closes it, and the child's calls find no store open. The
// child lets go of its copies of the descriptors, which takes nothing from
// the parent (its locks belong to its own open files), and of its copy of
// the writer's handle unjoined: that thread runs in the parent only.
void LetGoOfTheParentsStore(Store& store) {
  g_forked_child = false;
  (void)store.writer.release();
  store.writer = std::make_unique<platform::JobThread>();
  store.batch_on_its_way = false;
  store.unsaid = false;
  store.on_its_way.Clear();
  store.unmade_on_its_way.Clear();
  store.sums_on_its_way.clear();
  if (store.open) CloseStore(store);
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

// MailOpen(mailbox, list [, how]): how "V" sums the records as they are
// copied, for MailVerify once the store is closed.
std::optional<std::string> MailOpen(const Arguments& args) {
  if (args.size() < 2 || args.size() > 3 || args[0].empty() || args[1].empty()) {
    return std::nullopt;
  }
  // Read as MailClose reads its `how`: the first letter, none for nothing.
  const char how = args.present(2) && !args[2].empty() ? platform::AsciiUpper(args[2][0]) : ' ';
  if (how != ' ' && how != 'V') return std::nullopt;
  const bool verify = how == 'V';
  Store& store = TheStore();
  if (store.open) return std::nullopt;
  platform::InterruptRequested();  // from now on a signal is noted here too
  // A full disk, a size limit or a screen nobody reads any more is a write
  // that fails, for the program to handle, not the end of the process.
  platform::TurnWriteSignalsIntoErrors();
  static const bool at_exit = std::atexit(WritePendingAtExit) == 0;
  (void)at_exit;
  store.unlisted.clear();
  store.lost = false;
  store.unsaid = false;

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
    // A message file is never written to, whatever link leads to it.
    const std::string real = out.file.RealPath();
    if (IsMessageFileName(real.substr(real.rfind('/') + 1))) {
      const std::string message = std::string("MESSAGE ") + out.role + " " + real;
      CloseStore(store);
      return message;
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
  if (store.mailbox.file.name_count() > 1 || store.list.file.name_count() > 1) result += " LINKED";
  // Once a store is open, what MailVerify compares with is this store's,
  // or nothing when it takes no sums.
  store.written.reset();
  if (verify) {
    store.written =
        Written{store.mailbox.path, store.mailbox.file.end() + store.mailbox.mending.size(), {}};
  }
  store.open = true;
  store.owner = platform::OwnProcessId();
  return result;
}

// After an open that failed for want of descriptors: closes the message
// files read whole that are kept open only to be closed with their batch,
// here and (once it is written) on its way, so that a process allowed few
// open files goes on as it did when each file was closed after its copy.
// True when there were any, and the open is worth trying again.
bool LetGoOfReadMessages(Store& store, std::error_code error) {
  if (error != std::errc::too_many_files_open &&
      error != std::errc::too_many_files_open_in_system) {
    return false;
  }
  const bool held = !store.unmade.files.empty() || store.batch_on_its_way;
  CollectBatch(store);  // the writer closes the files of the batch on its way
  store.unmade.files.clear();
  return held;
}

// MailMessage(file [, base]): with a base, `file` lies below it and is
// reached through no link there.
std::optional<std::string> MailMessage(const Arguments& args) {
  if (args.size() < 1 || args.size() > 2 || !args.present(0)) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::nullopt;
  store.message.Close();
  std::error_code error;
  platform::MessageFile::Kind kind;
  platform::MessageFile file;
  if (args.present(1)) {
    // Taken apart in place: the folder is the same for message after
    // message, and only its name is copied.
    const std::string_view base = args[1];
    if (base.empty()) return std::nullopt;
    std::string_view below = args[0];
    if (!below.starts_with(base)) return std::nullopt;
    below.remove_prefix(base.size());
    if (base.back() != '/' && !below.starts_with('/')) return std::nullopt;
    if (base.back() != '/') below.remove_prefix(1);
    if (below.empty()) return std::nullopt;
    const std::size_t slash = below.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : below.substr(0, slash);
    const std::string_view key = store.below_key;
    const bool same = key.size() == base.size() + 1 + folder.size() && key.starts_with(base) &&
                      key[base.size()] == '\0' && key.ends_with(folder);
    std::string link;
    if (!store.below.is_open() || !same) {
      store.below =
          platform::FolderBelow::Open(std::string(base), std::string(folder), &error, &link);
      store.below_key.clear();
      if (store.below.is_open()) {
        store.below_key.assign(base);
        store.below_key += '\0';
        store.below_key += folder;
      }
    }
    if (store.below.is_open()) {
      const std::string name(below.substr(slash + 1));
      file = store.below.OpenFile(name, &error, &kind, &link);
      if (LetGoOfReadMessages(store, error)) {
        error.clear();
        file = store.below.OpenFile(name, &error, &kind, &link);
      }
    }
    if (!link.empty()) return "LINKED " + link;
  } else {
    const std::string path(args[0]);
    file = platform::MessageFile::Open(path, &error, &kind);
    if (LetGoOfReadMessages(store, error)) {
      error.clear();
      file = platform::MessageFile::Open(path, &error, &kind);
    }
  }
  if (error) return "UNREADABLE " + platform::ErrorText(error);
  if (!file.is_open()) return "UNREADABLE " + KindText(kind);
  for (const Output* out : {&store.mailbox, &store.list}) {
    if (file.identity() == out->file.identity()) return std::string("OUTPUT ") + out->role;
  }
  store.message = std::move(file);
  return std::string("READY");
}

// The answer of MailCopy for a record that could not be finished: it goes
// again, so that the mailbox ends with the last whole one. Its bytes are
// pending behind the whole records from `record_start` on, or (a long one)
// were written as they came and are cut away.
std::string Unfinished(Store& store, const CopyResult& copied, const platform::MessageFile& message,
                       std::size_t record_start) {
  Output& box = store.mailbox;
  Pending& pending = store.pending;
  pending.mailbox.resize(std::min(record_start, pending.whole_bytes()));
  CollectBatch(store);
  if (copied.outcome == CopyResult::Outcome::kWriteFailed) {
    if (store.list.failed && !box.failed) return Said(store, store.list);
    if (!box.failed) {
      if (!box.CutUnfinished()) return "TORN MAILBOX " + platform::ErrorText(box.failed);
      box.failed = copied.error;
    }
    NoteUnlisted(store, pending.records.empty() ? std::string_view(store.tag) : pending.Tag(0));
    WritePending(store);
    return Said(store, box);
  }
  // The batch on its way failed: said as the start of this call would have
  // said it, had its writing ended by then.
  if (store.unsaid) return Said(store, box.failed ? box : store.list);
  if (!box.CutUnfinished()) return "TORN MAILBOX " + platform::ErrorText(box.failed);
  // What was due went with the first record taken.
  if (!pending.records.empty() || !store.unmade.empty()) box.mending.clear();
  if (copied.outcome == CopyResult::Outcome::kCut) {
    if (message.changed()) return "CHANGED";
    return "CUT " + platform::ErrorText(copied.error);
  }
  // Ctrl+C: what was taken before it is written now.
  if (!WritePending(store)) return Said(store, box.failed ? box : store.list);
  return "HALTED";
}

// With no record gathered: reads the message, and when that one read gives
// it whole, takes it as read (its record, and in a store that takes sums
// its sum, is made with its batch, on the writer thread) and gives
// MailCopy's answer. Otherwise *preread is what was read, for the copy to go on from.
std::optional<std::string> TakeWhole(Store& store, platform::MessageFile& message,
                                     std::string_view due, const Arguments& args,
                                     std::string_view* preread) {
  Output& box = store.mailbox;
  Unmade& unmade = store.unmade;
  const std::size_t nothing_gathered = 0;
  std::error_code error;
  const long n = message.Read(unmade.free_room(), kReadSize, &error);
  if (n < 0) {
    message.Close();
    return Unfinished(store, {CopyResult::Outcome::kCut, error}, message, nothing_gathered);
  }
  if (!message.end_seen()) {
    *preread = std::string_view(unmade.free_room(), static_cast<std::size_t>(n));
    return std::nullopt;
  }
  if (Interrupted()) {
    message.Close();
    return Unfinished(store, {CopyResult::Outcome::kInterrupted, {}}, message, nothing_gathered);
  }
  unmade.files.push_back(std::move(message));
  unmade.heads.append(due);
  const std::size_t due_end = unmade.heads.size();
  unmade.heads.append(args[0]);
  unmade.bytes_size += static_cast<std::size_t>(n);
  unmade.messages.push_back({due_end, unmade.heads.size(), unmade.bytes_size});
  if (!due.empty()) box.mending.clear();  // it went with this record
  unmade.list.append(args[1]);
  unmade.tags.append(store.tag);
  unmade.ends.push_back({0, unmade.list.size(), unmade.tags.size()});
  if (unmade.full()) {
    if (!SendUnmade(store)) return Said(store, box.failed ? box : store.list);
  }
  return "DONE";
}

// MailCopy(header [, entry [, tag]])
std::optional<std::string> MailCopy(const Arguments& args) {
  if (args.size() < 1 || args.size() > 3) return std::nullopt;
  Store& store = TheStore();
  if (!store.open || !store.message.is_open()) return std::nullopt;
  platform::MessageFile message = std::move(store.message);
  Output& box = store.mailbox;
  // While a batch is on its way the outputs are the writer's: a failure of
  // it is said by the first call after it has ended. Nothing is due before
  // this record then (what was due went with the first record taken).
  const bool writing = StillWriting(store);
  if (!writing && (box.failed || store.unsaid)) return Said(store, box.failed ? box : store.list);
  const std::string_view due = writing ? std::string_view() : std::string_view(box.mending);
  store.tag.assign(args[2]);

  FileSource file(message);
  Pending& pending = store.pending;
  std::string_view preread;
  if (!pending.mailbox.empty() && store.unmade.empty() &&
      pending.whole_bytes() == pending.mailbox.size()) {
    // Records copied in pieces (a message too long for one read, and the
    // records after it up to the batch's end) go on their way now, so that
    // the messages after them are taken as read again.
    if (!SendPending(store)) return Said(store, box.failed ? box : store.list);
  }
  if (pending.mailbox.empty()) {
    if (std::optional<std::string> taken = TakeWhole(store, message, due, args, &preread)) {
      return taken;
    }
  }
  if (!store.unmade.empty()) MakeRecords(store.unmade, pending, Sums(store));
  PrereadSource source(preread, file);
  const std::size_t record_start = pending.mailbox.size();
  RecordChecksum sum;
  BatchSink batch(store, store.written ? &sum : nullptr, record_start + due.size());
  const CopyResult copied = store.copier.Copy(due, args[0], source, batch, Interrupted);
  message.Close();
  if (copied.outcome != CopyResult::Outcome::kCopied) {
    return Unfinished(store, copied, message, record_start);
  }
  if (!due.empty()) box.mending.clear();  // it went with this record
  // The record's last bytes are gathered still: it is whole once they are
  // written, with its batch.
  if (store.written) {
    batch.SumUpTo(pending.mailbox.size());
    store.written->records.push_back({sum.Value(), sum.size()});
  }
  pending.list.append(args[1]);
  pending.tags.append(store.tag);
  pending.records.push_back({pending.mailbox.size(), pending.list.size(), pending.tags.size()});
  if (pending.mailbox.size() >= kWriteSize || pending.list.size() >= kWriteSize) {
    if (!SendPending(store)) return Said(store, box.failed ? box : store.list);
  }
  return std::string("DONE");
}

// MailListWrite(text)
std::optional<std::string> MailListWrite(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::nullopt;
  // Behind the lines of the records taken before it.
  if (!WritePending(store) && store.list.failed) return Said(store, store.list);
  if (!store.list.WriteLine(args[0])) return Said(store, store.list);
  return std::string("DONE");
}

// MailSize()
std::optional<std::string> MailSize(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  Store& store = TheStore();
  if (!store.open) return std::nullopt;
  WritePending(store);
  return std::to_string(store.mailbox.file.end());
}

// MailCutBack(length): before this store has written to its mailbox, cuts
// it back to a length an earlier run of the caller recorded.
std::optional<std::string> MailCutBack(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  Store& store = TheStore();
  Output& box = store.mailbox;
  CollectBatch(store);
  if (!store.open || !store.pending.records.empty() || !store.unmade.empty() ||
      box.file.end() != box.file.floor() || box.failed) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> length = platform::ParseDecimal(args[0], 0, box.file.end());
  if (!length) return std::nullopt;
  box.file.LowerFloor(*length);
  if (std::error_code cut = box.file.CutBack(*length)) {
    box.failed = cut;
    return box.Failure();
  }
  const std::optional<std::string> end = box.file.ReadEnd(kMendingLookBack);
  box.Start(MailboxMending(end ? &*end : nullptr, static_cast<std::size_t>(*length)));
  if (store.written) store.written = Written{box.path, *length + box.mending.size(), {}};
  return std::string("DONE");
}

// MailUnlisted(): the tag of the first record MailCopy took that is not
// listed, its record or its line lost to a failed write; "" when none.
std::optional<std::string> MailUnlisted(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  Store& store = TheStore();
  CollectBatch(store);
  return store.unlisted;
}

// Flushes an output's bytes to the disk, and its folder's entry when the
// store made the file.
void Flush(Output& out) {
  out.failed = out.file.Sync();
  if (!out.failed && out.file.created()) {
    out.failed = platform::SyncFolder(platform::FolderOf(out.path));
  }
}

// MailClose([how]): how "F" (the default) flushes both files to the disk,
// "N" leaves that to the program (a tree flushed once with PlvFlush).
std::optional<std::string> MailClose(const Arguments& args) {
  if (args.size() > 1) return std::nullopt;
  const char how = args.present(0) && !args[0].empty() ? platform::AsciiUpper(args[0][0]) : 'F';
  if (how != 'F' && how != 'N') return std::nullopt;
  Store& store = TheStore();
  // The interpreter's ADDRESS SYSTEM puts SIGPIPE back to the default.
  platform::TurnWriteSignalsIntoErrors();
  if (!store.open) return std::string("DONE");
  std::string result = "DONE";
  CollectBatch(store);
  const bool said[] = {store.mailbox.failed && !store.unsaid, store.list.failed && !store.unsaid};
  store.unsaid = false;
  WritePending(store);
  Output* const outputs[] = {&store.mailbox, &store.list};
  // A failure before this call was said then; one in writing the records
  // still pending is said now.
  bool sound[2];
  for (int i = 0; i < 2; ++i) sound[i] = !outputs[i]->failed;
  if (how == 'N') {
    // Flushed later with the others: their bytes start on their way now, so
    // that the flush finds little left to write.
    for (int i = 0; i < 2; ++i) {
      if (sound[i]) outputs[i]->file.StartWriteback();
    }
  } else {
    // Both at once, the mailbox's on the writer thread: on ext4 each fsync
    // ends with a commit of the journal, which fsyncs that wait together
    // share.
    if (sound[0]) store.writer->Start([&store] { Flush(store.mailbox); });
    if (sound[1]) Flush(store.list);
    store.writer->Wait();
  }
  for (int i = 0; i < 2; ++i) {
    const bool say = sound[i] ? static_cast<bool>(outputs[i]->failed) : !said[i];
    if (say && outputs[i]->failed && result == "DONE") result = outputs[i]->Failure();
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
    PackageFunction{"MailUnlisted", FunctionHandler<MailUnlisted>},
    PackageFunction{"MailClose", FunctionHandler<MailClose>},
    PackageFunction{"MailVerify", FunctionHandler<MailVerify>},
};

}  // namespace

std::span<const PackageFunction> MailStoreFunctions() { return kMailStore; }

}  // namespace host
