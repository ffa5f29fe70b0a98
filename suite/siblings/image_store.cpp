// The windowless part of the sibling library's picture store: the bytes of a picture kept in
// IMAGEDATA with its IMAGES row (read, stored from a file, deleted). STOREIMAGEFILE and
// EXTRACTIMAGEFILE (images.cpp) are the sibling calls over it that talk to the user.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/files/suite.h"
#include "suite/siblings/base64.h"
#include "suite/siblings/image_data.h"

namespace plr::siblings {

namespace {

// Pictures larger than this are refused rather than read into memory.
constexpr std::uintmax_t kMaxPictureBytes = 64u * 1024u * 1024u;

// The stored parts' row ids of a picture, in part order.
data::Status PartRows(ImageDataFiles& f, std::uint32_t imageId, std::vector<std::int64_t>& rows) {
  // The buffer is cleared and given the picture's id first, since SetPrefix with one component
  // limits the walk to the ImageID it finds there.
  f.IMAGEDATA.Clear();
  f.IMGD.ImageID = imageId;
  data::Status s = f.IMAGEDATA.SetPrefix("KeyImagePart", 1);
  if (s != data::Status::kOk) return s;
  while ((s = f.IMAGEDATA.TryNext()) == data::Status::kOk) rows.push_back(f.IMAGEDATA.CurrentRowId());
  // Running out of rows is the normal end of the walk, so a picture without parts gives kOk and an
  // empty list.
  return s == data::Status::kEndOfFile ? data::Status::kOk : s;
}

// Stops at the first row that fails, leaving earlier ones deleted, so callers run it inside a
// transaction and commit only on kOk.
data::Status DeleteParts(ImageDataFiles& f, std::uint32_t imageId) {
  std::vector<std::int64_t> rows;
  // The row ids are gathered before anything is deleted, so the deletes cannot disturb the walk.
  data::Status s = PartRows(f, imageId, rows);
  if (s != data::Status::kOk) return s;
  for (std::int64_t row : rows) {
    if ((s = f.IMAGEDATA.Reget(row)) != data::Status::kOk) return s;
    if ((s = f.IMAGEDATA.Delete()) != data::Status::kOk) return s;
  }
  return data::Status::kOk;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& why) {
  std::error_code ec;
  // The error_code forms are used throughout, so a missing or unreachable path ends in a text for
  // the user instead of an exception.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    why = "The file does not exist.";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    why = "It is not a file.";
    return false;
  }
  // The size is checked before the file is opened, so an oversized picture costs no memory.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  if (size > kMaxPictureBytes) {
    why = "The file is larger than " + std::to_string(kMaxPictureBytes / (1024 * 1024)) + " MB.";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    why = "The file could not be read to its end.";
    return false;
  }
  bytes = std::move(s).str();
  return true;
}

}  // namespace

const data::FileSchema& IMAGEDATASchema() {
  static const data::FileSchema schema =
      data::SchemaBuilder<IMAGEDATARecord>("IMAGEDATA", "IMGD")
          .Label("Images")
          .Field("ImageID", &IMAGEDATARecord::ImageID)
          .Field("Part", &IMAGEDATARecord::Part)
          .Field("Data", &IMAGEDATARecord::Data)
          .Key("KeyImagePart", {"ImageID", "Part"}, data::KeyUnique | data::KeyPrimary)
          .Build();
  // A static initialiser runs once even when several threads ask at the same time, so the schema
  // is registered a single time.
  static const bool registered = (data::RegisterFile(schema), true);
  (void)registered;
  return schema;
}

ImageDataFiles& ThreadImageData() {
  thread_local ImageDataFiles files;
  return files;
}

bool ReadStoredImage(std::uint32_t imageRecordId, std::string& bytes) {
  bytes.clear();
  // A row not saved yet has id 0 and no picture, which counts as a successful read of nothing.
  if (imageRecordId == 0) return true;
  ImageDataFiles& f = ThreadImageData();
  f.IMAGEDATA.Clear();
  f.IMGD.ImageID = imageRecordId;
  data::Status s = f.IMAGEDATA.SetPrefix("KeyImagePart", 1);
  if (s != data::Status::kOk) return false;
  std::string text;
  std::uint32_t expected = 1;
  while ((s = f.IMAGEDATA.TryNext()) == data::Status::kOk) {
    // Parts must run 1, 2, 3 without a gap: after part 1, a part 3 meets an expected 2 and the
    // read fails. The bytes stay empty on failure, as they are assigned only after decoding.
    if (f.IMGD.Part != expected++) return false;  // a part is missing
    text += f.IMGD.Data.str();
  }
  if (s != data::Status::kEndOfFile) return false;
  auto decoded = detail::Base64Decode(text);
  if (!decoded) return false;
  bytes = std::move(*decoded);
  return true;
}

