// A form's data as the tools set it up: read with its connections held
// closed, pointed at a database and parameters, then opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDatabase.h"
#include "vcl/Filer.h"
#include "vcldb/DB.h"
#include "vcldb/FormData.h"
#include "vcldb/SQLite.h"

using namespace vcldb_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A root that streams the components it owns, as a data module does.
class TDataForm : public TComponent {
  // Supplies the ClassInfo() that SetUp registers, through which the reader finds the class for
  // the name TDataForm in the form text.
  VCL_DECLARE_CLASS(TDataForm, TComponent)
 public:
  explicit TDataForm(TComponent* AOwner) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
  // Components read inside the form become owned by it. That is why the tests can find them with
  // Root->FindComponent.
  TComponent* GetChildOwner() override { return this; }
};

VCL_IMPLEMENT_CLASS(TDataForm) {}

namespace {

// The form's own database does not exist, and it asks to be connected, open
// and writable.
const char* const FormText = R"(object DataForm: TDataForm
  object Conn: TSQLiteConnection
    DatabaseName = 'elsewhere.db'
    ReadOnly = False
    Connected = True
  end
  object Meters: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT meter, SUM(kwh) AS kwh FROM readings'
      'GROUP BY meter HAVING SUM(kwh) > :min_kwh ORDER BY meter')
    Active = True
  end
  object Typed: TSQLiteQuery
    Connection = Conn
    SQL.Strings = (
      'SELECT count(*) AS n FROM readings WHERE kwh >= :at_least')
    Params = <
      item
        Name = 'at_least'
        DataType = ftInteger
      end>
  end
end
)";

// The sums are A 35, B 5 and C 40, so a minimum of 30 keeps A and C. Two single rows, 25 and 40,
// reach 20.
const char* const Readings =
    "CREATE TABLE readings(meter TEXT, kwh REAL);"
    "INSERT INTO readings VALUES ('A', 10), ('A', 25), ('B', 5), ('C', 40);";

class FormDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any read: the reader creates components from class names in the text and
    // knows those registered.
    RegisterClasses(
        {TDataForm::ClassInfo(), TSQLiteConnection::ClassInfo(), TSQLiteQuery::ClassInfo()});
    Database = Dir.Path() / "readings.db";
    CreateDatabase(Database, Readings);
  }
  TOwned<TComponent> ReadHeld() {
    TReadOptions Options;
    // The form asks for Connected and Active. This option keeps both from taking effect during the
    // read, which leaves time to set another database.
    Options.HoldConnectionsClosed = true;
    // The form text is passed in directly; no form.dfm is written to the folder.
    return ReadComponentBytes(FormText, (Dir.Path() / "form.dfm").string(), Options);
  }
  TDataSettings Settings() {
    TDataSettings S;
    S.Database = Database;
    S.Params = {{"min_kwh", "30"}, {"at_least", "20"}};
    // The callback captures the fixture, so the settings must not be used after the test has
    // ended.
    S.Warn = [this](const std::string& Text) { Warnings.push_back(Text); };
    return S;
  }
  // Starts with First, so it works wherever an earlier walk left the cursor. The query must be
  // open, or First raises.
  static std::vector<std::string> Column(TComponent* Root, const char* Query, const char* Field) {
    auto* Q = As<TSQLiteQuery>(Root->FindComponent(Query));
    std::vector<std::string> Values;
    for (Q->First(); !Q->Eof(); Q->Next()) Values.push_back(Q->FieldByName(Field)->AsString());
    return Values;
  }

  TTempDir Dir;
  std::filesystem::path Database;
  std::vector<std::string> Warnings;
};

