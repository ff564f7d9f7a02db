// TQRBarcode: what a scanner reads back from the printed page (zbarimg on
// the PDF rendered by pdftoppm), where the code lands in its rectangle, its
// human-readable text, values that cannot be encoded, and form streaming.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "Command.h"
#include "PdfText.h"
#include "PngFile.h"
#include "ReportFixture.h"
#include "quickreport/QRBarcode.h"
#include "vcl/Filer.h"
#include "vcldb/SQLite.h"

namespace {

using repchart_test::TPngFile;
using testing::HasSubstr;
using testing::Not;

// The symbols zbarimg finds on the first page of a PDF rendered at 150 dots
// per inch, as "TYPE:data", sorted.
std::vector<std::string> Scan(const std::filesystem::path& Pdf) {
  const std::filesystem::path Png = Pdf.parent_path() / "scan.png";
  RunCommand("pdftoppm -r 150 -png -singlefile '" + Pdf.string() + "' '" +
             (Pdf.parent_path() / "scan").string() + "' 2>&1");
  std::vector<std::string> Symbols;
  std::istringstream In(RunCommand("zbarimg -q --nodbus '" + Png.string() + "' 2>/dev/null").Output);
  for (std::string Line; std::getline(In, Line);)
    if (!Line.empty()) Symbols.push_back(Line);
  std::sort(Symbols.begin(), Symbols.end());
  return Symbols;
}

class Barcodes : public ReportFixture {
 protected:
  Barcodes() {
    Band = AddBand("Detail", rbDetail, 90);
    FeedRecords(1);
  }
  TQRBarcode* Add(const std::string& Name, TQRBarcodeType Type, const std::string& Text,
                  long double Left, long double Top, long double Width, long double Height) {
    auto* B = new TQRBarcode(Form.get());
    B->SetName(Name);
    B->SetParent(Band);
    B->SetBarcodeType(Type);
    B->SetText(Text);
    B->Size()->SetLeft(Left);
    B->Size()->SetTop(Top);
    B->Size()->SetWidth(Width);
    B->Size()->SetHeight(Height);
    return B;
  }
  // The page at Dpi dots per inch, printed by the engine.
  TPngFile PrintPage(int Dpi) {
    auto Files = Report->ExportPages(Dir / "page", Dpi);
    EXPECT_EQ(Files.size(), 1u);
    return TPngFile(Files.at(0));
  }
  // The box of dark pixels inside a rectangle in millimetres, in millimetres.
  static TRect DarkBox(const TPngFile& Page, int Dpi, double L, double T, double R, double B) {
    auto Dots = [Dpi](double MM) { return static_cast<int>(MM / 25.4 * Dpi); };
    TRect Box{1 << 30, 1 << 30, -1, -1};
    for (int Y = Dots(T); Y < Dots(B); ++Y)
      for (int X = Dots(L); X < Dots(R); ++X)
        if (Page.Pixel(X, Y).R < 128) {
          Box.Left = std::min(Box.Left, X);
          Box.Top = std::min(Box.Top, Y);
          Box.Right = std::max(Box.Right, X + 1);
          Box.Bottom = std::max(Box.Bottom, Y + 1);
        }
    auto MM = [Dpi](int D) { return static_cast<int>(D * 25.4 / Dpi + 0.5); };
    return Rect(MM(Box.Left), MM(Box.Top), MM(Box.Right), MM(Box.Bottom));
  }
  // The report over a table codes(n, code) of Rows (SQL VALUES), selected by
  // Sql as query "Codes", with an EAN-13 code "Ean" of its field code.
  TSQLiteQuery* EanPerRecord(const std::string& Rows, const std::string& Sql) {
    const auto Db = Dir / "codes.db";
    sqlite3* H = nullptr;
    sqlite3_open(Db.c_str(), &H);
    sqlite3_exec(
        H, ("CREATE TABLE codes(n INTEGER, code TEXT); INSERT INTO codes VALUES " + Rows).c_str(),
        nullptr, nullptr, nullptr);
    sqlite3_close(H);
    auto* Conn = new TSQLiteConnection(Form.get());
    Conn->SetDatabaseName(Db.string());
    auto* Query = new TSQLiteQuery(Form.get());
    Query->SetName("Codes");
    Query->SetConnection(Conn);
    Query->SQL()->SetText(Sql);
    Report->SetDataSet(Query);
    Band->Size()->SetHeight(40);
    TQRBarcode* Ean = Add("Ean", bcEAN13, "", 10, 5, 60, 30);
    Ean->SetDataSet(Query);
    Ean->SetDataField("code");
    return Query;
  }
  TQRBand* Band;
};

TEST_F(Barcodes, AScannerReadsEachCodeFromThePrintedPdf) {
  Add("Qr", bcQR, "Order 10042 - Müller GmbH", 0, 0, 40, 40);
  Add("Code", bcCode128, "ORD-10042", 60, 0, 80, 25);
  Add("Ean", bcEAN13, "400638133393", 0, 50, 60, 30);
  const auto Pdf = Dir / "codes.pdf";
  Report->Print(Pdf);
  EXPECT_EQ(Scan(Pdf), (std::vector<std::string>{"CODE-128:ORD-10042", "EAN-13:4006381333931",
                                                 "QR-Code:Order 10042 - Müller GmbH"}));
}

// zbarimg of Debian 12 reads no Data Matrix: the modules on the page are
// compared with the ones libzint lays out for the value.
TEST_F(Barcodes, DataMatrixModulesLandOnTheirGrid) {
  const std::string Value = "ORD-10042";
  Add("Matrix", bcDataMatrix, Value, 20, 10, 30, 30);
  constexpr int Dpi = 200;
  const TPngFile Page = PrintPage(Dpi);
  zint_symbol* S = ZBarcode_Create();
  S->symbology = BARCODE_DATAMATRIX;
  S->output_options = BARCODE_QUIET_ZONES;
  ASSERT_LT(ZBarcode_Encode(S, reinterpret_cast<const unsigned char*>(Value.data()),
                            static_cast<int>(Value.size())),
            ZINT_ERROR);
  ASSERT_LT(ZBarcode_Buffer_Vector(S, 0), ZINT_ERROR);
  const float Units = S->vector->width;  // square, quiet zones included
  ASSERT_EQ(S->vector->height, Units);
  const double Module = 30.0 * S->vector->rectangles->width / Units;  // the side of a module, mm
  const int Count = static_cast<int>(30.0 / Module + 0.5);
  int Dark = 0;
  for (int Row = 0; Row < Count; ++Row)
    for (int Col = 0; Col < Count; ++Col) {
      const float U = (Col + 0.5f) * Units / Count, V = (Row + 0.5f) * Units / Count;
      bool Expected = false;
      for (const zint_vector_rect* R = S->vector->rectangles; R; R = R->next)
        Expected = Expected || (U > R->x && U < R->x + R->width && V > R->y && V < R->y + R->height);
      // The printable's corner is 10 mm margin + (20, 10) mm.
      const double X = 30 + (Col + 0.5) * Module, Y = 20 + (Row + 0.5) * Module;
      const bool Printed =
          Page.Pixel(static_cast<int>(X / 25.4 * Dpi), static_cast<int>(Y / 25.4 * Dpi)).R < 128;
      EXPECT_EQ(Printed, Expected) << "module " << Row << ", " << Col;
      Dark += Expected;
    }
  EXPECT_GT(Dark, Count);
  ZBarcode_Delete(S);
}

TEST_F(Barcodes, LinearCodesFillTheirRectangleAndSquareCodesStaySquareInTheMiddle) {
  Add("Code", bcCode128, "ORD-10042", 0, 0, 80, 20)->SetShowText(false);
  Add("Qr", bcQR, "10042", 100, 0, 60, 30);
  constexpr int Dpi = 100;
  const TPngFile Page = PrintPage(Dpi);
  // Bars from top to bottom; the quiet zones (10 modules each side) white.
  const TRect Code = DarkBox(Page, Dpi, 10, 10, 90, 30);
  EXPECT_EQ(Code.Top, 10);
  EXPECT_EQ(Code.Bottom, 30);
  EXPECT_GT(Code.Left, 12);
  EXPECT_LT(Code.Right, 88);
  // 30 mm high, centred across 60 mm: 15 mm left and right, less the quiet zone.
  const TRect Qr = DarkBox(Page, Dpi, 110, 10, 170, 40);
  EXPECT_EQ(Qr.Width(), Qr.Height());
  EXPECT_EQ(Qr.Left - 110, 170 - Qr.Right);
  EXPECT_GT(Qr.Left, 125);
}

TEST_F(Barcodes, ShowTextPrintsTheValueUnderALinearCode) {
  TQRBarcode* Code = Add("Code", bcCode128, "ORD-10042", 0, 0, 80, 20);
  TQRBarcode* Ean = Add("Ean", bcEAN13, "400638133393", 0, 30, 60, 30);
  const auto Pdf = Dir / "text.pdf";
  Report->Print(Pdf);
  auto Pages = PdfPages(Pdf);
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_THAT(Pages[0], HasSubstr("ORD-10042"));
  EXPECT_THAT(Pages[0], HasSubstr("006381"));
  EXPECT_THAT(Pages[0], HasSubstr("333931"));
  Code->SetShowText(false);
  Ean->SetShowText(false);
  Report->Print(Pdf);
  Pages = PdfPages(Pdf);
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_THAT(Pages[0], Not(HasSubstr("ORD")));
  EXPECT_THAT(Pages[0], Not(HasSubstr("006381")));
}

struct TInvalidCase {
  const char* Name;
  TQRBarcodeType Type;
  std::string Value;
  const char* Shown;     // the value as the message shows it
  const char* Expected;  // after "Code: the value <shown> cannot be encoded as "
};
void PrintTo(const TInvalidCase& C, std::ostream* Out) { *Out << C.Name; }

class InvalidValue : public Barcodes, public testing::WithParamInterface<TInvalidCase> {};

TEST_P(InvalidValue, IsAnErrorNamingPrintableAndValueBeforeAnythingIsWritten) {
  const TInvalidCase& C = GetParam();
  Add("Code", C.Type, C.Value, 0, 0, 60, 30);
  const auto Pdf = Dir / "out.pdf";
  try {
    Report->Print(Pdf);
    FAIL() << "printed";
  } catch (const EQRBarcodeError& E) {
    EXPECT_EQ(std::string(E.what()),
              std::string("Code: the value ") + C.Shown + " cannot be encoded as " + C.Expected);
  }
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

INSTANTIATE_TEST_SUITE_P(
    Values, InvalidValue,
    testing::Values(TInvalidCase{"LetterInEan", bcEAN13, "40063A133393", "'40063A133393'",
                                 "EAN-13: an EAN-13 holds digits only"},
                    TInvalidCase{"ShortEan", bcEAN13, "12345", "'12345'",
                                 "EAN-13: an EAN-13 holds 12 digits, or 13 with the check digit"},
                    TInvalidCase{"WrongCheckDigit", bcEAN13, "4006381333932", "'4006381333932'",
                                 "EAN-13: Invalid check digit '2', expecting '1'"},
                    TInvalidCase{"LongCode128", bcCode128, std::string(200, 'A'),
                                 "'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...' (200 characters)",
                                 "Code 128: Input too long (160 character maximum)"},
                    TInvalidCase{"LongQr", bcQR, std::string(8000, '7') + "ü",
                                 "'7777777777777777777777777777777777777777...' (8001 characters)",
                                 "QR Code: Input too long for selected error correction level"},
                    TInvalidCase{"EmptyMatrix", bcDataMatrix, "", "''",
                                 "Data Matrix: the value is empty"}),
    [](const testing::TestParamInfo<TInvalidCase>& I) { return I.param.Name; });

TEST_F(Barcodes, AFieldsValueIsEncodedPerRecordAndABadOneNamesFieldAndRecord) {
  TSQLiteQuery* Query = EanPerRecord("(1, '400638133393'), (2, '978014300723'), (3, '97801X')",
                                     "SELECT n, code FROM codes WHERE n <= :last ORDER BY n");
  Query->ParamByName("last")->SetAsInteger(2);
  const auto Pdf = Dir / "codes.pdf";
  Report->Print(Pdf);
  EXPECT_EQ(Scan(Pdf), (std::vector<std::string>{"EAN-13:4006381333931", "EAN-13:9780143007234"}));

  Query->Close();
  Query->ParamByName("last")->SetAsInteger(3);
  std::filesystem::remove(Pdf);
  EXPECT_THAT([&] { Report->Print(Pdf); },
              testing::ThrowsMessage<EQRBarcodeError>(
                  "Report: Ean: the value '97801X' (field 'code' of Codes, record 3) cannot be "
                  "encoded as EAN-13: an EAN-13 holds digits only"));
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

// A record whose field is NULL (a product without a code) prints no code,
// as a NULL picture prints no picture; the others print theirs.
TEST_F(Barcodes, ANullFieldPrintsNoCode) {
  EanPerRecord("(1, NULL), (2, '400638133393'), (3, NULL)", "SELECT n, code FROM codes ORDER BY n");
  const auto Pdf = Dir / "codes.pdf";
  Report->Print(Pdf);
  EXPECT_EQ(Scan(Pdf), (std::vector<std::string>{"EAN-13:4006381333931"}));
}

TEST_F(Barcodes, StreamInForms) {
  TQRBarcode* Qr = Add("OrderCode", bcQR, "10042", 0, 0, 30, 30);
  Qr->SetShowText(false);
  const std::string Text = WriteComponentBytes(Form.get(), sofText);
  EXPECT_THAT(Text, HasSubstr("object OrderCode: TQRBarcode"));
  EXPECT_THAT(Text, HasSubstr("BarcodeType = bcQR"));
  EXPECT_THAT(Text, HasSubstr("Text = '10042'"));
  EXPECT_THAT(Text, HasSubstr("ShowText = False"));
  auto Copy = MakeOwned<TForm>(nullptr);
  ReadComponentBytes(Text, Copy.get(), "copy");
  auto* Read = As<TQRBarcode>(Copy->FindComponent("OrderCode"));
  EXPECT_EQ(Read->BarcodeType(), bcQR);
  EXPECT_EQ(Read->Text(), "10042");
  EXPECT_FALSE(Read->ShowText());
  EXPECT_EQ(WriteComponentBytes(Copy.get(), sofText), Text);
}

}  // namespace
