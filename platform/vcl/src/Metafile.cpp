// TMetafile: a display list of canvas operations. Records are 32-bit words:
// a header (kind in the low byte, argument count above it) and the arguments.
// Pens and brushes travel inline in their selection records; fonts, texts and
// embedded pictures sit in tables that records refer to by index.
#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "Painter.h"

using namespace vcl_paint;

// Keeps drawing calls as a flat stream of 32-bit words with side tables, replays them through
// cairo, and saves and loads them. TMetafileCanvas turns calls into records, putting a pen, brush
// or font selection in front when it differs from the last one recorded; its destructor settles a
// frame that was not given and announces the change. Play walks the stream, and PNG, SVG and PDF
// files are made through it. Replay reads arguments and table indexes unchecked, so Load checks a
// complete new TData before it replaces the old one.
struct TMetafile::TData {
  std::vector<std::int32_t> Stream;
  // Counts records, not words. Whoever appends to Stream must raise it as well, because Load
  // refuses data whose count differs from the records it finds.
  int Count = 0;
  // Records hold positions in this table and the two below, so entries are appended and not moved
  // or removed until Clear.
  std::vector<std::string> Strings;
  // Stays empty until AddString is called with 32 strings already present; after that it covers
  // all of Strings.
  std::unordered_map<std::string, std::int32_t> StringIndex;
  std::vector<TFontData> Fonts;
  std::vector<TOwned<TGraphic>> Graphics;

  void Clear() {
    Stream.clear();
    Count = 0;
    Strings.clear();
    StringIndex.clear();
    Fonts.clear();
    Graphics.clear();
  }
  // Returns the position of an equal string, or appends S and returns the new position.
  std::int32_t AddString(const std::string& S) {
    // A chart's few dozen labels are found by looking; the index is made
    // for metafiles of many texts.
    constexpr std::size_t Few = 32;
    if (Strings.size() < Few) {
      for (std::size_t I = 0; I < Strings.size(); ++I)
        if (Strings[I] == S) return static_cast<std::int32_t>(I);
      Strings.push_back(S);
      return static_cast<std::int32_t>(Strings.size() - 1);
    }
    // The first call past the limit enters the strings gathered so far. Later calls add to the map
    // and the table together, so the map stays complete.
    if (StringIndex.empty())
      for (std::size_t I = 0; I < Strings.size(); ++I)
        StringIndex.emplace(Strings[I], static_cast<std::int32_t>(I));
    // The size is taken before the push, so it is the position S gets if it is new. For a known
    // string the map keeps the old position and the table does not grow.
    auto [It, Added] = StringIndex.try_emplace(S, static_cast<std::int32_t>(Strings.size()));
    if (Added) Strings.push_back(S);
    return It->second;
  }
  // Equal fonts share one entry, so switching back and forth between two fonts adds records but no
  // table entries.
  std::int32_t AddFont(const TFontData& F) {
    for (std::size_t I = 0; I < Fonts.size(); ++I)
      if (Fonts[I] == F) return static_cast<std::int32_t>(I);
    Fonts.push_back(F);
    return static_cast<std::int32_t>(Fonts.size() - 1);
  }
};

namespace {

// Relies on mrDrawGraphic being the last kind. A kind added after it must be taken in here, or
// Load refuses its records as unknown.
constexpr int KindCount = static_cast<int>(mrDrawGraphic) + 1;

// Argument count of each kind; -1 for point lists (count, then X, Y pairs).
constexpr int ArgCount(TMetafileRecordKind K) {
  // These counts must agree with what TMetafileCanvas emits: Load compares them with each header,
  // and Play then reads the arguments without looking at the count.
  switch (K) {
    case mrSelectPen: return 4;
    case mrSelectBrush: return 2;
    case mrSelectFont: return 1;
    case mrTextAlign: return 1;
    case mrMoveTo:
    case mrLineTo: return 2;
    case mrPolyline:
    case mrPolyBezier:
    case mrPolygon: return -1;
    case mrRectangle:
    case mrEllipse:
    case mrFillRect:
    case mrFrameRect:
    case mrIntersectClip: return 4;
    case mrRoundRect: return 6;
    case mrArc:
    case mrPie:
    case mrChord: return 8;
    case mrGradientFill: return 7;
    case mrSetPixel:
    case mrTextOut: return 3;
    case mrTextRect: return 7;
    case mrSaveState:
    case mrRestoreState: return 0;
    case mrDrawGraphic: return 5;
  }
  return 0;
}

std::string KindName(TMetafileRecordKind K) {
  // Drops the two-letter prefix of the enumerator, so mrLineTo becomes "LineTo".
  return TypeInfoOf<TMetafileRecordKind>()->EnumName(static_cast<int>(K)).substr(2);
}

TPoint PointAt(const std::int32_t* A) { return {A[0], A[1]}; }

// Walks the records of a stream that has been checked.
template <class Visit>
void ForEachRecord(const std::vector<std::int32_t>& Stream, Visit V) {
  std::size_t I = 0;
  while (I < Stream.size()) {
    // Unsigned, so that the shift below brings in zeros and not copies of the sign bit. A header
    // of 0x0401 is kind 1 with 4 arguments, and the next header lies 5 words further on.
    const auto Header = static_cast<std::uint32_t>(Stream[I]);
    const auto Kind = static_cast<TMetafileRecordKind>(Header & 0xFF);
    const std::size_t Count = Header >> 8;
    // The visitor gets a pointer into the stream itself, so it must not append to the stream while
    // it runs.
    V(Kind, Stream.data() + I + 1, Count);
    I += 1 + Count;
  }
}

}  // namespace

