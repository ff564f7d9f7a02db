// Streams: a sequence of bytes with a position. TMemoryStream keeps them in
// memory, TFileStream in a file. Form streaming reads and writes through them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "vcl/System.h"
#include "vcl/TypInfo.h"

VCL_ENUM(TSeekOrigin, std::uint8_t, soBeginning, soCurrent, soEnd)

class TStream : public TObject {
  VCL_DECLARE_CLASS(TStream, TObject)
 public:
  // Up to Count bytes; returns how many were moved.
  virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
  virtual std::size_t Write(const void* Buffer, std::size_t Count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize);

  // Exactly Count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, std::size_t Count);
  void WriteBuffer(const void* Buffer, std::size_t Count);
  void WriteString(std::string_view Bytes) { WriteBuffer(Bytes.data(), Bytes.size()); }
  // Copies Count bytes from Source's position (0: all of Source, from its start).
  std::int64_t CopyFrom(TStream* Source, std::int64_t Count);
  // The bytes from the position to the end; the position moves to the end.
  std::string ReadRest();
};

class TMemoryStream : public TStream {
  VCL_DECLARE_CLASS(TMemoryStream, TStream)
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string Bytes) : FData(std::move(Bytes)) {}

  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t NewSize) override;

  const char* Memory() const { return FData.data(); }
  const std::string& Bytes() const { return FData; }
  void Clear();
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;
  void LoadFromFile(const std::filesystem::path& FileName);
  // Writes a temporary file beside FileName and renames it, so a failed save
  // never leaves a half-written file.
  void SaveToFile(const std::filesystem::path& FileName) const;

 private:
  std::string FData;
  std::size_t FPosition = 0;
};

// File modes as on the platform.
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmCreate = 0xFF00;

class TFileStream : public TStream {
  VCL_DECLARE_CLASS(TFileStream, TStream)
 public:
  // EFOpenError "Cannot open file "x": reason" / EFCreateError "Cannot create file ...".
  TFileStream(const std::filesystem::path& FileName, std::uint16_t Mode);
  ~TFileStream() override;

  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(std::int64_t NewSize) override;
  const std::filesystem::path& FileName() const { return FFileName; }

 private:
  std::filesystem::path FFileName;
  std::FILE* FFile = nullptr;
};

// Writes Bytes to FileName through a temporary file and a rename.
void SaveBytesToFile(const std::filesystem::path& FileName, std::string_view Bytes);
// All bytes of a file; EFOpenError when it cannot be read.
std::string LoadBytesFromFile(const std::filesystem::path& FileName);
