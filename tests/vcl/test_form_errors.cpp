// Bad form files: each gives its clear error, leaks nothing, and leaves an
// existing root as it was.
#include <gtest/gtest.h>

#include "FormSamples.h"
#include "vcl/Filer.h"

namespace {
// Feeds bad forms, as text and as binary, to the readers and converters and checks the exception,
// often its exact message, and what is left of existing objects. One table of cases drives three
// parameterized suites: each case is read as text into a new root and into an existing one, the
// cases with faulty values are also converted to binary and read from there, and the cases with
// faulty text must already fail in the converter. Further tests damage binary forms byte by byte
// and check that a failed read undoes its changes. The class registry is shared state, so the
// fixture sets it up before each test and resets it afterwards.
class FormErrorFixture {
 protected:
  // Resets before registering, so that classes left by an earlier test cannot make an unknown
  // class known here.
  FormErrorFixture() {
    ResetClassRegistry();
    RegisterFormSamples();
  }
  ~FormErrorFixture() { ResetClassRegistry(); }
};

// Tells which exception type a case must raise. The test with an existing root accepts both
// through EFilerError.
enum class TErrorKind { Read, ClassNotFound };

// Where the fault lies: in the classes and values a well-formed text names, or
// in the text itself (then no binary form of it exists).
enum class TFaultIn { Values, Text };

// One row of the table. The last two members have defaults, so a row that stops after Message is a
// value fault whose converter message is not special.
struct TErrorCase {
  const char* Name;
  std::string Text;
  TErrorKind Kind;
  std::string Message;
  TFaultIn Where = TFaultIn::Values;
  // What the converter to binary says where it knows less than the reader
  // (empty: the reader's message).
  std::string ConverterMessage = {};
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const TErrorCase& C, std::ostream* Out) { *Out << C.Name; }

std::string InWidget(const std::string& Lines) {
  return "object Root1: TSampleForm\n  object W: TSampleComponent\n" + Lines + "  end\nend\n";
}

std::string DeepObjects(int Depth) {
  std::string Text = "object Root1: TSampleForm\n";
  for (int I = 0; I < Depth; ++I) Text += "object W" + std::to_string(I) + ": TSampleComponent\n";
  return Text;
}

std::vector<TErrorCase> ErrorCases() {
  const auto Read = TErrorKind::Read;
  // Marks rows whose text cannot be converted at all. The two integer rows show the border:
  // 3000000000 is too large for the 32-bit Count but still a number the converter can store, so it
  // is a value fault, while 99999999999999999999 exceeds even 64 bits and fails as text.
  const auto Text = TFaultIn::Text;
  // Some rows pin down less obvious rules. DuplicateName uses "W" and "w", since names that differ
  // only in case are the same name. InvalidName fails as a number, because a token that starts
  // with a digit is read as one. BadCharacterCode uses 1114112, one past the last Unicode code
  // point, 1114111.
  return {
      {"UnknownProperty", InWidget("    Foo = 1\n"), Read,
       "bad.dfm: Line 3: property 'Foo' does not exist in TSampleComponent"},
      {"UnknownDottedProperty", InWidget("    Font.Weight = 1\n"), Read,
       "bad.dfm: Line 3: property 'Font.Weight' does not exist in TSampleFont"},
      {"DottedThroughAnInteger", InWidget("    Count.X = 1\n"), Read,
       "bad.dfm: Line 3: property 'Count.X' does not exist in TSampleComponent"},
      {"UnknownClass", "object Root1: TSampleForm\n  object W: TNoSuch\n  end\nend\n",
       TErrorKind::ClassNotFound, "bad.dfm: Line 2: Class TNoSuch not found"},
      {"InvalidEnumeration", InWidget("    Shape = ssHexagon\n"), Read,
       "bad.dfm: Line 3: invalid value 'ssHexagon' for property 'Shape' of type TSampleShape"},
      {"InvalidSetElement", InWidget("    Style = [ssBold, ssWide]\n"), Read,
       "bad.dfm: Line 3: invalid value 'ssWide' for property 'Style' of type TSampleStyles"},
      {"IntegerOutOfRange", InWidget("    Count = 3000000000\n"), Read,
       "bad.dfm: Line 3: invalid value 3000000000 (out of range) for property 'Count' of type "
       "Integer"},
      {"IntegerTooLargeToRead", InWidget("    Total = 99999999999999999999\n"), Read,
       "bad.dfm: Line 3: integer '99999999999999999999' out of range", Text},
      {"StringForInteger", InWidget("    Count = 'x'\n"), Read,
       "bad.dfm: Line 3: property 'Count' needs an integer"},
      {"IntegerForString", InWidget("    Caption = 12\n"), Read,
       "bad.dfm: Line 3: property 'Caption' needs a string"},
      {"UnknownColourName", InWidget("    Color = clPlaid\n"), Read,
       "bad.dfm: Line 3: invalid value 'clPlaid' for property 'Color' of type TSampleColor"},
      {"UnterminatedString", InWidget("    Caption = 'abc\n"), Read,
       "bad.dfm: Line 3: unterminated string", Text},
      {"DanglingPlus", InWidget("    Caption = 'abc' +\n"), Read,
       "bad.dfm: Line 3: a string expected after '+'", Text},
      {"MissingEnd", "object Root1: TSampleForm\n  object W: TSampleComponent\n  end\n", Read,
       "bad.dfm: Line 4: unexpected end of file (an 'end' is missing)", Text},
      {"UnclosedList", InWidget("    Lines.Strings = (\n      'a'\n"), Read,
       "bad.dfm: Line 5: a string expected but found 'end'", Text,
       "bad.dfm: Line 7: unexpected end of file (a list misses its ')')"},
      {"UnclosedCollection", InWidget("    Items = <\n      item\n      end\n"), Read,
       "bad.dfm: Line 6: 'item' expected but found 'end'", Text},
      {"MissingReference", InWidget("    Link = Nobody\n"), Read,
       "bad.dfm: Line 3: component 'Nobody' for property 'Link' does not exist"},
      {"ReferenceOfTheWrongClass", InWidget("    Link = Root1\n"), Read,
       "bad.dfm: Line 3: property 'Link': Invalid property value: TSampleForm is not a "
       "TSampleComponent for property 'Link'"},
      {"UnknownMethod", InWidget("    OnClick = NoSuchHandler\n"), Read,
       "bad.dfm: Line 3: method 'NoSuchHandler' for OnClick does not exist in TSampleForm"},
      {"MethodOfOtherParameters", InWidget("    OnClick = SampleValue\n"), Read,
       "bad.dfm: Line 3: method 'SampleValue' does not match the parameters of OnClick"},
      {"ReadOnlyProperty", InWidget("    Font = nil\n"), Read,
       "bad.dfm: Line 3: property 'Font' is read-only"},
      {"DuplicateName",
       "object Root1: TSampleForm\n  object W: TSampleComponent\n  end\n  object w: "
       "TSampleComponent\n  "
       "end\nend\n",
       Read, "bad.dfm: Line 4: A component named w already exists"},
      {"InvalidName", "object Root1: TSampleForm\n  object 9W: TSampleComponent\n  end\nend\n", Read,
       "bad.dfm: Line 2: invalid character 'W' in a number", Text},
      {"MissingInherited", "object Root1: TSampleForm\n  inherited W: TSampleComponent\n  end\nend\n",
       Read, "bad.dfm: Line 2: inherited component 'W' does not exist in TSampleForm"},
      {"BadHexDigit", InWidget("    Icon = {0G}\n"), Read,
       "bad.dfm: Line 3: invalid character 'G' in binary data", Text},
      {"OddHexDigits", InWidget("    Icon = {012}\n"), Read,
       "bad.dfm: Line 3: binary data with an odd number of hex digits", Text},
      {"StrayCharacter", "object Root1: TSampleForm\n  Tag = ?\nend\n", Read,
       "bad.dfm: Line 2: unexpected character '?'", Text},
      {"ControlCharacter", "object Root1: TSampleForm\n  Tag = \x01\nend\n", Read,
       "bad.dfm: Line 2: unexpected character #1", Text},
      {"NotAForm", "hello world\n", Read, "bad.dfm: Line 1: 'object' expected but found 'hello'",
       Text},
      {"TextAfterTheEnd", "object Root1: TSampleForm\nend\nobject X: TSampleForm\nend\n", Read,
       "bad.dfm: Line 3: text after the end of the form", Text},
      {"EmptyInput", "", Read, "bad.dfm: Line 1: 'object' expected but the file ended", Text},
      {"MissingEquals", InWidget("    Count 1\n"), Read, "bad.dfm: Line 3: '=' expected but found 1",
       Text},
      {"AbsurdNesting", DeepObjects(1000), Read, "bad.dfm: Line 402: nesting deeper than 400 levels",
       Text},
      {"BadCharacterCode", InWidget("    Caption = #1114112\n"), Read,
       "bad.dfm: Line 3: invalid character code after '#'", Text},
  };
}

// Picks the rows with the given fault, so that each of the narrower suites gets only inputs that
// fit its test.
std::vector<TErrorCase> ErrorCases(TFaultIn Where) {
  std::vector<TErrorCase> Cases;
  // The temporary vector lives until the loop ends, so its elements can be bound by reference and
  // moved from.
  for (TErrorCase& C : ErrorCases())
    if (C.Where == Where) Cases.push_back(std::move(C));
  return Cases;
}

// Googletest appends this to the test name, so the names in the table must be unique and hold only
// letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<TErrorCase>& Info) { return Info.param.Name; }
}  // namespace

