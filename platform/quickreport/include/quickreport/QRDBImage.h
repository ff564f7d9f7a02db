// TQRDBImage prints the picture held by a BLOB field of the current record:
// PNG, JPEG or BMP, told apart by their content. A NULL or empty value
// prints nothing; bytes that are no picture stop the print with an error
// naming the printable, the field and the record. Pictures reach a PDF page
// as images at their own resolution, never resampled.
//
// Placement inside the printable's Size:
//   Stretch             fills the whole rectangle;
//   Stretch, KeepAspect the largest size of the picture's proportions that fits;
//   KeepAspect alone    the natural size, shrunk like the above if it is larger;
//   neither             the natural size (a pixel is a screen pixel, 1/96 in),
//                       cut at the rectangle's edges.
// Center puts the picture in the middle of the rectangle, else at its top left.
#pragma once

#include <string>

#include "quickreport/QuickRpt.h"
#include "quickreport/quickreport_export.h"

class QUICKREPORT_EXPORT TQRDBImage : public TQRPrintable {
  VCL_DECLARE_CLASS(TQRDBImage, TQRPrintable)
 public:
  explicit TQRDBImage(TComponent* AOwner);
  ~TQRDBImage() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  const std::string& DataField() const { return FDataField; }
  void SetDataField(const std::string& Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool KeepAspect() const { return FKeepAspect; }
  void SetKeepAspect(bool Value);

  // The field to print. EInvalidOperation naming this printable when it has
  // no dataset or no field name, EDatabaseError when the field does not exist.
  TField* GetField() const;
  // Opens the dataset and checks the field.
  void CheckPrint() override;
  // The picture of the current record, or null when the value is NULL or
  // empty. EInvalidGraphic naming this printable, the field and the record
  // number when the bytes are no picture that can be read.
  TOwned<TPicture> FieldPicture() const;

  // Where a picture of Width x Height pixels lands in Bounds when a picture
  // pixel is PixelsPerPicturePixel canvas units at its natural size.
  TRect PictureRect(const TRect& Bounds, int Width, int Height,
                    long double PixelsPerPicturePixel) const;

  void Paint() override;
  void Print(int OfsX, int OfsY) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void DrawPicture(TCanvas* ACanvas, const TRect& Bounds, TGraphic* Picture,
                   long double PixelsPerPicturePixel) const;

  TDataSet* FDataSet = nullptr;
  std::string FDataField;
  bool FStretch = false;
  bool FCenter = false;
  bool FKeepAspect = false;
};

namespace QRDBImage {
// Registers TQRDBImage for form streaming.
QUICKREPORT_EXPORT void Initialization();
}  // namespace QRDBImage
