// Colours, pens, brushes and fonts.
#include "vcl/Graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

// ---------------------------------------------------------------------------
// Colours

namespace {

// Converts colours between numbers, names and plain RGB, and holds the state of pens, brushes and
// fonts. One name table serves both directions and is searched from the top, so its order decides
// which name a colour is written with. Setters of the published properties return early when
// nothing changes; otherwise they store the value and call Changed, which runs OnChange. Assign
// copies the fields directly and notifies once at the end. Pens and fonts can hold their size in
// points beside whole units, and setting the whole-unit form clears the points.
struct TColorName {
  TColor Color;
  const char* Name;
};

// The length is written by hand and must equal the number of entries: a larger one would leave
// entries with a null Name, which IdentToColor would hand to SameText.
constexpr std::array<TColorName, 52> ColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    // Aliases that read but are never written (the names above win).
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
    {clGray, "clGrey"},
    {clSilver, "clLightGray"},
    {clGray, "clDarkGray"},
}};

// Fixed values of the system colours, indexed by the system colour number:
// the classic light desktop scheme, so that pictures are the same everywhere.
constexpr std::array<TColor, 25> SystemColors{{
    RGB(0xC8, 0xC8, 0xC8),  // scroll bar
    RGB(0x00, 0x00, 0x00),  // background
    RGB(0x99, 0xB4, 0xD1),  // active caption
    RGB(0xBF, 0xCD, 0xDB),  // inactive caption
    RGB(0xF0, 0xF0, 0xF0),  // menu
    RGB(0xFF, 0xFF, 0xFF),  // window
    RGB(0x64, 0x64, 0x64),  // window frame
    RGB(0x00, 0x00, 0x00),  // menu text
    RGB(0x00, 0x00, 0x00),  // window text
    RGB(0x00, 0x00, 0x00),  // caption text
    RGB(0xB4, 0xB4, 0xB4),  // active border
    RGB(0xF4, 0xF7, 0xFC),  // inactive border
    RGB(0xAB, 0xAB, 0xAB),  // application work space
    RGB(0x33, 0x99, 0xFF),  // highlight
    RGB(0xFF, 0xFF, 0xFF),  // highlight text
    RGB(0xF0, 0xF0, 0xF0),  // button face
    RGB(0xA0, 0xA0, 0xA0),  // button shadow
    RGB(0x6D, 0x6D, 0x6D),  // grey text
    RGB(0x00, 0x00, 0x00),  // button text
    RGB(0x43, 0x4E, 0x54),  // inactive caption text
    RGB(0xFF, 0xFF, 0xFF),  // button highlight
    RGB(0x69, 0x69, 0x69),  // 3D dark shadow
    RGB(0xE3, 0xE3, 0xE3),  // 3D light
    RGB(0x00, 0x00, 0x00),  // tooltip text
    RGB(0xFF, 0xFF, 0xE1),  // tooltip background
}};

}  // namespace

// The low byte of a system colour is its index in SystemColors: 15 gives the button face,
// 0xF0F0F0, while 25 and above lie past the table and give black. Other colours just lose their
// top byte.
TColor ColorToRGB(TColor Color) {
  if (Color == clNone || Color == clDefault) return clBlack;
  // The whole mask must be present; a colour that shares only some of its bits is treated as plain
  // RGB.
  if ((Color & clSystemColor) == clSystemColor) {
    const auto Index = static_cast<std::size_t>(Color & 0xFF);
    return Index < SystemColors.size() ? SystemColors[Index] : clBlack;
  }
  return Color & 0xFFFFFF;
}

// Ident is left untouched when no entry matches, so callers must go by the result.
bool ColorToIdent(std::int64_t Color, std::string& Ident) {
  for (const TColorName& Entry : ColorNames) {
    if (Entry.Color == Color) {
      Ident = Entry.Name;
      return true;
    }
  }
  return false;
}

// Several names may lead to one number, so a name need not survive a round trip: "clGrey" reads as
// clGray and ColorToIdent then writes "clGray".
bool IdentToColor(const std::string& Ident, std::int64_t& Color) {
  for (const TColorName& Entry : ColorNames) {
    if (SameText(Ident, Entry.Name)) {
      Color = Entry.Color;
      return true;
    }
  }
  return false;
}

// A colour without a name becomes eight hex digits, for example 0x123456 as "$00123456". The
// unsigned cast keeps a negative value from being printed with a minus sign; StringToColor reads
// this form back.
std::string ColorToString(TColor Color) {
  std::string Ident;
  if (ColorToIdent(Color, Ident)) return Ident;
  return fmt::format("${:08X}", static_cast<std::uint32_t>(Color));
}

