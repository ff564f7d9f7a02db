// Colours, pens, brushes, fonts, canvases and pictures, drawn with cairo and
// pango. Coordinates are integers in the canvas's own units (pixels on a
// bitmap, printer dots on a page); a pixel (X, Y) covers [X, X+1) x [Y, Y+1),
// so one-unit lines on bitmaps are crisp.
//
// Ownership: a canvas owns its Pen, Brush and Font; a bitmap owns its canvas;
// a picture owns its graphic. Assigning a pen, brush or font copies its state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/vcl_export.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class TCanvas;
class TGraphic;
namespace vcl_paint {
struct TCanvasAccess;
}

// A picture that cannot be read (bad or unsupported data) or made.
VCL_EXCEPTION(EInvalidGraphic, Exception);
VCL_EXCEPTION(EInvalidGraphicOperation, Exception);
class TBitmap;
class TMetafile;

// ---------------------------------------------------------------------------
// Colours: $00BBGGRR. System colours are $FF0000nn (nn the system colour index)
// and map to fixed values in ColorToRGB; clNone and clDefault are markers.

using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return static_cast<TColor>(R | (G << 8) | (B << 16));
}
constexpr std::uint8_t GetRValue(TColor C) { return static_cast<std::uint8_t>(C & 0xFF); }
constexpr std::uint8_t GetGValue(TColor C) { return static_cast<std::uint8_t>((C >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor C) { return static_cast<std::uint8_t>((C >> 16) & 0xFF); }

// The RGB value a colour is drawn with: system colours become fixed values
// (clBtnFace $F0F0F0, clWindow white, clWindowText black, ...); clNone black.
VCL_EXPORT TColor ColorToRGB(TColor Color);
// Identifiers as form files store them ("clWhite", "clBtnFace").
VCL_EXPORT bool ColorToIdent(std::int64_t Color, std::string& Ident);
VCL_EXPORT bool IdentToColor(const std::string& Ident, std::int64_t& Color);
VCL_EXPORT std::string ColorToString(TColor Color);     // an identifier or "$00BBGGRR"
VCL_EXPORT TColor StringToColor(const std::string& S);  // EConvertError on bad text

// Type information of TColor: an Integer written as a colour identifier where
// one fits. Publish colours with Published.Property("Color", TColorTypeInfo(), ...).
VCL_EXPORT PTypeInfo TColorTypeInfo();

// ---------------------------------------------------------------------------
// Enumerations and sets

VCL_ENUM(TPenStyle, std::uint8_t, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear,
         psInsideFrame, psUserStyle, psAlternate)
VCL_ENUM(TPenMode, std::uint8_t, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot,
         pmMaskPenNot, pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor,
         pmNotXor)
VCL_ENUM(TBrushStyle, std::uint8_t, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal,
         bsBDiagonal, bsCross, bsDiagCross)
VCL_ENUM(TFontStyle, std::uint8_t, fsBold, fsItalic, fsUnderline, fsStrikeOut)
VCL_SET_NAME(TFontStyles, TFontStyle);
VCL_ENUM(TFontPitch, std::uint8_t, fpDefault, fpVariable, fpFixed)
VCL_ENUM(TPixelFormat, std::uint8_t, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit,
         pf32bit, pfCustom)
VCL_ENUM(TGradientDirection, std::uint8_t, gdHorizontal, gdVertical)
VCL_ENUM(TTransparentMode, std::uint8_t, tmAuto, tmFixed)

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;

// Text alignment flags of a canvas (as the platform's SetTextAlign takes them):
// the reference point of TextOut is the text's top, baseline or bottom, and its
// left, centre or right.
constexpr std::uint32_t TA_LEFT = 0;
constexpr std::uint32_t TA_RIGHT = 2;
constexpr std::uint32_t TA_CENTER = 6;
constexpr std::uint32_t TA_TOP = 0;
constexpr std::uint32_t TA_BOTTOM = 8;
constexpr std::uint32_t TA_BASELINE = 24;

// ---------------------------------------------------------------------------
// Graphic objects. Each is a TPersistent with published properties and an
// OnChange that fires after every change of its state.

class VCL_EXPORT TGraphicsObject : public TPersistent {
  VCL_DECLARE_CLASS(TGraphicsObject, TPersistent)
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed();
};

class VCL_EXPORT TPen : public TGraphicsObject {
  VCL_DECLARE_CLASS(TPen, TGraphicsObject)
 public:
  TPen() = default;

  // published: Color (clBlack), Mode (pmCopy), Style (psSolid), Width (1),
  // Weight (0)
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  // The line's width in device units; setting it clears Weight.
  int Width() const { return FWidth; }
  void SetWidth(int Value);  // below 1 counts as 1
  // The line's width in points, converted at the canvas's resolution (its
  // Font.PixelsPerInch), so that a pen asks for 0.5 pt whatever the device;
  // 0: Width applies. Kept in 0..1000.
  double Weight() const { return FWeight; }
  void SetWeight(double Value);
  // The width in units of a canvas at PixelsPerInch: Weight converted (at
  // least 1 unit), else Width.
  int DeviceWidth(int PixelsPerInch) const;
  bool IsWeightStored() const { return FWeight != 0; }

  void Assign(TPersistent* Source) override;

 private:
  TColor FColor = clBlack;
  TPenMode FMode = pmCopy;
  TPenStyle FStyle = psSolid;
  int FWidth = 1;
  double FWeight = 0;
};

class VCL_EXPORT TBrush : public TGraphicsObject {
  VCL_DECLARE_CLASS(TBrush, TGraphicsObject)
 public:
  TBrush() = default;

  // published: Color (clWhite), Style (bsSolid)
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);

  void Assign(TPersistent* Source) override;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// A font as pango resolves it: Name is a family that fontconfig matches (an
// unknown family falls back to the default sans face). Height is the em size
// in device units: negative for the character height, as forms store it;
// Size is in points at PixelsPerInch. A font given by Size keeps that point
// size exactly on every device (its Height is then the nearest whole unit)
// and stores Size; one given by Height stores Height. Orientation is in
// tenths of a degree, counter-clockwise.
class VCL_EXPORT TFont : public TGraphicsObject {
  VCL_DECLARE_CLASS(TFont, TGraphicsObject)
 public:
  static constexpr const char* DefaultName = "Tahoma";
  TFont() = default;

  // published: Charset (DEFAULT_CHARSET), Color (clWindowText), Height, Name,
  // Orientation (0), Pitch (fpDefault), Size, Style ([]); of Height and Size
  // the one the font was given by is stored
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  int Orientation() const { return FOrientation; }
  void SetOrientation(int Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  int Size() const;
  void SetSize(int Value);
  // Whether the font was given by Size (last set by SetSize, not SetHeight).
  bool SizeInPoints() const { return FPoints != 0; }
  bool IsHeightStored() const { return FPoints == 0; }
  bool IsSizeStored() const { return FPoints != 0; }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);

  // Device units per inch that Size converts with (96 on screen and bitmaps,
  // the printer's resolution on a page). Changing it keeps Height, or the
  // point size of a font given by Size.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value);

  // Copies the font; across different PixelsPerInch the point Size is kept
  // (exactly, for a font given by Size).
  void Assign(TPersistent* Source) override;

  // The em height in device units that text is drawn with.
  double PixelHeight() const;

 private:
  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  int FHeight = -11;
  int FPoints = 0;  // the Size it was given by; 0: given by Height
  std::string FName = DefaultName;
  int FOrientation = 0;
  TFontPitch FPitch = fpDefault;
  TFontStyles FStyle;
  int FPixelsPerInch = 96;
};

// ---------------------------------------------------------------------------
// TCanvas: drawing over a cairo context. Filled shapes are filled with Brush
// (unless bsClear) and outlined with Pen (unless psClear); right and bottom
// edges are exclusive, as on the platform. Text uses Font; with a solid brush
// TextOut fills the text's cell first.

// Canvases share the text layouts they shape (font and text to glyphs), so
// labels that repeat across pictures are shaped once per process. Clearing
// frees them; they are made again on first use.
VCL_EXPORT void ClearTextLayoutCache();

// A text's width and height in a canvas's units, not rounded.
struct VCL_EXPORT TTextSize {
  double Width = 0, Height = 0;
};

class VCL_EXPORT TCanvas : public TPersistent {
  VCL_DECLARE_CLASS(TCanvas, TPersistent)
 public:
  TCanvas();
  ~TCanvas() override;

  TPen* Pen() const { return FPen.get(); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint Value) { FPenPos = Value; }
  std::uint32_t TextAlign() const { return FTextAlign; }
  virtual void SetTextAlign(std::uint32_t Flags);

  // Lines
  void MoveTo(int X, int Y);
  virtual void LineTo(int X, int Y);
  virtual void Polyline(std::span<const TPoint> Points);
  virtual void PolyBezier(std::span<const TPoint> Points);  // 1 + 3n points

  // Shapes, bounded by (X1, Y1)-(X2, Y2) with the far edges exclusive
  virtual void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  virtual void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  virtual void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  // Arc, Pie and Chord run counter-clockwise (as seen on the page) from the
  // ray through (X3, Y3) to the ray through (X4, Y4).
  virtual void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  virtual void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  virtual void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  virtual void Polygon(std::span<const TPoint> Points);
  virtual void FillRect(const TRect& R);   // Brush only
  virtual void FrameRect(const TRect& R);  // one unit wide, in Brush's colour
  // Fills R with a linear blend from Start to End, left to right or top to bottom.
  virtual void GradientFill(const TRect& R, TColor Start, TColor End, TGradientDirection Direction);
  TColor Pixels(int X, int Y) const;  // clNone where the canvas holds no pixels
  virtual void SetPixels(int X, int Y, TColor Color);

  // Text
  virtual void TextOut(int X, int Y, const std::string& Text);
  // Text at (X, Y) clipped to R; with a solid brush R is filled first.
  virtual void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  int TextWidth(const std::string& Text);
  int TextHeight(const std::string& Text);
  TPoint TextExtent(const std::string& Text);  // width, height
  // TextExtent before it is rounded to whole units: a size taken to another
  // resolution is then rounded once, there.
  TTextSize ExactTextExtent(const std::string& Text);
  // The lines Text takes at Width: broken at its line breaks and at word
  // boundaries, a word wider than Width between two characters; the spaces
  // that end a line are dropped. MaxLines > 0 stops after that many lines.
  std::vector<std::string> WrapText(const std::string& Text, int Width, int MaxLines = 0);
  // One line of text cut to Width: Text itself when it fits, else its
  // longest start ending between two characters that fits with an ellipsis
  // ("…") after it, and the ellipsis. Pango finds the cut as when it
  // ellipsizes a layout, so no glyph is cut in two.
  std::string EllipsizeText(const std::string& Text, int Width);

  // Pictures
  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const TRect& R, TGraphic* Graphic);

  // Clipping and state. ClipRect is the current clip's bounding box in canvas
  // units; IntersectClipRect narrows it; Save/RestoreState bracket changes of
  // clip, pen, brush, font and text alignment.
  TRect ClipRect() const;
  virtual void IntersectClipRect(const TRect& R);
  virtual void SaveState();
  virtual void RestoreState();

  // The cairo context this canvas draws on; null for a canvas that records.
  cairo_t* Handle() const { return FContext; }
  bool HandleAllocated() const { return FContext != nullptr; }

 protected:
  // Binds the canvas to a cairo context (a reference is taken) or unbinds it
  // with null; Pen, Brush, Font and PenPos stay.
  void SetHandle(cairo_t* Context);
  // Called before every drawing and measuring call: descendants that bind
  // their context lazily do it here.
  virtual void RequiredState() {}
  // Descendants that draw pictures themselves (a metafile canvas records
  // them) override this; the default asks the graphic to draw itself.
  virtual void DrawGraphic(const TRect& R, TGraphic* Graphic);
  // A canvas without pixels of its own measures text on this context.
  cairo_t* MeasureContext();

 private:
  friend class TMetafile;
  friend struct vcl_paint::TCanvasAccess;
  struct TState;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TFont> FFont;
  TPoint FPenPos;
  std::uint32_t FTextAlign = TA_LEFT | TA_TOP;
  cairo_t* FContext = nullptr;
  std::unique_ptr<TState> FState;  // text layout cache, saved states
};

// ---------------------------------------------------------------------------
// Pictures

class VCL_EXPORT TGraphic : public TPersistent {
  VCL_DECLARE_CLASS(TGraphic, TPersistent)
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual bool Empty() const = 0;
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // The file's content decides the format for loading; the extension decides
  // it for saving where a class writes several (a metafile: .svg, .pdf, .png,
  // anything else its own format). Files are written to a temporary name and
  // renamed into place, so a failed save leaves no partial file.
  void LoadFromFile(const std::filesystem::path& FileName);
  virtual void SaveToFile(const std::filesystem::path& FileName) const;
  // The graphic's own format as bytes.
  virtual void LoadFromBytes(std::span<const std::uint8_t> Data) = 0;
  virtual std::vector<std::uint8_t> SaveToBytes() const = 0;

  TNotifyEvent OnChange;

 protected:
  TGraphic() = default;
  friend class TCanvas;
  friend class TMetafile;
  // Draws the whole picture into Rect on Canvas, stretched to fit.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
  virtual void Changed();

 private:
  bool FTransparent = false;
  bool FModified = false;
};

// A canvas over a bitmap's pixels.
class TBitmapCanvas;

// An image held in a cairo image surface (ARGB32 for pf32bit, RGB24 else).
// PixelFormat states the depth the bitmap is saved with; indexed formats keep
// their colour table. Loads PNG and BMP (1, 4, 8, 16, 24 and 32 bits, bottom-up
// or top-down, uncompressed); saves PNG (.png) or BMP (anything else).
class VCL_EXPORT TBitmap : public TGraphic {
  VCL_DECLARE_CLASS(TBitmap, TGraphic)
 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight);
  ~TBitmap() override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  // Keeps the pixels that still fit; new area is white. Raises EOutOfMemory
  // (and keeps the old picture) for a size that cannot be allocated.
  void SetSize(int AWidth, int AHeight);
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  // The colour table of an indexed format ($00BBGGRR entries).
  const std::vector<TColor>& Palette() const { return FPalette; }
  void SetPalette(std::vector<TColor> Value);

  TCanvas* Canvas();
  // The colour that Transparent drawing leaves out: the lower-left pixel under
  // tmAuto, TransparentColor's value under tmFixed.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value) { FTransparentMode = Value; }

  void Assign(TPersistent* Source) override;
  void SaveToFile(const std::filesystem::path& FileName) const override;
  void LoadFromBytes(std::span<const std::uint8_t> Data) override;  // PNG, JPEG or BMP
  std::vector<std::uint8_t> SaveToBytes() const override;           // BMP file
  std::vector<std::uint8_t> SaveToPngBytes() const;
  // A device-independent bitmap without file header (info header, colour
  // table, pixels), as resources hold it.
  void LoadFromDib(std::span<const std::uint8_t> Data);
  std::vector<std::uint8_t> SaveToDib() const;

  // The pixel surface (never null; a 0 x 0 bitmap has a 1 x 1 surface).
  cairo_surface_t* Surface() const { return FSurface; }

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

 private:
  void Allocate(int AWidth, int AHeight, bool Alpha);
  void Release();

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  std::vector<TColor> FPalette;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
  cairo_surface_t* FSurface = nullptr;
  std::unique_ptr<std::uint8_t[]> FPixels;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// Fault seam for picture memory: every bitmap's pixel buffer comes from this
// function, which returns null when it cannot give Bytes. The default refuses
// bitmaps beyond 32767 pixels a side or 2^28 pixels in all, and any request
// the system cannot satisfy. Returns the previous allocator.
using TPixelAllocator = std::function<std::unique_ptr<std::uint8_t[]>(std::size_t Bytes)>;
VCL_EXPORT TPixelAllocator SetPixelAllocator(TPixelAllocator Allocator);
constexpr std::int64_t MaxBitmapPixels = std::int64_t{1} << 28;

// Raises EOutOfMemory ("Not enough memory to What: ...") unless Bytes more of
// address space could be had now. glib (and pango and fontconfig through it)
// ends the process when an allocation fails, so work that leans on them
// checks for its memory before it starts.
VCL_EXPORT void CheckMemoryFor(std::size_t Bytes, const std::string& What);

// ---------------------------------------------------------------------------
// Metafiles: a display list of canvas operations that replays onto any canvas
// under a scale, so it stays vector on PDF pages and SVG.

VCL_ENUM(TMetafileRecordKind, std::uint8_t, mrSelectPen, mrSelectBrush, mrSelectFont, mrTextAlign,
         mrMoveTo, mrLineTo, mrPolyline, mrPolyBezier, mrPolygon, mrRectangle, mrRoundRect, mrEllipse,
         mrArc, mrPie, mrChord, mrFillRect, mrFrameRect, mrGradientFill, mrSetPixel, mrTextOut,
         mrTextRect, mrIntersectClip, mrSaveState, mrRestoreState, mrDrawGraphic)

// One record as tests and tools read it back: Args hold the coordinates (and
// for selections the pen, brush or font values); Text holds text or a font name.
struct VCL_EXPORT TMetafileRecord {
  TMetafileRecordKind Kind = mrMoveTo;
  std::vector<std::int32_t> Args;
  std::string Text;
};
// "Rectangle(10, 10, 50, 50)", "SelectPen(clRed, psSolid, pmCopy, 1)",
// "SelectFont('Tahoma', 11, [fsBold], clBlack, 0)", "TextOut(5, 5, 'Sales')".
VCL_EXPORT std::string ToString(const TMetafileRecord& Record);

class VCL_EXPORT TMetafile : public TGraphic {
  VCL_DECLARE_CLASS(TMetafile, TGraphic)
 public:
  TMetafile();
  ~TMetafile() override;

  // The picture's frame in recording units; replaying maps (0, 0, Width,
  // Height) onto the target rectangle. A size of 0 takes the bounds of what
  // was recorded when the recording canvas is freed.
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  bool Empty() const override;
  // Units per inch of the frame and the records: 96 unless recorded finer
  // (TMetafileCanvas's Scale). Saved as a file, the picture keeps its size
  // in inches.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value);  // kept in 1..100000
  // Carried for callers that ask for an enhanced metafile; the records are
  // the same either way.
  bool Enhanced() const { return FEnhanced; }
  void SetEnhanced(bool Value) { FEnhanced = Value; }

  void Clear();
  int RecordCount() const;
  std::vector<TMetafileRecord> Records() const;

  // Replays every record onto Canvas, mapped into Rect.
  void Play(TCanvas* Canvas, const TRect& Rect) const;

  void Assign(TPersistent* Source) override;
  // .svg, .pdf and .png replay at the picture's size; other names get the
  // metafile's own format.
  void SaveToFile(const std::filesystem::path& FileName) const override;
  void LoadFromBytes(std::span<const std::uint8_t> Data) override;
  std::vector<std::uint8_t> SaveToBytes() const override;

  struct TData;  // records and their tables

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

 private:
  friend class TMetafileCanvas;
  // Depth counts the pictures this one is nested in, which a file may not
  // take beyond a small limit.
  void Load(std::span<const std::uint8_t> Data, int Depth);
  int FWidth = 0;
  int FHeight = 0;
  int FPixelsPerInch = 96;
  bool FEnhanced = true;
  std::unique_ptr<TData> FData;
};

// Records what is drawn on it into a metafile. Creating it empties the
// metafile; the recording is complete when the canvas is freed. Drawing is
// given in units of the reference canvas's resolution (96 per inch without
// one), at which text is measured, and recorded Scale times finer: the
// metafile's PixelsPerInch becomes Scale times that resolution and a frame
// given beforehand is in those finer units. Pen widths and font sizes given
// in points (TPen::Weight, TFont::Size) are recorded at the finer
// resolution, so that they replay exactly at their size.
class VCL_EXPORT TMetafileCanvas : public TCanvas {
  VCL_DECLARE_CLASS(TMetafileCanvas, TCanvas)
 public:
  explicit TMetafileCanvas(TMetafile* AMetafile, TCanvas* ReferenceDevice = nullptr, int Scale = 1);
  ~TMetafileCanvas() override;

  void SetTextAlign(std::uint32_t Flags) override;
  void LineTo(int X, int Y) override;
  void Polyline(std::span<const TPoint> Points) override;
  void PolyBezier(std::span<const TPoint> Points) override;
  void Rectangle(int X1, int Y1, int X2, int Y2) override;
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) override;
  void Ellipse(int X1, int Y1, int X2, int Y2) override;
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
  void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) override;
  void Polygon(std::span<const TPoint> Points) override;
  void FillRect(const TRect& R) override;
  void FrameRect(const TRect& R) override;
  void GradientFill(const TRect& R, TColor Start, TColor End, TGradientDirection Direction) override;
  void SetPixels(int X, int Y, TColor Color) override;
  void TextOut(int X, int Y, const std::string& Text) override;
  void TextRect(const TRect& R, int X, int Y, const std::string& Text) override;
  void IntersectClipRect(const TRect& R) override;
  void SaveState() override;
  void RestoreState() override;

 protected:
  void DrawGraphic(const TRect& R, TGraphic* Graphic) override;

 private:
  void Emit(TMetafileRecordKind Kind, std::initializer_list<std::int32_t> Args);
  void EmitPoints(TMetafileRecordKind Kind, std::span<const TPoint> Points, int Shift = 0,
                  bool StepBack = false);
  // The pixel rules of the drawing's units, which a replay in finer units
  // would not apply: a line of odd width (or one in points) runs through the
  // middle of its pixels (a polygon without outline too: Fill), and a line
  // one pixel wide leaves out its last pixel.
  int LineShift(bool Fill) const;
  bool Thin() const;
  TPoint StepBackFrom(TPoint From, TPoint To) const;
  void UsePen();
  void UseBrush();
  void UseFont();
  void Extend(int X1, int Y1, int X2, int Y2);
  // A drawing coordinate or length in recorded units.
  std::int32_t U(int V) const;
  TRect U(const TRect& R) const { return {U(R.Left), U(R.Top), U(R.Right), U(R.Bottom)}; }
  // Fills R (recorded units) in Color: what one-unit pixels and frames
  // become when the units are finer.
  void FillRecorded(const TRect& R, TColor Color);

  struct TSelected;  // what was last selected, so records repeat no state
  TMetafile* FMetafile;
  TMetafile::TData* FData;
  std::unique_ptr<TSelected> FSelected;
  int FScale;
  bool FAnyBounds = false;
  TRect FBounds;
};

