// Inputs the fuzzers found. Each once broke a reader or a round trip; each
// must now be refused with a clear error, or convert and read back the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "vcl/Filer.h"
#include "vcl/Graphics.h"

namespace {

using testing::HasSubstr;

// A short string of a binary form: length byte, then the bytes.
std::string Short(const std::string& S) { return std::string(1, static_cast<char>(S.size())) + S; }

// "TPF0", an object of ClassName named Name with Props (already encoded),
// no children.
std::string BinaryForm(const std::string& ClassName, const std::string& Name,
                       const std::string& Props) {
  return "TPF0" + Short(ClassName) + Short(Name) + Props + std::string(1, '\0') +
         std::string(1, '\0');
}

std::string IntProp(const std::string& Name) { return Short(Name) + "\x02\x05"; }  // vaInt8 5

struct TBinaryCase {
  const char* Name;
  std::string Bytes;
  std::string Message;
};
void PrintTo(const TBinaryCase& C, std::ostream* Out) { *Out << C.Name; }

class BinaryNamesThatTextCannotHold : public testing::TestWithParam<TBinaryCase> {};

// A binary form whose names are no identifiers used to convert to a text
// that does not read: the save of such a form could not be opened again.
TEST_P(BinaryNamesThatTextCannotHold, AreRefusedWithTheOffset) {
  const TBinaryCase& C = GetParam();
  try {
    ObjectBinaryToText(C.Bytes, "found.bin");
    FAIL() << "converted";
  } catch (const EReadError& E) {
    EXPECT_THAT(E.what(), HasSubstr("found.bin: Offset "));
    EXPECT_THAT(E.what(), HasSubstr(C.Message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Found, BinaryNamesThatTextCannotHold,
    testing::Values(
        TBinaryCase{"ClassNameWithHighBytes", BinaryForm("TF\x91\x94m", "F", ""),
                    "invalid characters in a class name"},
        TBinaryCase{"ClassNameWithParenthesis", BinaryForm("TPan(l", "Panel1", ""),
                    "invalid characters in a class name"},
        TBinaryCase{"ComponentNameWithSpace", BinaryForm("TForm", "My Form", ""),
                    "invalid characters in a component name"},
        TBinaryCase{"PropertyNameStartingWithDigit", BinaryForm("TForm", "F", IntProp("1Tag")),
                    "invalid characters in a property name"},
        TBinaryCase{"PropertyNameWithDoubleDot", BinaryForm("TForm", "F", IntProp("Font..Size")),
                    "invalid characters in a property name"},
        TBinaryCase{"PropertyNamedEnd", BinaryForm("TForm", "F", IntProp("End")),
                    "'End' cannot be a property name"},
        TBinaryCase{"IdentValueWithDash",
                    BinaryForm("TForm", "F", Short("Color") + "\x07" + Short("cl-Red")),
                    "invalid characters in an identifier value"},
        TBinaryCase{"SetElementWithSpace",
                    BinaryForm("TForm", "F",
                               Short("Style") + "\x0B" + Short("fs Bold") + std::string(1, '\0')),
                    "invalid characters in a set element"}),
    [](const testing::TestParamInfo<TBinaryCase>& I) { return std::string(I.param.Name); });

// Names the text reader takes, dotted paths included, still pass.
TEST(BinaryNames, IdentifiersAndDottedPathsConvertBothWays) {
  // "Item" opens an item only inside a collection: elsewhere it names a property.
  const std::string Bytes =
      BinaryForm("TForm", "Form_1", IntProp("Font.Size") + IntProp("_Tag2") + IntProp("Item"));
  const std::string Text = ObjectBinaryToText(Bytes, "good.bin");
  EXPECT_THAT(Text, HasSubstr("Font.Size = 5"));
  EXPECT_EQ(ObjectTextToBinary(Text, "good.dfm"), Bytes);
}

// The writer puts a denormal extended value as "3.6E-4951"; the reader
// refused it, so a form holding one could not be read back.
// A class name of 240 bytes or more has a length byte that looked like the
// flags prefix of the object header: its binary form did not convert back.
TEST(TextToBinary, ClassNamesOfEveryLengthComeBackFromBinary) {
  for (std::size_t Length : {239u, 240u, 243u, 248u, 255u}) {
    const std::string ClassName = "T" + std::string(Length - 1, 'x');
    for (const char* Header : {"object F: ", "inherited F: ", "object "}) {
      const std::string Text = Header + ClassName + "\nend\n";
      const std::string Binary = ObjectTextToBinary(Text, "long.dfm");
      EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(Binary, "long.bin"), "back.dfm"), Binary)
          << Length << " " << Header;
    }
  }
}

// The two texts the fuzzer found: a dotted class name of 248 bytes in a
// child, and one of 243 bytes at the root.
TEST(TextToBinary, TheFoundFormsConvertBack) {
  const std::string Dotted =
      std::string(88, '_') + "." + std::string(87, '_') + "." + std::string(65, '_') + "TPanel";
  const std::string Long = "Sa" + std::string(239, '9') + "ri";
  for (const std::string& Text :
       {"inherited Child: m\n  Left = -10\n  Caption = 'x'#9'y'\n  object Panel1: " + Dotted +
            "\n    Align = a_TPanel\n    Align = alTop\n  end\nend\n",
        "object " + Long + "\nend\n"}) {
    const std::string Binary = ObjectTextToBinary(Text, "found.dfm");
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(Binary, "found.bin"), "back.dfm"), Binary);
  }
}

