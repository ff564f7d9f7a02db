// TGraphic's file handling and TPicture, which holds a graphic of any class.
#include <cstring>

#include "vcl/Filer.h"
#include "vcl/Graphics.h"
#include "vcl/Streams.h"

// ---------------------------------------------------------------------------
// TGraphic

VCL_IMPLEMENT_CLASS(TGraphic) {}

// Setting the value already held does nothing, so the graphic is not marked modified and OnChange
// stays quiet.
void TGraphic::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Changed();
}

void TGraphic::Changed() {
  FModified = true;
  if (OnChange) OnChange(this);
}

// The file is read outside the try block, so read errors pass through unchanged. Errors about the
// content get the quoted file name in front and keep their class, so callers can still catch them
// by type.
void TGraphic::LoadFromFile(const std::filesystem::path& FileName) {
  const std::vector<std::uint8_t> Data = ReadFileBytes(FileName);
  try {
    LoadFromBytes(Data);
  } catch (const EInvalidGraphic& E) {
    throw EInvalidGraphic("\"" + FileName.string() + "\": " + E.Message());
  } catch (const EOutOfMemory& E) {
    throw EOutOfMemory("\"" + FileName.string() + "\": " + E.Message());
  }
}

// SaveToBytes finishes before WriteFileAtomically starts, so a graphic that cannot be encoded
// leaves an existing file untouched.
void TGraphic::SaveToFile(const std::filesystem::path& FileName) const {
  WriteFileAtomically(FileName, SaveToBytes());
}

// ---------------------------------------------------------------------------
// TPicture

namespace {

bool StartsWith(std::span<const std::uint8_t> Data, std::string_view Prefix) {
  return Data.size() >= Prefix.size() && std::memcmp(Data.data(), Prefix.data(), Prefix.size()) == 0;
}

// Picks the class from the leading bytes, not from a file extension. PNG, BMP and JPEG signatures
// all lead to TBitmap, and the returned graphic is still empty: the caller must load the same
// bytes into it.
TOwned<TGraphic> GraphicForContent(std::span<const std::uint8_t> Data) {
  if (StartsWith(Data, "\x89PNG") || StartsWith(Data, "BM") || StartsWith(Data, "\xFF\xD8\xFF"))
    return MakeOwned<TBitmap>();
  if (StartsWith(Data, "VYNMETA")) return MakeOwned<TMetafile>();
  throw EInvalidGraphic("Unknown picture format");
}

// G must not be null, because the error branch reads its class name. An object of a class derived
// from TBitmap or TMetafile gets a plain TBitmap or TMetafile as its counterpart.
TOwned<TGraphic> SameKind(const TGraphic* G) {
  if (dynamic_cast<const TBitmap*>(G)) return MakeOwned<TBitmap>();
  if (dynamic_cast<const TMetafile*>(G)) return MakeOwned<TMetafile>();
  throw EInvalidGraphic("Cannot hold a picture of class " + G->ClassName());
}

}  // namespace

VCL_IMPLEMENT_CLASS(TPicture) {}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// The methods here replace FGraphic through this one place, which frees the old graphic, hooks the
// new one and then reports the change. Pointers obtained earlier from Bitmap, Metafile or Graphic
// dangle afterwards.
void TPicture::Take(TOwned<TGraphic> Graphic) {
  FGraphic = std::move(Graphic);
  // Later edits of the graphic itself thus reach the picture's own OnChange. This overwrites a
  // handler that was set on the graphic before.
  if (FGraphic) FGraphic->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
  Changed();
}

// The picture keeps its own copy and the caller still owns Value. The copy is complete before Take
// runs, so an exception from SameKind or Assign leaves the old graphic in place.
void TPicture::SetGraphic(TGraphic* Value) {
  if (!Value) {
    Take(nullptr);
    return;
  }
  // Assigning the picture's own graphic, or the picture to itself through Assign, ends here
  // without a copy or a notification.
  if (Value == FGraphic.get()) return;
  TOwned<TGraphic> Copy = SameKind(Value);
  Copy->Assign(Value);
  Take(std::move(Copy));
}

// Asking can change the picture: when it is empty or holds another class, that content is dropped
// for a new bitmap and OnChange fires. The result belongs to the picture.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) Take(MakeOwned<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

TMetafile* TPicture::Metafile() {
  if (!dynamic_cast<TMetafile*>(FGraphic.get())) Take(MakeOwned<TMetafile>());
  return static_cast<TMetafile*>(FGraphic.get());
}

int TPicture::Width() const { return FGraphic ? FGraphic->Width() : 0; }
int TPicture::Height() const { return FGraphic ? FGraphic->Height() : 0; }

