/*
 * Rewrites a finished PDF object by object, with each stream deflated again, to show how little
 * time the same contents could take to write. qpdf parses the source and decodes its streams
 * outside the clock; compressing, file output and the cross-reference table are inside it. One
 * running byte count, shared by the writing steps, supplies the table's offsets, so the header,
 * objects and table must go out in that order and through the same output. Object numbers are
 * kept, so references inside the copied text still resolve. Failures are thrown as exceptions.
 */
#include "bench/pdf/zlib_floor.h"

// The qpdf headers are used without the old PointerHolder type.
#define POINTERHOLDER_TRANSITION 4

#include <libdeflate.h>
#include <zlib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace plr::bench {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// "<< /A 1 /B 2 >>" -> "/A 1 /B 2".
std::string Inner(const std::string& dict) {
  std::size_t from = dict.find("<<");
  std::size_t to = dict.rfind(">>");
  // Text without a bracket pair comes back unchanged. The search for the end runs from the back,
  // so nested dictionaries stay whole.
  if (from == std::string::npos || to == std::string::npos || to < from + 2) return dict;
  from += 2;
  while (from < to && dict[from] == ' ') ++from;
  while (to > from && dict[to - 1] == ' ') --to;
  return dict.substr(from, to - from);
}

// Processor time of the calling thread alone, so work on other threads is not charged to the
// floor.
double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What writing the object takes: its number, its text or its stream deflated, its end.
struct FloorOutput {
  std::FILE* f;
  const fs::path& out;
  // Refers to the run's total, which is also the file position of the next byte; output that
  // bypassed put would shift every later offset.
  long long& bytes;
  void put(const char* p, std::size_t n) {
    if (std::fwrite(p, 1, n, f) != n) throw std::runtime_error("cannot write " + out.string());
    bytes += static_cast<long long>(n);
  }
  void puts(const std::string& s) { put(s.data(), s.size()); }
};

}  // namespace

// For a stream, body is the dictionary's inside without its brackets, and bytes the decoded data;
// otherwise body is the whole object and bytes is not read. The compressors and the compressed
// buffer are reused from call to call.
static __attribute__((noinline)) void ZlibFloorWriteObject(FloorOutput& o, z_stream& z,
                                                           libdeflate_compressor* ld, int id, bool stream,
                                                           const std::string& body, std::string& bytes,
                                                           std::string& compressed) {
  char number[96];
  std::snprintf(number, sizeof number, "%d 0 obj\n", id);
  o.puts(number);
  if (!stream) {
    o.puts(body);
    o.puts("\nendobj\n");
    return;
  }
  if (ld != nullptr) {
    // The bound guarantees room for the result, so a return of 0 can only mean failure.
    compressed.resize(libdeflate_zlib_compress_bound(ld, bytes.size()));
    const std::size_t n =
        libdeflate_zlib_compress(ld, bytes.data(), bytes.size(), compressed.data(), compressed.size());
    if (n == 0) throw std::runtime_error("libdeflate");
    compressed.resize(n);
  } else {
    // The previous stream left the state finished; resetting it allows another without allocating
    // again.
    deflateReset(&z);
    compressed.resize(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = reinterpret_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_out = static_cast<uInt>(compressed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    // avail_out is the space left over: a buffer of 1000 with 400 left holds 600 compressed bytes.
    compressed.resize(compressed.size() - z.avail_out);
  }
  o.puts("<< ");
  o.puts(body);
  // The length is known only after compressing, so these keys close the dictionary last. The line
  // break before endstream is not counted in it.
  std::snprintf(number, sizeof number, " /Filter /FlateDecode /Length %zu >>\nstream\n", compressed.size());
  o.puts(number);
  o.puts(compressed);
  o.puts("\nendstream\nendobj\n");
}

static __attribute__((noinline)) void ZlibFloorWriteTable(FloorOutput& o,
                                                          const std::vector<long long>& offsets, int rootId,
                                                          int infoId) {
  // Taken before the table is written, because startxref must point at the word xref.
  const long long xref = o.bytes;
  std::string table = "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
  // Each entry is exactly 20 bytes, as the PDF format requires, including the space before the
  // line break.
  table.reserve(table.size() + offsets.size() * 20);
  char entry[32];
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    // A number with no object still needs its entry, since readers find entries by position; it is
    // marked free.
    if (offsets[i] < 0) {
      table += "0000000000 65535 f \n";
    } else {
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets[i]);
      table += entry;
    }
  }
  table +=
      "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root " + std::to_string(rootId) + " 0 R";
  if (infoId > 0) table += " /Info " + std::to_string(infoId) + " 0 R";
  table += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  o.puts(table);
}