bool StoreImageFile(std::uint32_t imageRecordId, const std::string& fileName, std::string& why) {
  why.clear();
  if (imageRecordId == 0) {
    why = "The picture " + fileName + " cannot be stored: its picture record has not been saved.";
    return false;
  }
  if (fileName.empty()) return false;
  // The file is read and encoded before the transaction starts, so an unreadable file leaves the
  // stored picture untouched and no transaction waits on the disk read.
  std::string bytes, reason;
  if (!ReadWholeFile(fileName, bytes, reason)) {
    why = "The picture " + fileName + " cannot be stored.|" + reason;
    return false;
  }
  const std::string text = detail::Base64Encode(bytes);
  ImageDataFiles& f = ThreadImageData();
  data::Transaction tx({f.IMAGEDATA});
  if (!tx.Started()) {
    why = data::LastError().Message();
    return false;
  }
  // The old parts go first because KeyImagePart is unique, and a new part 1 would collide with the
  // old one.
  data::Status s = DeleteParts(f, imageRecordId);
  std::uint32_t part = 0;
  // Cuts the text into parts of 16000 characters: a file of 30000 bytes becomes 40000 characters,
  // stored as parts 1 and 2 of 16000 and part 3 of 8000. An empty file stores no part, which reads
  // back as no picture.
  for (std::size_t at = 0; s == data::Status::kOk && at < text.size(); at += kImagePartChars) {
    f.IMAGEDATA.Clear();
    f.IMGD.ImageID = imageRecordId;
    f.IMGD.Part = ++part;
    f.IMGD.Data = std::string_view(text).substr(at, kImagePartChars);
    s = f.IMAGEDATA.TryInsert();
  }
  if (s == data::Status::kOk) s = tx.Commit();
  if (s != data::Status::kOk) {
    // The message is taken before the rollback, so that the rollback cannot replace the error it
    // reports.
    why = data::LastError().Message();
    tx.Rollback();
    return false;
  }
  return true;
}

bool DeleteStoredImage(std::uint32_t imageRecordId) {
  if (imageRecordId == 0) return true;
  ImageDataFiles& f = ThreadImageData();
  data::Transaction tx({f.IMAGEDATA});
  if (!tx.Started()) return false;
  data::Status s = DeleteParts(f, imageRecordId);
  // Commit is reached only when each part was deleted.
  if (s == data::Status::kOk) s = tx.Commit();
  return s == data::Status::kOk;
}

bool DeleteOwnerPictures(std::string_view type, std::string_view stringId) {
  // A buffer and file manager of its own, so the walk and the deletes leave the shared IMAGES
  // buffer and its position alone.
  plrdata::IMAGESRecord row;
  data::FileManager images(plrdata::IMAGESSchema(), row);
  ImageDataFiles& f = ThreadImageData();
  data::Transaction tx({images, f.IMAGEDATA});
  if (!tx.Started()) return false;
  // The owner's rows first (the walk must not see its own deletes), then each with its bytes.
  std::vector<std::pair<std::int64_t, std::uint32_t>> owned;
  row.Type = type;
  row.StringID = stringId;
  data::Status s = images.SetPrefix("KeyTypeStringID", 2);
  if (s == data::Status::kOk) {
    while ((s = images.TryNext()) == data::Status::kOk)
      owned.emplace_back(images.CurrentRowId(), row.RecordID);
    if (s == data::Status::kEndOfFile) s = data::Status::kOk;
  }
  for (std::size_t i = 0; s == data::Status::kOk && i < owned.size(); ++i) {
    // The parts are found by the RecordID saved above, and the IMAGES row follows them. A failure
    // at any step ends the loop and skips the commit, so the rollback restores the pictures
    // already handled.
    s = DeleteParts(f, owned[i].second);
    if (s == data::Status::kOk) s = images.Reget(owned[i].first);
    if (s == data::Status::kOk) s = images.TryDelete();
  }
  if (s == data::Status::kOk) s = tx.Commit();
  if (s != data::Status::kOk) {
    tx.Rollback();
    return false;
  }
  return true;
}

}  // namespace plr::siblings