void TPicture::LoadFromBytes(std::span<const std::uint8_t> Data) {
  // Loading goes into a separate graphic, so the current one survives unknown or damaged data.
  TOwned<TGraphic> G = GraphicForContent(Data);
  G->LoadFromBytes(Data);
  Take(std::move(G));
}

void TPicture::LoadFromFile(const std::filesystem::path& FileName) {
  const std::vector<std::uint8_t> Data = ReadFileBytes(FileName);
  try {
    LoadFromBytes(Data);
  } catch (const EInvalidGraphic& E) {
    throw EInvalidGraphic("\"" + FileName.string() + "\": " + E.Message());
  }
}

void TPicture::SaveToFile(const std::filesystem::path& FileName) const {
  if (!FGraphic)
    throw EInvalidGraphicOperation("Cannot save an empty picture to \"" + FileName.string() + "\"");
  FGraphic->SaveToFile(FileName);
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    Take(nullptr);
    return;
  }
  if (auto* P = dynamic_cast<TPicture*>(Source)) {
    SetGraphic(P->Graphic());
    return;
  }
  if (auto* G = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(G);
    return;
  }
  TPersistent::Assign(Source);
}

// The Data property: the class name as a short string, then the graphic's
// bytes with their length in front.
std::vector<std::uint8_t> TPicture::SaveData() const {
  if (!FGraphic || FGraphic->Empty()) return {};
  const std::string Name = FGraphic->ClassName();
  const std::vector<std::uint8_t> Bytes = FGraphic->SaveToBytes();
  std::vector<std::uint8_t> Out;
  Out.push_back(static_cast<std::uint8_t>(Name.size()));
  Out.insert(Out.end(), Name.begin(), Name.end());
  const auto Size = static_cast<std::uint32_t>(Bytes.size());
  // The length is written low byte first, whatever the machine's byte order: 300 bytes become 2C
  // 01 00 00. With the name TBitmap the whole value is then 1 + 7 + 4 + 300 = 312 bytes.
  for (int I = 0; I < 4; ++I) Out.push_back(static_cast<std::uint8_t>(Size >> (8 * I)));
  Out.insert(Out.end(), Bytes.begin(), Bytes.end());
  return Out;
}

// Reads what SaveData writes, where no bytes at all stand for an empty picture. The current
// graphic is replaced only after the new one has loaded.
void TPicture::LoadData(std::span<const std::uint8_t> Data) {
  if (Data.empty()) {
    Take(nullptr);
    return;
  }
  const std::size_t NameLength = Data[0];
  // The count byte itself takes one place, so a 7-letter name needs at least 8 bytes.
  if (Data.size() < 1 + NameLength) throw EInvalidGraphic("Picture data is cut short");
  const std::string Name(Data.begin() + 1, Data.begin() + 1 + static_cast<long>(NameLength));
  std::span<const std::uint8_t> Rest = Data.subspan(1 + NameLength);
  TOwned<TGraphic> G;
  if (Name == "TBitmap")
    G = MakeOwned<TBitmap>();
  else if (Name == "TMetafile")
    G = MakeOwned<TMetafile>();
  else if (Name == "TPngImage" || Name == "TPNGObject")
    G = MakeOwned<TBitmap>();  // those store the PNG file without a length
  else
    throw EInvalidGraphic("Unknown picture class " + Name + " in picture data");
  if (Name == "TBitmap" || Name == "TMetafile") {
    if (Rest.size() < 4) throw EInvalidGraphic("Picture data is cut short");
    // The top byte is widened first because shifting it by 24 as an int could reach the sign bit.
    const std::uint32_t Size =
        Rest[0] | (Rest[1] << 8) | (Rest[2] << 16) | (static_cast<std::uint32_t>(Rest[3]) << 24);
    // The check above ensures that this subtraction cannot wrap. Bytes beyond Size are ignored by
    // the subspan below.
    if (Rest.size() - 4 < Size) throw EInvalidGraphic("Picture data is cut short");
    Rest = Rest.subspan(4, Size);
  }
  G->LoadFromBytes(Rest);
  Take(std::move(G));
}

void TPicture::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  // The last argument tells the filer whether there is anything to store; it matches the case in
  // which SaveData returns no bytes.
  Filer->DefineBinaryProperty(
      "Data",
      [this](TStream* Stream) {
        const std::string Bytes = Stream->ReadRest();
        LoadData({reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()});
      },
      [this](TStream* Stream) {
        const std::vector<std::uint8_t> Bytes = SaveData();
        Stream->WriteBuffer(Bytes.data(), Bytes.size());
      },
      FGraphic && !FGraphic->Empty());
}
