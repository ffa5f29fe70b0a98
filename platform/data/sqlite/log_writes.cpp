#include "platform/data/sqlite/log_writes.h"

#include <atomic>
#include <cstring>

#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

namespace {

int Read(sqlite3_file* f, unsigned char* to, int amount, sqlite3_int64 offset) {
  const int rc = f->pMethods->xRead(f, to, amount, offset);
  // A short read leaves the rest blank: here, bytes the engine had written are missing.
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_READ : rc;
}

std::atomic<void (*)(bool)> syncHook{nullptr};

bool LogHeaderFits(const unsigned char* header, int pageSize) {
  return (Be32(header) & ~1u) == 0x377F0682u && Be32(header + 8) == static_cast<std::uint32_t>(pageSize);
}

// The log's header for a frame whose header is `frame`: the one kept in `state` while its salts are
// the frame's (each generation of the log has salts of its own) or the frame's are blank (written
// after a page was written again over its frame in the same transaction, which began with a frame
// carrying them); otherwise read again.
int HeaderFor(sqlite3_file* log, LogWriteState& state, const unsigned char* frame) {
  if (state.headerKnown &&
      (FrameHeader::Of(frame).blankSalts() || std::memcmp(frame + 8, state.header + 16, 8) == 0))
    return SQLITE_OK;
  state.headerKnown = false;
  const int rc = Read(log, state.header, kLogHeaderBytes, 0);
  if (rc == SQLITE_OK) state.headerKnown = true;
  return rc;
}

// As the log begins again (the writer holds its write lock, every frame the engine took is in the
// file), the generation it held ends: the last commit the record holds of it must be in the log as
// entered, its commit frame at its place; one whose process was killed before its frames went in is
// taken back, so that the file's earlier images of its pages stand.
void ConfirmEndingGeneration(sqlite3_file* log, FrameRecord& record, const unsigned char* header,
                             int pageSize, unsigned char* scratch) {
  unsigned char ending[kLogHeaderBytes];
  if (Read(log, ending, kLogHeaderBytes, 0) != SQLITE_OK || !LogHeaderFits(ending, pageSize) ||
      std::memcmp(ending + 16, header + 16, 8) == 0)
    return;
  const std::uint32_t salt1 = Be32(ending + 16), salt2 = Be32(ending + 20);
  sqlite3_int64 size = 0;
  if (log->pMethods->xFileSize(log, &size) != SQLITE_OK) return;
  record.ConfirmLastCommit(salt1, salt2, [&](std::uint32_t index, std::uint32_t page, std::uint64_t sum) {
    const sqlite3_int64 at = FrameAt(index, pageSize);
    // A commit frame past the log's end never reached it; one that cannot be read says nothing (it
    // is not taken back on a failed read).
    if (at + kFrameHeaderBytes + pageSize > size) return false;
    unsigned char frame[kFrameHeaderBytes];
    if (Read(log, frame, kFrameHeaderBytes, at) != SQLITE_OK ||
        Read(log, scratch, pageSize, at + kFrameHeaderBytes) != SQLITE_OK)
      return true;
    const FrameHeader header = FrameHeader::Of(frame);
    return header.page == page && header.commit != 0 && header.salt1 == salt1 && header.salt2 == salt2 &&
           PageChecksum(scratch, static_cast<std::size_t>(pageSize), page) == sum;
  });
}

}  // namespace

void ForgetLogWrites(LogWriteState& state) {
  state.headerKnown = false;
  state.frameAt = -1;
  state.commitIndex = 0;
}