TEST_F(FormDataTest, AHeldReadOpensNothingAndTheSettingsComeBeforeTheOpening) {
  // Read as it stands, the form opens its own database while it is read.
  EXPECT_THAT([] { ReadComponentBytes(FormText, "form.dfm"); },
              ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("cannot open database")));

  TOwned<TComponent> Root = ReadHeld();
  auto* Conn = As<TSQLiteConnection>(Root->FindComponent("Conn"));
  auto* Meters = As<TSQLiteQuery>(Root->FindComponent("Meters"));
  // Both are still off although the form text says True for each.
  EXPECT_FALSE(Conn->Connected());
  EXPECT_FALSE(Meters->Active());

  // The order matters: read held, apply the settings, then open. Opening before the settings would
  // go to the form's own database, which does not exist.
  ApplyDataSettings(Root.get(), Settings());
  EXPECT_FALSE(Conn->Connected()) << "applying opens nothing";
  OpenFormData(Root.get());
  // The form says ReadOnly = False, but without AllowWrites the settings override it, with one
  // warning that names the connection.
  EXPECT_TRUE(Conn->ReadOnly());
  EXPECT_THAT(Warnings, ElementsAre("Conn: ReadOnly = False in the form, but writes are not "
                                    "allowed: the database opens read-only "
                                    "(--allow-writes lets it write)"));
  // min_kwh=30 is bound as a number: SUM(kwh) > '30' would hold for no meter.
  EXPECT_THAT(Column(Root.get(), "Meters", "meter"), ElementsAre("A", "C"));
  // The form does not mark Typed as active, yet OpenFormData opens it as well.
  EXPECT_THAT(Column(Root.get(), "Typed", "n"), ElementsAre("2"));
}

TEST_F(FormDataTest, WritesAllowedKeepTheFormsReadOnlyAndTheTimeoutReachesEveryConnection) {
  TOwned<TComponent> Root = ReadHeld();
  TDataSettings S = Settings();
  S.AllowWrites = true;
  S.QueryTimeout = std::chrono::milliseconds(1500);
  // Applying is enough here: the properties can be checked without opening the connection.
  ApplyDataSettings(Root.get(), S);
  auto* Conn = As<TSQLiteConnection>(Root->FindComponent("Conn"));
  EXPECT_FALSE(Conn->ReadOnly());
  EXPECT_EQ(Conn->QueryTimeout(), std::chrono::milliseconds(1500));
  // No warning is due, since the form's ReadOnly = False is kept as it is.
  EXPECT_TRUE(Warnings.empty());
}

TEST_F(FormDataTest, ASettingTheFormCannotTakeIsRefusedNamingIt) {
  TOwned<TComponent> Root = ReadHeld();
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Params;
    const char* Message;
  };
  // The first name fits no query. The second fits Typed, but its parameter is declared ftInteger
  // and "many" does not read as one. Both messages repeat the option as typed.
  for (const TCase& C : {TCase{{{"nosuch", "1"}},
                               "--param nosuch: no query of the form has a "
                               "parameter ':nosuch'"},
                         TCase{{{"at_least", "many"}},
                               "--param at_least=many: 'many' is not a valid integer (parameter "
                               "'at_least' of Typed)"}}) {
    TDataSettings S = Settings();
    // Replaces both default parameters, so the faulty one is the only one applied.
    S.Params = C.Params;
    EXPECT_THAT([&] { ApplyDataSettings(Root.get(), S); },
                ::testing::ThrowsMessage<EDataSettingsError>(::testing::StrEq(C.Message)));
  }
  // A bare component has no connection that could take the database path, so the settings are
  // refused.
  TComponent Empty(nullptr);
  EXPECT_THAT([&] { ApplyDataSettings(&Empty, Settings()); },
              ::testing::ThrowsMessage<EDataSettingsError>(
                  ::testing::StrEq("--db: the form has no database connection")));
}

TEST_F(FormDataTest, WithAnErrorHandlerEveryQueryThatCanOpenOpens) {
  TOwned<TComponent> Root = ReadHeld();
  TDataSettings S = Settings();
  // The minimum of 0 lets the three meters through, with sums of 35, 5 and 40.
  S.Params = {{"min_kwh", "0"}};  // Typed keeps no value for :at_least
  ApplyDataSettings(Root.get(), S);
  std::vector<std::string> Failed;
  // The handler gets each query that failed, and the opening goes on with the others instead of
  // ending there.
  OpenFormData(Root.get(), [&](TDataSet* Query, const std::exception& E) {
    Failed.push_back(Query->Name() + ": " + E.what());
  });
  ASSERT_EQ(Failed.size(), 1u);
  EXPECT_THAT(Failed[0], HasSubstr("Typed: no value for parameter 'at_least'"));
  EXPECT_THAT(Column(Root.get(), "Meters", "meter"), ElementsAre("A", "B", "C"));
  // Without one, the first failure stops the opening.
  As<TSQLiteQuery>(Root->FindComponent("Meters"))->Close();
  // Meters can open again, but Typed still lacks its value. With no handler that error leaves
  // OpenFormData.
  EXPECT_THROW(OpenFormData(Root.get()), EDatabaseError);
}

