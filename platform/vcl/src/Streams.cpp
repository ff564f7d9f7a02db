// Streams over memory and files.
#include "vcl/Streams.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <unistd.h>

VCL_IMPLEMENT_CLASS(TStream) {}
VCL_IMPLEMENT_CLASS(TMemoryStream) {}
VCL_IMPLEMENT_CLASS(TFileStream) {}

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::Size() {
  std::int64_t Here = Seek(0, soCurrent);
  std::int64_t End = Seek(0, soEnd);
  Seek(Here, soBeginning);
  return End;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("This stream cannot change its size"); }

void TStream::ReadBuffer(void* Buffer, std::size_t Count) {
  if (Count && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::size_t Count) {
  if (Count && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  char Buffer[65536];
  std::int64_t Left = Count;
  while (Left > 0) {
    auto Chunk = static_cast<std::size_t>(std::min<std::int64_t>(Left, sizeof Buffer));
    Source->ReadBuffer(Buffer, Chunk);
    WriteBuffer(Buffer, Chunk);
    Left -= static_cast<std::int64_t>(Chunk);
  }
  return Count;
}

std::string TStream::ReadRest() {
  std::string Result;
  char Buffer[65536];
  for (;;) {
    std::size_t Got = Read(Buffer, sizeof Buffer);
    if (Got == 0) break;
    Result.append(Buffer, Got);
  }
  return Result;
}

// ---------------------------------------------------------------------------
// TMemoryStream

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
  if (FPosition >= FData.size()) return 0;
  std::size_t N = std::min(Count, FData.size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, N);
  FPosition += N;
  return N;
}

std::size_t TMemoryStream::Write(const void* Buffer, std::size_t Count) {
  if (Count == 0) return 0;
  if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
  std::memcpy(FData.data() + FPosition, Buffer, Count);
  FPosition += Count;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t Base = Origin == soBeginning ? 0
                      : Origin == soCurrent ? static_cast<std::int64_t>(FPosition)
                                            : static_cast<std::int64_t>(FData.size());
  std::int64_t Target = Base + Offset;
  if (Target < 0) throw EStreamError("Seek before the start of a memory stream");
  FPosition = static_cast<std::size_t>(Target);
  return Target;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Negative stream size");
  FData.resize(static_cast<std::size_t>(NewSize));
  if (FPosition > FData.size()) FPosition = FData.size();
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  FData = Stream->ReadRest();
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream* Stream) const { Stream->WriteString(FData); }

void TMemoryStream::LoadFromFile(const std::filesystem::path& FileName) {
  FData = LoadBytesFromFile(FileName);
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::filesystem::path& FileName) const {
  SaveBytesToFile(FileName, FData);
}

// ---------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::filesystem::path& FileName, std::uint16_t Mode)
    : FFileName(FileName) {
  const char* CMode = Mode == fmCreate                  ? "w+b"
                      : (Mode & 3) == fmOpenReadWrite ? "r+b"
                      : (Mode & 3) == fmOpenWrite     ? "r+b"
                                                      : "rb";
  FFile = std::fopen(FileName.c_str(), CMode);
  if (!FFile) {
    std::string Reason = std::strerror(errno);
    if (Mode == fmCreate)
      throw EFCreateError("Cannot create file \"" + FileName.string() + "\": " + Reason);
    throw EFOpenError("Cannot open file \"" + FileName.string() + "\": " + Reason);
  }
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count) {
  return std::fread(Buffer, 1, Count, FFile);
}

std::size_t TFileStream::Write(const void* Buffer, std::size_t Count) {
  return std::fwrite(Buffer, 1, Count, FFile);
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (fseeko(FFile, Offset, Whence) != 0)
    throw EStreamError("Cannot seek in \"" + FFileName.string() + "\": " + std::strerror(errno));
  return ftello(FFile);
}

void TFileStream::SetSize(std::int64_t NewSize) {
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), NewSize) != 0)
    throw EStreamError("Cannot resize \"" + FFileName.string() + "\": " + std::strerror(errno));
}

// ---------------------------------------------------------------------------

void SaveBytesToFile(const std::filesystem::path& FileName, std::string_view Bytes) {
  std::filesystem::path Temp = FileName;
  Temp += ".tmp" + std::to_string(::getpid());
  std::FILE* F = std::fopen(Temp.c_str(), "wb");
  if (!F)
    throw EFCreateError("Cannot create file \"" + FileName.string() + "\": " + std::strerror(errno));
  bool Ok = std::fwrite(Bytes.data(), 1, Bytes.size(), F) == Bytes.size();
  Ok = (std::fflush(F) == 0) && Ok;
  int SavedErrno = errno;
  Ok = (std::fclose(F) == 0) && Ok;
  if (!Ok) {
    std::filesystem::remove(Temp);
    throw EWriteError("Cannot write file \"" + FileName.string() + "\": " + std::strerror(SavedErrno));
  }
  std::error_code Ec;
  std::filesystem::rename(Temp, FileName, Ec);
  if (Ec) {
    std::filesystem::remove(Temp);
    throw EFCreateError("Cannot create file \"" + FileName.string() + "\": " + Ec.message());
  }
}

std::string LoadBytesFromFile(const std::filesystem::path& FileName) {
  std::FILE* F = std::fopen(FileName.c_str(), "rb");
  if (!F) throw EFOpenError("Cannot open file \"" + FileName.string() + "\": " + std::strerror(errno));
  std::string Result;
  char Buffer[65536];
  for (;;) {
    std::size_t Got = std::fread(Buffer, 1, sizeof Buffer, F);
    Result.append(Buffer, Got);
    if (Got < sizeof Buffer) break;
  }
  bool Failed = std::ferror(F) != 0;
  std::fclose(F);
  if (Failed) throw EReadError("Cannot read file \"" + FileName.string() + "\"");
  return Result;
}
