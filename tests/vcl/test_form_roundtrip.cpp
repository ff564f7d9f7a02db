// Form files survive every trip unchanged: text -> objects -> text,
// text -> binary -> text, and objects -> binary -> objects -> text.
#include <gtest/gtest.h>

#include "FormSamples.h"
#include "vcl/Filer.h"

namespace {
// Drives sample forms and hand-written form texts through the readers, writers and converters, and
// compares the results character for character. The fixture registers the sample classes for tests
// that build objects, and clears the registry afterwards. Converter tests work on text and bytes
// alone, so their class names need no registration. Round-trip cases use one text as both input
// and expected output, while the later tests pin exact binary bytes, omitted defaults and
// spellings that the writer itself would not produce.
class FormFixture {
 protected:
  FormFixture() {
    ResetClassRegistry();
    RegisterFormSamples();
  }
  ~FormFixture() { ResetClassRegistry(); }
};

// Text serves as input and as expected result, so it must already have the writer's own layout:
// indentation, property order, line wrapping and number spelling. An equivalent text in another
// spelling would fail even when read correctly.
struct TFormCase {
  const char* Name;
  std::string Text;
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const TFormCase& C, std::ostream* Out) { *Out << C.Name; }

std::string LongText(char C, std::size_t N) { return std::string(N, C); }
// The euro sign takes three bytes in UTF-8, so the result holds N characters but 3 * N bytes.
std::string Euros(int N) {
  std::string S;
  for (int I = 0; I < N; ++I) S += "\xE2\x82\xAC";
  return S;
}

// These forms use only TSampleForm and TSampleComponent, the classes the object tests can create.
// Widget1 links to Widget2, which stands later in the text, so the link can't be resolved at the
// moment it is read. LongStringsWrap breaks strings after 64 characters, and LongBinary breaks its
// 34 bytes after 32, leaving 2021 on the second line. In Utf8Text the literal is split before the
// "e", since \x9F followed by e would be taken as one longer hex escape.
std::vector<TFormCase> ObjectForms() {
  return {
      {"Empty", "object Root1: TSampleForm\nend\n"},
      {"EveryValueKind",
       "object Root1: TSampleForm\n"
       "  Tag = 5\n"
       "  object Widget1: TSampleComponent\n"
       "    Count = -12\n"
       "    Total = 1099511627776\n"
       "    Color = clRed\n"
       "    Ratio = 0.1\n"
       "    Scale = 1.5s\n"
       "    Precise = 3.25\n"
       "    Caption = 'It''s'#13#10'two lines'\n"
       "    Enabled = False\n"
       "    Shape = ssTriangle\n"
       "    Style = [ssBold, ssStrikeOut]\n"
       "    Font.Name = 'DejaVu Sans'\n"
       "    Font.Size = 12\n"
       "    Font.Style = [ssItalic]\n"
       "    Lines.Strings = (\n"
       "      'first'\n"
       "      ''\n"
       "      'third')\n"
       "    Items = <\n"
       "      item\n"
       "        Caption = 'a'\n"
       "        Value = 1\n"
       "      end\n"
       "      item\n"
       "        Value = 2\n"
       "      end>\n"
       "    Link = Widget2\n"
       "    OnClick = SampleClick\n"
       "    OnValue = SampleValue\n"
       "    Icon = {\n"
       "      0001027F80FF}\n"
       "  end\n"
       "  object Widget2: TSampleComponent\n"
       "    Color = 16711680\n"
       "    Shape = 7\n"
       "  end\n"
       "end\n"},
      {"NestedChildren",
       "object Root1: TSampleForm\n"
       "  object Panel: TSampleComponent\n"
       "    Caption = 'outer'\n"
       "    object Inner: TSampleComponent\n"
       "      Caption = 'inner'\n"
       "      object Deepest: TSampleComponent\n"
       "        Link = Panel\n"
       "      end\n"
       "    end\n"
       "  end\n"
       "end\n"},
      {"LongStringsWrap",
       "object Root1: TSampleForm\n"
       "  object W: TSampleComponent\n"
       "    Caption = \n"
       "      '" +
           LongText('a', 64) +
           "' +\n"
           "      '" +
           LongText('b', 64) +
           "' +\n"
           "      '" +
           LongText('c', 10) +
           "'\n"
           "    Lines.Strings = (\n"
           "      '" +
           LongText('d', 64) +
           "' +\n"
           "      'e'#9'f')\n"
           "  end\n"
           "end\n"},
      {"Utf8Text",
       "object Root1: TSampleForm\n"
       "  object W: TSampleComponent\n"
       "    Caption = 'Umsatz \xE2\x82\xAC und Gr\xC3\xB6\xC3\x9F"
       "e'\n"
       // 40 characters but 120 bytes: short enough for one line.
       "    Lines.Strings = (\n"
       "      '" +
           Euros(40) +
           "')\n"
           "  end\n"
           "end\n"},
      {"LongBinary",
       "object Root1: TSampleForm\n"
       "  object W: TSampleComponent\n"
       "    Icon = {\n"
       "      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
       "      2021}\n"
       "  end\n"
       "end\n"},
      {"RootAsWidget",
       "object Solo: TSampleComponent\n"
       "  Caption = 'alone'\n"
       "  Link = Solo\n"
       "end\n"},
  };
}

// With sofText the text makes one trip through objects. With any other format the objects are also
// written as binary and rebuilt from it, and the second tree gives the result. Both paths end in
// text, so callers compare against the same string.
std::string ReadAndWrite(const std::string& Text, TStreamOriginalFormat Format) {
  // No root is passed in: the reader creates it from the class named in the first line, which lets
  // RootAsWidget have a plain component as its root.
  TOwned<TComponent> Root = ReadComponentBytes(Text, "case.dfm");
  if (Format == sofText) return WriteComponentBytes(Root.get(), sofText);
  // Through the binary form and back into objects.
  std::string Binary = WriteComponentBytes(Root.get(), sofBinary);
  // Again is built from the bytes alone, so a value the binary form dropped can't be rescued by
  // the first tree.
  TOwned<TComponent> Again = ReadComponentBytes(Binary, "case.bin");
  return WriteComponentBytes(Again.get(), sofText);
}
}  // namespace

