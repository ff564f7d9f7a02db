// TQRDBImage over a table of pictures: one picture per record in any of
// the formats, nothing for NULL, an error naming field and record for bytes
// that are no picture, the placement rules, and pictures kept whole in a PDF.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <optional>

#include "JpegFile.h"
#include "PdfDocument.h"
#include "PngFile.h"
#include "ReportFixture.h"
#include "StoredReport.h"
#include "quickreport/QRDBImage.h"
#include "vcl/Filer.h"
#include "vcldb/SQLite.h"

namespace {

using repchart_test::TPngFile;
using repchart_test::TRgba;
using testing::HasSubstr;
using testing::Not;

// Prints pictures stored as BLOBs and checks what reaches the page. The fixture sets up a query
// and one 30 mm square image on a detail band; a test first calls Store to create the table, then
// prints. Placement and colour are judged by sampling dots of a page exported as PNG, where
// printing and sampling must use this same resolution. How pictures are kept in a PDF is read from
// pdfimages, and broken data or wrong fields from the exception's text. The final test loads a
// complete form text through StoredReport instead.
constexpr int Dpi = 100;  // PNG pages: 1 mm = 3.937 dots

// Makes a W by H pixel picture of one colour, as PNG bytes or else as a bitmap file. With a single
// colour, any dot sampled inside the picture has a known value.
std::vector<std::uint8_t> Solid(int W, int H, TColor Color, bool Png) {
  TBitmap B(W, H);
  B.Canvas()->Brush()->SetColor(Color);
  B.Canvas()->FillRect(Rect(0, 0, W, H));
  return Png ? B.SaveToPngBytes() : B.SaveToBytes();
}

// Compares channel by channel. The default of 16 leaves room for JPEG, which does not keep colours
// exactly: for 0xC0, or 192, it accepts 176 to 208.
bool Near(const TRgba& C, int R, int G, int B, int Tolerance = 16) {
  return std::abs(C.R - R) <= Tolerance && std::abs(C.G - G) <= Tolerance &&
         std::abs(C.B - B) <= Tolerance;
}
// Much tighter than Near's default, so that a faint trace of a picture does not pass for blank
// paper.
bool IsWhite(const TRgba& C) { return Near(C, 255, 255, 255, 2); }

class DBImage : public ReportFixture {
 protected:
  DBImage() {
    // Only the path is set here. The file comes with Store, so the query must not be opened before
    // that.
    Db = Dir / "pictures.db";
    Conn = new TSQLiteConnection(Form.get());
    Conn->SetName("Conn");
    Conn->SetDatabaseName(Db.string());
    Query = new TSQLiteQuery(Form.get());
    Query->SetName("Pictures");
    Query->SetConnection(Conn);
    Query->SQL()->SetText("SELECT n, img FROM pictures ORDER BY n");
    Report->SetDataSet(Query);
    Band = AddBand("Detail", rbDetail, 30);
    Image = new TQRDBImage(Form.get());
    Image->SetName("Photo");
    Image->SetParent(Band);
    Image->SetDataSet(Query);
    Image->SetDataField("img");
    // With the 10 mm page margin the image covers 30 to 60 mm across the paper. It is as high as
    // its band, so the pictures of successive records follow without a gap.
    Image->Size()->SetLeft(20);
    Image->Size()->SetTop(0);
    Image->Size()->SetWidth(30);
    Image->Size()->SetHeight(30);
  }