// Expects a record as Records returns it, with the font name or text already in Text and not as a
// table index.
std::string ToString(const TMetafileRecord& R) {
  std::string Out = KindName(R.Kind) + "(";
  auto Join = [&](std::size_t From) {
    for (std::size_t I = From; I < R.Args.size(); ++I) {
      if (I > From) Out += ", ";
      Out += std::to_string(R.Args[I]);
    }
  };
  switch (R.Kind) {
    case mrSelectPen:
      Out += ColorToString(R.Args[0]) + ", " + GetEnumName(TypeInfoOf<TPenStyle>(), R.Args[1]) +
             ", " + GetEnumName(TypeInfoOf<TPenMode>(), R.Args[2]) + ", " + std::to_string(R.Args[3]);
      break;
    case mrSelectBrush:
      Out += ColorToString(R.Args[0]) + ", " + GetEnumName(TypeInfoOf<TBrushStyle>(), R.Args[1]);
      break;
    case mrSelectFont:
      // Records stores the height in 64ths of a pixel, so 1024 is printed as 16. The pitch, the
      // fifth argument, is not printed.
      Out += "'" + R.Text + "', " + FloatToStr(R.Args[0] / 64.0L) + ", " +
             SetToString(TypeInfoOf<TFontStyles>(), R.Args[1]) + ", " + ColorToString(R.Args[2]) +
             ", " + std::to_string(R.Args[3]);
      break;
    case mrTextOut:
    case mrTextRect:
      Join(0);
      Out += ", '" + R.Text + "'";
      break;
    case mrPolyline:
    case mrPolyBezier:
    case mrPolygon:
      // Starts at 1 because the first argument is the number of points; coordinates follow in
      // pairs.
      for (std::size_t I = 1; I + 1 < R.Args.size(); I += 2) {
        if (I > 1) Out += ", ";
        Out += "(" + std::to_string(R.Args[I]) + ", " + std::to_string(R.Args[I + 1]) + ")";
      }
      break;
    case mrGradientFill: Join(0); break;
    default: Join(0); break;
  }
  return Out + ")";
}

// ---------------------------------------------------------------------------
// TMetafile

VCL_IMPLEMENT_CLASS(TMetafile) {}

TMetafile::TMetafile() : FData(std::make_unique<TData>()) {}
TMetafile::~TMetafile() = default;

// A negative width becomes 0. While width and height are both 0, TMetafileCanvas measures the
// drawing and sets the frame itself.
void TMetafile::SetWidth(int Value) {
  FWidth = std::max(Value, 0);
  Changed();
}
void TMetafile::SetHeight(int Value) {
  FHeight = std::max(Value, 0);
  Changed();
}
namespace {
constexpr int MaxPixelsPerInch = 100000;
}  // namespace
void TMetafile::SetPixelsPerInch(int Value) {
  // The lower bound matters to SaveToFile, which divides by this value.
  FPixelsPerInch = std::clamp(Value, 1, MaxPixelsPerInch);
  Changed();
}

bool TMetafile::Empty() const { return FData->Count == 0; }

// Drops the records and tables but keeps the frame and the resolution.
void TMetafile::Clear() {
  FData->Clear();
  Changed();
}

int TMetafile::RecordCount() const { return FData->Count; }

// Replaces table indexes by the font's values or the text, so the result can be read without the
// tables. Other records are copied word for word.
std::vector<TMetafileRecord> TMetafile::Records() const {
  std::vector<TMetafileRecord> Out;
  Out.reserve(static_cast<std::size_t>(FData->Count));
  ForEachRecord(FData->Stream, [&](TMetafileRecordKind Kind, const std::int32_t* A, std::size_t N) {
    TMetafileRecord R;
    R.Kind = Kind;
    if (Kind == mrSelectFont) {
      const TFontData& F = FData->Fonts[static_cast<std::size_t>(A[0])];
      R.Text = F.Name;
      // Arguments are integers, so the fractional height is kept in 64ths: 13.33 pixels become
      // 853.
      R.Args = {static_cast<std::int32_t>(std::lround(F.PixelHeight * 64)),
                static_cast<std::int32_t>(F.Style.Bits()), F.Color, F.Orientation,
                static_cast<std::int32_t>(F.Pitch)};
    } else if (Kind == mrTextOut) {
      // The string index is left out, since the text itself goes into Text.
      R.Args = {A[0], A[1]};
      R.Text = FData->Strings[static_cast<std::size_t>(A[2])];
    } else if (Kind == mrTextRect) {
      R.Args.assign(A, A + 6);
      R.Text = FData->Strings[static_cast<std::size_t>(A[6])];
    } else {
      R.Args.assign(A, A + N);
    }
    Out.push_back(std::move(R));
  });
  return Out;
}