// ---------------------------------------------------------------------------
// TPicture: holds one graphic of any class and streams it in form files as the
// binary property Data (the class name, then the graphic's own bytes).

class VCL_EXPORT TPicture : public TPersistent {
  VCL_DECLARE_CLASS(TPicture, TPersistent)
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Copies Value (a graphic of the same class is made and assigned); null empties.
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap or metafile, replacing another kind by an empty one.
  TBitmap* Bitmap();
  TMetafile* Metafile();
  int Width() const;
  int Height() const;

  // By content: PNG and BMP give a TBitmap, the metafile format a TMetafile;
  // anything else raises EInvalidGraphic naming the file.
  void LoadFromFile(const std::filesystem::path& FileName);
  void SaveToFile(const std::filesystem::path& FileName) const;
  void LoadFromBytes(std::span<const std::uint8_t> Data);

  void Assign(TPersistent* Source) override;

  TNotifyEvent OnChange;

  // The bytes of the Data property (empty for an empty picture) and back.
  std::vector<std::uint8_t> SaveData() const;
  void LoadData(std::span<const std::uint8_t> Data);

 protected:
  void DefineProperties(TFiler* Filer) override;

 private:
  void Changed();
  void Take(TOwned<TGraphic> Graphic);
  TOwned<TGraphic> FGraphic;
};

