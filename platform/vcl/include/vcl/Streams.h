// Streams: a sequence of bytes with a position. TMemoryStream keeps them in
// memory, TFileStream in a file. Form streaming reads and writes through them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/System.h"
#include "vcl/TypInfo.h"
#include "vcl/vcl_export.h"

VCL_ENUM(TSeekOrigin, std::uint8_t, soBeginning, soCurrent, soEnd)

class VCL_EXPORT TStream : public TObject {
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

class VCL_EXPORT TMemoryStream : public TStream {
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

class VCL_EXPORT TFileStream : public TStream {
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

// ---------------------------------------------------------------------------
// Writing files. Every output of the platform (forms, pictures, PDF and PNG
// pages) goes through TSafeFile, so that a file appears whole or not at all:
//  - A new name or a regular file is written beside its target under a
//    temporary name and renamed over the target once the bytes are on disk
//    (fsync; the folder is synced after the rename). The temporary file is
//    unnamed (O_TMPFILE, named with linkat just before the rename) where the
//    file system has it, so that even a killed process leaves nothing;
//    elsewhere it has a random name created with O_CREAT | O_EXCL |
//    O_NOFOLLOW, so that a symlink planted there is never followed. The
//    temporary name is shortened when the target's name is too long to carry it.
//  - A symlink to a regular file: the file it names is replaced, the link stays.
//  - The file that replaces a regular file keeps its permission bits; a
//    regular file without write permission (no write bit at all, or none for
//    this user) is refused as read-only.
//  - "-" (standard output), a device, a FIFO or a socket, or a symlink to one,
//    is written directly, as the bytes come: there is nothing to rename, and a
//    failure cannot take back what was written.
//  - A folder is refused.
// Errors raise EFCreateError naming the target.
class VCL_EXPORT TSafeFile {
 public:
  explicit TSafeFile(std::filesystem::path Target);
  // Not committed: the temporary file is removed, the target stays as it was.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  void Write(const void* Data, std::size_t Size);
  // What was written has left the process's buffers (write errors show
  // here); the file stays open, and unnamed where it is.
  void Flush();
  // Everything written is on disk under a temporary name and no descriptor
  // is held; the target is not touched yet.
  void Finish();
  // Finishes, then the file takes the target's place.
  void Commit();
  // Commit under Name, in the same folder as the target (PNG pages get their
  // names once their count is known). A file written directly ignores Name.
  void CommitAs(const std::filesystem::path& Name);

  const std::filesystem::path& Target() const { return FTarget; }
  // Written directly: standard output, a device, a FIFO or a socket.
  bool Direct() const { return FDirect; }

 private:
  struct TTemporary;
  void Check(bool Ok);  // else closes and raises the errno of the failure
  std::filesystem::path FTarget;
  std::filesystem::path FPlace;  // what the rename replaces: Target, or the file its link names
  std::FILE* FFile = nullptr;
  bool FDirect = false;
  bool FFinished = false;
  bool FCommitted = false;
  std::unique_ptr<TTemporary> FTemporary;
};

// Commits Files[I] under Names[I], with SIGTERM, SIGINT and SIGHUP held until
// the last is in place, so that a signal finds all of them committed or none.
VCL_EXPORT void CommitFilesAs(std::span<const std::unique_ptr<TSafeFile>> Files,
                              std::span<const std::filesystem::path> Names);

// Writes Bytes to FileName through a TSafeFile.
VCL_EXPORT void SaveBytesToFile(const std::filesystem::path& FileName, std::string_view Bytes);
VCL_EXPORT void WriteFileAtomically(const std::filesystem::path& FileName,
                                    std::span<const std::uint8_t> Bytes);

// Installs handlers of SIGTERM, SIGINT and SIGHUP that remove the temporary
// files of every TSafeFile alive and end the process with exit status
// 128 + the signal. For the tools, which are single-threaded.
VCL_EXPORT void RemoveTemporaryFilesOnSignals();

// A private temporary file (mode 0600) in $TMPDIR (else /tmp), named
// <Stem>-XXXXXX<Suffix>, for a program of another process to work on (an
// editor). It is removed when this goes, and, while it lives, by the handlers
// of RemoveTemporaryFilesOnSignals. EOSError names the file on failure.
class VCL_EXPORT TTemporaryFile {
 public:
  TTemporaryFile(const std::string& Stem, const std::string& Suffix);
  ~TTemporaryFile();
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const std::string& Name() const;
  // Writes Bytes and closes the file (once).
  void WriteAll(std::string_view Bytes);

 private:
  struct TEntry;
  std::unique_ptr<TEntry> FEntry;
  int FHandle = -1;
};

// Fault seams for file writes. Every block that goes into a file goes through
// the block writer, which throws to fail; returns the previous writer.
using TFileBlockWriter = std::function<void(std::FILE* File, const void* Data, std::size_t Size)>;
VCL_EXPORT TFileBlockWriter SetFileBlockWriter(TFileBlockWriter Writer);
// Whether temporary files may be unnamed (O_TMPFILE) where the file system
// allows it, true by default; false makes them named, as on file systems
// without it. Returns the previous setting.
VCL_EXPORT bool SetUnnamedTemporaryFiles(bool Allowed);

// ---------------------------------------------------------------------------
// Reading files

// What LoadRegularFile accepts, and the words of its refusals.
struct VCL_EXPORT TFileReadRule {
  std::string Kind;           // "Cannot read <Kind> \"name\": ..."
  std::string Item;           // "... more than the N bytes a <Item> may have"
  std::uint64_t Limit = 0;    // bytes
  std::string LimitVariable;  // named in the message as what sets the limit
};
// All bytes of FileName, refused with EFOpenError naming it ("Cannot read
// file \"name\": it is a FIFO, not a regular file") when it is not a regular
// file (a FIFO, a device such as /dev/zero, a folder) or holds more than
// Rule.Limit bytes. A FIFO is refused, not waited for.
VCL_EXPORT std::string LoadRegularFile(const std::filesystem::path& FileName,
                                       const TFileReadRule& Rule);
// The environment's Variable as a size: a number of bytes, with K, M or G
// for KiB, MiB or GiB ("128M"); Default when it is unset or empty.
// EConvertError names the variable when its value is not such a size.
VCL_EXPORT std::uint64_t SizeLimitFromEnvironment(const char* Variable, std::uint64_t Default);
// 256 MiB, or the environment's REPCHART_MAX_FILE_SIZE.
VCL_EXPORT std::uint64_t FileSizeLimit();

// All bytes of a file (pictures, TMemoryStream::LoadFromFile): a regular
// file of at most FileSizeLimit() bytes, through LoadRegularFile.
VCL_EXPORT std::string LoadBytesFromFile(const std::filesystem::path& FileName);
VCL_EXPORT std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& FileName);
