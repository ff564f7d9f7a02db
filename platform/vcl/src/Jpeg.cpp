// libjpeg reports errors through a callback that must not return; the
// callback long-jumps back into Decode, which holds no C++ object of its
// own, so that no destructor is skipped. Everything with a destructor lives
// in DecodeJpeg around it.
#include "Jpeg.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "vcl/Graphics.h"

namespace vcl_jpeg {

namespace {

// A hostile progressive file can ask for thousands of scans, each a full
// pass over the coefficients; real files have a dozen at most.
constexpr int MaxScans = 200;

struct TErrors {
  jpeg_error_mgr Manager;
  jpeg_progress_mgr Progress;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

extern "C" void OnError(j_common_ptr Info) {
  auto* E = reinterpret_cast<TErrors*>(Info->err);
  Info->err->format_message(Info, E->Message);
  std::longjmp(E->Jump, 1);
}

// Level -1 is a warning about damaged data (the decoder would fill in grey):
// for us a damaged picture is an error.
extern "C" void OnMessage(j_common_ptr Info, int Level) {
  if (Level < 0) OnError(Info);
}

extern "C" void OnProgress(j_common_ptr Info) {
  auto* D = reinterpret_cast<j_decompress_ptr>(Info);
  if (D->input_scan_number > MaxScans) {
    auto* E = reinterpret_cast<TErrors*>(Info->err);
    std::snprintf(E->Message, sizeof E->Message, "more than %d scans", MaxScans);
    std::longjmp(E->Jump, 1);
  }
}

enum class TStep { Header, Pixels };

// The words of cairo's RGB24 in memory, opaque.
constexpr J_COLOR_SPACE RgbWords =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Runs the decoder up to the header (Step Header) or to the last row (Step
// Pixels, into Rows). False when libjpeg gave up; the reason is in
// Errors.Message.
bool Decode(jpeg_decompress_struct& Info, TErrors& Errors, TStep Step, TRows Rows) {
  if (setjmp(Errors.Jump)) return false;
  if (Step == TStep::Header) {
    jpeg_read_header(&Info, TRUE);
    Info.out_color_space = RgbWords;
    return true;
  }
  jpeg_start_decompress(&Info);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Rows.First + Rows.Stride * Info.output_scanline;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  return true;
}

class TDecompressor {
 public:
  TDecompressor() {
    Info.err = jpeg_std_error(&Errors.Manager);
    Errors.Manager.error_exit = OnError;
    Errors.Manager.emit_message = OnMessage;
    Errors.Progress.progress_monitor = OnProgress;
    if (setjmp(Errors.Jump)) throw EOutOfMemory("Not enough memory to decode a JPEG image");
    jpeg_create_decompress(&Info);
    Info.progress = &Errors.Progress;
  }
  ~TDecompressor() { jpeg_destroy_decompress(&Info); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;

  jpeg_decompress_struct Info{};
  TErrors Errors{};
};

[[noreturn]] void Fail(const TErrors& Errors) {
  throw EInvalidGraphic(std::string("JPEG image is not valid: ") + Errors.Message);
}

}  // namespace

bool IsJpeg(std::span<const std::uint8_t> Data) {
  return Data.size() >= 3 && Data[0] == 0xFF && Data[1] == 0xD8 && Data[2] == 0xFF;
}

void DecodeJpeg(std::span<const std::uint8_t> Data, const std::function<TRows(int, int)>& Target) {
  TDecompressor D;
  jpeg_mem_src(&D.Info, Data.data(), static_cast<unsigned long>(Data.size()));
  if (!Decode(D.Info, D.Errors, TStep::Header, {})) Fail(D.Errors);
  const TRows Rows =
      Target(static_cast<int>(D.Info.image_width), static_cast<int>(D.Info.image_height));
  if (!Decode(D.Info, D.Errors, TStep::Pixels, Rows)) Fail(D.Errors);
}

}  // namespace vcl_jpeg
