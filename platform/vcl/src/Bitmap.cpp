// TBitmap: pixels in a cairo image surface, read and written as PNG and BMP.
#include <cairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "Jpeg.h"
#include "Painter.h"
#include "vclinternal/ScopeGuard.h"

// ---------------------------------------------------------------------------
// The canvas of a bitmap binds to the bitmap's current surface, which a
// resize replaces.

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* ABitmap) : FBitmap(ABitmap) {}

 protected:
  // Rebinds the canvas lazily: as long as the bound surface is still the bitmap's current one and
  // a handle exists, nothing happens. After a resize or load has replaced the surface, a new
  // context is made for the new one.
  void RequiredState() override {
    if (FBound == FBitmap->Surface() && HandleAllocated()) return;
    cairo_t* Context = cairo_create(FBitmap->Surface());
    SetHandle(Context);
    // Drops the local reference, so the context lives on only through a reference that SetHandle
    // has taken.
    cairo_destroy(Context);
    FBound = FBitmap->Surface();
  }

 private:
  // Not owned. The bitmap owns this canvas through FCanvas and destroys it before its own surface
  // goes.
  TBitmap* FBitmap;
  // Kept just for comparing addresses; this pointer holds no reference and is never drawn through.
  cairo_surface_t* FBound = nullptr;
};

// ---------------------------------------------------------------------------
// Memory

namespace {

// The nothrow form gives null on failure instead of std::bad_alloc, and NewSurface turns that null
// into an EOutOfMemory that names the size.
std::unique_ptr<std::uint8_t[]> DefaultAllocator(std::size_t Bytes) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[Bytes]);
}

// Built on first use and returned by reference, so SetPixelAllocator can replace the allocator in
// place.
TPixelAllocator& Allocator() {
  static TPixelAllocator A = DefaultAllocator;
  return A;
}

// Takes 64-bit values so that unsigned sizes from a file header stay positive: 0xFFFFFFFF arrives
// as 4294967295 and is refused as too large. The side limits are tested before the product, which
// therefore stays at or below 32767 * 32767.
void CheckSize(std::int64_t W, std::int64_t H) {
  if (W < 0 || H < 0 || W > 32767 || H > 32767 || W * H > MaxBitmapPixels)
    throw EOutOfMemory(fmt::format(
        "Cannot create a bitmap of {} x {} pixels: at most 32767 pixels a side and {} pixels "
        "in all are allowed",
        W, H, MaxBitmapPixels));
}

}  // namespace

void CheckMemoryFor(std::size_t Bytes, const std::string& What) {
  // mmap fails for a length of zero, which would be reported as a lack of memory.
  if (Bytes == 0) return;
  // Mapped and given back untouched: the address space and the commit
  // charge are checked, no page is used.
  void* Probe = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The probe reserves nothing for later, so a real allocation can still fail after it. The
  // message rounds up to whole megabytes: 1 byte reads as 1 MB, 1048577 bytes as 2 MB.
  if (Probe == MAP_FAILED)
    throw EOutOfMemory(fmt::format("Not enough memory to {}: it needs about {} MB more", What,
                                   (Bytes + (1u << 20) - 1) >> 20));
  munmap(Probe, Bytes);
}

namespace {

// Surface draws into Memory, so Memory must outlive it. There is no destructor for the surface:
// whoever holds a TPixels must hand the surface on or destroy it.
struct TPixels {
  std::unique_ptr<std::uint8_t[]> Memory;
  cairo_surface_t* Surface = nullptr;
};

// A white surface of W x H (at least 1 x 1), its memory from the allocator seam.
TPixels NewSurface(int W, int H, bool Alpha) {
  CheckSize(W, H);
  // An empty bitmap still gets one pixel, so there is a real surface to create contexts on. The
  // logical size of 0 is kept in FWidth and FHeight, not here.
  const int SW = std::max(W, 1), SH = std::max(H, 1);
  const cairo_format_t Format = Alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  // cairo dictates the row length and rejects memory laid out otherwise. Both formats take 4 bytes
  // a pixel, so 3 pixels need 12 bytes.
  const int Stride = cairo_format_stride_for_width(Format, SW);
  const std::size_t Bytes = static_cast<std::size_t>(Stride) * static_cast<std::size_t>(SH);
  TPixels P;
  P.Memory = Allocator()(Bytes);
  if (!P.Memory)
    throw EOutOfMemory(fmt::format("Not enough memory for a bitmap of {} x {} pixels", W, H));
  // All bits set is opaque white in ARGB32, and white in RGB24, where the top byte is unused.
  std::memset(P.Memory.get(), 0xFF, Bytes);
  P.Surface = cairo_image_surface_create_for_data(P.Memory.get(), Format, SW, SH, Stride);
  // On failure cairo returns an error surface rather than null, so the status has to be asked.
  // P.Memory frees itself when the exception leaves.
  if (cairo_surface_status(P.Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(P.Surface);
    throw EOutOfMemory(fmt::format("Cannot create a bitmap of {} x {} pixels", W, H));
  }
  return P;
}

// One pixel is one native 32-bit word in both formats used here. Code that reads through this
// pointer flushes the surface first, and code that writes through it marks the surface dirty
// afterwards.
std::uint32_t* Row(cairo_surface_t* S, int Y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(S) +
                                          Y * cairo_image_surface_get_stride(S));
}

// $00BBGGRR of a surface pixel, alpha removed.
TColor PixelColor(std::uint32_t P, bool Alpha) {
  // The surface word is $AARRGGBB while a TColor has red lowest, so 0xFF102030 becomes $00302010.
  std::uint32_t R = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, B = P & 0xFF;
  if (Alpha) {
    const std::uint32_t A = P >> 24;
    // A fully transparent pixel has no colour left to recover, and the division below would be by
    // zero.
    if (A == 0) return clWhite;
    if (A < 255) {
      // Undoes the premultiplication: a stored red of 64 at alpha 128 gives 64 * 255 / 128 = 127.
      // The limit of 255 catches channels that exceed their alpha.
      R = std::min<std::uint32_t>(255, R * 255 / A);
      G = std::min<std::uint32_t>(255, G * 255 / A);
      B = std::min<std::uint32_t>(255, B * 255 / A);
    }
  }
  return static_cast<TColor>(R | (G << 8) | (B << 16));
}

// The opposite of PixelColor for an opaque pixel; the alpha byte is set to 255.
std::uint32_t SurfacePixel(TColor C) {
  return 0xFF000000u | (GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C);
}

// The 16 colours of the VGA palette in their usual order.
constexpr std::array<TColor, 16> VgaPalette{{clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple,
                                             clTeal, clGray, clSilver, clRed, clLime, clYellow,
                                             clBlue, clFuchsia, clAqua, clWhite}};

std::vector<TColor> DefaultPalette(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return {clBlack, clWhite};
    case pf4bit: return {VgaPalette.begin(), VgaPalette.end()};
    // 16 VGA colours, then a 6 x 6 x 6 cube in steps of 51 (216 colours), then 24 greys from 8 to
    // 238 in steps of 10: 256 in all. Some colours, such as black, occur twice; the search in
    // SaveToDib settles on the first.
    case pf8bit: {
      std::vector<TColor> P(VgaPalette.begin(), VgaPalette.end());
      for (int R = 0; R < 6; ++R)
        for (int G = 0; G < 6; ++G)
          for (int B = 0; B < 6; ++B)
            P.push_back(RGB(static_cast<std::uint8_t>(R * 51), static_cast<std::uint8_t>(G * 51),
                            static_cast<std::uint8_t>(B * 51)));
      for (int I = 0; P.size() < 256; ++I) {
        const auto V = static_cast<std::uint8_t>(8 + I * 10);
        P.push_back(RGB(V, V, V));
      }
      return P;
    }
    default: return {};
  }
}

