// Streams over memory and files, and whole-or-nothing file writes.
#include <filesystem>

#include <gtest/gtest.h>

#include "ScratchDir.h"
#include "vcl/Streams.h"

// Moves bytes through memory and file streams and checks position, size and content after each
// step, then the exceptions for bad seeks, short reads and files that can't be opened. Reads and
// writes advance one shared position, so the expected values depend on the order of calls. The
// file tests work in a scratch folder of their own.
TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream S;
  S.WriteString("hello");
  EXPECT_EQ(S.Size(), 5);
  EXPECT_EQ(S.Position(), 5);
  S.Seek(-2, soEnd);
  char Buffer[8] = {};
  EXPECT_EQ(S.Read(Buffer, sizeof Buffer), 2u);
  EXPECT_STREQ(Buffer, "lo");
  S.SetPosition(1);
  S.WriteString("EY");
  EXPECT_EQ(S.Bytes(), "hEYlo");
  S.SetPosition(7);  // writing past the end fills the gap
  S.WriteString("!");
  EXPECT_EQ(S.Size(), 8);
  EXPECT_THROW(S.Seek(-1, soBeginning), EStreamError);
}

TEST(Stream, ReadBufferFailsOnAShortRead) {
  TMemoryStream S(std::string("abc"));
  char Buffer[4];
  try {
    S.ReadBuffer(Buffer, 4);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Stream read error");
  }
}

TEST(Stream, FileStreamsNameTheFileInErrors) {
  try {
    TFileStream F("/nonexistent/x.dfm", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    EXPECT_STREQ(E.what(), "Cannot open file \"/nonexistent/x.dfm\": No such file or directory");
  }
  EXPECT_THROW(TFileStream("/nonexistent/x.dfm", fmCreate), EFCreateError);
}

TEST(Stream, FileStreamRoundTripAndCopy) {
  const repchart_test::TScratchDir Dir;
  std::filesystem::path P = Dir / "stream.bin";
  {
    // The inner scope destroys the writing stream before the same path is opened for reading.
    TFileStream F(P, fmCreate);
    F.WriteString("0123456789");
  }
  TFileStream F(P, fmOpenRead);
  EXPECT_EQ(F.Size(), 10);
  F.Seek(3, soBeginning);
  TMemoryStream M;
  // Copying starts at F's position, 3, and leaves it at 7, so ReadRest yields only "789".
  M.CopyFrom(&F, 4);
  EXPECT_EQ(M.Bytes(), "3456");
  EXPECT_EQ(F.ReadRest(), "789");
}

TEST(Stream, SavingIsWholeOrNothing) {
  const repchart_test::TScratchDir Dir;
  std::filesystem::path P = Dir / "out.dfm";
  SaveBytesToFile(P, "first");
  SaveBytesToFile(P, "second");
  EXPECT_EQ(LoadBytesFromFile(P), "second");
  // Nothing but the file itself is left behind.
  int Entries = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir)) ++Entries;
  EXPECT_EQ(Entries, 1);
  // A missing parent folder is an error; it isn't created.
  EXPECT_THROW(SaveBytesToFile(Dir / "missing" / "out.dfm", "x"), EFCreateError);
}