ZlibFloorRun WriteAgainWithZlib(const fs::path& libraryPdf, const fs::path& out, int level, bool libdeflate) {
  ZlibFloorRun run;
  std::string header;
  {
    // The source's first two lines are carried over, with the line breaks that getline strips put
    // back.
    std::ifstream in(libraryPdf, std::ios::binary);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    header = first + "\n" + second + "\n";
  }
  QPDF pdf;
  pdf.processFile(libraryPdf.string().c_str());
  std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
  // Ascending order puts the highest number last, which sizes the offset table below.
  std::sort(objects.begin(), objects.end(),
            [](QPDFObjectHandle& a, QPDFObjectHandle& b) { return a.getObjectID() < b.getObjectID(); });
  QPDFObjectHandle trailer = pdf.getTrailer();
  const int rootId = trailer.getKey("/Root").getObjectID();
  const int infoId = trailer.hasKey("/Info") ? trailer.getKey("/Info").getObjectID() : 0;
  const int last = objects.empty() ? 0 : objects.back().getObjectID();

  Clock::duration timed{};
  double cpu = 0;
  Clock::time_point start = Clock::now();
  double cpuStart = ThreadCpu();
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + out.string());
  FloorOutput o{f, out, run.bytes};
  // Indexed by object number, with slot 0 for the table's fixed first entry: a highest number of 7
  // gives 8 slots. -1 means not written.
  std::vector<long long> offsets(static_cast<std::size_t>(last) + 1, -1);
  z_stream z{};
  // Set up even when libdeflate does the compressing, so deflateEnd below is valid either way.
  if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflateInit");
  libdeflate_compressor* ld = libdeflate ? libdeflate_alloc_compressor(level) : nullptr;
  if (libdeflate && ld == nullptr) throw std::runtime_error("libdeflate_alloc_compressor");
  std::string compressed, body, bytes;
  o.puts(header);
  timed += Clock::now() - start;
  cpu += ThreadCpu() - cpuStart;
  for (QPDFObjectHandle& object : objects) {
    // Untimed: the object's text, or a stream's dictionary and decoded bytes.
    const bool stream = object.isStream();
    if (stream) {
      // Keys are removed from a copy, because qpdf still needs the original's filter entries to
      // decode the data below.
      QPDFObjectHandle dict = object.getDict().shallowCopy();
      dict.removeKey("/Filter");
      dict.removeKey("/Length");
      dict.removeKey("/DecodeParms");
      body = Inner(dict.unparse());
      // Throws if qpdf cannot undo the stream's filters at this decode level.
      const auto data = object.getStreamData(qpdf_dl_generalized);
      bytes.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      run.streamBytes += static_cast<long long>(bytes.size());
    } else {
      // Gives the object's contents; a plain unparse of an indirect object would give only its
      // reference.
      body = object.unparseResolved();
    }
    // Timed: what writing the object takes.
    start = Clock::now();
    cpuStart = ThreadCpu();
    // Must be recorded before the write, while the count still stands at the object's first byte.
    offsets[static_cast<std::size_t>(object.getObjectID())] = run.bytes;
    ZlibFloorWriteObject(o, z, ld, object.getObjectID(), stream, body, bytes, compressed);
    ++run.objects;
    timed += Clock::now() - start;
    cpu += ThreadCpu() - cpuStart;
  }
  start = Clock::now();
  cpuStart = ThreadCpu();
  deflateEnd(&z);
  if (ld != nullptr) libdeflate_free_compressor(ld);
  ZlibFloorWriteTable(o, offsets, rootId, infoId);
  // Buffered output may fail only here, so both results are checked; fclose comes first in the
  // test so that it runs even after a failed flush.
  const bool flushed = std::fflush(f) == 0;
  if (std::fclose(f) != 0 || !flushed) throw std::runtime_error("cannot write " + out.string());
  timed += Clock::now() - start;
  cpu += ThreadCpu() - cpuStart;
  run.seconds = std::chrono::duration<double>(timed).count();
  run.cpuSeconds = cpu;
  return run;
}

}  // namespace plr::bench