// Bits a pixel takes in a saved bitmap, not in memory, where it is 32 for every format. pf15bit
// fills two bytes like pf16bit, and formats not listed, pfDevice among them, are saved with 24.
int BitsOf(TPixelFormat F) {
  switch (F) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

// Little-endian reading with bounds checks: bad input is an EInvalidGraphic.
class TReaderLE {
 public:
  explicit TReaderLE(std::span<const std::uint8_t> Data) : FData(Data) {}
  void Need(std::uint64_t Offset, std::uint64_t Size) const {
    // Compares against what is left instead of adding Offset and Size, since a sum of two large
    // values from a file could wrap round and pass.
    if (Offset > FData.size() || Size > FData.size() - Offset)
      throw EInvalidGraphic("Bitmap image is not valid: the data ends early");
  }
  std::uint32_t U32(std::size_t Offset) const {
    Need(Offset, 4);
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 128 or
    // more would run into the sign bit.
    return FData[Offset] | (FData[Offset + 1] << 8) | (FData[Offset + 2] << 16) |
           (static_cast<std::uint32_t>(FData[Offset + 3]) << 24);
  }
  std::uint16_t U16(std::size_t Offset) const {
    Need(Offset, 2);
    return static_cast<std::uint16_t>(FData[Offset] | (FData[Offset + 1] << 8));
  }
  // Does no check of its own, so that pixel loops stay fast; the caller must have covered the
  // range with Need.
  const std::uint8_t* At(std::size_t Offset) const { return FData.data() + Offset; }
  std::size_t Size() const { return FData.size(); }

 private:
  std::span<const std::uint8_t> FData;
};

void PutU32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) Out.push_back(static_cast<std::uint8_t>(V >> (8 * I)));
}
void PutU16(std::vector<std::uint8_t>& Out, std::uint16_t V) {
  Out.push_back(static_cast<std::uint8_t>(V));
  Out.push_back(static_cast<std::uint8_t>(V >> 8));
}

// Counts the zero bits below the mask: 0x07E0 gives 5. An empty mask gives 0 instead of looping
// for ever.
int MaskShift(std::uint32_t Mask) {
  int Shift = 0;
  while (Mask && !(Mask & 1)) {
    Mask >>= 1;
    ++Shift;
  }
  return Shift;
}
// Takes one channel out of a pixel and stretches it to 0..255. With mask 0x7C00 the shift is 10
// and the maximum 31, so V = 0x4000 holds 16 and gives 16 * 255 / 31 = 131. An empty mask gives 0,
// which also avoids a division by zero.
std::uint8_t MaskValue(std::uint32_t V, std::uint32_t Mask) {
  if (!Mask) return 0;
  const int Shift = MaskShift(Mask);
  const std::uint32_t Max = Mask >> Shift;
  return static_cast<std::uint8_t>(((V & Mask) >> Shift) * 255 / Max);
}

bool IsPng(std::span<const std::uint8_t> Data) {
  static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Data.size() >= 8 && std::equal(std::begin(Signature), std::end(Signature), Data.begin());
}

// Marks a surface as the picture of a file: a PDF page embeds pictures of
// the same file once however often they are drawn (a product picture on
// every order line), and a JPEG as the file itself rather than its pixels.
// cairo drops the marks as soon as the pixels are drawn on.
void MarkAsFile(cairo_surface_t* Surface, std::span<const std::uint8_t> Data, bool Jpeg) {
  std::uint64_t Hash = 14695981039346656037ull;  // FNV-1a
  for (std::uint8_t B : Data) Hash = (Hash ^ B) * 1099511628211ull;
  // The name depends on the file's bytes alone, so two bitmaps loaded separately from the same
  // file carry the same one and are recognised as one picture.
  const std::string Id = fmt::format("vcl-picture-{:016x}-{}", Hash, Data.size());
  auto Attach = [Surface](const char* Type, const std::uint8_t* Bytes, std::size_t Length) {
    auto* Copy = static_cast<unsigned char*>(std::malloc(Length));
    // The marks merely help PDF output, so running out of memory here leaves the surface unmarked
    // instead of failing the load.
    if (!Copy) return;
    std::memcpy(Copy, Bytes, Length);
    // cairo keeps the pointer and calls std::free on it when the mark goes, hence the malloc copy.
    // If the call fails cairo has not taken it over, and it is freed here.
    if (cairo_surface_set_mime_data(Surface, Type, Copy, Length, std::free, Copy) !=
        CAIRO_STATUS_SUCCESS)
      std::free(Copy);
  };
  Attach(CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<const std::uint8_t*>(Id.data()), Id.size());
  if (Jpeg) Attach(CAIRO_MIME_TYPE_JPEG, Data.data(), Data.size());
}

