// Pictures hold any graphic, load by content and travel in form files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "GraphicsTestUtil.h"
#include "ScratchDir.h"
#include "vcl/Classes.h"
#include "vcl/Filer.h"
#include "vcl/Graphics.h"
#include "vcl/Streams.h"

namespace {

// A component with a picture, as a chart's back image is published.
class TPictureHolder : public TComponent {
  VCL_DECLARE_CLASS(TPictureHolder, TComponent)
 public:
  explicit TPictureHolder(TComponent* AOwner) : TComponent(AOwner) {}
  TPicture* Picture() const { return FPicture.get(); }
  // Assigns into the holder's own picture instead of storing the pointer, so the caller keeps
  // ownership of Value and a pointer obtained from Picture() stays valid.
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }

 private:
  // Made with the holder, so Picture() is never null, even while the picture holds no graphic.
  std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();
};

}  // namespace

VCL_IMPLEMENT_CLASS(TPictureHolder) {
  Published.Property("Picture", &TPictureHolder::Picture, &TPictureHolder::SetPicture);
}

namespace {

TEST(PictureLoading, ContentDecidesTheGraphicClass) {
  const repchart_test::TScratchDir Dir;
  TBitmap(3, 2).SaveToFile(Dir / "a.png");
  // M is given no size of its own: the width of 40 checked after loading follows from the recorded
  // rectangle, which ends at x = 40. The canvas is a temporary that is gone at its semicolon,
  // before M is saved.
  TMetafile M;
  { TMetafileCanvas(&M).Rectangle(0, 0, 40, 30); }
  M.SaveToFile(Dir / "b.vmf");
  const std::vector<std::uint8_t> Text = {'h', 'e', 'l', 'l', 'o'};
  // Five letters of plain text under a .png name: a loader that went by the extension would take
  // this for a bitmap.
  WriteFileAtomically(Dir / "c.png", Text);

  TPicture P;
  P.LoadFromFile(Dir / "a.png");
  EXPECT_TRUE(Is<TBitmap>(P.Graphic()));
  EXPECT_EQ(P.Width(), 3);
  P.LoadFromFile(Dir / "b.vmf");
  EXPECT_TRUE(Is<TMetafile>(P.Graphic()));
  EXPECT_EQ(P.Width(), 40);
  try {
    P.LoadFromFile(Dir / "c.png");
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()).find("c.png"), std::string::npos) << E.what();
  }
  // P still holds what b.vmf gave it, since the load of c.png threw before replacing the graphic.
  EXPECT_TRUE(Is<TMetafile>(P.Graphic())) << "a failed load keeps the picture";
}

