// TQRBarcode prints a barcode of its Text, or of a field of the current
// record (DataSet, DataField): Code 128, EAN-13, QR Code or Data Matrix,
// encoded by libzint and drawn as vector rectangles scaled into the
// printable's Size, quiet zones included. A linear code fills the
// rectangle's width and height (its bars grow taller, its modules keep their
// proportions) and, with ShowText, carries its human-readable text below;
// a two-dimensional code is the largest square of modules that fits, centred.
//
// A value that the code cannot hold (a letter in an EAN-13, too long a text,
// an empty value) is an EQRBarcodeError naming the printable and the value
// (and the field and record for a field's value). A fixed Text is checked
// before a print writes anything.
#pragma once

#include <cstdint>
#include <string>

#include "quickreport/QuickRpt.h"
#include "quickreport/quickreport_export.h"

// New values go at the end: forms store the names, but code may keep ordinals.
VCL_ENUM(TQRBarcodeType, std::uint8_t, bcCode128, bcEAN13, bcQR, bcDataMatrix)

VCL_EXCEPTION(EQRBarcodeError, Exception);

class QUICKREPORT_EXPORT TQRBarcode : public TQRPrintable {
  VCL_DECLARE_CLASS(TQRBarcode, TQRPrintable)
 public:
  explicit TQRBarcode(TComponent* AOwner);
  ~TQRBarcode() override;

  TQRBarcodeType BarcodeType() const { return FBarcodeType; }
  void SetBarcodeType(TQRBarcodeType Value);
  // The value when no DataField is set.
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  const std::string& DataField() const { return FDataField; }
  void SetDataField(const std::string& Value);
  // The human-readable text under a linear code (on by default).
  bool ShowText() const { return FShowText; }
  void SetShowText(bool Value);

  // The value to encode now: the field's text on the current record when a
  // DataField is set, else Text. EInvalidOperation/EDatabaseError naming
  // this printable when the field cannot be found.
  std::string Value() const;
  // Checks the field, or encodes a fixed Text.
  void CheckPrint() override;

  void Paint() override;
  void Print(int OfsX, int OfsY) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // What an error says about where the value came from.
  std::string Source() const;
  void DrawCode(TCanvas* ACanvas, const TRect& Bounds, const std::string& Value) const;

  TQRBarcodeType FBarcodeType = bcCode128;
  std::string FText;
  TDataSet* FDataSet = nullptr;
  std::string FDataField;
  bool FShowText = true;
};

namespace QRBarcode {
// Registers TQRBarcode for form streaming.
QUICKREPORT_EXPORT void Initialization();
}  // namespace QRBarcode