// A surface still marked as a file's picture has no drawing to flush, and a
// flush would drop the marks.
bool MarkedAsFile(cairo_surface_t* Surface) {
  const unsigned char* Id = nullptr;
  unsigned long Length = 0;
  cairo_surface_get_mime_data(Surface, CAIRO_MIME_TYPE_UNIQUE_ID, &Id, &Length);
  return Id != nullptr;
}

// The pictures of files drawn so far on the current page of a PDF canvas,
// kept on its surface.
struct TPagePictures {
  int Page = 0;
  std::set<std::string> Ids;
};
// cairo identifies user data by the address of its key; the content does not matter.
const cairo_user_data_key_t PagePicturesKey{};

// cairo 1.16 names a file's picture in a PDF page's resources once per
// draw, so one drawn twice on a page has its key there twice (checkers
// warn). True for a draw of Source that must go in a group of its own,
// which names it once: a file's picture drawn before on the same page (any
// on a PDF whose pages are not known here). The picture stays one object.
bool RepeatedOnPdfPage(TCanvas* ACanvas, cairo_surface_t* Source) {
  cairo_surface_t* Target = cairo_get_target(ACanvas->Handle());
  if (cairo_surface_get_type(Target) != CAIRO_SURFACE_TYPE_PDF) return false;
  const unsigned char* Id = nullptr;
  unsigned long Length = 0;
  cairo_surface_get_mime_data(Source, CAIRO_MIME_TYPE_UNIQUE_ID, &Id, &Length);
  if (!Id) return false;  // a new picture object at every draw
  auto* Pdf = dynamic_cast<TPdfCanvas*>(ACanvas);
  // Without a TPdfCanvas there is no page count, so a repeat cannot be ruled out and the picture
  // is grouped every time.
  if (!Pdf) return true;
  auto* Seen = static_cast<TPagePictures*>(cairo_surface_get_user_data(Target, &PagePicturesKey));
  if (!Seen) {
    Seen = new TPagePictures;
    // From here the PDF surface owns the record and deletes it through this callback when it is
    // itself destroyed. If that fails the draw is treated as a repeat, as when the pages are
    // unknown.
    if (cairo_surface_set_user_data(Target, &PagePicturesKey, Seen, [](void* P) {
          delete static_cast<TPagePictures*>(P);
        }) != CAIRO_STATUS_SUCCESS) {
      delete Seen;
      return true;
    }
  }
  // A changed page count means a new page with its own resources, so the names seen before no
  // longer count.
  if (Seen->Page != Pdf->PageCount()) {
    Seen->Page = Pdf->PageCount();
    Seen->Ids.clear();
  }
  // The emplace both asks and records: the first draw of an id on a page inserts it and returns
  // false, the second finds it and returns true.
  return !Seen->Ids.emplace(reinterpret_cast<const char*>(Id), Length).second;
}

}  // namespace

// Returns the previous allocator so that a caller can put it back later. An empty function
// restores the default, which keeps NewSurface from calling an empty one.
TPixelAllocator SetPixelAllocator(TPixelAllocator NewAllocator) {
  TPixelAllocator Old = std::move(Allocator());
  Allocator() = NewAllocator ? std::move(NewAllocator) : TPixelAllocator(DefaultAllocator);
  return Old;
}

// ---------------------------------------------------------------------------
// TBitmap

VCL_IMPLEMENT_CLASS(TBitmap) {}

// Goes through Allocate even for an empty bitmap, so FSurface is set from the start and the other
// methods use it without a null test.
TBitmap::TBitmap() { Allocate(0, 0, false); }

TBitmap::TBitmap(int AWidth, int AHeight) { Allocate(AWidth, AHeight, false); }

TBitmap::~TBitmap() {
  // The canvas goes first, so that its context lets go of the surface before the pixels under it
  // are freed.
  FCanvas.reset();
  Release();
}

void TBitmap::Release() {
  if (FSurface) {
    // A context of the canvas may still hold a reference, so destroying alone might leave the
    // surface alive. Finishing it cuts its tie to FPixels, which is freed just below.
    cairo_surface_finish(FSurface);
    cairo_surface_destroy(FSurface);
  }
  FSurface = nullptr;
  FPixels.reset();
}

// Builds the new surface before releasing the old one, so an exception for size or memory leaves
// the bitmap as it was. Negative sizes count as 0. The pixel format and the palette are left to
// the caller, as is the call to Changed.
void TBitmap::Allocate(int AWidth, int AHeight, bool Alpha) {
  TPixels P = NewSurface(std::max(AWidth, 0), std::max(AHeight, 0), Alpha);
  Release();
  FPixels = std::move(P.Memory);
  FSurface = P.Surface;
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  TPixels P = NewSurface(AWidth, AHeight, FPixelFormat == pf32bit);
  cairo_surface_flush(FSurface);
  cairo_t* C = cairo_create(P.Surface);
  // Limits the copy to the area both sizes share; the rest keeps the white from NewSurface. Going
  // from 10 x 10 to 20 x 5 copies 10 x 5. Without the clip, the SOURCE operator would also write
  // transparent pixels beyond the old picture.
  cairo_rectangle(C, 0, 0, std::min(FWidth, AWidth), std::min(FHeight, AHeight));
  cairo_clip(C);
  // Copies alpha as it is; the default operator would blend see-through pixels with the white
  // below.
  cairo_set_operator(C, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(C, FSurface, 0, 0);
  cairo_paint(C);
  cairo_destroy(C);
  cairo_surface_mark_dirty(P.Surface);
  Release();
  FPixels = std::move(P.Memory);
  FSurface = P.Surface;
  FWidth = AWidth;
  FHeight = AHeight;
  Changed();
}

// Pixels are converted just when alpha comes or goes, because that changes the surface format.
// Other changes, say from 24 bits to 1, alter the format and palette alone; the colours are
// reduced when SaveToDib writes them.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  const bool WasAlpha = FPixelFormat == pf32bit, IsAlpha = Value == pf32bit;
  if (WasAlpha != IsAlpha) {
    TPixels P = NewSurface(FWidth, FHeight, IsAlpha);
    cairo_surface_flush(FSurface);
    cairo_t* C = cairo_create(P.Surface);
    cairo_set_source_surface(C, FSurface, 0, 0);  // over white: alpha flattens to white
    cairo_paint(C);
    cairo_destroy(C);
    Release();
    FPixels = std::move(P.Memory);
    FSurface = P.Surface;
  }
  FPixelFormat = Value;
  // The largest palette the format can index: 2, 16 or 256 entries, and 0 for formats without one.
  const std::size_t Max = BitsOf(Value) <= 8 ? (std::size_t{1} << BitsOf(Value)) : 0;
  // A palette that still fits is kept: 16 colours survive a change from pf4bit to pf8bit, while
  // 256 colours give way to the default on the way back.
  if (Max == 0)
    FPalette.clear();
  else if (FPalette.empty() || FPalette.size() > Max)
    FPalette = DefaultPalette(Value);
  Changed();
}