// FormFixture is constructed before the test body runs, so the sample classes are registered by
// the time a form is read.
class FormRoundTrip : public FormFixture, public testing::TestWithParam<TFormCase> {};

TEST_P(FormRoundTrip, TextThroughObjectsIsIdentical) {
  EXPECT_EQ(ReadAndWrite(GetParam().Text, sofText), GetParam().Text);
}

// Goes through the converters without creating a component. Comparing this with the object tests
// tells a fault in the formats from one in the properties.
TEST_P(FormRoundTrip, TextThroughBinaryIsIdentical) {
  std::string Binary = ObjectTextToBinary(GetParam().Text);
  // The signature is checked separately because a matching pair of converters could agree on a
  // wrong one and still return the same text.
  EXPECT_EQ(Binary.substr(0, 4), "TPF0");
  EXPECT_EQ(ObjectBinaryToText(Binary), GetParam().Text);
}

TEST_P(FormRoundTrip, ObjectsThroughBinaryAreIdentical) {
  EXPECT_EQ(ReadAndWrite(GetParam().Text, sofBinary), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormRoundTrip, testing::ValuesIn(ObjectForms()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Forms that only the converters meet: headers, orders and value kinds that
// the classes above do not produce.
class ConverterRoundTrip : public testing::TestWithParam<TFormCase> {};

// Needs no registry fixture: class names such as TForm1 and TB are carried through as plain names
// and never looked up.
TEST_P(ConverterRoundTrip, TextThroughBinaryIsIdentical) {
  EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(GetParam().Text)), GetParam().Text);
}

// IntegerSizes picks values around the width limits: -128 still fits 8 bits, 128 needs 16, -40000
// needs 32, and 3000000000 exceeds 2147483647 and needs 64. Min is the lowest 64-bit value, whose
// magnitude has no positive signed counterpart, so a parser that negates at the end has to handle
// it specially.
INSTANTIATE_TEST_SUITE_P(Forms, ConverterRoundTrip,
                         testing::Values(TFormCase{"InheritedInlineAndPositions",
                                                   "inherited Form1: TForm1\n"
                                                   "  inline Frame1: TFrame1 [3]\n"
                                                   "    Deep.Path.Value = nil\n"
                                                   "  end\n"
                                                   "  object TUnnamed\n"
                                                   "  end\n"
                                                   "end\n"},
                                         TFormCase{"TypedReals",
                                                   "object A: TB\n"
                                                   "  Price = 12.5c\n"
                                                   "  When = 45000.5d\n"
                                                   "  Tiny = 1E-300\n"
                                                   "  Whole = 2.0\n"
                                                   "  Minus = -0.75s\n"
                                                   "end\n"},
                                         TFormCase{"IntegerSizes",
                                                   "object A: TB\n"
                                                   "  I8 = -128\n"
                                                   "  I16 = 128\n"
                                                   "  I32 = -40000\n"
                                                   "  I64 = 3000000000\n"
                                                   "  Min = -9223372036854775808\n"
                                                   "end\n"},
                                         TFormCase{"EmptyContainers",
                                                   "object A: TB\n"
                                                   "  L = ()\n"
                                                   "  C = <>\n"
                                                   "  S = []\n"
                                                   "  D = {}\n"
                                                   "  E = ''\n"
                                                   "end\n"},
                                         TFormCase{"NestedListsAndOrderedItems",
                                                   "object A: TB\n"
                                                   "  Matrix = (\n"
                                                   "    (\n"
                                                   "      1\n"
                                                   "      2)\n"
                                                   "    (\n"
                                                   "      'x'\n"
                                                   "      True))\n"
                                                   "  Items = <\n"
                                                   "    item [2]\n"
                                                   "      Sub = <\n"
                                                   "        item\n"
                                                   "        end>\n"
                                                   "    end>\n"
                                                   "end\n"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

namespace {
// The bytes of a literal, embedded zeros included.
template <std::size_t N>
std::string Bytes(const char (&Literal)[N]) {
  // N counts the literal's closing zero, hence N - 1. Passing the length matters, because building
  // from the pointer alone would stop at the first zero byte inside the data.
  return std::string(Literal, N - 1);
}
}  // namespace

// Fixes the byte layout itself, which a round trip can't do. 128 no longer fits a signed byte, so
// it becomes tag 03 with 80 00, while -1 fits and becomes 02 FF. $10000 takes tag 04 and four
// bytes, 00 00 01 00. The two closing zeros end the property list and then the list of children.
TEST(BinaryForm, IntegersTakeTheSmallestTagLittleEndian) {
  std::string Binary = ObjectTextToBinary(
      "object A: TB\n  V = 128\n  W = -1\n  X = $10000\n  Y = True\n  Z = 'hi'\nend\n");
  // "A" is a literal of its own because \x01A would be read as a single hex escape.
  EXPECT_EQ(Binary, Bytes("TPF0\x02TB\x01"
                          "A"
                          "\x01V\x03\x80\x00"
                          "\x01W\x02\xFF"
                          "\x01X\x04\x00\x00\x01\x00"
                          "\x01Y\x09"
                          "\x01Z\x06\x02hi"
                          "\x00\x00"));
}

TEST(BinaryForm, PrefixFlagsCarryTheChildPosition) {
  // The prefix byte F6 comes before the class name. The position follows it as an ordinary tagged
  // integer, 02 03, and only then come the length-prefixed names TF and F.
  EXPECT_EQ(ObjectTextToBinary("inline F: TF [3]\nend\n"), Bytes("TPF0\xF6\x02\x03\x02TF\x01"
                                                                 "F\x00\x00"));
}

// Tested from binary to text only. After tag 12 the count 2 takes four bytes, then E9 00 and AC 20
// are the little-endian units U+00E9 and U+20AC. The text holds them as UTF-8, in two and three
// bytes.
TEST(BinaryForm, WideStringsOfStoredFormsRead) {
  // vaWString: a count of UTF-16 units, here "é€".
  std::string Binary = Bytes(
      "TPF0\x02TB\x01"
      "A\x01S\x12\x02\x00\x00\x00\xE9\x00\xAC\x20\x00\x00");
  EXPECT_EQ(ObjectBinaryToText(Binary), "object A: TB\n  S = '\xC3\xA9\xE2\x82\xAC'\nend\n");
}

class FormDefaults : public FormFixture, public testing::Test {};

// Sets properties explicitly to their defaults, so the writer has to decide by value and not by
// whether a setter was called.
TEST_F(FormDefaults, DefaultValuesAndReadOnlyReferencesAreNotWritten) {
  TSampleForm Root(nullptr);
  Root.SetName("Root1");
  auto* W = new TSampleComponent(&Root);
  W->SetName("W");
  W->SetEnabled(true);                         // its default
  W->SetColor(0xFFFFFF);                       // its default
  W->Font()->SetSize(8);                       // the sub-object's default
  W->OnClick = TNotifyEvent([](TObject*) {});  // no name: cannot be stored
  // Nothing may stand between the header of W and its end. An extra line here means that a default
  // was stored or that the nameless handler was written.
  EXPECT_EQ(WriteComponentBytes(&Root),
            "object Root1: TSampleForm\n  object W: TSampleComponent\n  end\nend\n");
}

// Covers spellings that are accepted on reading, so the values are checked instead of the text. In
// the caption, 'a' continues over the line break after the plus sign, #65 is A and #$42 is B,
// which gives abABc.
TEST_F(FormDefaults, HexAndJoinedStringsReadAsTheirValues) {
  auto Root = ReadComponentBytes(
      "object R: TSampleForm\n"
      "  object W: TSampleComponent\n"
      "    Count = $7F\n"
      "    Color = $00FF00\n"
      "    Caption = 'a' + \n"
      "      'b'#65#$42 +   'c'\n"
      "  end\n"
      "end\n",
      "hex.dfm");
  auto* W = static_cast<TSampleComponent*>(Root->FindComponent("W"));
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Count(), 127);
  EXPECT_EQ(W->Color(), 0x00FF00u);
  EXPECT_EQ(W->Caption(), "abABc");
  // Eight hex digits spell a 32-bit pattern, signed or not as the type is.
  auto Patterns = ReadComponentBytes(
      "object R: TSampleForm\n  object W: TSampleComponent\n    Count = $FFFFFFFF\n    Color = "
      "$FFFFFFFF\n  end\nend\n",
      "pattern.dfm");
  auto* P = static_cast<TSampleComponent*>(Patterns->FindComponent("W"));
  // Read as a plain number, $FFFFFFFF is 4294967295 and too large for a signed 32-bit Count. Taken
  // as a bit pattern it is -1, while the unsigned Color keeps all its bits.
  EXPECT_EQ(P->Count(), -1);
  EXPECT_EQ(P->Color(), 0xFFFFFFFFu);
}
