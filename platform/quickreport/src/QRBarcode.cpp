/*
 * Turns a value into a barcode and draws it inside the control's rectangle. The value is the fixed
 * text or, once a field name is set, the text of that dataset field; libzint encodes it into a
 * vector picture, which is scaled, centred and drawn as filled rectangles and strings. Screen
 * painting and printing share this path and differ in how they treat failure: painting swallows
 * the exception, printing lets it out. The encoder reports problems through a callback that has to
 * throw, which lets each caller word the message with what it knows about the value.
 */
#include "quickreport/QRBarcode.h"

#include <zint.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "QRNames.h"
#include "vcl/ComponentLinks.h"

VCL_IMPLEMENT_CLASS(TQRBarcode) {
  Published.Property("BarcodeType", &TQRBarcode::BarcodeType, &TQRBarcode::SetBarcodeType)
      .Default(bcCode128);
  Published.Property("Text", &TQRBarcode::Text, &TQRBarcode::SetText);
  Published.Property("DataSet", &TQRBarcode::DataSet, &TQRBarcode::SetDataSet);
  Published.Property("DataField", &TQRBarcode::DataField, &TQRBarcode::SetDataField);
  Published.Property("ShowText", &TQRBarcode::ShowText, &TQRBarcode::SetShowText).Default(true);
}

namespace {

const char* TypeName(TQRBarcodeType Type) {
  switch (Type) {
    case bcCode128: return "Code 128";
    case bcEAN13: return "EAN-13";
    case bcQR: return "QR Code";
    case bcDataMatrix: return "Data Matrix";
  }
  // Reached only by a value outside the enumeration, so that a message can still be built.
  return "barcode";
}

// A value as messages quote it: a long one cut after 40 characters (never
// inside a UTF-8 sequence), with its length.
std::string Quoted(const std::string& Value) {
  constexpr std::size_t Shown = 40;
  std::size_t Characters = 0, Cut = Value.size();
  // Only bytes that start a character count, not 10xxxxxx continuation bytes. Cut is set once, at
  // the start of the 41st character, while the count runs on for the message: 41 ASCII characters
  // give Cut = 40, and exactly 40 are quoted whole.
  for (std::size_t I = 0; I < Value.size(); ++I)
    if ((static_cast<unsigned char>(Value[I]) & 0xC0) != 0x80 && Characters++ == Shown) Cut = I;
  if (Characters <= Shown) return "'" + Value + "'";
  return "'" + Value.substr(0, Cut) + "...' (" + std::to_string(Characters) + " characters)";
}

bool IsLinear(TQRBarcodeType Type) { return Type == bcCode128 || Type == bcEAN13; }

// Frees the symbol together with its vector picture, also when a failure throws halfway through
// Encode.
struct TSymbolDelete {
  void operator()(zint_symbol* S) const { ZBarcode_Delete(S); }
};
using TSymbol = std::unique_ptr<zint_symbol, TSymbolDelete>;

// libzint's own reason, without its "Error 123: " in front.
std::string Reason(const zint_symbol* S) {
  std::string Text = S->errtxt;
  if (Text.rfind("Error ", 0) == 0)
    if (const std::size_t Colon = Text.find(": "); Colon != std::string::npos)
      Text.erase(0, Colon + 2);
  return Text;
}

// What zint would accept but an EAN-13 is not: zint pads short numbers into
// other EAN sizes and takes add-ons after a '+'.
std::string EanProblem(const std::string& Value) {
  // The unsigned char matters: isdigit is undefined for the negative values that UTF-8 bytes can
  // have as plain char.
  if (!std::all_of(Value.begin(), Value.end(), [](unsigned char C) { return std::isdigit(C); }))
    return "an EAN-13 holds digits only";
  if (Value.size() != 12 && Value.size() != 13)
    return "an EAN-13 holds 12 digits, or 13 with the check digit";
  return {};
}

// The symbol of Value with its vector picture; bars BarHeight modules tall
// for a linear code (0: libzint's default). Failures go to Fail.
template <typename TFail>
TSymbol Encode(TQRBarcodeType Type, const std::string& Value, bool ShowText, float BarHeight,
               const TFail& Fail) {
  // Fail must not return. The code after each call relies on the check having passed, down to
  // callers that use the vector without testing it.
  if (Value.empty()) Fail("the value is empty");
  if (Type == bcEAN13)
    if (const std::string Problem = EanProblem(Value); !Problem.empty()) Fail(Problem);
  TSymbol S(ZBarcode_Create());
  if (!S) throw EOutOfMemory("Not enough memory to encode a barcode");
  switch (Type) {
    case bcCode128: S->symbology = BARCODE_CODE128; break;
    case bcEAN13: S->symbology = BARCODE_EANX; break;
    case bcQR: S->symbology = BARCODE_QRCODE; break;
    case bcDataMatrix: S->symbology = BARCODE_DATAMATRIX; break;
  }
  S->input_mode = UNICODE_MODE;
  // Makes the light margins part of the picture, so its width and height already include them when
  // it is scaled.
  S->output_options = BARCODE_QUIET_ZONES;
  S->show_hrt = ShowText && IsLinear(Type) ? 1 : 0;
  if (BarHeight > 0) S->height = BarHeight;
  // The length is passed because zint would otherwise stop at a NUL byte; it cannot be 0 here,
  // which zint takes as a request to measure the string itself.
  const int Status = ZBarcode_Encode(S.get(), reinterpret_cast<const unsigned char*>(Value.data()),
                                     static_cast<int>(Value.size()));
  // Codes below ZINT_ERROR are warnings, and the symbol is still usable.
  if (Status >= ZINT_ERROR) Fail(Reason(S.get()));
  if (ZBarcode_Buffer_Vector(S.get(), 0) >= ZINT_ERROR || !S->vector) Fail(Reason(S.get()));
  return S;
}

}  // namespace