  // The table holds one row per picture, numbered from 1; nullopt is NULL.
  void Store(const std::vector<std::optional<std::vector<std::uint8_t>>>& Pictures) {
    // Call this once in a test, before printing: the numbering starts at 1 again on each call, and
    // the query sorts by it.
    sqlite3* H = nullptr;
    ASSERT_EQ(sqlite3_open(Db.c_str(), &H), SQLITE_OK);
    sqlite3_exec(H, "CREATE TABLE pictures(n INTEGER, img BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(H, "INSERT INTO pictures VALUES (?, ?)", -1, &S, nullptr);
    for (std::size_t I = 0; I < Pictures.size(); ++I) {
      sqlite3_bind_int(S, 1, static_cast<int>(I + 1));
      // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does not
      // depend on how long the vector lives.
      if (Pictures[I])
        sqlite3_bind_blob(S, 2, Pictures[I]->data(), static_cast<int>(Pictures[I]->size()),
                          SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(S, 2);
      EXPECT_EQ(sqlite3_step(S), SQLITE_DONE);
      // A statement that has been stepped must be reset before new values can be bound to it for
      // the next row.
      sqlite3_reset(S);
    }
    // The statement has to be finalized first; sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(S);
    sqlite3_close(H);
  }

  TPngFile PrintPage() {
    auto Files = Report->ExportPages(Dir / "page", Dpi);
    // The sampling works on one page, so a test must keep its records to what fits there. A second
    // page would be reported here instead of going unnoticed.
    EXPECT_EQ(Files.size(), 1u);
    return TPngFile(Files.at(0));
  }
  // The colour at (X, Y) millimetres from the paper's corner.
  static TRgba At(const TPngFile& Page, double XMM, double YMM) {
    // Millimetres become dots, rounded down: 45 mm is 45 / 25.4 * 100 = 177.2, so dot 177. Test
    // points keep clear of the picture's edges, where rounding could decide the result.
    return Page.Pixel(static_cast<int>(XMM / 25.4 * Dpi), static_cast<int>(YMM / 25.4 * Dpi));
  }

  std::filesystem::path Db;
  TSQLiteConnection* Conn;
  TSQLiteQuery* Query;
  TQRBand* Band;
  TQRDBImage* Image;
};

TEST_F(DBImage, PrintsEachRecordsPictureWhateverItsFormatAndNothingForNull) {
  // The rows mix a PNG, a NULL, a JPEG and a bitmap, so the format has to be recognised from each
  // record's own bytes. The row after a NULL also shows that no picture is carried over from an
  // earlier record.
  Store({Solid(8, 8, clRed, true), std::nullopt,
         repchart_test::JpegBytes(8, 8, [](int, int) { return 0x00C000u; }),
         Solid(8, 8, clBlue, false), std::vector<std::uint8_t>{}});
  // At natural size 8 pixels are about 2 mm, and the samples at the middle of each band would miss
  // them.
  Image->SetStretch(true);
  const TPngFile Page = PrintPage();
  // Band N (from 0) starts 10 + 30 N mm down; the picture spans 30..60 mm across.
  EXPECT_TRUE(Near(At(Page, 45, 25), 255, 0, 0));
  // Each sample is 15 mm into its band: record 2 starts at 10 + 30 = 40 mm, so its middle is at
  // 55.
  EXPECT_TRUE(IsWhite(At(Page, 45, 55)));  // NULL
  EXPECT_TRUE(Near(At(Page, 45, 85), 0, 0xC0, 0));
  EXPECT_TRUE(Near(At(Page, 45, 115), 0, 0, 255));
  EXPECT_TRUE(IsWhite(At(Page, 45, 145)));  // an empty value
  EXPECT_TRUE(IsWhite(At(Page, 62, 25)));   // right of the printable
}

// Bytes that are no readable picture, with the end of the message they should cause. Name becomes
// part of the test's name, so it has to be unique and made of letters and digits.
struct TBrokenCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
  const char* Reason;
};
// GoogleTest uses this to show the parameter; a failing case then appears by name and not as a
// dump of its fields.
void PrintTo(const TBrokenCase& C, std::ostream* Out) { *Out << C.Name; }

// Keeps the first Keep bytes, as if the data had been cut off. Keep must be smaller than the data,
// since resize would otherwise pad it with zeros.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> Bytes, std::size_t Keep) {
  Bytes.resize(Keep);
  return Bytes;
}

class BrokenPicture : public DBImage, public testing::WithParamInterface<TBrokenCase> {};

TEST_P(BrokenPicture, StopsThePrintNamingPrintableFieldAndRecord) {
  // Two good pictures come first, so the message must count records from 1 and name the third, and
  // the print has to fail after some records have already been laid out without leaving a file.
  Store({Solid(4, 4, clRed, true), Solid(4, 4, clRed, true), GetParam().Bytes});
  const auto Pdf = Dir / "broken.pdf";
  try {
    Report->Print(Pdf);
    FAIL() << "printed";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.what()),
              std::string("Report: Photo: the picture in field 'img' of Pictures, record 3, ") +
                  GetParam().Reason);
  }
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