void TMetafile::Assign(TPersistent* Source) {
  // Without this test the Clear below would empty the source before it is copied.
  if (Source == this) return;
  if (auto* M = dynamic_cast<TMetafile*>(Source)) {
    FData->Clear();
    FData->Stream = M->FData->Stream;
    FData->Count = M->FData->Count;
    FData->Strings = M->FData->Strings;
    FData->StringIndex = M->FData->StringIndex;
    FData->Fonts = M->FData->Fonts;
    // Each embedded picture has one owner, so it is copied in depth. DrawGraphic and Load put only
    // bitmaps and metafiles in the table, which is why two cases are enough.
    for (const auto& G : M->FData->Graphics) {
      TOwned<TGraphic> Copy;
      if (dynamic_cast<TBitmap*>(G.get()))
        Copy = MakeOwned<TBitmap>();
      else
        Copy = MakeOwned<TMetafile>();
      Copy->Assign(G.get());
      FData->Graphics.push_back(std::move(Copy));
    }
    FWidth = M->FWidth;
    FHeight = M->FHeight;
    FPixelsPerInch = M->FPixelsPerInch;
    FEnhanced = M->FEnhanced;
    Changed();
    return;
  }
  // A null Source resets the picture to no records, no frame and 96 units per inch.
  if (!Source) {
    FData->Clear();
    FWidth = FHeight = 0;
    FPixelsPerInch = 96;
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TMetafile::Draw(TCanvas* ACanvas, const TRect& Rect) { Play(ACanvas, Rect); }

void TMetafile::Play(TCanvas* Canvas, const TRect& Rect) const {
  if (!Canvas || Empty()) return;
  // A canvas that is itself recording is not replayed onto record by record; the picture is handed
  // to its StretchDraw as a whole. The cast is needed because that call takes a non-const graphic.
  if (auto* Recorder = dynamic_cast<TMetafileCanvas*>(Canvas)) {
    Recorder->StretchDraw(Rect, const_cast<TMetafile*>(this));
    return;
  }
  cairo_t* C = TCanvasAccess::Context(*Canvas);
  if (!C) return;
  // A missing frame counts as one unit, so the scale below does not divide by zero.
  const int W = FWidth > 0 ? FWidth : 1, H = FHeight > 0 ? FHeight : 1;
  // A zero extent would give a scale of 0, a matrix cairo cannot invert, and leave the context in
  // an error state.
  if (Rect.Width() == 0 || Rect.Height() == 0) return;

  cairo_save(C);
  // The corners are put in order for the clip only. The scale keeps its sign, so a Rect running
  // from 100 to 0 across a frame 100 wide scales by -1 and mirrors the picture.
  IntersectClip(C, {std::min(Rect.Left, Rect.Right), std::min(Rect.Top, Rect.Bottom),
                    std::max(Rect.Left, Rect.Right), std::max(Rect.Top, Rect.Bottom)});
  cairo_translate(C, Rect.Left, Rect.Top);
  cairo_scale(C, static_cast<double>(Rect.Width()) / W, static_cast<double>(Rect.Height()) / H);

  // The replay keeps its own selections and starts from defaults, so the pen, brush and font of
  // the target canvas neither affect it nor are changed by it.
  struct TReplayState {
    TPenData Pen;
    TBrushData Brush;
    TFontData Font;
    std::uint32_t Align = TA_LEFT | TA_TOP;
  };
  TReplayState Now;
  std::vector<TReplayState> Saved;
  // Not part of TReplayState, so a restore record leaves the pen where it is.
  TPoint PenPos;
  TTextCache& Text = TCanvasAccess::Text(*Canvas);
  TBatch* Batch = TCanvasAccess::Batch(*Canvas);
  // Only the records below change the clip while the replay runs: the batch
  // asks cairo for it once after each such change.
  TBatch::TKnownClip Clip;
  const TBatch::TKnownClipScope KnownClip(Batch, &Clip);
  // Captures Now by reference and builds the state at each call, so a shape is painted with the
  // selections in force at that moment.
  auto State = [&] {
    return TPaintState{C, &Now.Pen, &Now.Brush, &Now.Font, Now.Align, &Text, Batch};
  };
  const TData& D = *FData;
  // A page's batch takes a run of line records (an axis and its ticks) as
  // one stroke: they are held until another record comes.
  std::vector<std::pair<TPoint, TPoint>> Run;
  auto EndRun = [&] {
    if (Run.empty()) return;
    Lines(State(), Run);
    Run.clear();
  };
  ForEachRecord(D.Stream, [&](TMetafileRecordKind Kind, const std::int32_t* A, std::size_t) {
    // Move and line records leave the run open. Anything else draws it first, which keeps the
    // painting order and draws the held lines before a selection record can replace their pen.
    if (Kind != mrMoveTo && Kind != mrLineTo) EndRun();
    switch (Kind) {
      case mrSelectPen:
        // The last value is true when the picture is finer than 96 units per inch and the pen is
        // at most 1/96 inch wide: at 960 per inch, width 10 gives 960 <= 960 and passes, width 11
        // does not. The product is 64-bit so a large width cannot overflow.
        Now.Pen = {A[0], static_cast<TPenStyle>(A[1]), static_cast<TPenMode>(A[2]), A[3],
                   FPixelsPerInch > 96 && std::int64_t{A[3]} * 96 <= FPixelsPerInch};
        break;
      case mrSelectBrush: Now.Brush = {A[0], static_cast<TBrushStyle>(A[1])}; break;
      case mrSelectFont: Now.Font = D.Fonts[static_cast<std::size_t>(A[0])]; break;
      case mrTextAlign: Now.Align = static_cast<std::uint32_t>(A[0]); break;
      case mrMoveTo: PenPos = PointAt(A); break;
      case mrLineTo:
        if (Batch)
          Run.emplace_back(PenPos, PointAt(A));
        else
          Line(State(), PenPos, PointAt(A));
        // The next line starts here. With a batch the line is only held so far, but its start
        // point is already stored with it.
        PenPos = PointAt(A);
        break;
      case mrPolyline:
      case mrPolyBezier:
      case mrPolygon: {
        std::vector<TPoint> Points(static_cast<std::size_t>(A[0]));
        for (std::size_t I = 0; I < Points.size(); ++I) Points[I] = PointAt(A + 1 + 2 * I);
        if (Kind == mrPolyline)
          Polyline(State(), Points);
        else if (Kind == mrPolyBezier)
          PolyBezier(State(), Points);
        else
          Polygon(State(), Points);
        break;
      }
      case mrRectangle: Rectangle(State(), A[0], A[1], A[2], A[3]); break;
      case mrRoundRect: RoundRect(State(), A[0], A[1], A[2], A[3], A[4], A[5]); break;
      case mrEllipse: Ellipse(State(), A[0], A[1], A[2], A[3]); break;
      case mrArc:
      case mrPie:
      case mrChord:
        ArcShape(State(),
                 Kind == mrArc   ? TArcKind::Arc
                 : Kind == mrPie ? TArcKind::Pie
                                 : TArcKind::Chord,
                 A[0], A[1], A[2], A[3], A[4], A[5], A[6], A[7]);
        break;
      case mrFillRect: FillRect(State(), {A[0], A[1], A[2], A[3]}); break;
      case mrFrameRect: FrameRect(State(), {A[0], A[1], A[2], A[3]}); break;
      case mrGradientFill:
        GradientFill(State(), {A[0], A[1], A[2], A[3]}, A[4], A[5],
                     static_cast<TGradientDirection>(A[6]));
        break;
      case mrSetPixel: SetPixel(State(), A[0], A[1], A[2]); break;
      case mrTextOut: TextOut(State(), A[0], A[1], D.Strings[static_cast<std::size_t>(A[2])]); break;
      case mrTextRect:
        TextRect(State(), {A[0], A[1], A[2], A[3]}, A[4], A[5],
                 D.Strings[static_cast<std::size_t>(A[6])]);
        break;
      case mrIntersectClip:
        IntersectClip(C, {A[0], A[1], A[2], A[3]});
        Clip.Known = false;
        break;
      case mrSaveState:
        // Cairo's state and the replay's selections are saved together and must be restored
        // together, so that clip and pen belong to the same level.
        cairo_save(C);
        Saved.push_back(Now);
        break;
      case mrRestoreState:
        if (Saved.empty()) break;  // an unmatched restore is ignored
        cairo_restore(C);
        Clip.Known = false;
        Now = Saved.back();
        Saved.pop_back();
        break;
      case mrDrawGraphic: {
        TGraphic* G = D.Graphics[static_cast<std::size_t>(A[4])].get();
        G->Draw(Canvas, {A[0], A[1], A[2], A[3]});
        // The nested picture draws on the same canvas and may have changed the clip, so it is
        // asked for again.
        Clip.Known = false;
        break;
      }
    }
  });
  // The stream may end in line records, and no further record comes to draw them.
  EndRun();
  // Saves that no record restored are undone here. Otherwise the final restore would match one of
  // them, and the canvas would keep the clip and scale of this replay.
  for (std::size_t I = 0; I < Saved.size(); ++I) cairo_restore(C);
  cairo_restore(C);
}

// ---------------------------------------------------------------------------
// Files: our own format, and SVG, PDF and PNG by replaying.

namespace {

constexpr char Magic[8] = {'V', 'Y', 'N', 'M', 'E', 'T', 'A', '1'};
// The same, with the resolution after the frame: written for pictures
// recorded finer than 96 units per inch.
constexpr char MagicWithResolution[8] = {'V', 'Y', 'N', 'M', 'E', 'T', 'A', '2'};
// Load calls itself for each embedded metafile, so this bounds the recursion: depths 0 to 7 are
// accepted.
constexpr int MaxNesting = 8;

// Writes the lowest byte first whatever the machine's own order, so 0x01020304 becomes 04 03 02
// 01. Byte blocks and strings carry their length in front, which is what TByteReader expects.
class TByteWriter {
 public:
  std::vector<std::uint8_t> Out;
  void U8(std::uint8_t V) { Out.push_back(V); }
  void U32(std::uint32_t V) {
    for (int I = 0; I < 4; ++I) Out.push_back(static_cast<std::uint8_t>(V >> (8 * I)));
  }
  void I32(std::int32_t V) { U32(static_cast<std::uint32_t>(V)); }
  void F64(double V) {
    const auto Bits = std::bit_cast<std::uint64_t>(V);
    U32(static_cast<std::uint32_t>(Bits));
    U32(static_cast<std::uint32_t>(Bits >> 32));
  }
  void Bytes(std::span<const std::uint8_t> B) {
    U32(static_cast<std::uint32_t>(B.size()));
    Out.insert(Out.end(), B.begin(), B.end());
  }
  void Str(const std::string& S) {
    Bytes({reinterpret_cast<const std::uint8_t*>(S.data()), S.size()});
  }
};

// Every read checks the remaining length before it touches the data and throws EInvalidGraphic
// when too little is left.
class TByteReader {
 public:
  explicit TByteReader(std::span<const std::uint8_t> Data) : FData(Data) {}
  [[noreturn]] static void Bad(const std::string& Why) {
    throw EInvalidGraphic("Metafile is not valid: " + Why);
  }
  void Need(std::size_t N) const {
    // FPos never passes the size, so the subtraction cannot wrap; testing FPos + N could.
    if (FData.size() - FPos < N) Bad("the data ends early");
  }
  std::uint8_t U8() {
    Need(1);
    return FData[FPos++];
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V |= static_cast<std::uint32_t>(FData[FPos + I]) << (8 * I);
    FPos += 4;
    return V;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  double F64() {
    // The declarators are evaluated from left to right, so the low word is read first, as F64 of
    // the writer puts it.
    const std::uint64_t Low = U32(), High = U32();
    return std::bit_cast<double>(Low | (High << 32));
  }
  // Returns a view into the input and not a copy, so it is valid only as long as the caller's
  // data.
  std::span<const std::uint8_t> Bytes() {
    const std::uint32_t N = U32();
    Need(N);
    auto S = FData.subspan(FPos, N);
    FPos += N;
    return S;
  }
  std::string Str() {
    auto B = Bytes();
    return {B.begin(), B.end()};
  }
  // A count of items that each take at least MinBytes, checked against what is left.
  std::uint32_t Count(std::size_t MinBytes) {
    // With 100 bytes left and items of at least 4 bytes, a count above 25 is refused before a loop
    // or an allocation trusts it. Dividing avoids the overflow a product could have.
    const std::uint32_t N = U32();
    if (MinBytes && N > (FData.size() - FPos) / MinBytes) Bad("a count exceeds the data");
    return N;
  }
  bool AtEnd() const { return FPos == FData.size(); }

 private:
  std::span<const std::uint8_t> FData;
  std::size_t FPos = 0;
};

}  // namespace

// The order of the fields is the file format: Load reads them in the same sequence, so both must
// be changed together.
std::vector<std::uint8_t> TMetafile::SaveToBytes() const {
  TByteWriter W;
  // Pictures at 96 units per inch use the form without a resolution field, and Load fills in 96
  // for it.
  const bool Fine = FPixelsPerInch != 96;
  W.Out.insert(W.Out.end(), std::begin(Fine ? MagicWithResolution : Magic),
               std::end(Fine ? MagicWithResolution : Magic));
  W.I32(FWidth);
  W.I32(FHeight);
  if (Fine) W.I32(FPixelsPerInch);
  W.U8(FEnhanced ? 1 : 0);
  const TData& D = *FData;
  W.U32(static_cast<std::uint32_t>(D.Strings.size()));
  for (const std::string& S : D.Strings) W.Str(S);
  W.U32(static_cast<std::uint32_t>(D.Fonts.size()));
  for (const TFontData& F : D.Fonts) {
    W.Str(F.Name);
    W.F64(F.PixelHeight);
    W.U32(static_cast<std::uint32_t>(F.Style.Bits()));
    W.I32(F.Color);
    W.I32(F.Orientation);
    W.U8(static_cast<std::uint8_t>(F.Pitch));
  }
  W.U32(static_cast<std::uint32_t>(D.Graphics.size()));
  for (const auto& G : D.Graphics) {
    if (auto* B = dynamic_cast<TBitmap*>(G.get())) {
      // The byte tells Load which class to create: 0 for a bitmap, 1 for a metafile.
      W.U8(0);
      W.Bytes(B->SaveToBytes());
    } else {
      W.U8(1);
      W.Bytes(G->SaveToBytes());
    }
  }
  W.U32(static_cast<std::uint32_t>(D.Count));
  W.U32(static_cast<std::uint32_t>(D.Stream.size()));
  for (std::int32_t V : D.Stream) W.I32(V);
  // Out is a member of W, not a local variable, so without the move the whole buffer would be
  // copied on return.
  return std::move(W.Out);
}

void TMetafile::LoadFromBytes(std::span<const std::uint8_t> Data) { Load(Data, 0); }

// Everything is read into a separate TData and local variables. An exception at any point before
// the end leaves this metafile as it was.
void TMetafile::Load(std::span<const std::uint8_t> Data, int Depth) {
  auto Starts = [&](const char(&M)[8]) {
    return Data.size() >= sizeof(M) && std::equal(std::begin(M), std::end(M), Data.begin());
  };
  const bool WithResolution = Starts(MagicWithResolution);
  if (!WithResolution && !Starts(Magic))
    throw EInvalidGraphic("Metafile is not valid: unknown format");
  if (Depth >= MaxNesting) TByteReader::Bad("pictures are nested too deeply");

  TByteReader R(Data.subspan(sizeof(Magic)));
  auto D = std::make_unique<TData>();
  const std::int32_t W = R.I32(), H = R.I32();
  if (W < 0 || H < 0) TByteReader::Bad("negative size");
  const std::int32_t Ppi = WithResolution ? R.I32() : 96;
  if (Ppi < 1 || Ppi > MaxPixelsPerInch) TByteReader::Bad("bad resolution");
  const bool Enhanced = R.U8() != 0;
  for (std::uint32_t I = 0, N = R.Count(4); I < N; ++I) D->AddString(R.Str());
  // A font takes at least 25 bytes: 4 for the length of its name, 8 for the height, 4 each for
  // style, colour and orientation, and 1 for the pitch.
  for (std::uint32_t I = 0, N = R.Count(25); I < N; ++I) {
    TFontData F;
    F.Name = R.Str();
    F.PixelHeight = R.F64();
    F.Style = TFontStyles::FromBits(R.U32() & 0xF);
    F.Color = R.I32();
    F.Orientation = R.I32();
    const std::uint8_t Pitch = R.U8();
    // The negated range also refuses a NaN height, which the eight raw bytes can spell.
    if (!(F.PixelHeight >= 0 && F.PixelHeight <= 1e5) || Pitch > 2) TByteReader::Bad("bad font");
    F.Pitch = static_cast<TFontPitch>(Pitch);
    D->Fonts.push_back(std::move(F));
  }
  // The minimum of 5 bytes is the kind byte and the length of the block after it.
  for (std::uint32_t I = 0, N = R.Count(5); I < N; ++I) {
    const std::uint8_t Kind = R.U8();
    auto Bytes = R.Bytes();
    if (Kind == 0) {
      auto B = MakeOwned<TBitmap>();
      B->LoadFromBytes(Bytes);
      D->Graphics.push_back(std::move(B));
    } else if (Kind == 1) {
      auto M = MakeOwned<TMetafile>();
      // One level deeper, so that a chain of pictures within pictures ends at MaxNesting.
      M->Load(Bytes, Depth + 1);
      D->Graphics.push_back(std::move(M));
    } else {
      TByteReader::Bad("unknown embedded picture");
    }
  }
  const std::uint32_t Count = R.U32();
  const std::uint32_t Words = R.Count(4);
  D->Stream.resize(Words);
  for (std::uint32_t I = 0; I < Words; ++I) D->Stream[I] = R.I32();
  if (!R.AtEnd()) TByteReader::Bad("data after the records");

  // Every record must be whole and refer to existing table entries.
  std::uint32_t Seen = 0;
  for (std::size_t I = 0; I < D->Stream.size();) {
    const auto Header = static_cast<std::uint32_t>(D->Stream[I]);
    const int KindValue = static_cast<int>(Header & 0xFF);
    const std::size_t N = Header >> 8;
    if (KindValue >= KindCount) TByteReader::Bad(fmt::format("unknown record {}", KindValue));
    const auto Kind = static_cast<TMetafileRecordKind>(KindValue);
    if (N > D->Stream.size() - I - 1) TByteReader::Bad("a record is cut short");
    const std::int32_t* A = D->Stream.data() + I + 1;
    const int Expected = ArgCount(Kind);
    // A point list needs one word for the count and two for each point: 3 points make N = 7. N < 1
    // is tested first because A[0] exists only when there is an argument.
    if (Expected >= 0 ? N != static_cast<std::size_t>(Expected)
                      : (N < 1 || A[0] < 0 || N != 1 + 2 * static_cast<std::size_t>(A[0])))
      TByteReader::Bad("record " + KindName(Kind) + " has the wrong size");
    // Play and Records use these values as table positions without a test of their own, so each
    // kind that refers to a table must be checked here.
    auto Index = [&](std::int32_t V, std::size_t Size) {
      if (V < 0 || static_cast<std::size_t>(V) >= Size)
        TByteReader::Bad("record " + KindName(Kind) + " refers to a missing entry");
    };
    switch (Kind) {
      case mrSelectPen:
        // Play casts these numbers straight to their enumerations, so values past the last
        // enumerator have to be stopped here.
        if (A[1] < 0 || A[1] > static_cast<int>(psAlternate) || A[2] < 0 ||
            A[2] > static_cast<int>(pmNotXor) || A[3] < 1 || A[3] > 100000)
          TByteReader::Bad("bad pen");
        break;
      case mrSelectBrush:
        if (A[1] < 0 || A[1] > static_cast<int>(bsDiagCross)) TByteReader::Bad("bad brush");
        break;
      case mrSelectFont: Index(A[0], D->Fonts.size()); break;
      case mrTextOut: Index(A[2], D->Strings.size()); break;
      case mrTextRect: Index(A[6], D->Strings.size()); break;
      case mrGradientFill:
        if (A[6] < 0 || A[6] > 1) TByteReader::Bad("bad gradient direction");
        break;
      case mrDrawGraphic: Index(A[4], D->Graphics.size()); break;
      default: break;
    }
    I += 1 + N;
    ++Seen;
  }
  // The walk yields the true number of records; the stored one serves only as a check against it.
  if (Seen != Count) TByteReader::Bad("the record count does not match");
  D->Count = static_cast<int>(Seen);
  // From here on nothing is refused: the new data and the header values that belong to it take
  // effect together, and observers are told once.
  FData = std::move(D);
  FWidth = W;
  FHeight = H;
  FPixelsPerInch = Ppi;
  FEnhanced = Enhanced;
  Changed();
}

void TMetafile::SaveToFile(const std::filesystem::path& FileName) const {
  const std::string Ext = LowerCase(FileName.extension().string());
  const int W = std::max(FWidth, 1), H = std::max(FHeight, 1);
  if (Ext == ".png") {
    // At 96 pixels per inch, whatever the picture's own units.
    auto Pixels = [&](int V) {
      // A frame of 1000 units at 960 per inch becomes 100 pixels, and a tiny one still gets 1.
      // Play scales the records to fit.
      return std::max(1, static_cast<int>(std::lround(V * 96.0 / FPixelsPerInch)));
    };
    TBitmap Picture(Pixels(W), Pixels(H));
    Play(Picture.Canvas(), Rect(0, 0, Picture.Width(), Picture.Height()));
    Picture.SaveToFile(FileName);
    return;
  }
  if (Ext != ".svg" && Ext != ".pdf") {
    TGraphic::SaveToFile(FileName);
    return;
  }
  // Vector files are in points.
  TSafeFile File(FileName);
  TSafeFileStream Stream{&File, {}};
  // At 96 units per inch this is 0.75, so a frame 400 units wide makes a page 300 points wide. The
  // same factor scales the context, so Play can work in the picture's own units.
  const double Points = 72.0 / FPixelsPerInch;
  cairo_surface_t* Surface =
      Ext == ".svg" ? cairo_svg_surface_create_for_stream(TSafeFileStream::Write, &Stream, W * Points,
                                                          H * Points)
                    : cairo_pdf_surface_create_for_stream(TSafeFileStream::Write, &Stream, W * Points,
                                                          H * Points);
  cairo_t* C = cairo_create(Surface);
  cairo_scale(C, Points, Points);
  {
    // The inner block ends the canvas before the context it draws on is destroyed.
    TContextCanvas Canvas(C);
    Play(&Canvas, Rect(0, 0, W, H));
  }
  cairo_destroy(C);
  // Finishing pushes the remaining output through the stream callback, so write errors can still
  // arise here. The status is therefore read after it, but before the surface is released.
  cairo_surface_finish(Surface);
  const cairo_status_t Status = cairo_surface_status(Surface);
  cairo_surface_destroy(Surface);
  Stream.Check();
  if (Status != CAIRO_STATUS_SUCCESS)
    throw EFCreateError("Cannot write file \"" + FileName.string() +
                        "\": " + cairo_status_to_string(Status));
  // Reached only when neither the stream nor cairo has reported an error.
  File.Commit();
}

// ---------------------------------------------------------------------------
// TMetafileCanvas

VCL_IMPLEMENT_CLASS(TMetafileCanvas) {}

// What the replay will have selected at this point of the stream, as opposed to what the canvas
// has set. An empty member means unknown, and the next use then emits a record.
struct TMetafileCanvas::TSelected {
  std::optional<TPenData> Pen;
  std::optional<TBrushData> Brush;
  std::optional<TFontData> Font;
  std::optional<std::uint32_t> Align;
  std::optional<TPoint> PenPos;
};

namespace {
TMetafile* CheckedMetafile(TMetafile* M) {
  if (!M) throw EInvalidOperation("TMetafileCanvas needs a metafile to record into");
  return M;
}
}  // namespace

// Records at Scale units for each drawing unit: with a 96 per inch device and Scale 10 the
// metafile has 960 units per inch, while callers keep drawing in 96ths. The metafile must outlive
// the canvas, which writes into its data until the destructor.
TMetafileCanvas::TMetafileCanvas(TMetafile* AMetafile, TCanvas* ReferenceDevice, int Scale)
    : FMetafile(CheckedMetafile(AMetafile)),
      FData(AMetafile->FData.get()),
      FSelected(std::make_unique<TSelected>()),
      FScale(Scale) {
  const int Drawing = ReferenceDevice ? ReferenceDevice->Font()->PixelsPerInch() : 96;
  // Checked before Clear, so a refused scale leaves the records alone. The product is 64-bit to
  // keep a large Scale from wrapping past the test.
  if (Scale < 1 || static_cast<std::int64_t>(Drawing) * Scale > MaxPixelsPerInch)
    throw EInvalidOperation(
        fmt::format("A metafile cannot be recorded at {} units per unit of {} per inch", Scale,
                    Drawing));
  FData->Clear();
  FData->Stream.reserve(1024);  // a chart's records, without growing step by step
  FMetafile->FPixelsPerInch = Drawing * Scale;
  // The canvas font stays in drawing units, so text is measured in the caller's terms; UseFont
  // applies the scale when it records.
  Font()->SetPixelsPerInch(Drawing);
  // A frame given beforehand limits the canvas clip. It is in recorded units, so it is divided by
  // Scale and rounded up: 1005 at Scale 10 gives 101. The base method is named explicitly, so no
  // clip record is emitted.
  if (AMetafile->Width() > 0 && AMetafile->Height() > 0)
    TCanvas::IntersectClipRect(Rect(0, 0, (AMetafile->Width() + Scale - 1) / Scale,
                                    (AMetafile->Height() + Scale - 1) / Scale));
}

// Turns a drawing coordinate into recorded units. The product is 64-bit and stops at the ends of
// the int32 range, so far-off points stay on their side and do not wrap round.
std::int32_t TMetafileCanvas::U(int V) const {
  if (FScale == 1) return V;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{V} * FScale, INT32_MIN, INT32_MAX));
}

// Takes coordinates already in recorded units; passing them through U again would scale them
// twice.
void TMetafileCanvas::FillRecorded(const TRect& R, TColor Color) {
  Emit(mrSelectBrush, {Color, static_cast<std::int32_t>(bsSolid)});
  // Emit alone does not note the selection. Without this, UseBrush would compare with the former
  // brush and could skip a record that is needed.
  FSelected->Brush = TBrushData{Color, bsSolid};
  Emit(mrFillRect, {R.Left, R.Top, R.Right, R.Bottom});
  Extend(R.Left, R.Top, R.Right, R.Bottom);
}

// With no frame given, the size is the right and bottom edge of what was drawn, measured from the
// origin: a shape from 10 to 110 gives a width of 110. Changed is called here, once for the whole
// recording.
TMetafileCanvas::~TMetafileCanvas() {
  if (FMetafile->FWidth == 0 && FMetafile->FHeight == 0 && FAnyBounds) {
    FMetafile->FWidth = std::max(FBounds.Right, 0);
    FMetafile->FHeight = std::max(FBounds.Bottom, 0);
  }
  FMetafile->Changed();
}

void TMetafileCanvas::Emit(TMetafileRecordKind Kind, std::initializer_list<std::int32_t> Args) {
  // The argument count sits above the kind byte, where ForEachRecord looks for the length of the
  // record.
  FData->Stream.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(Kind) |
                                                    (static_cast<std::uint32_t>(Args.size()) << 8)));
  FData->Stream.insert(FData->Stream.end(), Args.begin(), Args.end());
  ++FData->Count;
}