// Tries a name first, then hex after '$', then a decimal number.
TColor StringToColor(const std::string& S) {
  std::int64_t Value = 0;
  if (IdentToColor(S, Value)) return static_cast<TColor>(Value);
  try {
    if (!S.empty() && S[0] == '$') {
      std::size_t Used = 0;
      const unsigned long long V = std::stoull(S.substr(1), &Used, 16);
      // Used leaves out the '$', hence the + 1. Trailing text fails here: "$12G" has Used 2 and
      // size 4. The full unsigned range is accepted, because ColorToString writes negative colours
      // as values above 0x7FFFFFFF.
      if (Used + 1 == S.size() && V <= 0xFFFFFFFFull) return static_cast<TColor>(V);
    } else {
      const std::int64_t V = StrToInt(S);
      if (V >= INT32_MIN && V <= INT32_MAX) return static_cast<TColor>(V);
    }
  } catch (const std::exception&) {
  }
  // Range failures fall through to here, and so do the standard exceptions swallowed above (a lone
  // "$" makes stoull throw), so the caller gets one kind of error with the whole text in it.
  throw EConvertError("'" + S + "' is not a valid colour");
}

PTypeInfo TColorTypeInfo() {
  static const TTypeInfo* const Info = [] {
    auto* T = new TTypeInfo();  // type information lives as long as the program
    T->Kind = tkInteger;
    T->Name = "TColor";
    T->OrdType = otSLong;
    T->IntToIdent = ColorToIdent;
    T->IdentToInt = IdentToColor;
    return T;
  }();
  return Info;
}

// ---------------------------------------------------------------------------
// Graphic objects

VCL_IMPLEMENT_CLASS(TGraphicsObject) {}

void TGraphicsObject::Changed() {
  // The setters store the new value before this call, so a handler reads the object as already
  // changed. An unset handler is skipped.
  if (OnChange) OnChange(this);
}

VCL_IMPLEMENT_CLASS(TPen) {
  Published.Property("Color", TColorTypeInfo(), &TPen::Color, &TPen::SetColor).Default(clBlack);
  Published.Property("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
  Published.Property("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
  Published.Property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
  // After Width, whose setting clears it.
  Published.Property("Weight", &TPen::Weight, &TPen::SetWeight).Stored(&TPen::IsWeightStored);
}

void TPen::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}
void TPen::SetMode(TPenMode Value) {
  if (FMode == Value) return;
  FMode = Value;
  Changed();
}
void TPen::SetStyle(TPenStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}
void TPen::SetWidth(int Value) {
  Value = std::max(Value, 1);
  // The same width still counts as a change while a weight is set: with width 1 and weight 0.5,
  // SetWidth(1) has to clear the weight and notify.
  if (FWidth == Value && FWeight == 0) return;
  FWidth = Value;
  FWeight = 0;
  Changed();
}
namespace {
constexpr double MaxPenPoints = 1000;  // a page of ink: beyond it a width means nothing
}  // namespace
void TPen::SetWeight(double Value) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(Value >= 0 && Value <= MaxPenPoints))
    throw EInvalidOperation("Weight must lie in 0.." + FloatToStr(MaxPenPoints) + " points, not " +
                            FloatToStr(Value));
  if (FWeight == Value) return;
  FWeight = Value;
  Changed();
}
int TPen::DeviceWidth(int PixelsPerInch) const {
  if (FWeight == 0) return FWidth;
  return std::max(1, static_cast<int>(std::lround(FWeight * PixelsPerInch / 72)));
}