// ---------------------------------------------------------------------------
// Page canvases for printing: integer units at PixelsPerInch per inch (the
// canvas's Font.PixelsPerInch follows, so point sizes print true).

// What a PDF's document information says; empty texts are left out.
struct VCL_EXPORT TPdfDocumentInfo {
  std::string Title;
  std::string Author;
  std::string Subject;
  std::string Keywords;
  // Written in UTC; none: the time Finish runs.
  std::optional<std::chrono::system_clock::time_point> CreationDate;
};

// A PDF document, one page at a time, written to a temporary file beside
// FileName and renamed into place by Finish. Freed without Finish, it leaves
// no file. Pages are PageWidth x PageHeight units; every page started is in
// the file, one with nothing drawn on it too.
//
// Bookmarks and links name a page (counted from 1) and a position on it in
// canvas units; a viewer shows that position at the top of its window.
// Texts that are not valid UTF-8 have the bad bytes replaced.
class VCL_EXPORT TPdfCanvas : public TCanvas {
  VCL_DECLARE_CLASS(TPdfCanvas, TCanvas)
 public:
  TPdfCanvas(std::filesystem::path FileName, int PageWidth, int PageHeight, int PixelsPerInch);
  ~TPdfCanvas() override;

  int PageWidth() const { return FPageWidth; }
  int PageHeight() const { return FPageHeight; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  int PageCount() const { return FPageCount; }
  // Ends the current page and starts a new, empty one.
  void NewPage();
  // Ends the document; raises EFCreateError naming the file if it cannot be written.
  void Finish();

  // The document information, written when the document is finished.
  void SetDocumentInfo(const TPdfDocumentInfo& Info);
  // Adds a bookmark below Parent (0: the top level) that goes to Position on
  // Page, and returns its id, the Parent of the bookmarks below it. A
  // bookmark with bookmarks below it starts closed.
  int AddOutline(int Parent, const std::string& Title, int Page, TPoint Position);
  // Makes Area of the current page a link to Position on Page, which is the
  // current page or one before it.
  void AddLink(const TRect& Area, int Page, TPoint Position);

 private:
  struct TOutput;
  // EInvalidOperation unless Page is printed or printing, and the document open.
  void CheckTarget(int Page) const;
  std::filesystem::path FFileName;
  int FPageWidth;
  int FPageHeight;
  int FPixelsPerInch;
  int FPageCount = 1;
  bool FFinished = false;
  cairo_surface_t* FSurface = nullptr;
  std::unique_ptr<TOutput> FOutput;
};

// A page as pixels: a white bitmap of PageWidth x PageHeight at PixelsPerInch,
// for previews and PNG output.
class VCL_EXPORT TImageCanvas : public TCanvas {
  VCL_DECLARE_CLASS(TImageCanvas, TCanvas)
 public:
  TImageCanvas(int PageWidth, int PageHeight, int PixelsPerInch, TColor Background = clWhite);
  ~TImageCanvas() override;
  TBitmap* Bitmap() const { return FBitmap.get(); }
  // The page as PNG; EInvalidOperation when drawing on it failed (cairo
  // then draws nothing more, and the page would be incomplete).
  std::vector<std::uint8_t> SaveToPngBytes() const;
  void SaveToPng(const std::filesystem::path& FileName) const;

 private:
  TOwned<TBitmap> FBitmap;
};