void TMetafileCanvas::EmitPoints(TMetafileRecordKind Kind, std::span<const TPoint> Points, int Shift,
                                 bool StepBack) {
  // One word for the number of points, then two for each of them; Load checks the same sum.
  const std::size_t N = 1 + 2 * Points.size();
  FData->Stream.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(Kind) |
                                                    (static_cast<std::uint32_t>(N) << 8)));
  FData->Stream.push_back(static_cast<std::int32_t>(Points.size()));
  for (std::size_t I = 0; I < Points.size(); ++I) {
    TPoint P = {U(Points[I].X) + Shift, U(Points[I].Y) + Shift};
    // Only the end of the last segment is moved, along the direction from the point before it. A
    // single point has no segment and stays.
    if (StepBack && I > 0 && I + 1 == Points.size())
      P = StepBackFrom({U(Points[I - 1].X) + Shift, U(Points[I - 1].Y) + Shift}, P);
    FData->Stream.push_back(P.X);
    FData->Stream.push_back(P.Y);
    Extend(P.X, P.Y, P.X + FScale, P.Y + FScale);
  }
  ++FData->Count;
}

// Moves a line from the corner of its drawing unit to the middle. At scale 10, x = 5 covers 50 to
// 60 and a pen one unit wide runs along 55; an even width is centred on the boundary and needs no
// shift. Without a visible outline, Fill decides.
int TMetafileCanvas::LineShift(bool Fill) const {
  if (FScale == 1) return 0;
  // A pen in points takes the place of a pixel-wide one: the middle of its pixels.
  const bool Odd = Pen()->Weight() > 0 || Pen()->Width() % 2 == 1;
  const bool Stroked = Pen()->Style() != psClear && Pen()->Mode() != pmNop;
  return (Stroked ? Odd : Fill) ? FScale / 2 : 0;
}