// --- a parameter's value from the command line ------------------------------------------

struct TParamCase {
  const char* Name;
  TFieldType DataType;  // declared in the form; ftUnknown: none
  const char* Text;
  TDBValueKind Kind;  // as bound
  const char* Bound;  // the value, as text
};
// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const TParamCase& C, std::ostream* Out) { *Out << C.Name; }

class ParamTextTest : public ::testing::TestWithParam<TParamCase> {};

TEST_P(ParamTextTest, BindsTheValueAsItsTypeSays) {
  const TParamCase& C = GetParam();
  TParams Params;
  TParam* P = Params.AddParam("p");
  // The type has to be set before the text, since SetParamText reads the text according to it.
  // With ftUnknown the text itself decides.
  P->SetDataType(C.DataType);
  SetParamText(P, C.Text);
  EXPECT_EQ(P->Value().Kind, C.Kind);
  EXPECT_EQ(P->AsString(), C.Bound);
}

// Without a declared type, a text that is wholly a number is bound as one. 99999999999999999999
// exceeds the 64-bit maximum of 9223372036854775807, so it becomes the float 1e+20. A leading zero
// as in "007" keeps the text, because a number would lose the zeros; so do spaces, trailing words
// and "inf". A declared type wins: "30" is bound as text, integer or float accordingly, and a
// boolean is bound as an integer but reads back as "True".
INSTANTIATE_TEST_SUITE_P(
    Values, ParamTextTest,
    ::testing::Values(
        TParamCase{"Integer", ftUnknown, "30", TDBValueKind::Integer, "30"},
        TParamCase{"NegativeInteger", ftUnknown, "-4", TDBValueKind::Integer, "-4"},
        TParamCase{"Real", ftUnknown, "2.5", TDBValueKind::Float, "2.5"},
        TParamCase{"Exponent", ftUnknown, "1e3", TDBValueKind::Float, "1000"},
        TParamCase{"BeyondInt64", ftUnknown, "99999999999999999999", TDBValueKind::Float, "1e+20"},
        TParamCase{"LeadingZeroIsACode", ftUnknown, "007", TDBValueKind::Text, "007"},
        TParamCase{"Zero", ftUnknown, "0", TDBValueKind::Integer, "0"},
        TParamCase{"Word", ftUnknown, "North", TDBValueKind::Text, "North"},
        TParamCase{"NumberAndMore", ftUnknown, "30 kWh", TDBValueKind::Text, "30 kWh"},
        TParamCase{"Spaces", ftUnknown, " 30", TDBValueKind::Text, " 30"},
        TParamCase{"Infinity", ftUnknown, "inf", TDBValueKind::Text, "inf"},
        TParamCase{"Empty", ftUnknown, "", TDBValueKind::Text, ""},
        TParamCase{"DeclaredString", ftString, "30", TDBValueKind::Text, "30"},
        TParamCase{"DeclaredInteger", ftInteger, "30", TDBValueKind::Integer, "30"},
        TParamCase{"DeclaredFloat", ftFloat, "30", TDBValueKind::Float, "30"},
        TParamCase{"DeclaredBoolean", ftBoolean, "True", TDBValueKind::Integer, "True"},
        TParamCase{"DeclaredDate", ftDate, "2024-03-01", TDBValueKind::Text, "2024-03-01"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ParamText, ADeclaredTypeThatTheTextDoesNotReadNamesTheParameter) {
  TParams Params;
  TParam* P = Params.AddParam("min_kwh");
  P->SetDataType(ftFloat);
  // The parameter stands in a list of its own, so the message names it without a query. In the
  // form test above the same kind of error ends in "of Typed".
  EXPECT_THAT([&] { SetParamText(P, "thirty"); },
              ::testing::ThrowsMessage<EConvertError>(
                  ::testing::StrEq("'thirty' is not a valid number (parameter 'min_kwh')")));
}

}  // namespace