// A picture file is read only when it is a regular file of at most
// REPCHART_MAX_FILE_SIZE bytes: /dev/zero or a FIFO would be read until memory
// ends, or waited for.
TEST(PictureLoading, RefusesFilesThatAreNotRegularOrTooLarge) {
  const repchart_test::TScratchDir Dir;
  // Asserted, because without the FIFO its case would meet an absent file and fail with a
  // misleading message.
  ASSERT_EQ(::mkfifo((Dir / "picture.fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Dir / "folder.png");
  TBitmap(3, 2).SaveToFile(Dir / "a.png");
  struct TCase {
    std::filesystem::path File;
    const char* Limit;  // REPCHART_MAX_FILE_SIZE, or null for the default
    std::string Message;
  };
  const TCase Cases[] = {
      {"/dev/zero", nullptr,
       "Cannot read file \"/dev/zero\": it is a character device, not a regular file"},
      {Dir / "picture.fifo", nullptr,
       "Cannot read file \"" + (Dir / "picture.fifo").string() +
           "\": it is a FIFO, not a regular file"},
      {Dir / "folder.png", nullptr,
       "Cannot read file \"" + (Dir / "folder.png").string() +
           "\": it is a folder, not a regular file"},
      {Dir / "a.png", "10",
       "more than the 10 bytes a file may have (REPCHART_MAX_FILE_SIZE sets the limit)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.File.string());
    // The limit lives in the process environment, so it is unset again at the end of each pass;
    // left at 10 it would also refuse the last load of this test.
    if (Case.Limit) ::setenv("REPCHART_MAX_FILE_SIZE", Case.Limit, 1);
    TPicture P;
    // Five pixels wide as a marker: a.png is 3 wide, so a width of 5 afterwards shows that the old
    // graphic survived.
    P.Bitmap()->SetSize(5, 5);
    try {
      P.LoadFromFile(Case.File);
      ADD_FAILURE() << "loaded";
    } catch (const EFOpenError& E) {
      EXPECT_NE(std::string(E.what()).find(Case.Message), std::string::npos) << E.what();
    }
    EXPECT_EQ(P.Width(), 5) << "a refused file keeps the picture";
    TMemoryStream Stream;
    // Streams must refuse the same files; this runs before the limit is unset, so the 10-byte case
    // holds here too.
    EXPECT_THROW(Stream.LoadFromFile(Case.File), EFOpenError);
    ::unsetenv("REPCHART_MAX_FILE_SIZE");
  }
  TPicture P;
  P.LoadFromFile(Dir / "a.png");
  EXPECT_EQ(P.Width(), 3) << "a regular file within the limit loads";
}

TEST(PictureData, RoundTripsBitmapsAndMetafiles) {
  TPicture P;
  P.Bitmap()->SetSize(4, 4);
  P.Bitmap()->Canvas()->SetPixels(2, 2, clRed);
  TPicture Q;
  Q.LoadData(P.SaveData());
  ASSERT_TRUE(Is<TBitmap>(Q.Graphic()));
  EXPECT_EQ(Q.Bitmap()->Canvas()->Pixels(2, 2), clRed);

  { TMetafileCanvas(P.Metafile()).Ellipse(0, 0, 9, 9); }
  // P held a bitmap until Metafile() was called on it, which put a metafile in its place. Q still
  // holds the bitmap loaded above, so this load must also change the class of Q's graphic.
  Q.LoadData(P.SaveData());
  ASSERT_TRUE(Is<TMetafile>(Q.Graphic()));
  EXPECT_EQ(Q.Metafile()->RecordCount(), P.Metafile()->RecordCount());

  std::vector<std::uint8_t> Bad = P.SaveData();
  // Keeps the first half of valid data, so the load fails on what is cut off, not on an unknown
  // class.
  Bad.resize(Bad.size() / 2);
  EXPECT_THROW(Q.LoadData(Bad), EInvalidGraphic);
  // A length byte of 4 and then the four letters TGIF: a well-formed class name that is no known
  // graphic.
  const std::vector<std::uint8_t> Unknown = {4, 'T', 'G', 'I', 'F', 0, 0, 0, 0};
  EXPECT_THROW(Q.LoadData(Unknown), EInvalidGraphic);
}

TEST(PictureData, TravelsInFormFilesAsBinaryData) {
  // The reader creates components from the class name in the text, so the class must be registered
  // before reading; the test unregisters it at its end.
  RegisterClass(TPictureHolder::ClassInfo());
  TPictureHolder Holder(nullptr);
  Holder.SetName("Holder");
  Holder.Picture()->Bitmap()->SetSize(3, 3);
  Holder.Picture()->Bitmap()->Canvas()->SetPixels(1, 1, clBlue);
  const std::string Text = WriteComponentBytes(&Holder);
  EXPECT_NE(Text.find("Picture.Data = {"), std::string::npos) << Text;
  TOwned<TComponent> Back = ReadComponentBytes(Text, "holder.dfm");
  auto* Read = As<TPictureHolder>(Back.get());
  ASSERT_TRUE(Is<TBitmap>(Read->Picture()->Graphic()));
  EXPECT_EQ(Read->Picture()->Bitmap()->Canvas()->Pixels(1, 1), clBlue);

  // Nothing asks this picture for its Bitmap, so it has no graphic and no data is written.
  TPictureHolder Empty(nullptr);
  Empty.SetName("Empty");
  EXPECT_EQ(WriteComponentBytes(&Empty).find("Picture.Data"), std::string::npos);
  UnRegisterClass(TPictureHolder::ClassInfo());
}

TEST(PictureGraphic, SetGraphicCopiesAndOnChangeFires) {
  TPicture P;
  int Changes = 0;
  P.OnChange = TNotifyEvent([&](TObject*) { ++Changes; });
  TBitmap Source(5, 5);
  P.SetGraphic(&Source);
  // Another address means that P has its own copy, so Source can stay a local of this test.
  EXPECT_NE(P.Graphic(), &Source);
  EXPECT_EQ(P.Width(), 5);
  P.Bitmap()->SetSize(6, 6);  // a change inside the graphic reaches the picture
  // One change from SetGraphic and one from SetSize; the SetGraphic(nullptr) below comes after the
  // count.
  EXPECT_EQ(Changes, 2);
  P.SetGraphic(nullptr);
  EXPECT_EQ(P.Graphic(), nullptr);
}

}  // namespace