// The fixture is a plain base class, not a googletest one, so that it can be combined with
// TestWithParam here and with Test further down. As the first base it is constructed first and
// destroyed last.
class FormErrors : public FormErrorFixture, public testing::TestWithParam<TErrorCase> {};

// The read creates the root itself and has to free it on failure, since the caller never receives
// a pointer. A leak shows only in a build that checks for leaks. An exception of a third type
// leaves the test body and fails the test.
TEST_P(FormErrors, ANewRootIsFreedAndTheErrorIsClear) {
  const TErrorCase& C = GetParam();
  try {
    ReadComponentBytes(C.Text, "bad.dfm");
    FAIL() << "no exception";
  } catch (const EClassNotFound& E) {
    EXPECT_EQ(C.Kind, TErrorKind::ClassNotFound);
    EXPECT_EQ(E.Message(), C.Message);
  } catch (const EReadError& E) {
    EXPECT_EQ(C.Kind, TErrorKind::Read);
    EXPECT_EQ(E.Message(), C.Message);
  }
}

// The caller owns Root here, so a failed read must not free it and must undo what it did to it,
// whether the fault comes at the first token or after objects were created.
TEST_P(FormErrors, AnExistingRootIsLeftAsItWas) {
  const TErrorCase& C = GetParam();
  TSampleForm Root(nullptr);
  Root.SetName("Before");
  // Owned by Root, which frees it at the end of the test.
  auto* Keep = new TSampleComponent(&Root);
  Keep->SetName("Keep");
  // Each form with a readable header names its root "Root1", so the name "Before" shows that no
  // new name stays behind.
  EXPECT_THROW(ReadComponentBytes(C.Text, &Root, "bad.dfm"), EFilerError);
  EXPECT_EQ(Root.Name(), "Before");
  // In cases such as MissingReference the form's own W exists before the fault is found, so a
  // count of 1 means that it was removed again. The check is an ASSERT because the next line
  // indexes the list.
  ASSERT_EQ(Root.ComponentCount(), 1);
  EXPECT_EQ(Root.Components(0), Keep);
  // A component left in a loading or reading state would go on behaving as if a read were under
  // way, so the flags must be cleared on the error path too.
  EXPECT_FALSE(Root.ComponentState().Contains(csLoading));
  EXPECT_FALSE(Root.ComponentState().Contains(csReading));
  EXPECT_FALSE(Keep->ComponentState().Contains(csLoading));
}

