// Masks and the report's Locale: a stored report prints its values
// formatted, read back from the PDF as a reader's tools see it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>

#include "PdfText.h"
#include "ScratchDir.h"
#include "StoredReport.h"
#include "quickreport/QRCtrls.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// One field of the detail band, 30 mm wide, at Left.
std::string Field(const std::string& Name, const std::string& DataField, int Left,
                  const std::string& Extra = "") {
  // Extra is pasted just before the closing end, so it must be whole property lines with their own
  // indentation and line breaks; left empty, the field has no mask. No Size.Top is written.
  return "      object " + Name + ": TQRDBText\n" +
         "        Size.Height = 6\n        Size.Left = " + std::to_string(Left) +
         "\n        Size.Width = 30\n" + "        DataSet = Query\n" + "        DataField = '" +
         DataField + "'\n" + Extra + "      end\n";
}

// Amounts under a three-section mask, the same date with and without a
// pattern, a real with no mask; the print date and two expressions, one
// with a mask, in the summary.
std::string FormText(const std::filesystem::path& Db, const std::string& ReportLines) {
  return "object Form1: TForm\n"
         "  object Connection: TSQLiteConnection\n"
         "    DatabaseName = '" +
         Db.string() +
         "'\n"
         "  end\n"
         "  object Query: TSQLiteQuery\n"
         "    Connection = Connection\n"
         "    SQL.Strings = (\n"
         "      'SELECT amount, day, day AS plain, ratio FROM items ORDER BY n')\n"
         "  end\n"
         "  object Report: TQuickRep\n"
         "    DataSet = Query\n" +
         ReportLines +
         "    object Detail: TQRBand\n"
         "      BandType = rbDetail\n"
         "      Size.Height = 8\n" +
         Field("Amount", "amount", 0, "        Mask = '#,##0.00;(#,##0.00);-'\n") +
         Field("Day", "day", 35, "        DisplayFormat = 'dd mmm yyyy'\n") +
         Field("Plain", "plain", 70) + Field("Ratio", "ratio", 105) +
         "    end\n"
         "    object Footer: TQRBand\n"
         "      BandType = rbSummary\n"
         "      Size.Height = 8\n"
         "      object Printed: TQRSysData\n"
         "        Size.Height = 6\n"
         "        Size.Width = 80\n"
         "        Data = qrsDate\n"
         "        Mask = 'dddd d mmmm yyyy'\n"
         "      end\n"
         "      object Total: TQRExpr\n"
         "        Size.Height = 6\n"
         "        Size.Left = 85\n"
         "        Size.Width = 40\n"
         "        Expression = 'sum(amount)'\n"
         "        Mask = '#,##0.00'\n"
         "      end\n"
         "      object Joined: TQRExpr\n"
         "        Size.Height = 6\n"
         "        Size.Left = 130\n"
         "        Size.Width = 50\n"
         "        Expression = 'max(amount) + '' max'''\n"
         "      end\n"
         "    end\n"
         "  end\n"
         "end\n";
}

