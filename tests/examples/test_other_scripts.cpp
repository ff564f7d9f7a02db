// Text in Chinese, Japanese, Korean, Thai, Devanagari, Arabic and Hebrew, and
// all of them mixed with Latin in one line, prints with real glyphs: a stored
// form over SQLite printed by vynreport, its PDF read back with poppler and
// its PNG page held against the same page printed with only a Latin font
// (where every character of those scripts is a box).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "PngFile.h"
#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

const fs::path PlacesForm = fs::path(REPCHART_SOURCE_DIR) / "tests/examples/forms/other_scripts.dfm";

// A place per script: its text, and the Debian package whose font has its
// glyphs (build.sh installs them all).
struct TPlace {
  const char* Script;
  const char* Name;
  const char* Package;
};
constexpr TPlace Places[] = {
    {"Chinese", "北京销售报告", "fonts-wqy-microhei"},
    {"Japanese", "東京のカタログ", "fonts-wqy-microhei"},
    {"Korean", "서울 매출 보고서", "fonts-wqy-microhei"},
    {"Thai", "กรุงเทพมหานคร", "fonts-tlwg-loma-otf"},
    {"Devanagari", "नमस्ते दिल्ली क्षेत्र", "fonts-lohit-deva"},
    {"Arabic", "مرحبا القاهرة", "fonts-dejavu-core"},
    {"Hebrew", "שלום ירושלים", "fonts-dejavu-core"},
    {"Mixed", "Tokyo 東京 Seoul 서울 Bangkok กรุงเทพ Delhi दिल्ली Cairo القاهرة Haifa חיפה",
     "fonts-wqy-microhei, fonts-tlwg-loma-otf, fonts-lohit-deva and fonts-dejavu-core"},
};
// Texts of the form itself: the title label, and the chart's title and legend.
constexpr const char* FormTexts[] = {
    "世界の売上 Sales 매출 ยอดขาย बिक्री مبيعات מכירות",
    "売上 매출 ยอดขาย बिक्री مبيعات מכירות",
    "売上 مبيعات",
};

// Where the form puts the detail rows' name field, in millimetres: the
// margin and the title band above the first, one band per row.
constexpr double RowTop = 10 + 14, RowHeight = 9, NameLeft = 10 + 32, NameWidth = 158;
constexpr int Dpi = 100;

// What of Text no installed font has, as the report's font (Arial, mapped by
// fontconfig) falls back per character: the number of boxes pango would draw.
int UnknownGlyphs(const char* Text) {
  PangoFontMap* Fonts = pango_cairo_font_map_get_default();
  PangoContext* Context = pango_font_map_create_context(Fonts);
  PangoLayout* Layout = pango_layout_new(Context);
  PangoFontDescription* Font = pango_font_description_from_string("Arial 10");
  pango_layout_set_font_description(Layout, Font);
  pango_layout_set_text(Layout, Text, -1);
  const int Unknown = pango_layout_get_unknown_glyphs_count(Layout);
  pango_font_description_free(Font);
  g_object_unref(Layout);
  g_object_unref(Context);
  return Unknown;
}

// Text without blanks and without the direction marks pdftotext puts around
// right-to-left runs: poppler splits small right-to-left letters into words
// of their own. (A box would read back as its character's code in hex.)
std::string Letters(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C == ' ' || C == '\n' || C == '\f' || C == '\t') continue;
    // U+200E, U+200F, U+202A..U+202E
    if (C == 0xE2 && I + 2 < Text.size() && static_cast<unsigned char>(Text[I + 1]) == 0x80) {
      const unsigned char D = static_cast<unsigned char>(Text[I + 2]);
      if (D == 0x8E || D == 0x8F || (D >= 0xAA && D <= 0xAE)) {
        I += 2;
        continue;
      }
    }
    Out += Text[I];
  }
  return Out;
}

void MakeDatabase(const fs::path& Db) {
  sqlite3* H = nullptr;
  ASSERT_EQ(sqlite3_open(Db.c_str(), &H), SQLITE_OK);
  std::string Sql =
      "CREATE TABLE places(id INTEGER PRIMARY KEY, script TEXT, name TEXT, amount REAL);";
  int Amount = 12;
  for (const TPlace& P : Places) {
    // The mixed line is in the list, not in the chart.
    const bool Mixed = std::string(P.Script) == "Mixed";
    Sql += "INSERT INTO places(script, name, amount) VALUES ('" + std::string(P.Script) + "', '" +
           P.Name + "', " + std::to_string(Mixed ? 0 : Amount--) + ");";
  }
  char* Error = nullptr;
  const int Made = sqlite3_exec(H, Sql.c_str(), nullptr, nullptr, &Error);
  const std::string Why = Error ? Error : "";
  sqlite3_free(Error);
  sqlite3_close(H);
  ASSERT_EQ(Made, SQLITE_OK) << Why;
}

