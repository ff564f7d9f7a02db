// The BMP, PNG and JPEG readers of TBitmap. A picture that loads must save and load
// again with the same size.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TBitmap Bitmap;
  try {
    Bitmap.LoadFromBytes(std::span<const std::uint8_t>(Data, Size));
  } catch (const Exception&) {
    return 0;
  }
  TBitmap Copy;
  try {
    Copy.LoadFromBytes(Bitmap.SaveToBytes());
  } catch (const Exception& E) {
    std::fprintf(stderr, "saved bitmap does not load: %s\n", E.what());
    std::abort();
  }
  if (Copy.Width() != Bitmap.Width() || Copy.Height() != Bitmap.Height()) {
    std::fprintf(stderr, "bitmap size changed on save: %dx%d -> %dx%d\n", Bitmap.Width(),
                 Bitmap.Height(), Copy.Width(), Copy.Height());
    std::abort();
  }
  return 0;
}
