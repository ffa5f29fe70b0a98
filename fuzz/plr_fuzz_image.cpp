// Picture headers: any bytes are probed; what is taken as a picture has sides within the limit and
// sizes into a panel without overflow.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plrin/domain/items/photo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const plr::in::ImageInfo info = plr::in::ProbeImageBytes(bytes);
  if (!info.IsImage()) return 0;
  if (info.width < 0 || info.height < 0 || info.width > plr::in::kMaxPictureSide ||
      info.height > plr::in::kMaxPictureSide) {
    std::abort();
  }
  const plr::in::PictureSize units = plr::in::PixelsToUnits(info.width, info.height);
  (void)plr::in::FitPicture(units, {410, 300});
  return 0;
}
