// The engine's write-ahead log as the checked file layer writes it: every page that goes into the log
// carries its checksum already (the page checks' reserved bytes), so that any checkpoint, the
// library's own or a plain engine client's folding a crashed workstation's log in, copies checked
// pages into the database file.
//
// The log's format (the engine's documented file format): a 32-byte header (magic 0x377f0682 or
// 0x377f0683, the low bit choosing the byte order the checksum reads words in; format version; page
// size; checkpoint sequence; salt-1; salt-2; checksum-1 and -2 of the header's first 24 bytes), then
// frames, each a 24-byte header (page number; the database's size in pages for a commit frame, else
// 0; salt-1; salt-2; checksum-1; checksum-2, all big-endian) followed by the page. A frame is valid
// when its salts are the header's and its checksum is the running sum of the header's first 24
// bytes and, frame after frame up to it, the first 8 bytes of each frame header and its page.
// Stamping a page changes the bytes that sum was taken over, so the frame's checksum is taken again
// from the previous frame's checksum (or the header's) as it stands in the file, never from memory:
// several processes append to one log, each under the engine's write lock.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace plr::data::sqlite {

inline constexpr int kLogHeaderBytes = 32;
inline constexpr int kFrameHeaderBytes = 24;

// The log's running checksum over `size` bytes (a multiple of 8) added to (s1, s2), its words read
// big- or little-endian as the log's magic number says.
void LogChecksum(const unsigned char* p, std::size_t size, bool bigEndian, std::uint32_t& s1,
                 std::uint32_t& s2);

// What the layer keeps of one log file of its own between writes: the log's header as it last read
// or wrote it (it serves only for frames with its salts: each generation of the log has salts of its
// own), the frame header the engine wrote last (its page comes next), and where the frame it chained
// last is (the frame before a new one is looked at only when it is not that one).
struct LogWriteState {
  unsigned char header[kLogHeaderBytes];
  bool headerKnown;
  sqlite3_int64 frameAt;  // -1: none
  unsigned char frame[kFrameHeaderBytes];
  sqlite3_int64 chainedAt;  // -1: none
};
void ForgetLogWrites(LogWriteState& state);

// Writes `amount` bytes at `offset` into the log file `log` (the engine's own file, below the checks)
// of a database whose pages of `pageSize` bytes keep a checksum. A frame's page is written with its
// checksum (its page number from the frame's header the engine wrote before it), and with the frame's
// checksum taken again, chained from the previous frame's checksum in the file. The engine writes a
// frame as its header and then its page; a page it writes in pieces (the frame it splits where it
// syncs) is stamped and chained once its last piece is written. A frame header written alone (the
// engine taking the checksums of a transaction's frames again at its commit, from the pages and the
// previous checksum in the file) and the log's header are written as they are, and so is everything
// when the log's header names another page size. Frames another program appended (a plain engine
// client writing while a workstation has the log) carry their pages unstamped and checksums chained
// from the engine's memory, which is not the file's chain: before a frame is chained onto such frames,
// they are stamped and chained again from the last frame whose page carries its checksum, so that
// the log's recovery does not end there. `scratch` holds at least `pageSize` + 8 bytes.
int WriteToLog(sqlite3_file* log, LogWriteState& state, const void* buffer, int amount, sqlite3_int64 offset,
               int pageSize, unsigned char* scratch);

}  // namespace plr::data::sqlite