INSTANTIATE_TEST_SUITE_P(Forms, FormErrors, testing::ValuesIn(ErrorCases()), CaseName);

// Only inputs that are well-formed text have a binary form; their fault lies in
// the classes and values, which the binary reader checks the same way.
class ValueErrors : public FormErrors {};

// Deriving from FormErrors reuses its fixture and parameter but does not repeat its tests for this
// suite. Only the exception type is compared, because binary errors name a byte offset where text
// errors name a line.
TEST_P(ValueErrors, TheBinaryFormOfTheSameErrorFailsToo) {
  const TErrorCase& C = GetParam();
  // Stands outside the EXPECT_THROW on purpose: if the conversion itself threw, the row would be
  // marked with the wrong fault and the test should fail.
  const std::string Binary = ObjectTextToBinary(C.Text, "bad.dfm");
  if (C.Kind == TErrorKind::ClassNotFound) {
    EXPECT_THROW(ReadComponentBytes(Binary, "bad.bin"), EClassNotFound);
  } else {
    EXPECT_THROW(ReadComponentBytes(Binary, "bad.bin"), EReadError);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ValueErrors, testing::ValuesIn(ErrorCases(TFaultIn::Values)),
                         CaseName);

// Text that is not well-formed: the converter to the binary form refuses it
// with the reader's own message.
class TextErrors : public FormErrors {};

TEST_P(TextErrors, TheConverterToBinaryRefusesItTheSameWay) {
  const TErrorCase& C = GetParam();
  try {
    ObjectTextToBinary(C.Text, "bad.dfm");
    FAIL() << "no exception";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), C.ConverterMessage.empty() ? C.Message : C.ConverterMessage);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, TextErrors, testing::ValuesIn(ErrorCases(TFaultIn::Text)), CaseName);

