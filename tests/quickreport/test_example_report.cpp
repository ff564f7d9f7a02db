// The bundled example report: a form file over the sales database that
// prints without any code, to PDF and to PNG pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PdfText.h"
#include "ScratchDir.h"
#include "quickreport/QRCtrls.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// The build puts the example forms beside the example databases.
const std::filesystem::path ExampleForm =
    std::filesystem::path(REPCHART_BINARY_DIR) / "examples/reports/sales_report.dfm";
const std::filesystem::path SalesDb =
    std::filesystem::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// Loads the example form afresh for each test and keeps the form, its report and an output folder.
// Load is apart from SetUp so that a test can swap in another copy of the form and get the same
// checks and the same print time.
class ExampleReport : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(SalesDb)) << SalesDb << " was not built";
    // The file is read as a plain TForm whatever class it names; that name comes back in Declared,
    // which is needed to write the form out under it again.
    Load(ReadComponentFileAs(ExampleForm, TForm::ClassInfo(), &Declared));
  }
  // Members are destroyed in reverse order, which would take the output folder before the form.
  // Freeing the form here turns that round.
  void TearDown() override { Root.reset(); }

  // Assigning Root frees the form held before, and Report pointed into that one, so it has to be
  // looked up again here.
  void Load(TOwned<TComponent> Component) {
    Root = std::move(Component);
    auto* Conn = As<TSQLiteConnection>(Root->FindComponent("Connection"));
    ASSERT_NE(Conn, nullptr);
    // The form's relative database name finds the database beside its folder.
    EXPECT_EQ(Conn->DatabasePath(), std::filesystem::weakly_canonical(SalesDb));
    Report = As<TQuickRep>(Root->FindComponent("SalesReport"));
    ASSERT_NE(Report, nullptr);
    // The time of printing appears on the page; a fixed one keeps the output the same from run to
    // run.
    Report->SetPrintDateTime(
        std::chrono::system_clock::from_time_t(1735732800));  // 2025-01-01 12:00 UTC
  }

  // The body lines the report should print, straight from the query: per
  // region a header (region, manager), its months, and its total.
  std::vector<std::string> ExpectedBody() {
    auto* Query = As<TSQLiteQuery>(Root->FindComponent("SalesQuery"));
    auto Field = [Query](const char* Name) { return Query->FieldByName(Name)->DisplayText(); };
    std::vector<std::string> Lines;
    Query->Open();
    std::string Region;
    std::string Total;
    // A control break over the sorted rows. Total is rewritten at every row of a region and pushed
    // when the next region begins; it is empty at the first row, so no total precedes the first
    // header.
    for (Query->First(); !Query->Eof(); Query->Next()) {
      if (Field("region") != Region) {
        if (!Total.empty()) Lines.push_back(Total);
        Region = Field("region");
        Lines.push_back(Region + " " + Field("manager"));
      }
      Lines.push_back(Field("month") + " " + Field("units") + " " + Field("revenue"));
      Total = "Total " + Region + " " + Field("region_units") + " " + Field("region_revenue");
    }
    // No change of region follows the last one, so its total is added after the loop.
    Lines.push_back(Total);
    Lines.push_back("Total 2024 30,392 6,699,734.48");
    return Lines;
  }

  TOwned<TComponent> Root;
  std::string Declared;
  TQuickRep* Report = nullptr;
  // Has to be declared before Out, which is initialised from it.
  const repchart_test::TScratchDir Scratch;
  const std::filesystem::path Out = Scratch.Path();
};

// The object is a TForm, but text written with Declared starts with the class name the file had,
// so a load and save does not rename the form's class.
TEST_F(ExampleReport, ReadsAsAFormAndKeepsTheDeclaredClassName) {
  EXPECT_EQ(Declared, "TSalesReportForm");
  EXPECT_EQ(Root->ClassType(), TForm::ClassInfo());
  EXPECT_EQ(Report->Bands().size(), 8u);
  const std::string Text = WriteComponentBytes(Root.get(), sofText, Declared);
  EXPECT_THAT(Text, StartsWith("object SalesReportForm: TSalesReportForm"));
}

TEST_F(ExampleReport, PrintsToAPdfThatReadsBackInOrder) {
  const auto Expected = ExpectedBody();
  // Five regions with a header, twelve months and a total each are 14 lines apiece; the last line
  // is the grand total.
  ASSERT_EQ(Expected.size(), 5u * 14 + 1);
  Report->Print(Out / "sales.pdf");
  const auto Pages = PdfPages(Out / "sales.pdf");
  ASSERT_EQ(Pages.size(), 2u);
  std::vector<std::string> Body;
  // Every page is framed by its header and footer line. Page 1 also has two title lines, so its
  // column heading is at index 3 and on other pages at 1; what lies between the heading and the
  // footer is body.
  for (std::size_t P = 0; P < Pages.size(); ++P) {
    auto L = Lines(Pages[P]);
    ASSERT_GE(L.size(), 4u);
    EXPECT_EQ(L.front(), "Northwind Outdoor Supply Page " + std::to_string(P + 1) + " of 2");
    EXPECT_EQ(L.back(), "Monthly Sales 2024 Confidential - for internal use only");
    std::size_t I = 1;
    if (P == 0) {
      EXPECT_EQ(L[1], "Monthly Sales 2024");
      // The text is cut before the last digit of the day: 12:00 UTC on 1 January is already 2
      // January in zones twelve or more hours ahead.
      EXPECT_THAT(L[2],
                  StartsWith(
                      "Revenue by region and month, all products and channels Printed 2025-01-0"));
      I = 3;
    }
    EXPECT_EQ(L[I], "Month Units Revenue (EUR)");
    Body.insert(Body.end(), L.begin() + static_cast<std::ptrdiff_t>(I) + 1, L.end() - 1);
  }
  EXPECT_EQ(Body, Expected);
}

