// The log-write path: the engine's write-ahead log as the checked file layer sees it go in. Every
// frame's page is entered in the layer's record (frame_record.h) before its commit frame is written
// into the log, and the log's writes go through exactly as the engine makes them (no byte of the log
// is changed: the engine keeps its own running checksum in its shared memory, and every client
// continues from it).
//
// The engine writes a frame as its 24-byte header and then its page; a page written twice in one
// transaction is written again over its frame with no header before it (its page number is the one
// the frame's header in the log holds); a frame it splits where it syncs (padding to a sector) comes
// in pieces, entered once the last piece is there. Frames with blank salts (those after a page
// written over its frame, until the commit sets their checksums) belong to the log's current
// generation, whose salts the log's header holds.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"

namespace plr::data::sqlite {

// What the layer keeps of one log file of its own between writes: the log's header as it last read
// or wrote it, and the frame header the engine wrote last (its page comes next).
struct LogWriteState {
  unsigned char header[kLogHeaderBytes];
  bool headerKnown;
  sqlite3_int64 frameAt;  // -1: none
  unsigned char frame[kFrameHeaderBytes];
  // The last commit frame entered in the record that the log has not been synced through since: its
  // generation and index (0: none).
  std::uint32_t commitSalt1, commitSalt2, commitIndex;
};
void ForgetLogWrites(LogWriteState& state);

// Writes `amount` bytes at `offset` into the log file `log` (the engine's own file, below the checks)
// of the database `database` (its file below the checks) whose pages of `pageSize` bytes keep a
// checksum, entering in `record` each frame's page this write completes before the write, and what
// the database file holds of a page as the generation's first frame of it this process writes goes in.
// `scratch` holds at least twice `pageSize` bytes.
int WriteToLog(sqlite3_file* log, sqlite3_file* database, LogWriteState& state, FrameRecord& record,
               const void* buffer, int amount, sqlite3_int64 offset, int pageSize, unsigned char* scratch);
// Syncs the log file `log` (the engine's own file) with `flags`, the record first; once the log is
// synced, notes in the record the commit frame it now holds for good (written as the write lock goes).
int SyncLog(sqlite3_file* log, LogWriteState& state, FrameRecord& record, int flags);

// Called before (false) and after (true) each sync of a log by SyncLog, by tests that end the process
// there.
void OnLogSync(void (*hook)(bool synced));

// The page number and generation (salts) of the frame at `frameAt` of the log `log`, as the file
// holds its header and the log's; false when they could not be read.
bool FrameOf(sqlite3_file* log, sqlite3_int64 frameAt, std::uint32_t& page, std::uint32_t& salt1,
             std::uint32_t& salt2);

}  // namespace plr::data::sqlite