// The root's class matters only when the read creates the root: an existing
// root takes the form whatever class it names.
class RootClassErrors : public FormErrorFixture, public testing::Test {
 protected:
  const std::string Text = "object Root1: TNoRoot\n  Tag = 7\nend\n";
};

TEST_F(RootClassErrors, AnUnknownRootClassFailsForANewRootOnly) {
  try {
    ReadComponentBytes(Text, "bad.dfm");
    FAIL() << "no exception";
  } catch (const EClassNotFound& E) {
    EXPECT_EQ(E.Message(), "bad.dfm: Line 1: Class TNoRoot not found");
  }
  // The converter does not look classes up, as the UnknownClass case shows, so the error comes
  // from reading the binary form.
  EXPECT_THROW(ReadComponentBytes(ObjectTextToBinary(Text, "bad.dfm"), "bad.bin"), EClassNotFound);

  TSampleForm Root(nullptr);
  // The same text now succeeds, and the name and tag show that it was really applied to Root.
  ReadComponentBytes(Text, &Root, "bad.dfm");
  EXPECT_EQ(Root.Name(), "Root1");
  EXPECT_EQ(Root.Tag(), 7);
}

class BinaryFormErrors : public FormErrorFixture, public testing::Test {
 protected:
  // Holds a value of many kinds, so that the cuts below fall inside numbers, strings, sets, lists,
  // collections and binary data. Count is 300, which takes more than one byte, so a cut can also
  // split the number itself.
  std::string ValidBinary() {
    return ObjectTextToBinary(
        "object Root1: TSampleForm\n"
        "  object W: TSampleComponent\n"
        "    Count = 300\n"
        "    Ratio = 0.5\n"
        "    Caption = 'text'\n"
        "    Style = [ssBold]\n"
        "    Lines.Strings = (\n"
        "      'a')\n"
        "    Items = <\n"
        "      item\n"
        "        Value = 1\n"
        "      end>\n"
        "    Icon = {\n"
        "      0102}\n"
        "  end\n"
        "end\n");
  }
};

TEST_F(BinaryFormErrors, EveryTruncationIsAReadErrorWithoutALeak) {
  std::string Full = ValidBinary();
  // If the whole form did not read, the failures of its prefixes would prove nothing.
  ASSERT_NO_THROW(ReadComponentBytes(Full, "full.bin"));
  // Starts at 4 because shorter prefixes do not hold the full "TPF0" signature that marks a binary
  // form. The last round drops a single byte, and even that must fail.
  for (std::size_t Length = 4; Length < Full.size(); ++Length) {
    SCOPED_TRACE(Length);
    EXPECT_THROW(ReadComponentBytes(Full.substr(0, Length), "cut.bin"), EReadError);
    EXPECT_THROW(ObjectBinaryToText(Full.substr(0, Length), "cut.bin"), EReadError);
  }
}