// Width and weight are copied as a pair; going through SetWidth after the weight would clear it. A
// null or foreign Source fails the cast and goes to the base class.
void TPen::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPen*>(Source)) {
    FColor = P->FColor;
    FMode = P->FMode;
    FStyle = P->FStyle;
    FWidth = P->FWidth;
    FWeight = P->FWeight;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

VCL_IMPLEMENT_CLASS(TBrush) {
  Published.Property("Color", TColorTypeInfo(), &TBrush::Color, &TBrush::SetColor).Default(clWhite);
  Published.Property("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

// Setting the colour the brush already has returns before the style is looked at, so a clear brush
// then stays clear.
void TBrush::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  // A colour on a clear brush makes it solid again, as on the platform.
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* B = dynamic_cast<TBrush*>(Source)) {
    FColor = B->FColor;
    FStyle = B->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

VCL_IMPLEMENT_CLASS(TFont) {
  Published.Property("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET);
  Published.Property("Color", TColorTypeInfo(), &TFont::Color, &TFont::SetColor)
      .Default(clWindowText);
  // Height and Size are two views of one measurement, so neither has a default and each has its
  // own test for whether it is stored.
  Published.Property("Height", &TFont::Height, &TFont::SetHeight)
      .NoDefault()
      .Stored(&TFont::IsHeightStored);
  Published.Property("Name", &TFont::Name, &TFont::SetName);
  Published.Property("Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0);
  Published.Property("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
  Published.Property("Size", &TFont::Size, &TFont::SetSize).NoDefault().Stored(&TFont::IsSizeStored);
  Published.Property("Style", &TFont::Style, &TFont::SetStyle).Default(TFontStyles{});
}

void TFont::SetCharset(TFontCharset Value) {
  if (FCharset == Value) return;
  FCharset = Value;
  Changed();
}
void TFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}
namespace {
// The largest font, in points either way (a negative Size is a cell height):
// beyond it a page is one glyph, and at INT_MIN negating the height overflows.
constexpr int MaxFontPoints = 1000;
}  // namespace

// At 96 pixels per inch the limit is 1000 * 96 / 72, rounded to 1333, so heights from -1333 to
// 1333 pass.
void TFont::SetHeight(int Value) {
  // Rounded as Size converts, so that Size = MaxFontPoints always passes.
  const long double Limit = Round(static_cast<long double>(MaxFontPoints) * FPixelsPerInch / 72);
  // The value is widened before abs because the absolute value of INT_MIN does not fit an int.
  if (std::abs(static_cast<long double>(Value)) > Limit) {
    const auto L = static_cast<long long>(Limit);
    throw EInvalidOperation("Height must lie in " + std::to_string(-L) + ".." + std::to_string(L) +
                            " (" + std::to_string(MaxFontPoints) + " points at " +
                            std::to_string(FPixelsPerInch) + " pixels per inch), not " +
                            std::to_string(Value));
  }
  // A font sized in points goes on even when the height is equal: FPoints must be cleared so that
  // Size follows the height from now on.
  if (FHeight == Value && FPoints == 0) return;
  FHeight = Value;
  FPoints = 0;
  Changed();
}
void TFont::SetName(const std::string& Value) {
  // An empty name is ignored rather than stored, so the font keeps the name it had.
  if (FName == Value || Value.empty()) return;
  FName = Value;
  Changed();
}
void TFont::SetOrientation(int Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  Changed();
}
void TFont::SetPitch(TFontPitch Value) {
  if (FPitch == Value) return;
  FPitch = Value;
  Changed();
}
namespace {
// The sign is turned round: 9 points at 96 per inch give -12, and -9 gives 12, a cell height. The
// product is formed in long double, so it cannot overflow an int.
int HeightOfPoints(int Points, int PixelsPerInch) {
  return -static_cast<int>(Round(static_cast<long double>(Points) * PixelsPerInch / 72));
}
}  // namespace
// Non-zero points are returned exactly as set. Otherwise the size is worked back from the height
// and rounded: -13 at 96 per inch is 9.75 points, so 10.
int TFont::Size() const {
  if (FPoints != 0) return FPoints;
  return static_cast<int>(Round(static_cast<long double>(-FHeight) * 72 / FPixelsPerInch));
}
void TFont::SetSize(int Value) {
  if (Value < -MaxFontPoints || Value > MaxFontPoints)
    throw EInvalidOperation("Size must lie in " + std::to_string(-MaxFontPoints) + ".." +
                            std::to_string(MaxFontPoints) + " points, not " + std::to_string(Value));
  const int Height = HeightOfPoints(Value, FPixelsPerInch);
  // The points alone do not settle it: FPoints is also 0 after SetHeight, and SetSize(0) must then
  // still reset the height.
  if (FPoints == Value && FHeight == Height) return;
  FPoints = Value;
  FHeight = Height;
  Changed();
}
void TFont::SetStyle(TFontStyles Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}
// Points are kept and their height recomputed: 9 points go from -12 at 96 to -18 at 144. A font
// set by Height keeps that height, so its Size reads differently afterwards. The minimum of 1
// keeps the division in Size valid. OnChange is not run.
void TFont::SetPixelsPerInch(int Value) {
  FPixelsPerInch = std::max(Value, 1);
  if (FPoints != 0) FHeight = HeightOfPoints(FPoints, FPixelsPerInch);
}

void TFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TFont*>(Source)) {
    FCharset = F->FCharset;
    FColor = F->FColor;
    FName = F->FName;
    FOrientation = F->FOrientation;
    FPitch = F->FPitch;
    FStyle = F->FStyle;
    FPoints = F->FPoints;
    // The target keeps its own resolution. With equal resolutions the height is copied as it is,
    // without the rounding of a trip through Size; otherwise it is converted, so -16 at 96 is 12
    // points and becomes -32 at 192.
    if (F->FPixelsPerInch == FPixelsPerInch)
      FHeight = F->FHeight;
    else
      FHeight = HeightOfPoints(F->Size(), FPixelsPerInch);
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

// Gives the em height as a fraction: 10 points at 96 per inch is 13.33 here, while FHeight holds
// -13.
double TFont::PixelHeight() const {
  // A size in points is kept exactly, not as the nearest whole unit.
  if (FPoints != 0)
    return std::abs(FPoints) * FPixelsPerInch / 72.0 * (FPoints > 0 ? 1.0 : 5.0 / 6.0);
  if (FHeight < 0) return -FHeight;
  // A positive height is the whole cell; the em is about 5/6 of it.
  if (FHeight > 0) return FHeight * 5.0 / 6.0;
  // Neither size nor height is set: 8 points stand in, 10.67 pixels at 96 per inch.
  return 8.0 * FPixelsPerInch / 72.0;
}