// The cuts leave the start of each file intact, so the format is recognised and its own reader
// reports the damage. For the PNG, 40 bytes hold the 8-byte signature and the 25-byte header
// chunk, and the next chunk breaks off after 7 bytes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenPicture,
    testing::Values(
        TBrokenCase{"Text", {'a', 'b', 'c'}, "cannot be read: Unknown picture format"},
        TBrokenCase{"CutPng", Cut(Solid(4, 4, clRed, true), 40),
                    "cannot be read: PNG image is not valid: a chunk is cut short"},
        TBrokenCase{"CutJpeg",
                    Cut(repchart_test::JpegBytes(16, 16, [](int X, int) { return X * 0x0F0F0Fu; }),
                        200),
                    "cannot be read: JPEG image is not valid: Premature end of JPEG file"},
        TBrokenCase{"CutBmp", Cut(Solid(4, 4, clRed, false), 60),
                    "cannot be read: Bitmap image is not valid: the data ends early"}),
    [](const testing::TestParamInfo<TBrokenCase>& I) { return I.param.Name; });

// Placement of a 40 x 20 pixel picture (10.6 x 5.3 mm at 96 per inch) or a
// large one of 400 x 200 in the 30 x 30 mm printable at (30, 10) mm.
struct TPlaceCase {
  const char* Name;
  // Large chooses the 400 x 200 picture instead of the 40 x 20 one; the other three are the
  // image's properties of the same names.
  bool Stretch, Center, KeepAspect, Large;
  // Blue points must be covered by the picture and White points left blank. Together they bracket
  // its edges, so a picture that is too large fails as well as one that is too small or shifted.
  std::vector<std::pair<double, double>> Blue;   // mm inside the printable
  std::vector<std::pair<double, double>> White;  // mm inside the printable
};
void PrintTo(const TPlaceCase& C, std::ostream* Out) { *Out << C.Name; }

class Placement : public DBImage, public testing::WithParamInterface<TPlaceCase> {};

TEST_P(Placement, FollowsStretchCenterAndKeepAspect) {
  const TPlaceCase& C = GetParam();
  Store({C.Large ? Solid(400, 200, clBlue, true) : Solid(40, 20, clBlue, true)});
  Image->SetStretch(C.Stretch);
  Image->SetCenter(C.Center);
  Image->SetKeepAspect(C.KeepAspect);
  const TPngFile Page = PrintPage();
  // Points count from the printable's corner, which lies at (30, 10) mm on the paper: (1, 1) is
  // sampled at (31, 11).
  for (auto [X, Y] : C.Blue)
    EXPECT_TRUE(Near(At(Page, 30 + X, 10 + Y), 0, 0, 255)) << "blue at " << X << ", " << Y;
  for (auto [X, Y] : C.White)
    EXPECT_TRUE(IsWhite(At(Page, 30 + X, 10 + Y))) << "white at " << X << ", " << Y;
  // One millimetre right of the printable's edge at 60 mm. This matters most for the large picture
  // at natural size, which would run on to 135 mm if it were not cut.
  EXPECT_TRUE(IsWhite(At(Page, 61, 12)));  // never past the printable
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Placement,
    testing::Values(
        // Natural size at the top left: 10.6 x 5.3 mm.
        TPlaceCase{"Natural", false, false, false, false, {{1, 1}, {9.5, 4.5}}, {{12, 1}, {1, 7}}},
        TPlaceCase{"Centred", false, true, false, false, {{15, 15}, {11, 13}}, {{2, 2}, {15, 11}}},
        TPlaceCase{"Stretched", true, false, false, false, {{1, 1}, {29, 29}, {15, 15}}, {}},
        // 30 x 15 mm, at the top or in the middle.
        TPlaceCase{"Fitted", true, false, true, false, {{1, 1}, {29, 14}}, {{15, 16.5}, {15, 28}}},
        TPlaceCase{
            "FittedCentred", true, true, true, false, {{1, 8.5}, {29, 21.5}}, {{15, 6}, {15, 24}}},
        // Without Stretch a small picture keeps its size, a large one shrinks.
        TPlaceCase{"KeptSmall", false, false, true, false, {{1, 1}, {9.5, 4.5}}, {{12, 1}, {1, 7}}},
        TPlaceCase{"ShrunkLarge", false, false, true, true, {{1, 1}, {29, 14}}, {{15, 16.5}}},
        // Natural size 105 x 53 mm: cut at the printable's edges.
        TPlaceCase{"LargeCut", false, false, false, true, {{1, 1}, {29, 29}}, {}}),
    [](const testing::TestParamInfo<TPlaceCase>& I) { return I.param.Name; });