TEST_F(BinaryFormErrors, AnAbsurdLengthIsRefusedBeforeAllocating) {
  // The explicit size adds up the parts: 4 for the signature, 17 for the class name with its
  // length byte, 2 for the name W, 5 for "Icon" with its length, and 5 for the value tag and a
  // four-byte length. The tag is therefore at offset 28 and the length at 29, the offset in the
  // message. Read low byte first, FF FF FF 7F is 2147483647.
  std::string Binary(
      "TPF0\x10"
      "TSampleComponent\x01W\x04"
      "Icon\x0A\xFF\xFF\xFF\x7F",
      4 + 17 + 2 + 5 + 5);
  try {
    ReadComponentBytes(Binary, "huge.bin");
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(),
              "huge.bin: Offset 29: a length of 2147483647 runs past the end of the input");
  }
  // Here the size is essential, as the zero bytes would otherwise end the string early. The
  // literal is split before "Caption" because the C would be taken as another digit of \x07. The
  // length bytes are 80000000 in hex, negative as a signed 32-bit number.
  std::string Negative(
      "TPF0\x10"
      "TSampleComponent\x01W\x07"
      "Caption\x0C\x00\x00\x00\x80",
      4 + 17 + 2 + 8 + 5);
  EXPECT_THROW(ReadComponentBytes(Negative, "neg.bin"), EReadError);
}

TEST_F(BinaryFormErrors, AnUnknownValueTagIsNamed) {
  // The tag follows 4 + 17 + 2 + 6 = 29 bytes, so it is at offset 29 itself; 0x30 is 48 in
  // decimal.
  std::string Binary(
      "TPF0\x10"
      "TSampleComponent\x01W\x05"
      "Count\x30",
      4 + 17 + 2 + 6 + 1);
  try {
    ReadComponentBytes(Binary, "tag.bin");
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "tag.bin: Offset 29: unknown value type 48");
  }
}

TEST_F(BinaryFormErrors, DeepListsAreRefusedByTheConverters) {
  std::string Text = "object A: TB\n  L = " + std::string(100000, '(') + "\nend\n";
  try {
    ObjectTextToBinary(Text, "deep.dfm");
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "deep.dfm: Line 2: nesting deeper than 400 levels");
  }
}

TEST_F(BinaryFormErrors, TextIsNotTakenForBinary) {
  EXPECT_THROW(ObjectBinaryToText("object A: TB\nend\n"), EReadError);
  EXPECT_THROW(ObjectTextToBinary(ValidBinary()), EReadError);
}

// The fault is in Fresh, the last object, so by then the read has already changed W's plain
// values, font, lines, items and event. All of that has to be put back.
TEST_F(BinaryFormErrors, AFailedReadPutsBackWhatItChangedInExistingObjects) {
  TSampleForm Root(nullptr);
  Root.SetName("Root1");
  Root.SetTag(1);
  auto* W = new TSampleComponent(&Root);
  W->SetName("W");
  W->SetCount(1);
  W->SetCaption("before");
  W->Font()->SetSize(11);
  W->Lines()->SetText("a\nb");
  static_cast<TSampleItem*>(W->Items()->Add())->SetValue(5);
  W->OnClick = TNotifyEvent([](TObject*) {});
  // The written form serves as a snapshot, so one comparison covers the tag, the count, the
  // caption, the font size, the lines and the items.
  std::string Before = WriteComponentBytes(&Root);
  EXPECT_THROW(ReadComponentBytes("object Root1: TSampleForm\n"
                                  "  Tag = 2\n"
                                  "  inherited W: TSampleComponent\n"
                                  "    Count = 2\n"
                                  "    Caption = 'after'\n"
                                  "    Font.Size = 20\n"
                                  "    Lines.Strings = (\n"
                                  "      'x')\n"
                                  "    Items = <\n"
                                  "      item\n"
                                  "        Value = 9\n"
                                  "      end\n"
                                  "      item\n"
                                  "      end>\n"
                                  "    Link = Fresh\n"
                                  "    OnClick = SampleClick\n"
                                  "  end\n"
                                  "  object Fresh: TSampleComponent\n"
                                  "    Foo = 1\n"
                                  "  end\n"
                                  "end\n",
                                  &Root, "undo.dfm"),
               EReadError);
  EXPECT_EQ(WriteComponentBytes(&Root), Before);
  // Fresh is destroyed with the failed read, so a link to it would dangle.
  EXPECT_EQ(W->Link(), nullptr);
  EXPECT_EQ(Root.ComponentCount(), 1);
  EXPECT_TRUE(W->OnClick.Assigned());  // the handler it had, not the form's
  // SampleClick would add the sender to Root.Clicks, so an empty list after the call shows that
  // the old handler ran.
  W->OnClick(W);
  EXPECT_TRUE(Root.Clicks.empty());
}