int WriteToLog(sqlite3_file* log, sqlite3_file* database, LogWriteState& state, FrameRecord& record,
               const void* buffer, int amount, sqlite3_int64 offset, int pageSize, unsigned char* scratch) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  const sqlite3_int64 frameSize = kFrameHeaderBytes + pageSize;
  if (offset < kLogHeaderBytes) {
    // The log's header, written whole as a new generation of the log begins.
    ForgetLogWrites(state);
    if (offset == 0 && amount == kLogHeaderBytes) {
      ConfirmEndingGeneration(log, record, bytes, pageSize, scratch);
      std::memcpy(state.header, buffer, kLogHeaderBytes);
      state.headerKnown = true;
    }
    return log->pMethods->xWrite(log, buffer, amount, offset);
  }
  const sqlite3_int64 frameAt = kLogHeaderBytes + (offset - kLogHeaderBytes) / frameSize * frameSize;
  if (offset == frameAt && amount == kFrameHeaderBytes) {
    // A frame's header: its page follows (or the engine is writing the frames' checksums again).
    std::memcpy(state.frame, buffer, kFrameHeaderBytes);
    state.frameAt = frameAt;
    return log->pMethods->xWrite(log, buffer, amount, offset);
  }
  const sqlite3_int64 end = offset + amount;
  const sqlite3_int64 at = end - frameSize;  // the frame whose page this write ends, when it does
  if ((end - kLogHeaderBytes) % frameSize == 0 && at >= kLogHeaderBytes && offset >= at) {
    const sqlite3_int64 pageAt = at + kFrameHeaderBytes;
    unsigned char frame[kFrameHeaderBytes];
    int rc = SQLITE_OK;
    if (offset <= at) {
      std::memcpy(frame, bytes + (at - offset), kFrameHeaderBytes);
    } else if (state.frameAt == at) {
      std::memcpy(frame, state.frame, kFrameHeaderBytes);
    } else {
      rc = Read(log, frame, kFrameHeaderBytes, at);
    }
    // The page whole: this write, or the pieces written before it and this last one.
    const unsigned char* page = scratch;
    if (rc == SQLITE_OK && offset <= pageAt) {
      page = bytes + (pageAt - offset);
    } else if (rc == SQLITE_OK) {
      rc = Read(log, scratch, static_cast<int>(offset - pageAt), pageAt);
      std::memcpy(scratch + (offset - pageAt), buffer, static_cast<std::size_t>(amount));
    }
    if (rc == SQLITE_OK) rc = HeaderFor(log, state, frame);
    if (rc != SQLITE_OK) return rc;
    if (LogHeaderFits(state.header, pageSize)) {
      const FrameHeader header = FrameHeader::Of(frame);
      const std::uint32_t number = header.page;
      const std::uint32_t index = FrameIndexAt(at, pageSize);
      const bool commit = header.commit != 0;
      const std::uint64_t sum = PageChecksum(page, static_cast<std::size_t>(pageSize), number);
      const std::uint32_t salt1 = Be32(state.header + 16), salt2 = Be32(state.header + 20);
      if (record.NeedsBase(salt1, salt2, number)) {
        // What the file holds of the page (a page past its end: nothing to enter).
        unsigned char* base = scratch + pageSize;
        if (database->pMethods->xRead(database, base, pageSize,
                                      static_cast<sqlite3_int64>(number - 1) * pageSize) == SQLITE_OK)
          record.EnterBase(salt1, salt2, number,
                           PageChecksum(base, static_cast<std::size_t>(pageSize), number));
      }
      if (!commit) {
        record.EnterFrame(salt1, salt2, index, number, sum);
      } else {
        rc = record.Commit(salt1, salt2, index, number, sum);
        if (rc != SQLITE_OK) return rc;
        state.commitSalt1 = Be32(state.header + 16);
        state.commitSalt2 = Be32(state.header + 20);
        state.commitIndex = index;
      }
    }
  }
  state.frameAt = -1;
  return log->pMethods->xWrite(log, buffer, amount, offset);
}

int SyncLog(sqlite3_file* log, LogWriteState& state, FrameRecord& record, int flags) {
  // The record is synced before the log: a frame the log keeps always has its entry.
  int rc = record.Sync();
  void (*hook)(bool) = syncHook.load();
  if (hook != nullptr) hook(false);
  if (rc == SQLITE_OK) rc = log->pMethods->xSync(log, flags);
  if (hook != nullptr) hook(true);
  if (rc == SQLITE_OK && state.commitIndex != 0) {
    record.NoteSynced(state.commitSalt1, state.commitSalt2, state.commitIndex);
    state.commitIndex = 0;
  }
  return rc;
}

void OnLogSync(void (*hook)(bool synced)) {
  syncHook.store(hook);
}

bool FrameOf(sqlite3_file* log, sqlite3_int64 frameAt, std::uint32_t& page, std::uint32_t& salt1,
             std::uint32_t& salt2) {
  unsigned char frame[kFrameHeaderBytes];
  if (Read(log, frame, kFrameHeaderBytes, frameAt) != SQLITE_OK) return false;
  const FrameHeader header = FrameHeader::Of(frame);
  page = header.page;
  salt1 = header.salt1;
  salt2 = header.salt2;
  if (header.blankSalts()) {
    unsigned char logHeader[kLogHeaderBytes];
    if (Read(log, logHeader, kLogHeaderBytes, 0) != SQLITE_OK) return false;
    salt1 = Be32(logHeader + 16);
    salt2 = Be32(logHeader + 20);
  }
  return true;
}

}  // namespace plr::data::sqlite
