// The bundled example reports printed by vynreport from SQLite and from
// PostgreSQL (examples/reports/pg/, pointed at the test server with
// --connection) print the same pages; a report whose server fails writes
// nothing and leaves no transaction open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "PgServer.h"
#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using repchart_test::PgServer;
using ::testing::HasSubstr;
using ::testing::Not;

extern char** environ;

namespace {

const fs::path Source = REPCHART_SOURCE_DIR;
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

std::string PgTarget() { return "Connection=" + PgServer().ConnectionString(); }

// The text of File with From replaced by To, saved as Dir/Name.
fs::path Edited(const repchart_test::TScratchDir& Dir, const char* Name, const fs::path& File,
                const std::string& From, const std::string& To) {
  std::string Text = repchart_test::TPgServer::ReadFile(File);
  const std::size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  if (At != std::string::npos) Text.replace(At, From.size(), To);
  const fs::path Copy = Dir / Name;
  std::ofstream(Copy) << Text;
  return Copy;
}

TEST(PgReports, EachExampleReportPrintsTheSamePagesFromBothDatabases) {
  repchart_test::TScratchDir Dir;
  for (const char* Form : {"sales_report.dfm", "sales_charts.dfm"}) {
    const TToolResult Lite =
        RunTool("vynreport", {"print", (Source / "examples/reports" / Form).string(), "-q", "--db",
                              SalesDb.string(), "-o", (Dir / "lite.pdf").string()});
    ASSERT_EQ(Lite.ExitCode, 0) << Lite.Output;
    // The form names TPgConnection: vynreport loads the package itself.
    const TToolResult Pg =
        RunTool("vynreport", {"print", (Source / "examples/reports/pg" / Form).string(), "-q",
                              "--connection", PgTarget(), "-o", (Dir / "pg.pdf").string()});
    ASSERT_EQ(Pg.ExitCode, 0) << Pg.Output;
    const std::string Text = PdfText(Dir / "lite.pdf");
    EXPECT_THAT(Text, HasSubstr("Northwind Outdoor Supply")) << Form;
    EXPECT_EQ(PdfPageCount(Dir / "lite.pdf"), PdfPageCount(Dir / "pg.pdf")) << Form;
    EXPECT_EQ(Text, PdfText(Dir / "pg.pdf")) << Form;
  }
  EXPECT_EQ(PgServer().TransactionsOpen(), 0);
}

// Values at the ends of PostgreSQL's ranges print as the server names them,
// under a mask as well, instead of stopping the report: a validity that
// never ends ('infinity'), and a numeric NaN.
TEST(PgReports, EndlessDatesAndANumericNaNPrint) {
  repchart_test::TScratchDir Dir;
  auto Text = [](const char* Name, int Left, const char* Field, const char* Mask) {
    return std::string("      object ") + Name + ": TQRDBText\n        Size.Height = 5\n" +
           "        Size.Left = " + std::to_string(Left) + "\n        Size.Width = 40\n" +
           "        DataSet = Q\n        DataField = '" + Field + "'\n        Mask = '" + Mask +
           "'\n      end\n";
  };
  const fs::path Form = Dir / "ends.dfm";
  std::ofstream(Form) << "object EndsForm: TForm\n"
                         "  object Connection: TPgConnection\n"
                         "    ConnectionString = 'dbname=sales'\n"
                         "  end\n"
                         "  object Q: TPgQuery\n"
                         "    Connection = Connection\n"
                         "    SQL.Strings = (\n"
                         "      'SELECT ''infinity''::date AS d, ''-infinity''::timestamp AS t,'\n"
                         "      '       ''NaN''::numeric AS n')\n"
                         "  end\n"
                         "  object Report: TQuickRep\n"
                         "    DataSet = Q\n"
                         "    object Detail: TQRBand\n"
                         "      BandType = rbDetail\n"
                         "      Size.Height = 6\n" +
                             Text("Until", 0, "d", "dd.mm.yyyy") + Text("From", 45, "t", "") +
                             Text("Amount", 90, "n", "#,##0.00") +
                             "      object Year: TQRExpr\n"
                             "        Size.Height = 5\n"
                             "        Size.Left = 135\n"
                             "        Size.Width = 40\n"
                             "        Expression = 'formatdatetime(''yyyy'', d)'\n"
                             "      end\n"
                             "    end\n"
                             "  end\n"
                             "end\n";
  const TToolResult R = RunTool("vynreport", {"print", Form.string(), "-q", "--connection",
                                              PgTarget(), "-o", (Dir / "ends.pdf").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(PdfText(Dir / "ends.pdf"),
              ::testing::ContainsRegex("infinity +-infinity +NAN +infinity"));
}

// Exact decimals print every digit and their scale, and money prints as
// money, in the report's locale rather than the server's.
TEST(PgReports, NumericsPrintExactlyAndMoneyAsMoneyInTheReportsLocale) {
  repchart_test::TScratchDir Dir;
  std::string Band;
  int Left = 0;
  for (const char* Field : {"big", "price", "paid"}) {
    Band += std::string("      object T_") + Field + ": TQRDBText\n        Size.Height = 5\n" +
            "        Size.Left = " + std::to_string(Left) + "\n        Size.Width = 60\n" +
            "        DataSet = Q\n        DataField = '" + Field + "'\n      end\n";
    Left += 62;
  }
  const fs::path Form = Dir / "numbers.dfm";
  std::ofstream(Form) << "object NumbersForm: TForm\n"
                         "  object Connection: TPgConnection\n"
                         "  end\n"
                         "  object Q: TPgQuery\n"
                         "    Connection = Connection\n"
                         "    SQL.Strings = (\n"
                         "      'SELECT 1234567890123456789.123456::numeric(40,12) AS big,'\n"
                         "      '       12.5::numeric(12,2) AS price, ''-1234.5''::money AS paid')\n"
                         "  end\n"
                         "  object Report: TQuickRep\n"
                         "    DataSet = Q\n"
                         "    Locale = 'de_DE'\n"
                         "    object Detail: TQRBand\n"
                         "      BandType = rbDetail\n"
                         "      Size.Height = 6\n" +
                             Band +
                             "    end\n"
                             "  end\n"
                             "end\n";
  const TToolResult R = RunTool("vynreport", {"print", Form.string(), "-q", "--connection",
                                              PgTarget(), "-o", (Dir / "numbers.pdf").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(PdfText(Dir / "numbers.pdf"),
              ::testing::ContainsRegex("1234567890123456789,123456000000 +12,50 +-1.234,50 €"));
}

// bigint amounts past 2^53 total exactly, as from SQLite's INTEGER.
TEST(PgReports, BigintTotalsAreExact) {
  repchart_test::TScratchDir Dir;
  const fs::path Form = Edited(
      Dir, "big_totals.dfm", Source / "tests/tools/forms/big_totals.dfm",
      "  object Connection: TSQLiteConnection\n"
      "    DatabaseName = 'ledger.db'\n"
      "  end\n"
      "  object LedgerQuery: TSQLiteQuery\n"
      "    Connection = Connection\n"
      "    SQL.Strings = (\n"
      "      'SELECT grp, cents FROM ledger ORDER BY grp, id')",
      "  object Connection: TPgConnection\n"
      "  end\n"
      "  object LedgerQuery: TPgQuery\n"
      "    Connection = Connection\n"
      "    SQL.Strings = (\n"
      "      'SELECT grp, cents FROM (VALUES (1, ''A'', 9007199254740993::int8),'\n"
      "      '  (2, ''A'', 9007199254740993), (3, ''B'', 4611686018427387904), (4, ''B'', 1))'\n"
      "      '  AS ledger(id, grp, cents) ORDER BY grp, id')");
  const TToolResult R = RunTool("vynreport", {"print", Form.string(), "-q", "--connection",
                                              PgTarget(), "-o", (Dir / "big.pdf").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Text = PdfText(Dir / "big.pdf");
  EXPECT_THAT(Text, ::testing::ContainsRegex("9007199254740993 +9,007,199,254,740,993"));
  EXPECT_THAT(Text, HasSubstr("group sum 18014398509481986"));
  EXPECT_THAT(Text, ::testing::ContainsRegex("total 4,629,700,416,936,869,891 +count 4"));
}

TEST(PgReports, ABadConnectionSettingIsBadUsage) {
  const std::string Form = (Source / "examples/reports/pg/sales_report.dfm").string();
  struct TCase {
    std::string Setting;
    const char* Message;
  };
  const TCase Cases[] = {
      {"Nosuch=dbname=sales", "--connection Nosuch: the form has no connection named 'Nosuch'"},
      {"Connection=dbname=sales password=x", "holds a password"},
      {"Connection", "expected NAME=TARGET"},
      // A URI without its NAME: the password in it is not echoed.
      {"postgresql://pw_user:hunter2@localhost/sales", "expected NAME=TARGET"},
      {"postgresql://pw_user:hunter2@localhost/sales?sslmode=require", "is no component name"},
  };
  for (const TCase& Case : Cases) {
    const TToolResult R =
        RunTool("vynreport", {"print", Form, "-q", "--connection", Case.Setting, "-o", "/dev/null"});
    EXPECT_EQ(R.ExitCode, 2) << R.Output;
    EXPECT_THAT(R.Output, HasSubstr(Case.Message)) << Case.Setting;
    EXPECT_THAT(R.Output, Not(HasSubstr("hunter2")));
  }
}

TEST(PgReports, AFailingServerWritesNothingAndLeavesNoTransaction) {
  repchart_test::TScratchDir Dir;
  const fs::path Charts = Source / "examples/reports/pg/sales_charts.dfm";
  const fs::path Output = Dir / "out.pdf";
  struct TCase {
    fs::path Form;
    std::vector<std::string> More;
    std::vector<const char*> Messages;
  };
  const TCase Cases[] = {
      {Edited(Dir, "missing.dfm", Charts, "FROM regions r", "FROM nosuch r"),
       {},
       {"RegionQuery: SQL error: relation \"nosuch\" does not exist (at line 4, column 6 of the SQL)",
        "database 'sales'"}},
      {Edited(Dir, "slow.dfm", Charts, "WHERE s.year = 2024'",
              "WHERE s.year = 2024 AND pg_sleep(5) IS NOT NULL'"),
       {"--timeout", "0.2"},
       {"RegionQuery: ", "canceling statement due to statement timeout"}},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::string> Args = {"print", Case.Form.string(), "-q", "--connection", PgTarget(),
                                     "-o",    Output.string()};
    Args.insert(Args.end(), Case.More.begin(), Case.More.end());
    const TToolResult R = RunTool("vynreport", Args);
    EXPECT_EQ(R.ExitCode, 1) << R.Output;
    for (const char* Message : Case.Messages) EXPECT_THAT(R.Output, HasSubstr(Message));
    EXPECT_FALSE(fs::exists(Output));
    EXPECT_EQ(PgServer().TransactionsOpen(), 0);
  }
  // The server not there at all.
  const TToolResult R =
      RunTool("vynreport", {"print", Charts.string(), "-q", "--connection",
                            "Connection=host=" + (Dir / "nowhere").string() + " dbname=sales", "-o",
                            Output.string()});
  EXPECT_EQ(R.ExitCode, 1) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("Connection: cannot connect: "));
  EXPECT_FALSE(fs::exists(Output));
}

// vynreport printing a report whose first query sleeps on the server, once
// the server has it sleeping; its output goes to Dir/out.pdf and its
// messages to Dir/messages.
class TSleepingReport {
 public:
  explicit TSleepingReport(const repchart_test::TScratchDir& Dir)
      : TSleepingReport(Dir,
                        Edited(Dir, "sleeping.dfm", Source / "examples/reports/pg/sales_charts.dfm",
                               "WHERE s.year = 2024'",
                               "WHERE s.year = 2024 AND pg_sleep(60) IS NOT NULL'")) {}
  // Form, whose SQL sleeps, printed with the options More.
  TSleepingReport(const repchart_test::TScratchDir& Dir, const fs::path& Form,
                  const std::vector<std::string>& More = {})
      : FForm(Form), FOut((Dir / "out.pdf").string()), FMessages((Dir / "messages").string()) {
    const std::string Tool = ToolPath("vynreport").string();
    const std::string Target = PgTarget();
    std::vector<const char*> Argv = {Tool.c_str(),   "print",        FForm.c_str(), "-q",
                                     "--connection", Target.c_str(), "-o",          FOut.c_str()};
    for (const std::string& Option : More) Argv.push_back(Option.c_str());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, FMessages.c_str(), O_WRONLY | O_CREAT, 0644);
    const int Rc =
        posix_spawn(&FPid, Tool.c_str(), &Actions, nullptr, const_cast<char**>(Argv.data()), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Rc != 0) throw std::runtime_error("cannot start vynreport");
    WaitForSleepers("1");
  }
  // The number of statements sleeping on the server, once it is Count (or
  // ten seconds went by).
  static std::string WaitForSleepers(const char* Count) {
    const std::string Sleeping = "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'";
    for (int I = 0; I < 1000 && PgServer().QueryOne(Sleeping, "postgres") != Count; ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return PgServer().QueryOne(Sleeping, "postgres");
  }
  int Wait() {
    int Status = 0;
    ::waitpid(FPid, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  pid_t Pid() const { return FPid; }
  bool WroteOutput() const { return fs::exists(FOut); }
  fs::path Output() const { return FOut; }
  std::string Messages() const { return repchart_test::TPgServer::ReadFile(FMessages); }

 private:
  fs::path FForm;
  std::string FOut;
  std::string FMessages;
  pid_t FPid = 0;
};

TEST(PgReports, AReportWhoseServerGoesAwayFailsNamingItAndWritesNothing) {
  repchart_test::TScratchDir Dir;
  TSleepingReport Report(Dir);
  PgServer().Kill();
  const int Exit = Report.Wait();
  PgServer().Start();
  EXPECT_EQ(Exit, 1);
  EXPECT_THAT(Report.Messages(), HasSubstr("RegionQuery: "));
  EXPECT_THAT(Report.Messages(), HasSubstr("the connection to the server was lost"));
  EXPECT_THAT(Report.Messages(), HasSubstr("server '" + PgServer().Folder().string()));
  EXPECT_FALSE(Report.WroteOutput());
}

// The workers of --jobs print the data their parent counted the pages on,
// even when it changed in between.
TEST(PgReports, ParallelWorkersReadTheDataThePagesWereCountedOn) {
  repchart_test::TScratchDir Dir;
  PgServer().Execute(
      "DROP TABLE IF EXISTS versions; "
      "CREATE TABLE versions AS SELECT g AS id, 0 AS v FROM generate_series(1, 150) AS g; "
      "GRANT SELECT ON versions TO PUBLIC");
  const fs::path Form = Dir / "versions.dfm";
  std::ofstream(Form) << "object VersionsForm: TForm\n"
                         "  object Connection: TPgConnection\n"
                         "  end\n"
                         "  object Q: TPgQuery\n"
                         "    Connection = Connection\n"
                         "    SQL.Strings = (\n"
                         "      'SELECT id || '':'' || v AS iv FROM versions'\n"
                         "      'WHERE pg_sleep(CASE WHEN id = 1 THEN 1 ELSE 0 END) IS NOT NULL'\n"
                         "      'ORDER BY id')\n"
                         "  end\n"
                         "  object Report: TQuickRep\n"
                         "    DataSet = Q\n"
                         "    object Detail: TQRBand\n"
                         "      BandType = rbDetail\n"
                         "      Size.Height = 6\n"
                         "      object IV: TQRDBText\n"
                         "        Size.Height = 5\n"
                         "        Size.Width = 40\n"
                         "        DataSet = Q\n"
                         "        DataField = 'iv'\n"
                         "      end\n"
                         "    end\n"
                         "  end\n"
                         "end\n";
  // The parent's query sleeps (the workers do not run yet) while the data changes.
  TSleepingReport Report(Dir, Form, {"--jobs", "2"});
  PgServer().Execute("UPDATE versions SET v = 1");
  ASSERT_EQ(Report.Wait(), 0) << Report.Messages();
  const std::string Text = PdfText(Report.Output());
  EXPECT_GE(PdfPageCount(Report.Output()), 2);  // both workers print
  EXPECT_THAT(Text, HasSubstr("1:0"));
  EXPECT_THAT(Text, HasSubstr("150:0"));
  EXPECT_THAT(Text, Not(HasSubstr(":1")));
  EXPECT_EQ(PgServer().TransactionsOpen(), 0);
}

TEST(PgReports, AnInterruptedReportStopsItsStatementOnTheServer) {
  repchart_test::TScratchDir Dir;
  TSleepingReport Report(Dir);
  ::kill(Report.Pid(), SIGINT);
  EXPECT_EQ(Report.Wait(), 130);
  EXPECT_FALSE(Report.WroteOutput());
  // The server notices the program is gone and stops its statement, long
  // before the minute it would sleep.
  EXPECT_EQ(TSleepingReport::WaitForSleepers("0"), "0");
  EXPECT_EQ(PgServer().TransactionsOpen(), 0);
}

}  // namespace

namespace {

TEST(PgReports, TheDesignerShowsTheServersDataAndSavesTheFormsOwnConnection) {
  repchart_test::TScratchDir Dir;
  const fs::path Original = Source / "examples/reports/pg/sales_charts.dfm";
  const fs::path Form = Dir / "sales_charts.dfm";
  fs::copy_file(Original, Form);
  const TToolResult R = RunTool("vynide",
                                {"open", Form.string(), "--connection", PgTarget(), "select",
                                 "RegionChart", ";", "verb", "1", ";", "save"},
                                Dir);
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(R.Output, ::testing::Not(HasSubstr("shows no data")));
  const std::string Text = PdfText(Dir / "RegionBarChart.pdf");
  EXPECT_THAT(Text, HasSubstr("Jan"));
  EXPECT_THAT(Text, HasSubstr("Dec"));
  EXPECT_EQ(repchart_test::TPgServer::ReadFile(Form), repchart_test::TPgServer::ReadFile(Original));
}

}  // namespace