// pdfimages -list: each image drawn, as its width, height, encoding and object.
std::vector<std::string> PdfImages(const std::filesystem::path& Pdf) {
  std::vector<std::string> Rows;
  std::string Command = "pdfimages -list '" + Pdf.string() + "' 2>&1";
  if (FILE* P = popen(Command.c_str(), "r")) {
    char Line[512];
    int N = 0;
    while (std::fgets(Line, sizeof Line, P)) {
      if (++N <= 2) continue;  // the heading and its rule
      std::istringstream In(Line);
      std::string Page, Num, Type, Width, Height, Color, Comp, Bpc, Enc, Interp, Object;
      // The columns are read in the order pdfimages prints them, and the row is cut down to text
      // such as "40x20 image object 7". Two rows with the same object number draw the same stored
      // picture.
      In >> Page >> Num >> Type >> Width >> Height >> Color >> Comp >> Bpc >> Enc >> Interp >> Object;
      Rows.push_back(Width + "x" + Height + " " + Enc + " object " + Object);
    }
    pclose(P);
  }
  return Rows;
}

TEST_F(DBImage, APdfHoldsEachPictureOnceAtItsOwnResolutionAndAJpegAsItself) {
  const std::vector<std::uint8_t> Png = Solid(40, 20, clBlue, true);
  // The first and third records hold identical bytes, while the one between them is a JPEG of
  // another size.
  Store({Png, repchart_test::JpegBytes(24, 12, [](int X, int) { return X < 12 ? 0xFF0000u : 0xFFu; }),
         Png});
  Image->SetStretch(true);
  const auto Pdf = Dir / "pictures.pdf";
  Report->Print(Pdf);
  const std::vector<std::string> Images = PdfImages(Pdf);
  ASSERT_EQ(Images.size(), 3u);
  // The picture keeps its 40 x 20 pixels although it is stretched over 30 x 30 mm. The encoding
  // "jpeg" on the next row shows that the JPEG data was not turned into plain pixels.
  EXPECT_THAT(Images[0], testing::StartsWith("40x20 image object "));
  EXPECT_THAT(Images[1], testing::StartsWith("24x12 jpeg object "));
  EXPECT_EQ(Images[2], Images[0]);  // the same picture is the same object
}

