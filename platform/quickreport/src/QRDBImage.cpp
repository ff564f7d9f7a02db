/*
 * Draws the picture held in a dataset field, on screen and on the report's printer. Both paths
 * decode the field's bytes anew through FieldPicture(), place the result with PictureRect() and
 * draw it clipped in DrawPicture(); they differ in canvas, scale and handling of errors. The
 * setters repaint only on a real change. The dataset is a separate component that may be destroyed
 * first, so the pointer to it is dropped on notice of its removal.
 */
#include "quickreport/QRDBImage.h"

#include <algorithm>

#include "QRNames.h"
#include "vcl/ComponentLinks.h"

VCL_IMPLEMENT_CLASS(TQRDBImage) {
  Published.Property("DataSet", &TQRDBImage::DataSet, &TQRDBImage::SetDataSet);
  Published.Property("DataField", &TQRDBImage::DataField, &TQRDBImage::SetDataField);
  Published.Property("Stretch", &TQRDBImage::Stretch, &TQRDBImage::SetStretch).Default(false);
  Published.Property("Center", &TQRDBImage::Center, &TQRDBImage::SetCenter).Default(false);
  Published.Property("KeepAspect", &TQRDBImage::KeepAspect, &TQRDBImage::SetKeepAspect)
      .Default(false);
}

TQRDBImage::TQRDBImage(TComponent* AOwner) : TQRPrintable(AOwner) {}

TQRDBImage::~TQRDBImage() { SetDataSet(nullptr); }

void TQRDBImage::SetDataSet(TDataSet* Value) {
  if (SetWatchedComponent(this, FDataSet, Value)) Invalidate();
}

void TQRDBImage::SetDataField(const std::string& Value) {
  if (FDataField == Value) return;
  FDataField = Value;
  Invalidate();
}

void TQRDBImage::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Invalidate();
}

void TQRDBImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  Invalidate();
}

void TQRDBImage::SetKeepAspect(bool Value) {
  if (FKeepAspect == Value) return;
  FKeepAspect = Value;
  Invalidate();
}

// Clears the pointer when the dataset goes away first; without this, later painting would follow a
// dangling pointer.
void TQRDBImage::Notification(TComponent* AComponent, TOperation Operation) {
  TQRPrintable::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

TField* TQRDBImage::GetField() const { return PrintedField(this, FDataSet, FDataField); }

// Opens a closed dataset before the field is looked up. The field itself is not needed here, so
// the lookup's result is dropped.
void TQRDBImage::CheckPrint() {
  if (FDataSet && !FDataSet->Active()) FDataSet->Open();
  GetField();
}

// Returns nullptr for a NULL or empty field, which callers take as nothing to draw. Undecodable
// data throws instead, under the same exception type but with the component, field and record
// named.
TOwned<TPicture> TQRDBImage::FieldPicture() const {
  const TDBValue& Value = GetField()->CurrentValue();
  if (Value.IsNull() || Value.Text.empty()) return nullptr;
  auto Picture = MakeOwned<TPicture>();
  auto Where = [this] {
    return NameOf(this) + ": the picture in field '" + FDataField + "' of " + NameOf(FDataSet) +
           ", record " + std::to_string(FDataSet->RecNo()) + ", ";
  };
  try {
    Picture->LoadFromBytes(
        {reinterpret_cast<const std::uint8_t*>(Value.Text.data()), Value.Text.size()});
  } catch (const EInvalidGraphic& E) {
    throw EInvalidGraphic(Where() + "cannot be read: " + E.Message());
  } catch (const EOutOfMemory& E) {
    throw EOutOfMemory(Where() + "is too large: " + E.Message());
  }
  return Picture;
}

// With both Stretch and KeepAspect, a 400x100 picture in 200x100 bounds gets Fit = min(0.5, 1) =
// 0.5 and becomes 200x50; Center then moves it down by 25.
TRect TQRDBImage::PictureRect(const TRect& Bounds, int Width, int Height,
                              long double PixelsPerPicturePixel) const {
  if (FStretch && !FKeepAspect) return Bounds;
  long double Scale = PixelsPerPicturePixel;
  if (FKeepAspect && Width > 0 && Height > 0) {
    const long double Fit = std::min(static_cast<long double>(Bounds.Width()) / Width,
                                     static_cast<long double>(Bounds.Height()) / Height);
    // Without Stretch the picture may shrink to fit but never grows: a Fit of 2 against a Scale of
    // 1 leaves Scale at 1.
    if (FStretch || Fit < Scale) Scale = Fit;
  }
  const int W = static_cast<int>(Round(Width * Scale));
  const int H = static_cast<int>(Round(Height * Scale));
  int X = Bounds.Left;
  int Y = Bounds.Top;
  if (FCenter) {
    // The offset is negative when the picture is wider than the bounds, so the overflow is split
    // evenly between both sides.
    X += (Bounds.Width() - W) / 2;
    Y += (Bounds.Height() - H) / 2;
  }
  return ::Bounds(X, Y, W, H);
}

void TQRDBImage::DrawPicture(TCanvas* ACanvas, const TRect& Bounds, TGraphic* Picture,
                             long double PixelsPerPicturePixel) const {
  if (!Picture || Picture->Empty()) return;
  ACanvas->SaveState();
  // An unscaled picture can be larger than its bounds; the clip keeps it off its neighbours, and
  // restoring the state lifts the clip again.
  ACanvas->IntersectClipRect(Bounds);
  ACanvas->StretchDraw(PictureRect(Bounds, Picture->Width(), Picture->Height(),
                                   PixelsPerPicturePixel),
                       Picture);
  ACanvas->RestoreState();
}

void TQRDBImage::Paint() {
  // The screen shows the current record's picture where there is one and
  // never fails: the print says what is wrong.
  if (FDataSet && FDataSet->Active() && FDataSet->FindField(FDataField)) {
    try {
      if (TOwned<TPicture> Picture = FieldPicture())
        DrawPicture(Canvas(), ClientRect(), Picture->Graphic(), ScreenScale());
    } catch (const Exception&) {
    }
  }
  TQRPrintable::Paint();
}

void TQRDBImage::Print(int OfsX, int OfsY) {
  TQRPrinter* P = QRPrinter();
  if (!P) throw EInvalidOperation(NameOf(this) + " has no printer to print on");
  if (TOwned<TPicture> Picture = FieldPicture())
    DrawPicture(P->GetCanvas(), PrinterRect(OfsX, OfsY), Picture->Graphic(),
                static_cast<long double>(P->Resolution()) / QRScreenPixelsPerInch);
  TQRPrintable::Print(OfsX, OfsY);
}

void QRDBImage::Initialization() { RegisterClass(TQRDBImage::ClassInfo()); }