// True for solid lines one drawing unit wide in a scaled recording. LineTo and Polyline end such
// lines one drawing unit early.
bool TMetafileCanvas::Thin() const {
  const TPenStyle S = Pen()->Style();
  return FScale > 1 && Pen()->Weight() == 0 && Pen()->Width() == 1 &&
         (S == psSolid || S == psInsideFrame || S == psUserStyle);
}

// Shortens the line by one drawing unit, which is FScale recorded units: from (5, 5) to (105, 5)
// at scale 10 it ends at (95, 5). A line without length has no direction and is returned as it is,
// which also avoids dividing by zero.
TPoint TMetafileCanvas::StepBackFrom(TPoint From, TPoint To) const {
  const double DX = To.X - From.X, DY = To.Y - From.Y, Length = std::hypot(DX, DY);
  if (Length == 0) return To;
  return {static_cast<int>(std::lround(To.X - FScale * DX / Length)),
          static_cast<int>(std::lround(To.Y - FScale * DY / Length))};
}

void TMetafileCanvas::UsePen() {
  TSelected& S = *FSelected;
  const int Drawing = Font()->PixelsPerInch();
  TPenData P = PenData(*Pen(), Drawing);
  // A weight is converted at the recorded resolution, so 0.75 points at 96 * 10 per inch give 10
  // units. A width in whole units is just multiplied by the scale.
  P.Width = Pen()->Weight() > 0 ? Pen()->DeviceWidth(Drawing * FScale) : U(P.Width);
  // Drawing methods call this before each shape, so an unchanged pen must not add a record.
  if (S.Pen && *S.Pen == P) return;
  S.Pen = P;
  Emit(mrSelectPen,
       {P.Color, static_cast<std::int32_t>(P.Style), static_cast<std::int32_t>(P.Mode), P.Width});
}