TEST_F(DBImage, FieldErrorsComeBeforeAnythingIsWritten) {
  // The stored picture is a good one, so any error comes from the field settings.
  Store({Solid(4, 4, clRed, true)});
  const auto Pdf = Dir / "out.pdf";
  Image->SetDataField("photo");
  EXPECT_THAT([&] { Report->Print(Pdf); },
              testing::ThrowsMessage<EDatabaseError>(
                  "Photo: DataField 'photo' is not a field of Pictures"));
  // DataField still names the missing "photo", yet the message is about the dataset: that check
  // comes first. Neither message names a record, unlike the ones for broken pictures.
  Image->SetDataSet(nullptr);
  EXPECT_THAT([&] { Report->Print(Pdf); },
              testing::ThrowsMessage<EInvalidOperation>("Photo has no DataSet"));
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

TEST_F(DBImage, StreamsItsPropertiesInForms) {
  Image->SetStretch(true);
  Image->SetKeepAspect(true);
  Image->SetCenter(true);
  // No table is stored in this test; writing and reading the form needs the properties alone.
  const std::string Text = WriteComponentBytes(Form.get(), sofText);
  EXPECT_THAT(Text, HasSubstr("object Photo: TQRDBImage"));
  EXPECT_THAT(Text, HasSubstr("DataSet = Pictures"));
  EXPECT_THAT(Text, HasSubstr("DataField = 'img'"));
  EXPECT_THAT(Text, HasSubstr("KeepAspect = True"));
  auto Copy = MakeOwned<TForm>(nullptr);
  ReadComponentBytes(Text, Copy.get(), "copy");
  auto* Read = As<TQRDBImage>(Copy->FindComponent("Photo"));
  // The reference is kept by name, so the copy has to find the query on its own form and not point
  // back to the original's.
  EXPECT_EQ(Read->DataSet(), Copy->FindComponent("Pictures"));
  EXPECT_EQ(Read->DataField(), "img");
  EXPECT_TRUE(Read->Stretch());
  EXPECT_TRUE(Read->Center());
  EXPECT_TRUE(Read->KeepAspect());
  // Writing the copy again must give the same text, which also covers properties not compared one
  // by one above.
  EXPECT_EQ(WriteComponentBytes(Copy.get(), sofText), Text);
}

// Order lines with their products' pictures, as a form file keeps them: a
// product on two lines of one page shows its picture twice there.
TEST_F(StoredReport, APictureDrawnTwiceOnAPageIsListedOnceInThePagesResources) {
  // Writes bytes as an SQL blob literal, for example X'0AFF' for 10 and 255, so that the pictures
  // can stand in the script itself. Digits has room for two hex digits and the closing zero.
  auto Hex = [](const std::vector<std::uint8_t>& Bytes) {
    std::string Text = "X'";
    char Digits[3];
    for (std::uint8_t B : Bytes) {
      std::snprintf(Digits, sizeof Digits, "%02X", B);
      Text += Digits;
    }
    return Text + "'";
  };
  const std::string Tent = Hex(Solid(40, 20, clBlue, true));
  const std::string Stove =
      Hex(repchart_test::JpegBytes(24, 12, [](int X, int) { return X < 12 ? 0xFF0000u : 0xFFu; }));
  // Tent and Stove each appear twice with the same bytes. Four bands of 22 mm take 88 mm, which
  // keeps all lines on one page, where the repeated pictures meet in the same resources.
  Load(
      "CREATE TABLE lines(n INTEGER, product TEXT, img BLOB);"
      "INSERT INTO lines VALUES (1, 'Tent', " +
          Tent + "), (2, 'Stove', " + Stove + "), (3, 'Tent', " + Tent + "), (4, 'Stove', " + Stove +
          ");",
      R"(object Form1: TForm
  object Conn: TSQLiteConnection
    DatabaseName = '$DB'
  end
  object Lines: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT product, img FROM lines ORDER BY n')
  end
  object Report: TQuickRep
    DataSet = Lines
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 22.0
      object Product: TQRDBText
        Size.Height = 5.0
        Size.Width = 40.0
        DataSet = Lines
        DataField = 'product'
      end
      object Photo: TQRDBImage
        Size.Height = 20.0
        Size.Left = 50.0
        Size.Width = 40.0
        DataSet = Lines
        DataField = 'img'
        Stretch = True
      end
    end
  end
end
)");
  EXPECT_EQ(PrintedPages(),
            (std::vector<std::vector<std::string>>{{"Tent", "Stove", "Tent", "Stove"}}));
  // The text above would look right even with a faulty resource list, so qpdf inspects the file's
  // structure. An entry given twice in a dictionary is something it warns about, hence the look at
  // the output besides the exit code.
  const TToolResult Check = repchart_test::QpdfCheck(PdfPath());
  EXPECT_EQ(Check.ExitCode, 0) << Check.Output;
  EXPECT_THAT(Check.Output, Not(HasSubstr("WARNING"))) << Check.Output;
  // Each picture is still one object however often it is drawn.
  const std::vector<std::string> Images = PdfImages(PdfPath());
  ASSERT_EQ(Images.size(), 4u);
  EXPECT_THAT(Images[0], testing::StartsWith("40x20 image object "));
  EXPECT_THAT(Images[1], testing::StartsWith("24x12 jpeg object "));
  EXPECT_EQ(Images[2], Images[0]);
  EXPECT_EQ(Images[3], Images[1]);
}

}  // namespace