// A name the binary form cannot hold (one length byte) is refused at its line
// of the text, whatever it names.
TEST(TextToBinary, ANameLongerThan255IsRefusedAtItsLine) {
  const std::string Name(256, 'P');
  for (const std::string& Text :
       {"object A: T" + Name + "\nend\n", "object A: TX\n  " + Name + " = 1\nend\n",
        "object A: TX\n  P = " + Name + "\nend\n", "object A: TX\n  P = [a, " + Name + "]\nend\n",
        "object A: TX\n  Font." + Name.substr(0, 251) + " = 1\nend\n"}) {
    try {
      ObjectTextToBinary(Text, "long.dfm");
      ADD_FAILURE() << "converted: " << Text.substr(0, 30);
    } catch (const EReadError& E) {
      EXPECT_THAT(E.what(), HasSubstr("long.dfm: Line "));
      EXPECT_THAT(E.what(), HasSubstr("a name longer than 255 characters"));
    }
  }
  EXPECT_NO_THROW(
      ObjectTextToBinary("object A: TX\n  " + Name.substr(0, 255) + " = 1\nend\n", "ok.dfm"));
}

TEST(FloatValues, DenormalsReadBackAndHugeValuesStayErrors) {
  const std::string Text = "object F: TForm\n  Ratio = 3.6E-4951\nend\n";
  const std::string Binary = ObjectTextToBinary(Text, "tiny.dfm");
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(Binary, "tiny.bin"), "again.dfm"), Binary);
  try {
    ObjectTextToBinary("object F: TForm\n  Ratio = 1E5000\nend\n", "huge.dfm");
    FAIL() << "read";
  } catch (const EReadError& E) {
    EXPECT_THAT(E.what(), HasSubstr("huge.dfm: Line 2: invalid number '1E5000'"));
  }
}

// A single beyond its type's range was read, written as infinite to the
// binary form, and that binary form had no text.
TEST(FloatValues, ASingleOrDateBeyondItsRangeIsRefusedWhereItStands) {
  for (const std::string& Value : {std::string("1E39s"), std::string("-1E309d")}) {
    try {
      ObjectTextToBinary("object F: TForm\n  Ratio = " + Value + "\nend\n", "range.dfm");
      FAIL() << Value << " was read";
    } catch (const EReadError& E) {
      EXPECT_THAT(E.what(),
                  HasSubstr("range.dfm: Line 2: number '" + Value.substr(0, Value.size() - 1)));
      EXPECT_THAT(E.what(), HasSubstr("out of range"));
    }
  }
  EXPECT_NO_THROW(ObjectTextToBinary("object F: TForm\n  Ratio = 3.0E38s\nend\n", "range.dfm"));
}

// A binary date (a double) went to text as its shortest digits, which read
// as extended and narrowed to double rounded to the neighbouring double.
TEST(FloatValues, ADateKeepsItsExactDoubleThroughText) {
  const double Value = 1.8014330056458052E-226;
  std::string Bits(1, static_cast<char>(vaDate));
  for (int I = 0; I < 8; ++I) {
    std::uint64_t Raw;
    std::memcpy(&Raw, &Value, 8);
    Bits += static_cast<char>((Raw >> (8 * I)) & 0xFF);
  }
  const std::string Bytes = BinaryForm("TForm", "F", Short("When") + Bits);
  const std::string Text = ObjectBinaryToText(Bytes, "date.bin");
  EXPECT_EQ(ObjectTextToBinary(Text, "date.dfm"), Bytes) << Text;
}

// A binary currency near the end of the int64 range converted to text but
// not back: the text reader's bound was narrower than the binary's.
TEST(CurrencyValues, TheWholeBinaryRangeConvertsBothWays) {
  for (std::int64_t Raw : {INT64_MIN, INT64_MAX, std::int64_t{-9208861647344107500}}) {
    std::string Value(1, static_cast<char>(vaCurrency));
    for (int I = 0; I < 8; ++I)
      Value += static_cast<char>((static_cast<std::uint64_t>(Raw) >> (8 * I)) & 0xFF);
    const std::string Bytes = BinaryForm("TForm", "F", Short("Price") + Value);
    const std::string Text = ObjectBinaryToText(Bytes, "price.bin");
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(Text, "price.dfm"), "again.bin"), Text) << Raw;
    if (Raw == INT64_MAX) {
      EXPECT_THAT(Text, HasSubstr("Price = 922337203685477.5807c"));
    }
  }
}

// A PNG chunk declaring far more bytes than the file holds made the decoder
// allocate its declared length (here 1.8 GB) before finding the data short.
TEST(PngChunks, ALengthPastTheEndIsRefusedBeforeDecoding) {
  TBitmap Source(4, 4);
  std::vector<std::uint8_t> Png = Source.SaveToPngBytes();
  ASSERT_GT(Png.size(), 12u);
  const std::uint8_t Chunk[] = {0x70, 0x61, 0x00, 0x00, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'};
  Png.insert(Png.end() - 12, std::begin(Chunk), std::end(Chunk));  // before IEND
  TBitmap Bitmap;
  std::size_t Allocated = 0;
  TPixelAllocator Previous = SetPixelAllocator([&Allocated](std::size_t Bytes) {
    Allocated += Bytes;
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[Bytes]);
  });
  try {
    Bitmap.LoadFromBytes(Png);
    FAIL() << "loaded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_THAT(E.what(), HasSubstr("runs past the end of the data"));
  }
  SetPixelAllocator(Previous);
  EXPECT_EQ(Allocated, 0u);
  EXPECT_TRUE(Bitmap.Empty());
}

}  // namespace