TQRBarcode::TQRBarcode(TComponent* AOwner) : TQRPrintable(AOwner) {}

TQRBarcode::~TQRBarcode() { SetDataSet(nullptr); }

void TQRBarcode::SetBarcodeType(TQRBarcodeType Value) {
  if (FBarcodeType == Value) return;
  FBarcodeType = Value;
  Invalidate();
}

void TQRBarcode::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  Invalidate();
}

void TQRBarcode::SetDataSet(TDataSet* Value) {
  if (SetWatchedComponent(this, FDataSet, Value)) Invalidate();
}

void TQRBarcode::SetDataField(const std::string& Value) {
  if (FDataField == Value) return;
  FDataField = Value;
  Invalidate();
}

void TQRBarcode::SetShowText(bool Value) {
  if (FShowText == Value) return;
  FShowText = Value;
  Invalidate();
}

void TQRBarcode::Notification(TComponent* AComponent, TOperation Operation) {
  TQRPrintable::Notification(AComponent, Operation);
  // Without this, Value would read a destroyed dataset.
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

// A field name wins over the fixed text, even when no dataset is set; that case throws instead of
// falling back.
std::string TQRBarcode::Value() const {
  if (FDataField.empty()) return FText;
  if (!FDataSet) throw EInvalidOperation(NameOf(this) + " has a DataField but no DataSet");
  TField* Field = FDataSet->FindField(FDataField);
  if (!Field)
    throw EDatabaseError(NameOf(this) + ": DataField '" + FDataField + "' is not a field of " +
                         NameOf(FDataSet));
  return Field->DisplayText();
}

std::string TQRBarcode::Source() const {
  if (FDataField.empty()) return {};
  return " (field '" + FDataField + "' of " + NameOf(FDataSet) + ", record " +
         std::to_string(FDataSet ? FDataSet->RecNo() : 0) + ")";
}

void TQRBarcode::CheckPrint() {
  if (!FDataField.empty()) {
    if (FDataSet && !FDataSet->Active()) FDataSet->Open();
    // Called only for its exceptions, on a missing dataset or field. Field values change with the
    // record, so they are encoded when each is printed.
    Value();
    return;
  }
  Encode(FBarcodeType, FText, FShowText, 0, [this](const std::string& Why) {
    throw EQRBarcodeError(NameOf(this) + ": the value " + Quoted(FText) + " cannot be encoded as " +
                          TypeName(FBarcodeType) + ": " + Why);
  });
}

void TQRBarcode::DrawCode(TCanvas* ACanvas, const TRect& Bounds, const std::string& Value) const {
  // Also keeps the division by W below from meeting zero.
  if (Bounds.Width() <= 0 || Bounds.Height() <= 0) return;
  auto Fail = [this, &Value](const std::string& Why) {
    throw EQRBarcodeError(NameOf(this) + ": the value " + Quoted(Value) + Source() +
                          " cannot be encoded as " + TypeName(FBarcodeType) + ": " + Why);
  };
  TSymbol S = Encode(FBarcodeType, Value, FShowText, 0, Fail);
  const long double W = Bounds.Width(), H = Bounds.Height();
  if (IsLinear(FBarcodeType)) {
    // The picture's height grows linearly with the bars': two encodings tell
    // how, a third makes bars that give the rectangle's proportions.
    const float Height = S->height;
    const long double Base = S->vector->height;
    TSymbol Taller = Encode(FBarcodeType, Value, FShowText, Height * 2, Fail);
    const long double PerModule = (Taller->vector->height - Base) / Height;
    // The picture height that would give the picture the rectangle's proportions at its present
    // width.
    const long double Wanted = S->vector->width * H / W;
    if (PerModule > 0) {
      // With Height 50, Base 116 and PerModule 2, a picture 200 wide in a 300 by 120 rectangle
      // wants 80, so Bars = 50 + (80 - 116) / 2 = 32. A very flat rectangle could give a negative
      // result, hence the minimum of 1.
      const long double Bars = std::max<long double>(Height + (Wanted - Base) / PerModule, 1);
      // Frees the first symbol, so nothing may point into it across this line; V is bound
      // afterwards.
      S = Encode(FBarcodeType, Value, FShowText, static_cast<float>(Bars), Fail);
    }
  }
  const zint_vector& V = *S->vector;
  if (V.width <= 0 || V.height <= 0) return;
  // One scale for both directions keeps modules square; spare room is split evenly. A 50 by 50
  // picture in 200 by 100 gets scale 2 and starts 50 from the left.
  const long double Scale = std::min(W / V.width, H / V.height);
  const long double Left = Bounds.Left + (W - V.width * Scale) / 2;
  const long double Top = Bounds.Top + (H - V.height * Scale) / 2;
  // Edges are rounded, not widths, so that neighbouring modules meet.
  auto X = [&](long double U) { return static_cast<int>(Round(Left + U * Scale)); };
  auto Y = [&](long double U) { return static_cast<int>(Round(Top + U * Scale)); };

  // Every encoding is done by now, so a value that fails leaves the canvas untouched.
  ACanvas->SaveState();
  ACanvas->IntersectClipRect(Bounds);
  ACanvas->Pen()->SetStyle(psClear);
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->Brush()->SetColor(clWhite);  // the quiet zones must be light
  ACanvas->FillRect(Rect(X(0), Y(0), X(V.width), Y(V.height)));
  ACanvas->Brush()->SetColor(clBlack);
  for (const zint_vector_rect* R = V.rectangles; R; R = R->next)
    ACanvas->FillRect(Rect(X(R->x), Y(R->y), X(R->x + R->width), Y(R->y + R->height)));
  if (V.strings) {
    // Keeps the text's background from painting over the bars.
    ACanvas->Brush()->SetStyle(bsClear);
    TFont* F = ACanvas->Font();
    F->SetName(Font()->Name());
    F->SetStyle({});
    F->SetColor(clBlack);
    for (const zint_vector_string* T = V.strings; T; T = T->next) {
      // A negative height means character height without internal leading; 0 would select a
      // default size, hence at least 1.
      F->SetHeight(-std::max(1, static_cast<int>(Round(T->fsize * Scale))));
      ACanvas->SetTextAlign((T->halign == 1   ? TA_LEFT
                             : T->halign == 2 ? TA_RIGHT
                                              : TA_CENTER) |
                            TA_BASELINE);
      ACanvas->TextOut(X(T->x), Y(T->y), reinterpret_cast<const char*>(T->text));
    }
  }
  ACanvas->RestoreState();
}

void TQRBarcode::Paint() {
  // The screen never fails: a value that cannot be encoded shows as the
  // design outline only, and the print says what is wrong.
  try {
    // Painting does not open a closed dataset, unlike CheckPrint.
    const bool Live = FDataField.empty() || (FDataSet && FDataSet->Active());
    if (Live) DrawCode(Canvas(), ClientRect(), Value());
  } catch (const Exception&) {
  }
  TQRPrintable::Paint();
}

void TQRBarcode::Print(int OfsX, int OfsY) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  // Throws when the dataset or field is missing, so the NULL test below can use FDataSet
  // unchecked.
  const std::string Code = Value();
  // A NULL field (a product without a code) prints no code, as a NULL
  // picture prints no picture; an empty text is still a value it cannot hold.
  if (FDataField.empty() || !FDataSet->FieldByName(FDataField)->IsNull())
    DrawCode(P->GetCanvas(), PrinterRect(OfsX, OfsY), Code);
  TQRPrintable::Print(OfsX, OfsY);
}

void QRBarcode::Initialization() { RegisterClass(TQRBarcode::ClassInfo()); }