TEST_F(ExampleReport, ExportsPngPages) {
  const auto Files = Report->ExportPages(Out / "sales", 100);
  ASSERT_EQ(Files.size(), 2u);
  EXPECT_EQ(Files[0], Out / "sales-1.png");
  for (const auto& F : Files) {
    TBitmap Page;
    Page.LoadFromFile(F);
    // 210 mm / 25.4 * 100 is 826.8 and 297 mm gives 1169.3, each rounded to whole pixels.
    EXPECT_EQ(Page.Width(), 827);  // A4 at 100 dpi
    EXPECT_EQ(Page.Height(), 1169);
  }
  // With the variable set, the pages are copied to that existing folder, where they can be looked
  // at after the test; otherwise nothing happens.
  if (const char* Keep = std::getenv("REPCHART_KEEP_PAGES")) {
    for (const auto& F : Files)
      std::filesystem::copy_file(F, std::filesystem::path(Keep) / F.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(ExampleReport, PrintsTheSameAfterAWriteAndReadRoundTrip) {
  Report->Print(Out / "first.pdf");
  const std::string Text = WriteComponentBytes(Root.get(), sofText, Declared);
  // From here until Load has run, Report points to a freed form and must not be used.
  Root.reset();
  auto Again = MakeOwned<TForm>(nullptr);
  // The form's path is passed as the name of the text because the relative database name is
  // resolved from that folder; Load checks that it still finds the database.
  ReadComponentBytes(Text, Again.get(), ExampleForm.string());
  Load(std::move(Again));
  Report->Print(Out / "second.pdf");
  EXPECT_EQ(PdfPages(Out / "first.pdf"), PdfPages(Out / "second.pdf"));
}

// An application's form class: its published methods are what event names
// in the form file bind to.
class TSalesForm : public TForm {
  VCL_DECLARE_CLASS(TSalesForm, TForm)
 public:
  explicit TSalesForm(TComponent* AOwner) : TForm(AOwner) {}
  // PrintReport is passed by reference and carries the handler's answer back to the report; true
  // lets the print go on.
  void ReportBeforePrint(TQuickRep* Sender, bool& PrintReport) {
    Calls.push_back(Sender->Name());
    PrintReport = true;
  }
  std::vector<std::string> Calls;
};

VCL_IMPLEMENT_CLASS(TSalesForm) {
  // The string is the name that form files use, and it is tied to the method here. Without this
  // entry the name in the form would have nothing to bind to.
  Published.Method("ReportBeforePrint", &TSalesForm::ReportBeforePrint);
}

TEST(ReportForm, EventNamesBindToTheApplicationsPublishedMethods) {
  // Must come before the read: the root is created from the class name in the text, so that name
  // has to be known.
  RegisterClass(TSalesForm::ClassInfo());
  const std::string Form =
      "object SalesForm: TSalesForm\n"
      "  object Report: TQuickRep\n"
      "    BeforePrint = ReportBeforePrint\n"
      "    object Detail: TQRBand\n"
      "      BandType = rbDetail\n"
      "      Size.Height = 10\n"
      "      object Hello: TQRLabel\n"
      "        Caption = 'Hello'\n"
      "        Size.Height = 6\n"
      "        Size.Width = 30\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n";
  TOwned<TComponent> Root = ReadComponentBytes(Form, "sales form");
  auto* App = As<TSalesForm>(Root.get());
  auto* Report = As<TQuickRep>(App->FindComponent("Report"));
  EXPECT_EQ(Report->BeforePrint.MethodName(), "ReportBeforePrint");
  const repchart_test::TScratchDir Scratch;
  const auto Pdf = Scratch / "bound-event.pdf";
  Report->Print(Pdf);
  // The handler ran once, with the report itself as the sender.
  EXPECT_THAT(App->Calls, ElementsAre("Report"));
  EXPECT_THAT(Lines(PdfPages(Pdf).at(0)), ElementsAre("Hello"));
  // An event is written back as the method's name, so the form can be read again with the same
  // binding.
  EXPECT_THAT(WriteComponentBytes(App, sofText), HasSubstr("BeforePrint = ReportBeforePrint"));
}

}  // namespace