void TMetafileCanvas::UseBrush() {
  TSelected& S = *FSelected;
  const TBrushData B = BrushData(*Brush());
  if (S.Brush && *S.Brush == B) return;
  S.Brush = B;
  Emit(mrSelectBrush, {B.Color, static_cast<std::int32_t>(B.Style)});
}

void TMetafileCanvas::UseFont() {
  TSelected& S = *FSelected;
  const TFont& F = *Font();
  const double Height = F.PixelHeight() * FScale;
  // Compared with the scaled height, because that is what was stored at the last selection.
  if (S.Font && S.Font->Name == F.Name() && S.Font->PixelHeight == Height &&
      S.Font->Style == F.Style() && S.Font->Color == F.Color() &&
      S.Font->Orientation == F.Orientation() && S.Font->Pitch == F.Pitch())
    return;
  S.Font = FontData(F);
  // FontData works from the unscaled canvas font, so its height has to be replaced before the font
  // goes into the table.
  S.Font->PixelHeight = Height;
  Emit(mrSelectFont, {FData->AddFont(*S.Font)});
}

// Takes recorded units, with the corners in either order. The bounds serve only to find a missing
// frame.
void TMetafileCanvas::Extend(int X1, int Y1, int X2, int Y2) {
  if (FMetafile->FWidth != 0 || FMetafile->FHeight != 0) return;  // the frame is given
  const TRect R{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  if (!FAnyBounds) {
    FBounds = R;
    FAnyBounds = true;
    return;
  }
  FBounds.Left = std::min(FBounds.Left, R.Left);
  FBounds.Top = std::min(FBounds.Top, R.Top);
  FBounds.Right = std::max(FBounds.Right, R.Right);
  FBounds.Bottom = std::max(FBounds.Bottom, R.Bottom);
}

void TMetafileCanvas::SetTextAlign(std::uint32_t Flags) {
  TCanvas::SetTextAlign(Flags);
  TSelected& S = *FSelected;
  if (S.Align && *S.Align == Flags) return;
  S.Align = Flags;
  Emit(mrTextAlign, {static_cast<std::int32_t>(Flags)});
}

void TMetafileCanvas::LineTo(int X, int Y) {
  UsePen();
  TSelected& S = *FSelected;
  const int O = LineShift(false);
  // The canvas keeps its pen position in drawing units, so the start is scaled and shifted in the
  // same way as the end.
  const TPoint From = {U(PenPos().X) + O, U(PenPos().Y) + O};
  TPoint To = {U(X) + O, U(Y) + O};
  // S.PenPos is where the recorded pen stands, in recorded units.
  if (!S.PenPos || *S.PenPos != From) Emit(mrMoveTo, {From.X, From.Y});
  if (Thin()) To = StepBackFrom(From, To);
  Emit(mrLineTo, {To.X, To.Y});
  Extend(From.X, From.Y, To.X + FScale, To.Y + FScale);
  SetPenPos({X, Y});
  // The canvas pen goes to the full end point, the recorded one to the shortened end. At scale 10
  // a thin line to (10, 0) is recorded to (95, 5), while the next line starts at (105, 5), so the
  // two differ and a move record is emitted.
  S.PenPos = To;
}

void TMetafileCanvas::Polyline(std::span<const TPoint> Points) {
  UsePen();
  EmitPoints(mrPolyline, Points, LineShift(false), Thin());
}

void TMetafileCanvas::PolyBezier(std::span<const TPoint> Points) {
  UsePen();
  EmitPoints(mrPolyBezier, Points, LineShift(false), false);
}

void TMetafileCanvas::Polygon(std::span<const TPoint> Points) {
  UsePen();
  UseBrush();
  // Without a visible outline the points still move by half a drawing unit in a scaled recording;
  // with one, the pen's width decides.
  EmitPoints(mrPolygon, Points, LineShift(true), false);
}

void TMetafileCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  UsePen();
  UseBrush();
  Emit(mrRectangle, {U(X1), U(Y1), U(X2), U(Y2)});
  Extend(U(X1), U(Y1), U(X2), U(Y2));
}

void TMetafileCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  UsePen();
  UseBrush();
  Emit(mrRoundRect, {U(X1), U(Y1), U(X2), U(Y2), U(X3), U(Y3)});
  Extend(U(X1), U(Y1), U(X2), U(Y2));
}

void TMetafileCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  UsePen();
  UseBrush();
  Emit(mrEllipse, {U(X1), U(Y1), U(X2), U(Y2)});
  Extend(U(X1), U(Y1), U(X2), U(Y2));
}

// An arc has no interior, so no brush is selected. The bounds take the box of the whole ellipse,
// which may be larger than the arc drawn.
void TMetafileCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  UsePen();
  Emit(mrArc, {U(X1), U(Y1), U(X2), U(Y2), U(X3), U(Y3), U(X4), U(Y4)});
  Extend(U(X1), U(Y1), U(X2), U(Y2));
}

void TMetafileCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  UsePen();
  UseBrush();
  Emit(mrPie, {U(X1), U(Y1), U(X2), U(Y2), U(X3), U(Y3), U(X4), U(Y4)});
  Extend(U(X1), U(Y1), U(X2), U(Y2));
}

void TMetafileCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
  UsePen();
  UseBrush();
  Emit(mrChord, {U(X1), U(Y1), U(X2), U(Y2), U(X3), U(Y3), U(X4), U(Y4)});
  Extend(U(X1), U(Y1), U(X2), U(Y2));
}