// Leaves the pixels alone; the palette matters when SaveToDib looks for the nearest entries. The
// size is not checked here: an empty or too long palette makes SaveToDib use the default one.
void TBitmap::SetPalette(std::vector<TColor> Value) {
  FPalette = std::move(Value);
  Changed();
}

// Created on first request and kept until the bitmap is destroyed. The pointer stays the same
// across resizes and loads, since the canvas rebinds itself in RequiredState.
TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

TColor TBitmap::TransparentColor() const {
  // Without a fixed colour, the bottom left pixel decides, so in automatic mode the result changes
  // with the picture.
  if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
  if (Empty()) return clWhite;
  cairo_surface_flush(FSurface);
  return PixelColor(Row(FSurface, FHeight - 1)[0], FPixelFormat == pf32bit);
}

void TBitmap::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::Assign(TPersistent* Source) {
  if (Source == this) return;
  if (auto* B = dynamic_cast<TBitmap*>(Source)) {
    TPixels P = NewSurface(B->FWidth, B->FHeight, B->FPixelFormat == pf32bit);
    cairo_surface_flush(B->FSurface);
    // The rows can be copied in one block because both surfaces have the same size and 4 bytes a
    // pixel, hence the same stride and height. Marks set by MarkAsFile are not part of the pixels
    // and stay with the source.
    std::memcpy(P.Memory.get(), cairo_image_surface_get_data(B->FSurface),
                static_cast<std::size_t>(cairo_image_surface_get_stride(B->FSurface)) *
                    cairo_image_surface_get_height(B->FSurface));
    // The pixels were written behind cairo's back, so it has to be told before it uses the
    // surface.
    cairo_surface_mark_dirty(P.Surface);
    Release();
    FPixels = std::move(P.Memory);
    FSurface = P.Surface;
    FWidth = B->FWidth;
    FHeight = B->FHeight;
    FPixelFormat = B->FPixelFormat;
    FPalette = B->FPalette;
    FTransparentColor = B->FTransparentColor;
    FTransparentMode = B->FTransparentMode;
    SetTransparent(B->Transparent());
    Changed();
    return;
  }
  // Comes after the TBitmap case, which copies pixels, format and palette exactly instead of
  // redrawing.
  if (auto* G = dynamic_cast<TGraphic*>(Source)) {
    // Any other picture is drawn onto a white bitmap of its size.
    Allocate(G->Width(), G->Height(), false);
    FPixelFormat = pfDevice;
    FPalette.clear();
    Canvas()->Draw(0, 0, G);
    Changed();
    return;
  }
  // Assigning null empties the bitmap; its pixel format and palette stay.
  if (!Source) {
    Allocate(0, 0, false);
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  cairo_t* C = ACanvas->Handle();
  // A zero width or height would give a scale of 0, which puts the cairo context into a lasting
  // error state, and an empty bitmap would divide by zero further down.
  if (!C || Empty() || Rect.Width() == 0 || Rect.Height() == 0) return;
  vcl_paint::TCanvasAccess::Flush(*ACanvas);
  if (!MarkedAsFile(FSurface)) cairo_surface_flush(FSurface);
  // Takes a reference of its own, so that the destroy at the end is right whether Source is still
  // the bitmap's surface or the masked copy.
  cairo_surface_t* Source = cairo_surface_reference(FSurface);
  if (Transparent()) {
    // A copy with the transparent colour's pixels see-through.
    const TColor Key = TransparentColor();
    const bool Alpha = FPixelFormat == pf32bit;
    // The copy carries no file mark, so RepeatedOnPdfPage returns false for it. In the loop,
    // pixels of the key colour become 0, fully transparent; others are copied, with the unused top
    // byte of an RGB24 pixel set to 255 so that they count as opaque.
    cairo_surface_t* Masked = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FWidth, FHeight);
    cairo_surface_flush(Masked);
    for (int Y = 0; Y < FHeight; ++Y) {
      const std::uint32_t* From = Row(FSurface, Y);
      std::uint32_t* To = Row(Masked, Y);
      for (int X = 0; X < FWidth; ++X)
        To[X] = PixelColor(From[X], Alpha) == Key ? 0 : (Alpha ? From[X] : From[X] | 0xFF000000u);
    }
    cairo_surface_mark_dirty(Masked);
    cairo_surface_destroy(Source);
    Source = Masked;
  }
  cairo_save(C);
  // cairo_save does not cover the current path, and a path left over on the context would
  // otherwise join the clip.
  cairo_new_path(C);
  cairo_rectangle(C, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  cairo_clip(C);
  // After this shift and the scaling below, one unit is one bitmap pixel and the picture starts at
  // 0, 0. A bitmap 100 wide in a rectangle 250 wide gets SX = 2.5.
  cairo_translate(C, Rect.Left, Rect.Top);
  const double SX = static_cast<double>(Rect.Width()) / FWidth;
  const double SY = static_cast<double>(Rect.Height()) / FHeight;
  cairo_scale(C, SX, SY);
  cairo_pattern_t* Pattern = cairo_pattern_create_for_surface(Source);
  const bool ToPixels = cairo_surface_get_type(cairo_get_target(C)) == CAIRO_SURFACE_TYPE_IMAGE;
  double DX = 1, DY = 0;
  cairo_user_to_device_distance(C, &DX, &DY);
  // Measured in device units, so a scale already on the canvas counts too: a bitmap halved by Rect
  // on a canvas scaled by 2 is still one to one.
  const bool OneToOne = std::abs(DX - 1) < 1e-9 && std::abs(DY) < 1e-9 && std::abs(SY - SX) < 1e-9;
  // A picture stretched onto pixels by less than 1 % (by a pixel or two, as
  // a host stretches its chart) keeps its pixels: filtering would only blur
  // it slightly, at several times the cost of the copy.
  double UX = 1, UY = 0, VX = 0, VY = 1;
  // Each axis is measured by itself. A nonzero UY or VX means rotation or skew, where nearest
  // pixels would look ragged. Widening 200 pixels to 201 gives 1.005 and keeps the pixels; 100 to
  // 102 gives 1.02 and is filtered.
  cairo_user_to_device_distance(C, &UX, &UY);
  cairo_user_to_device_distance(C, &VX, &VY);
  const bool NearlyOneToOne =
      ToPixels && UY == 0 && VX == 0 && std::abs(UX - 1) < 0.01 && std::abs(VY - 1) < 0.01;
  cairo_pattern_set_filter(Pattern,
                           OneToOne || NearlyOneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // Repeats the border pixels outwards, so that filtering at the edges does not mix in
  // transparency from outside the picture.
  if (ToPixels) cairo_pattern_set_extend(Pattern, CAIRO_EXTEND_PAD);
  cairo_set_operator(C, CAIRO_OPERATOR_OVER);
  // Asked once per draw, because the question itself records the picture as drawn on this page.
  const bool Grouped = RepeatedOnPdfPage(ACanvas, Source);
  if (Grouped) cairo_push_group(C);
  cairo_set_source(C, Pattern);
  cairo_paint(C);
  if (Grouped) {
    // The picture has gone into the group; this makes the group the source, and the paint after it
    // puts the group on the page.
    cairo_pop_group_to_source(C);
    cairo_paint(C);
  }
  cairo_pattern_destroy(Pattern);
  cairo_restore(C);
  cairo_surface_destroy(Source);
}

// ---------------------------------------------------------------------------
// Files

void TBitmap::SaveToFile(const std::filesystem::path& FileName) const {
  // The extension is compared in lower case, so ".PNG" works too; every other extension gets BMP.
  // The bytes are complete before the file is touched, so a failing encoder leaves an existing
  // file alone.
  std::string Ext = LowerCase(FileName.extension().string());
  WriteFileAtomically(FileName, Ext == ".png" ? SaveToPngBytes() : SaveToBytes());
}

// Goes by the content, not by a file name. Each format is decoded into a new surface that replaces
// the old one at the end, so data that fails to decode leaves the current picture in place.
void TBitmap::LoadFromBytes(std::span<const std::uint8_t> Data) {
  if (IsPng(Data)) {
    // The header's size is checked first, so that a hostile file cannot make
    // the decoder allocate a huge image.
    if (Data.size() < 24) throw EInvalidGraphic("PNG image is not valid: the header is cut short");
    // PNG numbers are big-endian. Nothing is checked here; the callers make sure that four bytes
    // exist at the offset.
    auto BE = [&](std::size_t O) {
      return (std::uint32_t{Data[O]} << 24) | (Data[O + 1] << 16) | (Data[O + 2] << 8) | Data[O + 3];
    };
    // Width and height stand at 16 and 20: after the 8-byte signature and the length and type of
    // the first chunk.
    CheckSize(BE(16), BE(20));
    // Every chunk must lie within the data: the decoder allocates a chunk's
    // declared length before it reads it.
    for (std::size_t Pos = 8; Pos < Data.size();) {
      // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. This test also
      // keeps the subtraction below from going under zero. A first chunk with 13 bytes of data
      // puts the next one at 8 + 12 + 13 = 33.
      if (Data.size() - Pos < 12)
        throw EInvalidGraphic("PNG image is not valid: a chunk is cut short");
      const std::uint64_t Length = BE(Pos);
      if (Length > Data.size() - Pos - 12)
        throw EInvalidGraphic("PNG image is not valid: a chunk of " + std::to_string(Length) +
                              " bytes runs past the end of the data");
      const bool End = std::memcmp(Data.data() + Pos + 4, "IEND", 4) == 0;
      Pos += 12 + Length;
      // Whatever follows the end chunk is not examined.
      if (End) break;
    }
    struct TCursor {
      std::span<const std::uint8_t> Data;
      std::size_t Pos = 0;
    } Cursor{Data};
    // Has no captures, so it converts to the plain function pointer cairo wants; its state travels
    // through Closure. Too little data is reported as a status, which turns up on the decoded
    // surface.
    auto Read = [](void* Closure, unsigned char* To, unsigned int Length) -> cairo_status_t {
      auto* Cur = static_cast<TCursor*>(Closure);
      if (Cur->Data.size() - Cur->Pos < Length) return CAIRO_STATUS_READ_ERROR;
      std::memcpy(To, Cur->Data.data() + Cur->Pos, Length);
      Cur->Pos += Length;
      return CAIRO_STATUS_SUCCESS;
    };
    TPixels P;
    bool Alpha = false;
    int W = 0, H = 0;
    {
      cairo_surface_t* Decoded = cairo_image_surface_create_from_png_stream(Read, &Cursor);
      // Covers every way out of the block, including an exception from NewSurface.
      vcl_detail::TScopeExit Destroy([Decoded] { cairo_surface_destroy(Decoded); });
      if (cairo_surface_status(Decoded) != CAIRO_STATUS_SUCCESS)
        throw EInvalidGraphic(std::string("PNG image is not valid: ") +
                              cairo_status_to_string(cairo_surface_status(Decoded)));
      Alpha = cairo_image_surface_get_format(Decoded) == CAIRO_FORMAT_ARGB32;
      W = cairo_image_surface_get_width(Decoded);
      H = cairo_image_surface_get_height(Decoded);
      P = NewSurface(W, H, Alpha);
      cairo_t* C = cairo_create(P.Surface);
      // The new surface starts white, so blending would turn see-through pixels into white ones;
      // SOURCE carries the alpha over.
      cairo_set_operator(C, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(C, Decoded, 0, 0);
      cairo_paint(C);
      cairo_destroy(C);
    }
    // Done after the copy, because drawing on the surface would drop the mark again.
    MarkAsFile(P.Surface, Data, false);
    Release();
    FPixels = std::move(P.Memory);
    FSurface = P.Surface;
    FWidth = W;
    FHeight = H;
    FPixelFormat = Alpha ? pf32bit : pf24bit;
    FPalette.clear();
    Changed();
    return;
  }
  if (vcl_jpeg::IsJpeg(Data)) {
    // Decoded straight into the new surface; dropped if the decoder fails.
    TPixels P;
    // Declared after P, so on an exception it destroys the surface before P frees the memory
    // beneath it.
    struct TDropOnFailure {
      TPixels& P;
      ~TDropOnFailure() {
        if (P.Surface) cairo_surface_destroy(P.Surface);
      }
    } Guard{P};
    int W = 0, H = 0;
    // The decoder reports the size through this callback, and it is here that the size limits are
    // applied, before rows are written.
    vcl_jpeg::DecodeJpeg(Data, [&](int Width, int Height) {
      P = NewSurface(Width, Height, false);
      W = Width;
      H = Height;
      return vcl_jpeg::TRows{cairo_image_surface_get_data(P.Surface),
                             static_cast<std::size_t>(cairo_image_surface_get_stride(P.Surface))};
    });
    cairo_surface_mark_dirty(P.Surface);
    MarkAsFile(P.Surface, Data, true);
    Release();
    FPixels = std::move(P.Memory);
    // Leaves null behind, so the guard does not destroy the surface the bitmap now owns.
    FSurface = std::exchange(P.Surface, nullptr);
    FWidth = W;
    FHeight = H;
    FPixelFormat = pf24bit;
    FPalette.clear();
    Changed();
    return;
  }
  if (Data.size() >= 14 && Data[0] == 'B' && Data[1] == 'M') {
    TReaderLE R(Data);
    const std::uint32_t PixelOffset = R.U32(10);
    if (PixelOffset < 14) throw EInvalidGraphic("Bitmap image is not valid: bad pixel offset");
    // The DIB reader takes pixel data right after the colour table; a file
    // may place it elsewhere, so rebuild that layout.
    std::vector<std::uint8_t> Dib(Data.begin() + 14, Data.end());
    // These offsets are the ones LoadFromDib uses plus the 14 bytes of the file header: 28 is its
    // 14, 30 its 16 and 46 its 32.
    const std::uint32_t HeaderSize = R.U32(14);
    const std::uint16_t Bits = R.U16(28);
    const std::uint32_t Compression = R.U32(30);
    std::uint32_t Colors = R.U32(46);
    // A count of zero stands for a full table, 256 entries at 8 bits.
    if (Bits <= 8 && Colors == 0) Colors = 1u << Bits;
    // Where pixels start without a gap: file header, info header, three masks if they follow a
    // 40-byte header, then the colour table. With 8 bits and 256 colours that is 14 + 40 + 1024 =
    // 1078. Summed in 64 bits, as the parts come from the file.
    const std::uint64_t TableEnd = std::uint64_t{14} + HeaderSize +
                                   (Compression == 3 && HeaderSize == 40 ? 12 : 0) +
                                   (Bits <= 8 ? std::uint64_t{Colors} * 4 : 0);
    if (PixelOffset != TableEnd) {
      // Both positions must lie within the data before iterators are formed from them.
      R.Need(PixelOffset, 0);
      R.Need(0, TableEnd);
      if (TableEnd > PixelOffset)
        throw EInvalidGraphic("Bitmap image is not valid: bad pixel offset");
      std::vector<std::uint8_t> Fixed(Data.begin() + 14, Data.begin() + static_cast<long>(TableEnd));
      // Leaves out the bytes between the table and the pixels, so the pixels follow at once.
      Fixed.insert(Fixed.end(), Data.begin() + PixelOffset, Data.end());
      Dib = std::move(Fixed);
    }
    LoadFromDib(Dib);
    // The mark covers the whole file and goes on the surface LoadFromDib has just installed.
    MarkAsFile(FSurface, Data, false);
    return;
  }
  throw EInvalidGraphic("Unknown picture format: neither PNG, JPEG nor BMP");
}

// Reads an info header, optional masks, a colour table and the rows, in that order and without
// gaps. All checks come before the bitmap is changed, so an exception leaves the old picture.
void TBitmap::LoadFromDib(std::span<const std::uint8_t> Data) {
  TReaderLE R(Data);
  const std::uint32_t HeaderSize = R.U32(0);
  if (HeaderSize < 40 || HeaderSize > Data.size())
    throw EInvalidGraphic("Bitmap image is not valid: unsupported header");
  const std::int32_t W = static_cast<std::int32_t>(R.U32(4));
  const std::int32_t RawH = static_cast<std::int32_t>(R.U32(8));
  const std::uint16_t Planes = R.U16(12);
  const std::uint16_t Bits = R.U16(14);
  const std::uint32_t Compression = R.U32(16);
  const std::uint32_t ColorsUsed = R.U32(32);
  if (Planes != 1) throw EInvalidGraphic("Bitmap image is not valid: planes must be 1");
  // INT32_MIN has no positive counterpart, so the negation below would overflow.
  if (W <= 0 || RawH == 0 || RawH == INT32_MIN)
    throw EInvalidGraphic(fmt::format("Bitmap image is not valid: size {} x {}", W, RawH));
  // A positive height means the last row is stored first; a negative one means top-down.
  const bool BottomUp = RawH > 0;
  const std::int32_t H = BottomUp ? RawH : -RawH;
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32)
    throw EInvalidGraphic(fmt::format("Bitmap image is not valid: {} bits per pixel", Bits));
  const bool Fields = Compression == 3;
  if (Compression != 0 && !(Fields && (Bits == 16 || Bits == 32)))
    throw EInvalidGraphic(
        fmt::format("Bitmap image uses compression {}, which is not supported", Compression));
  CheckSize(W, H);

  std::size_t Offset = HeaderSize;
  std::uint32_t RMask = 0, GMask = 0, BMask = 0, AMask = 0;
  if (Bits == 16) {
    // The layout when no masks are given: 5 bits a channel, the top bit unused.
    RMask = 0x7C00;
    GMask = 0x03E0;
    BMask = 0x001F;
  } else if (Bits == 32) {
    RMask = 0xFF0000;
    GMask = 0xFF00;
    BMask = 0xFF;
    AMask = 0xFF000000;
  }
  if (Fields) {
    // Both cases come to 40: the masks follow a 40-byte header or lie at that place inside a
    // longer one. That is why Offset moves on by 12 only for the short header.
    const std::size_t At = HeaderSize == 40 ? HeaderSize : 40;
    RMask = R.U32(At);
    GMask = R.U32(At + 4);
    BMask = R.U32(At + 8);
    AMask = HeaderSize >= 56 ? R.U32(52) : 0;
    if (HeaderSize == 40) Offset += 12;
  }
  std::vector<TColor> Table;
  if (Bits <= 8) {
    const std::uint32_t Max = 1u << Bits;
    const std::uint32_t Count = ColorsUsed ? ColorsUsed : Max;
    if (Count > Max)
      throw EInvalidGraphic(
          fmt::format("Bitmap image is not valid: {} colours for {} bits", Count, Bits));
    // One check for the whole table, which the unchecked At calls in the loop rely on.
    R.Need(Offset, std::uint64_t{Count} * 4);
    for (std::uint32_t I = 0; I < Count; ++I) {
      const std::uint8_t* E = R.At(Offset + I * 4);
      // Entries are stored as blue, green, red and an unused byte.
      Table.push_back(RGB(E[2], E[1], E[0]));
    }
    Offset += std::size_t{Count} * 4;
  }
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
  // bytes.
  const std::uint64_t Stride = ((std::uint64_t{static_cast<std::uint32_t>(W)} * Bits + 31) / 32) * 4;
  // Covers all rows at once, so the loops below may use At without further checks.
  R.Need(Offset, Stride * static_cast<std::uint64_t>(H));

  // Does a 32-bit image carry real alpha? Many writers leave the byte zero.
  bool Alpha = false;
  // A single pixel with a nonzero alpha is enough. If there is none, the image is taken as opaque;
  // otherwise it would vanish entirely.
  if (Bits == 32 && AMask) {
    for (std::int32_t Y = 0; Y < H && !Alpha; ++Y) {
      const std::uint8_t* Line = R.At(Offset + Y * Stride);
      for (std::int32_t X = 0; X < W; ++X) {
        const std::uint32_t V = Line[X * 4] | (Line[X * 4 + 1] << 8) | (Line[X * 4 + 2] << 16) |
                                (static_cast<std::uint32_t>(Line[X * 4 + 3]) << 24);
        if (V & AMask) {
          Alpha = true;
          break;
        }
      }
    }
  }
  TPixels P = NewSurface(W, H, Alpha);
  for (std::int32_t Y = 0; Y < H; ++Y) {
    const std::uint8_t* Line = R.At(Offset + (BottomUp ? H - 1 - Y : Y) * Stride);
    std::uint32_t* To = Row(P.Surface, Y);
    for (std::int32_t X = 0; X < W; ++X) {
      TColor C = clBlack;
      std::uint32_t A = 255;
      switch (Bits) {
        case 1:
        case 4:
        case 8: {
          const int PerByte = 8 / Bits;
          const std::uint8_t Byte = Line[X / PerByte];
          // The leftmost pixel sits in the highest bits. At 4 bits, X = 0 gives a shift of 4 and X
          // = 1 a shift of 0.
          const int Shift = 8 - Bits * (X % PerByte + 1);
          const std::uint32_t Index = (Byte >> Shift) & ((1u << Bits) - 1);
          // A table may be shorter than the bits allow; an index past its end becomes black.
          C = Index < Table.size() ? Table[Index] : clBlack;
          break;
        }
        case 16: {
          const std::uint32_t V = Line[X * 2] | (Line[X * 2 + 1] << 8);
          C = RGB(MaskValue(V, RMask), MaskValue(V, GMask), MaskValue(V, BMask));
          break;
        }
        case 24: C = RGB(Line[X * 3 + 2], Line[X * 3 + 1], Line[X * 3]); break;
        case 32: {
          const std::uint32_t V = Line[X * 4] | (Line[X * 4 + 1] << 8) | (Line[X * 4 + 2] << 16) |
                                  (static_cast<std::uint32_t>(Line[X * 4 + 3]) << 24);
          C = RGB(MaskValue(V, RMask), MaskValue(V, GMask), MaskValue(V, BMask));
          if (Alpha) A = MaskValue(V, AMask);
          break;
        }
      }
      if (Alpha) {  // cairo keeps premultiplied alpha
        // A red of 200 at alpha 128 is stored as 200 * 128 / 255 = 100. PixelColor turns it back,
        // apart from rounding.
        To[X] = (A << 24) | ((GetRValue(C) * A / 255) << 16) | ((GetGValue(C) * A / 255) << 8) |
                (GetBValue(C) * A / 255);
      } else {
        To[X] = SurfacePixel(C);
      }
    }
  }
  cairo_surface_mark_dirty(P.Surface);
  Release();
  FPixels = std::move(P.Memory);
  FSurface = P.Surface;
  FWidth = W;
  FHeight = H;
  switch (Bits) {
    case 1: FPixelFormat = pf1bit; break;
    case 4: FPixelFormat = pf4bit; break;
    case 8: FPixelFormat = pf8bit; break;
    // Six green bits tell pf16bit from pf15bit.
    case 16: FPixelFormat = (Fields && GMask == 0x07E0) ? pf16bit : pf15bit; break;
    case 24: FPixelFormat = pf24bit; break;
    // A 32-bit image without alpha becomes pf24bit, because pf32bit is taken elsewhere to mean an
    // ARGB32 surface.
    default: FPixelFormat = Alpha ? pf32bit : pf24bit; break;
  }
  FPalette = std::move(Table);
  Changed();
}

std::vector<std::uint8_t> TBitmap::SaveToDib() const {
  const int Bits = BitsOf(FPixelFormat);
  std::vector<TColor> Table;
  if (Bits <= 8) {
    const std::size_t Max = std::size_t{1} << Bits;
    // SaveToBytes repeats this choice to find where the pixels start, so the two must stay in
    // step.
    Table = !FPalette.empty() && FPalette.size() <= Max ? FPalette : DefaultPalette(FPixelFormat);
  }
  const bool Fields = FPixelFormat == pf16bit;
  const std::uint32_t Stride = ((static_cast<std::uint32_t>(FWidth) * Bits + 31) / 32) * 4;
  const std::uint32_t ImageSize = Stride * static_cast<std::uint32_t>(FHeight);
  std::vector<std::uint8_t> Out;
  Out.reserve(40 + 12 + Table.size() * 4 + ImageSize);
  PutU32(Out, 40);
  PutU32(Out, static_cast<std::uint32_t>(FWidth));
  PutU32(Out, static_cast<std::uint32_t>(FHeight));  // positive: rows bottom-up
  PutU16(Out, 1);
  PutU16(Out, static_cast<std::uint16_t>(Bits));
  // The 5-6-5 layout needs its masks written out, since 16 bits without masks are read as 5-5-5.
  PutU32(Out, Fields ? 3 : 0);
  PutU32(Out, ImageSize);
  PutU32(Out, 0);
  PutU32(Out, 0);
  // A full table is written as 0 and a shorter one by its count; formats without a table also get
  // 0.
  PutU32(Out,
         Table.size() == (std::size_t{1} << Bits) ? 0 : static_cast<std::uint32_t>(Table.size()));
  PutU32(Out, 0);
  if (Fields) {
    PutU32(Out, 0xF800);
    PutU32(Out, 0x07E0);
    PutU32(Out, 0x001F);
  }
  for (TColor C : Table) {
    Out.push_back(GetBValue(C));
    Out.push_back(GetGValue(C));
    Out.push_back(GetRValue(C));
    Out.push_back(0);
  }
  cairo_surface_flush(FSurface);
  const bool Alpha = FPixelFormat == pf32bit;
  // Remembers the entry found for a colour, so the palette is searched once per distinct colour
  // instead of once per pixel.
  std::unordered_map<TColor, std::uint8_t> Nearest;
  auto IndexOf = [&](TColor C) -> std::uint8_t {
    if (auto It = Nearest.find(C); It != Nearest.end()) return It->second;
    std::uint8_t Best = 0;
    long BestDistance = -1;
    for (std::size_t I = 0; I < Table.size(); ++I) {
      const long DR = GetRValue(C) - GetRValue(Table[I]), DG = GetGValue(C) - GetGValue(Table[I]),
                 DB = GetBValue(C) - GetBValue(Table[I]);
      const long D = DR * DR + DG * DG + DB * DB;
      // The smallest squared distance in red, green and blue wins. Being strictly less, the test
      // keeps the lowest index on a tie; -1 means nothing has been compared yet.
      if (BestDistance < 0 || D < BestDistance) {
        BestDistance = D;
        Best = static_cast<std::uint8_t>(I);
      }
    }
    Nearest.emplace(C, Best);
    return Best;
  };
  std::vector<std::uint8_t> Line(Stride);
  for (int Y = FHeight - 1; Y >= 0; --Y) {
    // Pixels below 8 bits are or-ed into their byte, so the previous row must be gone; the padding
    // at the end stays zero as well.
    std::fill(Line.begin(), Line.end(), 0);
    const std::uint32_t* From = Row(FSurface, Y);
    for (int X = 0; X < FWidth; ++X) {
      const TColor C = PixelColor(From[X], Alpha);
      switch (Bits) {
        case 1:
        case 4:
        case 8: {
          const int PerByte = 8 / Bits;
          Line[X / PerByte] |=
              static_cast<std::uint8_t>(IndexOf(C) << (8 - Bits * (X % PerByte + 1)));
          break;
        }
        case 16: {
          const std::uint32_t R5 = GetRValue(C) >> 3, B5 = GetBValue(C) >> 3;
          // Pure red gives 31 << 11 = 0xF800 with masks and 31 << 10 = 0x7C00 without.
          const std::uint32_t V = Fields ? (R5 << 11) | ((GetGValue(C) >> 2) << 5) | B5
                                         : (R5 << 10) | ((GetGValue(C) >> 3) << 5) | B5;
          Line[X * 2] = static_cast<std::uint8_t>(V);
          Line[X * 2 + 1] = static_cast<std::uint8_t>(V >> 8);
          break;
        }
        case 24:
          Line[X * 3] = GetBValue(C);
          Line[X * 3 + 1] = GetGValue(C);
          Line[X * 3 + 2] = GetRValue(C);
          break;
        case 32:
          // The colours are written without premultiplication and alpha comes straight from the
          // surface word; LoadFromDib multiplies them again.
          Line[X * 4] = GetBValue(C);
          Line[X * 4 + 1] = GetGValue(C);
          Line[X * 4 + 2] = GetRValue(C);
          Line[X * 4 + 3] = static_cast<std::uint8_t>(From[X] >> 24);
          break;
      }
    }
    Out.insert(Out.end(), Line.begin(), Line.end());
  }
  return Out;
}

std::vector<std::uint8_t> TBitmap::SaveToBytes() const {
  const std::vector<std::uint8_t> Dib = SaveToDib();
  const int Bits = BitsOf(FPixelFormat);
  // Must match the table SaveToDib wrote, or the pixel offset below would point to the wrong
  // place. Two colours at 1 bit take 8 bytes, so the pixels start at 54 + 8 = 62.
  const std::size_t TableBytes =
      Bits <= 8 ? 4 * (!FPalette.empty() && FPalette.size() <= (std::size_t{1} << Bits)
                           ? FPalette.size()
                           : DefaultPalette(FPixelFormat).size())
                : 0;
  const std::uint32_t HeaderBytes = 14 + 40 + (FPixelFormat == pf16bit ? 12 : 0);
  std::vector<std::uint8_t> Out{'B', 'M'};
  PutU32(Out, static_cast<std::uint32_t>(14 + Dib.size()));
  PutU32(Out, 0);
  PutU32(Out, HeaderBytes + static_cast<std::uint32_t>(TableBytes));
  Out.insert(Out.end(), Dib.begin(), Dib.end());
  return Out;
}

std::vector<std::uint8_t> TBitmap::SaveToPngBytes() const {
  std::vector<std::uint8_t> Out;
  auto Write = [](void* Closure, const unsigned char* Data, unsigned int Length) {
    auto* V = static_cast<std::vector<std::uint8_t>*>(Closure);
    V->insert(V->end(), Data, Data + Length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_flush(FSurface);
  cairo_surface_t* Source = FSurface;
  cairo_surface_t* Sub = nullptr;
  // An image in a PNG cannot be 0 pixels wide or high, so an empty bitmap is written as a blank
  // picture with sides of at least 1.
  if (Empty() || cairo_image_surface_get_width(FSurface) != FWidth) {
    Sub = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(FWidth, 1), std::max(FHeight, 1));
    Source = Sub;
  }
  const cairo_status_t Status = cairo_surface_write_to_png_stream(Source, Write, &Out);
  // Released before the status is tested, so the exception does not leak it.
  if (Sub) cairo_surface_destroy(Sub);
  if (Status != CAIRO_STATUS_SUCCESS)
    throw EInvalidGraphicOperation(std::string("Cannot encode PNG: ") +
                                   cairo_status_to_string(Status));
  return Out;
}