// Each test gets a small database and an environment without locale variables, so that a report
// with no Locale does not depend on the host. Tests hand PrintedLines the report's extra
// properties and compare the text lines of the finished PDF.
class Formats : public testing::Test {
 protected:
  void SetUp() override {
    // The fixed print time is an instant, so its date and weekday depend on the time zone; UTC
    // makes them the same on every host.
    setenv("TZ", "UTC", 1);
    tzset();
    sqlite3* H = nullptr;
    sqlite3_open(Db.c_str(), &H);
    // The values sit at formatting edges. 0.1 + 0.2 is stored as 0.30000000000000004 and must
    // print as 0.3; 1615899.5499999993 becomes 1615899.55 at 15 significant digits; 1e20 needs an
    // exponent. 0.004 is positive but rounds to zero at two decimals, which selects the mask's
    // third section.
    sqlite3_exec(H,
                 "CREATE TABLE items(n INTEGER, amount REAL, day DATE, ratio REAL);"
                 "INSERT INTO items VALUES (1, 1234567.891, '2024-03-01', 0.1 + 0.2),"
                 " (2, -1234.5, '2024-12-24', 1615899.5499999993),"
                 " (3, 0.004, '2025-01-31', 1e20);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(H);
    for (const char* Name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
      const char* V = std::getenv(Name);
      // The value is copied into a string before unsetenv, since the pointer from getenv need not
      // stay valid after the environment changes. nullopt marks a variable that was not set, as
      // distinct from one set to an empty string.
      Saved.push_back({Name, V ? std::optional<std::string>(V) : std::nullopt});
      unsetenv(Name);
    }
  }
  // Also undoes what a test itself set, because gtest runs TearDown after a failed assertion too.
  // A variable that was absent is removed again, not set to empty.
  void TearDown() override {
    for (const auto& [Name, Value] : Saved)
      if (Value)
        setenv(Name.c_str(), Value->c_str(), 1);
      else
        unsetenv(Name.c_str());
  }

  // Builds a new form on every call and leaves it in Root, so that a test can look up its
  // components or write it out after printing. Exceptions from reading or printing pass through to
  // the test. Only the first page is returned, and the PDF has the same path each time.
  std::vector<std::string> PrintedLines(const std::string& ReportLines) {
    Root = MakeOwned<TForm>(nullptr);
    ReadComponentBytes(FormText(Db, ReportLines), Root.get(), "formats.dfm");
    auto* Report = dynamic_cast<TQuickRep*>(Root->FindComponent("Report"));
    Report->SetPrintDateTime(std::chrono::system_clock::from_time_t(1735732800));  // 2025-01-01
    const auto Pdf = Scratch / "formats.pdf";
    Report->Print(Pdf);
    return Lines(PdfPages(Pdf).at(0));
  }

  // Must stay declared before Db, whose initializer uses it; members are initialized in
  // declaration order.
  repchart_test::TScratchDir Scratch;
  std::filesystem::path Db = Scratch / "items.db";
  TOwned<TForm> Root;
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

// Each detail line runs left to right as Amount, Day, Plain, Ratio. The negative amount takes its
// parentheses from the mask's second section and has no minus sign. The total adds the stored
// values, not the printed ones: 1234567.891 - 1234.5 + 0.004 is 1233333.395, printed as .40,
// whereas the rounded amounts would add up to .39.
TEST_F(Formats, TheCLocaleKeepsTheMasksSeparatorsAndEnglishNames) {
  EXPECT_THAT(PrintedLines("    Locale = 'C'\n"),
              ElementsAre("1,234,567.89 01 Mar 2024 2024-03-01 0.3",
                          "(1,234.50) 24 Dec 2024 2024-12-24 1615899.55",
                          "- 31 Jan 2025 2025-01-31 1E20",
                          "Wednesday 1 January 2025 1,233,333.40 1234567.891 max"));
}

// A mask keeps its own order of day, month and year, and the locale supplies only names and
// separators. The unmasked date does change its form, from 2024-03-01 to 01.03.2024, and unmasked
// numbers get a decimal comma but no grouping. The two escaped bytes are the UTF-8 form of ä.
TEST_F(Formats, GermanSwapsTheSeparatorsAndNamesTheMonthsInGerman) {
  EXPECT_THAT(PrintedLines("    Locale = 'de_DE'\n"),
              ElementsAre("1.234.567,89 01 M\xC3\xA4r 2024 01.03.2024 0,3",
                          "(1.234,50) 24 Dez 2024 24.12.2024 1615899,55",
                          "- 31 Jan 2025 31.01.2025 1E20",
                          "Mittwoch 1 Januar 2025 1.233.333,40 1234567,891 max"));
}

// LC_NUMERIC wins over LANG and decides the month names and date form as well as the number
// separators; LC_ALL then wins over both. The environment is changed between the two calls, so the
// second print must pick up the new value.
TEST_F(Formats, AReportWithoutLocaleFollowsTheEnvironment) {
  setenv("LANG", "en_US.UTF-8", 1);
  setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  EXPECT_THAT(PrintedLines(""), testing::Contains("(1.234,50) 24 Dez 2024 24.12.2024 1615899,55"));
  setenv("LC_ALL", "C", 1);
  EXPECT_THAT(PrintedLines(""), testing::Contains("(1,234.50) 24 Dec 2024 2024-12-24 1615899.55"));
}

TEST_F(Formats, AreStoredAsMaskAndLocaleOnlyWhenSet) {
  // Called for the form it leaves in Root; the printed lines are not needed.
  PrintedLines("    Locale = 'de_DE'\n");
  const std::string Text = WriteComponentBytes(Root.get(), sofText);
  EXPECT_THAT(Text, HasSubstr("Locale = 'de_DE'"));
  EXPECT_THAT(Text, HasSubstr("Mask = '#,##0.00;(#,##0.00);-'"));
  // DisplayFormat is read under its other name and stored as Mask.
  EXPECT_THAT(Text, HasSubstr("Mask = 'dd mmm yyyy'"));
  EXPECT_THAT(Text, Not(HasSubstr("DisplayFormat")));

  // Replaces the form in Root with one that has no Locale, so the text written next shows whether
  // an unset property is left out.
  PrintedLines("");
  const std::string Plain = WriteComponentBytes(Root.get(), sofText);
  EXPECT_THAT(Plain, Not(HasSubstr("Locale =")));
  auto* Ratio = dynamic_cast<TQRDBText*>(Root->FindComponent("Ratio"));
  ASSERT_NE(Ratio, nullptr);
  EXPECT_EQ(Ratio->Mask(), "");
}

TEST_F(Formats, AnUnknownLocaleNamesTheFileLineAndReport) {
  // The locale is rejected while the form is being read, so nothing is printed here. The name
  // passed to the reader is only a label for messages, as the text comes from memory.
  try {
    auto Form = MakeOwned<TForm>(nullptr);
    ReadComponentBytes(FormText(Db, "    Locale = 'xx_YY'\n"), Form.get(), "formats.dfm");
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_THAT(E.Message(), HasSubstr("formats.dfm"));
    EXPECT_THAT(E.Message(), HasSubstr("Line 12"));
    EXPECT_THAT(E.Message(), HasSubstr("Locale of Report: Unknown locale 'xx_YY'"));
  }
}

TEST_F(Formats, AValueThatIsNoDateIsAnErrorNamingTheField) {
  sqlite3* H = nullptr;
  sqlite3_open(Db.c_str(), &H);
  // Row 1 keeps a valid date, so the bad value turns up only at the second record. SQLite accepts
  // the text, since a column declared DATE does not enforce a format.
  sqlite3_exec(H, "UPDATE items SET day = 'soon' WHERE n = 2", nullptr, nullptr, nullptr);
  sqlite3_close(H);
  try {
    PrintedLines("");
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_THAT(E.Message(), HasSubstr("'soon'"));
  }
  // A print that fails partway must leave no PDF at the target path, even though the first record
  // was good.
  EXPECT_FALSE(std::filesystem::exists(Scratch / "formats.pdf"));
}

// SQLite keeps dates as ISO 8601 text (a TEXT column, date()'s result): under
// a date mask, a TQRExpr's Mask or formatdatetime it prints as a DATE column
// does, in the report's locale; text that is no date prints as it is.
class TextDates : public StoredReport {};

TEST_F(TextDates, PrintUnderADateMaskAsADateColumnDoes) {
  // Like Field, but with the component class as a parameter, and Lines must carry the data binding
  // or expression itself.
  auto Printable = [](const std::string& Class, const std::string& Name, int Left,
                      const std::string& Lines) {
    return "      object " + Name + ": " + Class +
           "\n        Size.Height = 6\n        Size.Left = " + std::to_string(Left) +
           "\n        Size.Width = 40\n" + Lines + "      end\n";
  };
  Load(
      "CREATE TABLE t(n INTEGER, day TEXT);"
      "INSERT INTO t VALUES (1, '2024-03-01'), (2, '2024-12-24 18:30:00'), (3, 'soon');",
      "object Form1: TForm\n"
      "  object Connection: TSQLiteConnection\n"
      "    DatabaseName = '$DB'\n"
      "  end\n"
      "  object Query: TSQLiteQuery\n"
      "    Connection = Connection\n"
      "    SQL.Strings = (\n"
      "      'SELECT n, day, date(day) AS d FROM t ORDER BY n')\n"
      "  end\n"
      "  object Report: TQuickRep\n"
      "    DataSet = Query\n"
      "    Locale = 'de_DE'\n"
      "    object Detail: TQRBand\n"
      "      BandType = rbDetail\n"
      "      Size.Height = 8\n" +
          Printable("TQRDBText", "Day", 0,
                    "        DataSet = Query\n        DataField = 'day'\n"
                    "        Mask = 'dd mmm yyyy hh:nn'\n") +
          Printable("TQRDBText", "Computed", 45,
                    "        DataSet = Query\n        DataField = 'd'\n"
                    "        Mask = 'dd mmmm'\n") +
          Printable("TQRExpr", "Masked", 90, "        Expression = 'd'\n        Mask = 'dd.mm.'\n") +
          Printable("TQRExpr", "Formatted", 135,
                    "        Expression = 'if(n < 3, formatdatetime(''yyyy/mm/dd'', day), day)'\n") +
          "    end\n"
          "  end\n"
          "end\n");
  // A date without a time prints 00:00, and the slashes in the formatdatetime mask become the
  // German date separator, a point. In the third row date('soon') is NULL in SQLite, so Computed
  // and Masked print nothing; the two words left come from Day, whose mask is passed over, and
  // from Formatted, whose if returns the raw text once n reaches 3.
  EXPECT_THAT(PrintedPages().at(0),
              ElementsAre("01 Mär 2024 00:00 01 März 01.03. 2024.03.01",
                          "24 Dez 2024 18:30 24 Dezember 24.12. 2024.12.24", "soon soon"));
}

}  // namespace