void TMetafileCanvas::FillRect(const TRect& R) {
  UseBrush();
  const TRect M = U(R);
  Emit(mrFillRect, {M.Left, M.Top, M.Right, M.Bottom});
  Extend(M.Left, M.Top, M.Right, M.Bottom);
}

void TMetafileCanvas::FrameRect(const TRect& R) {
  const TRect M = U(R);
  if (FScale == 1) {
    UseBrush();
    Emit(mrFrameRect, {M.Left, M.Top, M.Right, M.Bottom});
    Extend(M.Left, M.Top, M.Right, M.Bottom);
    return;
  }
  // One drawing unit wide, as four bars of recorded units.
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  const TColor Color = Brush()->Color();
  // A rectangle 10 by 5 at scale 10 gives a top bar from (0, 0) to (100, 10). The bars overlap at
  // the corners, and each is recorded as a fill with the brush colour.
  FillRecorded({M.Left, M.Top, M.Right, M.Top + FScale}, Color);
  FillRecorded({M.Left, M.Bottom - FScale, M.Right, M.Bottom}, Color);
  FillRecorded({M.Left, M.Top, M.Left + FScale, M.Bottom}, Color);
  FillRecorded({M.Right - FScale, M.Top, M.Right, M.Bottom}, Color);
}

void TMetafileCanvas::GradientFill(const TRect& R, TColor Start, TColor End,
                                   TGradientDirection Direction) {
  const TRect M = U(R);
  // Both colours travel in the record itself, so no brush selection is needed before it.
  Emit(mrGradientFill,
       {M.Left, M.Top, M.Right, M.Bottom, Start, End, static_cast<std::int32_t>(Direction)});
  Extend(M.Left, M.Top, M.Right, M.Bottom);
}

void TMetafileCanvas::SetPixels(int X, int Y, TColor Color) {
  if (FScale > 1) {
    // One pixel covers a square of FScale units: (2, 3) at scale 10 becomes the fill from (20, 30)
    // to (30, 40).
    FillRecorded(U(TRect{X, Y, X + 1, Y + 1}), Color);
    return;
  }
  Emit(mrSetPixel, {X, Y, Color});
  Extend(X, Y, X + 1, Y + 1);
}

void TMetafileCanvas::TextOut(int X, int Y, const std::string& Text) {
  UseFont();
  UseBrush();
  Emit(mrTextOut, {U(X), U(Y), FData->AddString(Text)});
  // The text is measured only while the bounds are still needed to find the frame.
  const bool NeedExtent = FMetafile->FWidth == 0 && FMetafile->FHeight == 0;
  const TPoint Size = NeedExtent ? TextExtent(Text) : TPoint{};
  Extend(U(X), U(Y), U(X + Size.X), U(Y + Size.Y));
  SetPenPos({X + Size.X, Y});
  // Replaying a text record does not move the replay's pen, so the next LineTo must emit a move.
  FSelected->PenPos.reset();
}

void TMetafileCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text) {
  UseFont();
  UseBrush();
  const TRect M = U(R);
  Emit(mrTextRect, {M.Left, M.Top, M.Right, M.Bottom, U(X), U(Y), FData->AddString(Text)});
  Extend(M.Left, M.Top, M.Right, M.Bottom);
}

void TMetafileCanvas::IntersectClipRect(const TRect& R) {
  // The base class keeps the clip in drawing units for the canvas itself, while the record gets it
  // in recorded units.
  TCanvas::IntersectClipRect(R);
  const TRect M = U(R);
  Emit(mrIntersectClip, {M.Left, M.Top, M.Right, M.Bottom});
}

void TMetafileCanvas::SaveState() {
  TCanvas::SaveState();
  Emit(mrSaveState, {});
}

void TMetafileCanvas::RestoreState() {
  TCanvas::RestoreState();
  // Replay goes back to the selections of the matching save, which may not be the last ones noted
  // in FSelected.
  Emit(mrRestoreState, {});
  // The restored state is the recorded one again: select afresh when used.
  *FSelected = {};
}

void TMetafileCanvas::DrawGraphic(const TRect& R, TGraphic* Graphic) {
  TOwned<TGraphic> Copy;
  if (dynamic_cast<TBitmap*>(Graphic))
    Copy = MakeOwned<TBitmap>();
  else if (dynamic_cast<TMetafile*>(Graphic))
    Copy = MakeOwned<TMetafile>();
  else
    throw EInvalidGraphicOperation("Cannot record a " + Graphic->ClassName() + " in a metafile");
  // The picture is copied as it is now, so later changes to Graphic do not reach the recording.
  // Each call adds its own copy, even for the same picture.
  Copy->Assign(Graphic);
  FData->Graphics.push_back(std::move(Copy));
  const TRect M = U(R);
  // The copy was just appended, so its index is the last one in the table.
  Emit(mrDrawGraphic,
       {M.Left, M.Top, M.Right, M.Bottom, static_cast<std::int32_t>(FData->Graphics.size() - 1)});
  Extend(M.Left, M.Top, M.Right, M.Bottom);
}
