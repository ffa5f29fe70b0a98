// The least work a PDF of report pages can take: the same objects the library wrote, each stream's
// bytes deflated again with zlib alone at the library's level and written with its object, then the
// cross-reference table. What the floor leaves out is exactly the library's own part: reading the
// page files, laying the texts out as glyphs and making the content streams and the font subsets.
//
// The floor takes a file the library wrote and writes it again. Taking the file apart (qpdf: each
// object in the order of its number, a stream's decoded bytes and its dictionary less /Filter and
// /Length) is not timed; only the deflating and the writing are, so a file of any size is copied
// one object at a time without holding its content.
#pragma once

#include <filesystem>

namespace plr::bench {

// Instruction counts of the floor (callgrind) are those of ZlibFloorWriteObject and
// ZlibFloorWriteTable: --toggle-collect='*ZlibFloorWrite*'.
struct ZlibFloorRun {
  double seconds = 0;         // deflating and writing only
  double cpuSeconds = 0;      // processor time of the same
  long long bytes = 0;        // of the file written
  long long objects = 0;      // objects written
  long long streamBytes = 0;  // decoded bytes of every stream, deflated again
};

// Throws std::runtime_error (or qpdf's exception) when `libraryPdf` cannot be read or `out` written.
// With `libdeflate` the streams are deflated by libdeflate alone (the library's own compressor) at
// the same level instead: the least work for a file of the library's own bytes.
ZlibFloorRun WriteAgainWithZlib(const std::filesystem::path& libraryPdf, const std::filesystem::path& out,
                                int level, bool libdeflate = false);

}  // namespace plr::bench
