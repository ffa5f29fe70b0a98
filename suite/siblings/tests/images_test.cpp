// Pictures are stored with their IMAGES row and written back to private temporary files.
#include <sys/stat.h>

#include "suite/siblings/image_data.h"
#include "suite/siblings/tests/fixture.h"

namespace plr::siblings::testing {
namespace {

using plrdata::Access;
using plrdata::IMG;

class ImagesTest : public SiblingsTest {
 protected:
  std::string Bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
  }
  std::filesystem::path WritePicture(const std::string& name, const std::string& bytes) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Adds the photograph row of an item naming a picture file.
  void AddRow(const std::string& item, const std::filesystem::path& file) {
    Access.IMAGES.Clear();
    IMG.Type = "Item";
    IMG.StringID = item;
    IMG.Description = "Item Photograph";
    IMG.Kind = "Bitmap";
    IMG.FileName = file.string();
    ASSERT_EQ(Access.IMAGES.Insert(), data::Status::kOk);
  }
  std::string Extract() {
    EXTRACTIMAGEFILE();
    return plrdata::PDFFILENAME.str();
  }
};

TEST_F(ImagesTest, StoredPicturesComeBackByteForByteInPrivateFiles) {
  // Larger than one stored part, with every byte value.
  std::string bytes = Bytes(3 * kImagePartBytes + 17, 1);
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  const auto file = WritePicture("bolt.JPG", bytes);
  AddRow("BOLT-10", file);
  ASSERT_TRUE(STOREIMAGEFILE());

  // The picture file may be gone by now: the stored copy is what comes back.
  std::filesystem::remove(file);
  const std::string first = Extract();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(ReadFile(first), bytes);
  EXPECT_EQ(std::filesystem::path(first).extension(), ".JPG");
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the user may read the picture";
  EXPECT_EQ(st.st_uid, ::getuid());

  // Each extraction makes a file of its own.
  const std::string second = Extract();
  EXPECT_NE(second, first);
  EXPECT_EQ(ReadFile(second), bytes);

  // Storing another picture replaces every part of the old one.
  const std::string smaller = Bytes(100, 2);
  IMG.FileName = WritePicture("bolt2.png", smaller).string();
  ASSERT_EQ(Access.IMAGES.Update(), data::Status::kOk);
  ASSERT_TRUE(STOREIMAGEFILE());
  EXPECT_EQ(ReadFile(Extract()), smaller);

  // The files left behind go at shut-down.
  PLRMISC_KILL();
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(ImagesTest, AFailedStoreKeepsWhatWasStoredAndNothingStoredExtractsNothing) {
  const std::string bytes = Bytes(500, 3);
  AddRow("NUT-4", WritePicture("nut.bmp", bytes));
  const std::uint32_t nut = IMG.RecordID;
  ASSERT_TRUE(STOREIMAGEFILE());

  IMG.FileName = (dir_ / "no-such.bmp").string();
  driver_.Answer(1);
  EXPECT_FALSE(STOREIMAGEFILE());
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_NE(driver_.messages()[0].request.text.find("no-such.bmp"), std::string::npos);
  EXPECT_EQ(ReadFile(Extract()), bytes);

  // A folder is no picture file.
  IMG.FileName = dir_.string();
  driver_.Answer(1);
  EXPECT_FALSE(STOREIMAGEFILE());
  EXPECT_EQ(ReadFile(Extract()), bytes);

  // A row with nothing stored, and no row at all, leave PDFFILENAME blank.
  AddRow("WASHER", dir_ / "washer.png");
  plrdata::PDFFILENAME = "stale";
  EXPECT_EQ(Extract(), "");
  Access.IMAGES.Clear();
  EXPECT_EQ(Extract(), "");

  // Deleting the stored bytes of a row.
  IMG.RecordID = nut;
  EXPECT_TRUE(DeleteStoredImage(nut));
  EXPECT_EQ(Extract(), "");
}

}  // namespace
}  // namespace plr::siblings::testing