class OtherScripts : public testing::Test {
 protected:
  // Prints once for every test: to PDF and PNG, and to PNG again with
  // DejaVu Serif as the only font (Latin, Greek, Cyrillic: no glyph of the
  // scripts here) for the boxes.
  static void SetUpTestSuite() {
    for (const TPlace& P : Places)
      if (UnknownGlyphs(P.Name) > 0)
        Missing += std::string("no installed font has the glyphs of the ") + P.Script + " text \"" +
                   P.Name + "\": install " + P.Package + " (build.sh installs it)\n";
    if (!Missing.empty()) return;
    Scratch = std::make_unique<repchart_test::TScratchDir>("OtherScripts");
    const fs::path Dir = Scratch->Path();
    MakeDatabase(Dir / "places.db");
    fs::create_directory(Dir / "boxes");
    fs::create_directory(Dir / "fonts");
    for (const char* Font : {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"})
      fs::create_symlink(fs::path("/usr/share/fonts/truetype/dejavu") / Font, Dir / "fonts" / Font);
    std::ofstream(Dir / "latin.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig><dir>"
        << (Dir / "fonts").string() << "</dir><cachedir>" << (Dir / "fccache").string()
        << "</cachedir></fontconfig>\n";
    const std::string Print =
        ShellQuote(ToolPath("vynreport").string()) + " print " + ShellQuote(PlacesForm.string()) +
        " --db " + ShellQuote((Dir / "places.db").string()) + " -q --dpi " + std::to_string(Dpi);
    Printed = RunShell(Print + " -o " + ShellQuote((Dir / "places.pdf").string()) + " --png " +
                       ShellQuote(Dir.string()));
    Boxed = RunShell("FONTCONFIG_FILE=" + ShellQuote((Dir / "latin.conf").string()) + " " + Print +
                     " --png " + ShellQuote((Dir / "boxes").string()));
  }
  static void TearDownTestSuite() { Scratch.reset(); }

  void SetUp() override {
    ASSERT_EQ(Missing, "");
    ASSERT_EQ(Printed.ExitCode, 0) << Printed.Output;
    ASSERT_EQ(Boxed.ExitCode, 0) << Boxed.Output;
  }

  static fs::path File(const std::string& Name) { return Scratch->Path() / Name; }

  static inline std::string Missing;
  static inline std::unique_ptr<repchart_test::TScratchDir> Scratch;
  static inline TToolResult Printed, Boxed;
};

TEST_F(OtherScripts, PdfReadsBackEveryTextAndEmbedsItsFonts) {
  const std::string Text = Letters(PdfText(File("places.pdf")));
  for (const TPlace& P : Places)
    EXPECT_THAT(Text, testing::HasSubstr(Letters(P.Name)))
        << "the " << P.Script << " row, in a font of " << P.Package;
  for (const char* T : FormTexts) EXPECT_THAT(Text, testing::HasSubstr(Letters(T)));

  // pdffonts: name, type, encoding, then emb, sub, uni, object and generation.
  std::istringstream Fonts(RunShell("pdffonts " + ShellQuote(File("places.pdf").string())).Output);
  std::vector<std::string> Embedded;
  int Listed = 0;
  for (std::string Line; std::getline(Fonts, Line);) {
    if (Line.starts_with("name") || Line.starts_with("---")) continue;
    std::istringstream Fields(Line);
    std::vector<std::string> F{std::istream_iterator<std::string>(Fields), {}};
    ASSERT_GE(F.size(), 7u) << Line;
    ++Listed;
    if (F[F.size() - 5] == "yes") Embedded.push_back(F[0]);
  }
  EXPECT_GT(Listed, 0);
  EXPECT_EQ(static_cast<int>(Embedded.size()), Listed) << "every font is embedded";
}

TEST_F(OtherScripts, PngRowsShowGlyphsNotBoxes) {
  const repchart_test::TPngFile Page(File("other_scripts-1.png"));
  const repchart_test::TPngFile Boxes(File("boxes/other_scripts-1.png"));
  ASSERT_EQ(Page.Width(), Boxes.Width());
  ASSERT_EQ(Page.Height(), Boxes.Height());
  auto Px = [](double Mm) { return static_cast<int>(Mm / 25.4 * Dpi); };
  auto Dark = [](const repchart_test::TRgba& C) { return C.R + C.G + C.B < 3 * 128; };
  for (std::size_t Row = 0; Row < std::size(Places); ++Row) {
    const TPlace& P = Places[Row];
    // Pixels dark in one page and light in the other, against the ink of both.
    int Ink = 0, Differ = 0;
    const int Top = Px(RowTop + RowHeight * static_cast<double>(Row));
    for (int Y = Top; Y < Top + Px(RowHeight); ++Y)
      for (int X = Px(NameLeft); X < Px(NameLeft + NameWidth); ++X) {
        const bool A = Dark(Page.Pixel(X, Y)), B = Dark(Boxes.Pixel(X, Y));
        Ink += A || B;
        Differ += A != B;
      }
    ASSERT_GT(Ink, 0) << P.Script << ": nothing printed in its row";
    EXPECT_GT(Differ, Ink / 2) << P.Script << " prints as boxes: a font of " << P.Package
                               << " is missing or not used (" << Differ << " of " << Ink
                               << " dark pixels differ from the boxes)";
  }
}

}  // namespace
