// Streams over memory and files.
#include "vcl/Streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "vclinternal/ScopeGuard.h"

// Provides streams over memory and stdio files, replaces files so that readers see either the old
// or the new content, and reads whole files under a size limit. Saving goes through TSafeFile:
// bytes go to a temporary file in the target's folder, Finish flushes and closes it, and a rename
// puts it in place. Devices, pipes and standard output are written directly instead. Temporary
// files with a name are kept in one global list, so a signal handler can delete them; that list
// changes only while the signals are blocked.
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

// Turns a short read into an exception, for callers that need exactly Count bytes. By then the
// position may already have moved and Buffer may be partly filled.
void TStream::ReadBuffer(void* Buffer, std::size_t Count) {
  if (Count && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::size_t Count) {
  if (Count && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// A Count of 0 means the whole source from its start, not nothing; other counts copy from the
// current position. Copying 150000 bytes takes chunks of 65536, 65536 and 18928. A source that
// ends early raises EReadError after the earlier chunks have been written.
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

// Works without knowing the size: it reads until Read returns 0, so short reads along the way are
// harmless.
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
  // Seek may leave the position past the end. Testing that first keeps the unsigned subtraction
  // below from wrapping.
  if (FPosition >= FData.size()) return 0;
  std::size_t N = std::min(Count, FData.size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, N);
  FPosition += N;
  return N;
}

std::size_t TMemoryStream::Write(const void* Buffer, std::size_t Count) {
  if (Count == 0) return 0;
  // Writing overwrites in place and grows the data only as needed: with 10 bytes and position 8,
  // writing 5 gives 13. If the position lies past the end, the gap is filled with zero bytes.
  if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
  std::memcpy(FData.data() + FPosition, Buffer, Count);
  FPosition += Count;
  return Count;
}

// Only targets before the start are refused. A target past the end is accepted and the data does
// not grow until something is written there.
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
  // Shrinking pulls the position back to the new end, so the next write appends there and leaves
  // no gap.
  if (FPosition > FData.size()) FPosition = FData.size();
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

// Takes the whole source, not just what follows its current position, and leaves the source at its
// end.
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
  // fmCreate is compared as a whole value, the other modes by their low two bits. Write-only uses
  // "r+b" because "wb" would empty an existing file; both "r+b" and "rb" need the file to exist.
  const char* CMode = Mode == fmCreate                ? "w+b"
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
  // Buffered bytes must reach the file before it is cut or extended, or a later flush could write
  // them behind the new end.
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), NewSize) != 0)
    throw EStreamError("Cannot resize \"" + FFileName.string() + "\": " + std::strerror(errno));
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// TSafeFile

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& P) { return "\"" + P.string() + "\""; }

[[noreturn]] void CannotCreate(const fs::path& Target, const std::string& Why) {
  throw EFCreateError("Cannot create file " + Quoted(Target) + ": " + Why);
}

// The message leaves out the file name, since TSafeFile::Write catches the exception and adds it.
void DefaultBlockWriter(std::FILE* File, const void* Data, std::size_t Size) {
  if (Size != 0 && std::fwrite(Data, 1, Size, File) != Size)
    throw EFCreateError(std::string("write failed: ") + std::strerror(errno));
}

// Holds the one writer that every TSafeFile uses. It is created at first use, so it does not
// depend on the order in which static objects are initialised.
TFileBlockWriter& BlockWriter() {
  static TFileBlockWriter Writer = DefaultBlockWriter;
  return Writer;
}

bool& UnnamedAllowed() {
  static bool Allowed = true;
  return Allowed;
}

// The named temporary files alive, for the signal handler: a list that is
// only changed with the three signals blocked, so the handler never sees it
// half-changed. Constant-initialised, so the handler never runs a guard.
struct TNamedTemporary {
  std::string Path;
  TNamedTemporary* Previous = nullptr;
  TNamedTemporary* Next = nullptr;
};
constinit TNamedTemporary* LiveTemporaries = nullptr;

// SIGTERM, SIGINT and SIGHUP are held while it lives (on this thread).
class TCleanupSignalsHeld {
 public:
  TCleanupSignalsHeld() {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&Set, Signal);
    pthread_sigmask(SIG_BLOCK, &Set, &FOld);
  }
  ~TCleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &FOld, nullptr); }
  TCleanupSignalsHeld(const TCleanupSignalsHeld&) = delete;
  TCleanupSignalsHeld& operator=(const TCleanupSignalsHeld&) = delete;

 private:
  sigset_t FOld;
};

// Call with the signals held and Path already filled in. The entry is linked by address, so it
// must stay where it is until Unlink.
void Link(TNamedTemporary& T) {
  T.Next = LiveTemporaries;
  if (T.Next) T.Next->Previous = &T;
  LiveTemporaries = &T;
}

// An entry that is not in the list has no Previous and is not the head, so the call leaves the
// list alone.
void Unlink(TNamedTemporary& T) {
  if (T.Previous)
    T.Previous->Next = T.Next;
  else if (LiveTemporaries == &T)
    LiveTemporaries = T.Next;
  if (T.Next) T.Next->Previous = T.Previous;
  T.Previous = T.Next = nullptr;
}

// Uses only unlink and _exit, which are allowed in a signal handler; exit would run destructors
// and flush buffers in an unknown state. The status follows the shell's convention, so SIGTERM
// (15) gives 143.
extern "C" void RemoveTemporariesAndExit(int Signal) {
  for (TNamedTemporary* T = LiveTemporaries; T; T = T->Next) ::unlink(T->Path.c_str());
  ::_exit(128 + Signal);
}

// ".<name>.<8 hex digits>.tmp" in Folder; the name is cut (at a character
// boundary) when the whole would pass the folder's longest name.
fs::path TemporaryName(const fs::path& Folder, const std::string& Name) {
  static constexpr std::size_t Extra = 14;  // '.', '.', 8 digits, ".tmp"
  long Longest = ::pathconf(Folder.c_str(), _PC_NAME_MAX);
  if (Longest <= 0) Longest = NAME_MAX;
  std::string Kept = Name;
  // With a longest name of 255 there is room for 241 bytes of the original name.
  const std::size_t Room = static_cast<std::size_t>(Longest) > Extra ? Longest - Extra : 0;
  if (Kept.size() > Room) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so the cut moves back to where
    // that character starts. If a two-byte character occupies bytes 240 and 241, Cut goes from 241
    // to 240 and the whole character is dropped.
    std::size_t Cut = Room;
    while (Cut > 0 && (static_cast<unsigned char>(Kept[Cut]) & 0xC0) == 0x80) --Cut;
    Kept.resize(Cut);
  }
  std::random_device Random;
  return Folder / fmt::format(".{}.{:08x}.tmp", Kept, Random());
}

void SyncFolder(const fs::path& Folder) {
  // Best effort: the rename is done; some file systems cannot sync a folder.
  const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  ::fsync(Fd);
  ::close(Fd);
}

}  // namespace

// The temporary file: unnamed (Fd of an O_TMPFILE) until Finish links it, or
// named from the start. Its name is in the signal handler's list while it has one.
struct TSafeFile::TTemporary {
  fs::path Folder;
  bool Unnamed = false;
  TNamedTemporary Named;
  bool HasName() const { return !Named.Path.empty(); }
  // The path is set and linked in one step as far as the handler can tell. The file should already
  // exist, and callers hold the signals from its creation on.
  void Name(const fs::path& Path) {
    TCleanupSignalsHeld Held;
    Named.Path = Path.string();
    Link(Named);
  }
  void Forget() {
    TCleanupSignalsHeld Held;
    Unlink(Named);
    Named.Path.clear();
  }
};

// Decides how the target is written and opens it, but does not touch an existing regular file.
// FTarget stays as given, for messages, while FPlace is where the result goes. When the
// constructor returns, FFile is open and FTemporary is set unless FDirect is true.
TSafeFile::TSafeFile(fs::path Target) : FTarget(std::move(Target)), FPlace(FTarget) {
  int Fd = -1;
  std::optional<mode_t> Mode;  // of the regular file replaced
  if (FTarget == "-") {
    FDirect = true;
    // Finish closes FFile, so it works on a duplicate and the process keeps its standard output.
    Fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (Fd < 0) CannotCreate(FTarget, std::string("standard output: ") + std::strerror(errno));
  } else {
    struct stat Link {};
    // ENOENT is the normal case of a new file. Other errors, such as a folder that may not be
    // searched, are reported before anything is created.
    if (::lstat(FTarget.c_str(), &Link) != 0 && errno != ENOENT)
      CannotCreate(FTarget, std::strerror(errno));
    struct stat Named {};
    const bool Exists = ::stat(FTarget.c_str(), &Named) == 0;  // follows links
    if (Exists && S_ISDIR(Named.st_mode)) CannotCreate(FTarget, "it is a folder");
    if (Exists && S_ISREG(Named.st_mode)) {
      // A file that may not be written is not replaced either (the rename
      // needs only write permission on the folder), and the file that
      // replaces one keeps its permissions: a private form stays private.
      if ((Named.st_mode & 0222) == 0 || ::access(FTarget.c_str(), W_OK) != 0)
        CannotCreate(FTarget, "it is read-only");
      Mode = Named.st_mode & 0777;
    }
    // Renaming over a device or FIFO would replace it with a plain file, so it is opened and
    // written directly.
    if (Exists && !S_ISREG(Named.st_mode)) {
      FDirect = true;
      Fd = ::open(FTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (Fd < 0) CannotCreate(FTarget, std::strerror(errno));
    } else if (Exists && S_ISLNK(Link.st_mode)) {
      std::error_code Error;
      // The rename must hit the file the link leads to; with the link's own path it would replace
      // the link and leave that file as it was.
      FPlace = fs::canonical(FTarget, Error);
      if (Error) CannotCreate(FTarget, Error.message());
    }
  }
  if (!FDirect) {
    FTemporary = std::make_unique<TTemporary>();
    // The temporary sits in the target's folder because neither linkat nor rename can cross file
    // systems. A bare file name has no parent path and means the current folder.
    FTemporary->Folder = FPlace.has_parent_path() ? FPlace.parent_path() : fs::path(".");
    // Finish names the unnamed file through /proc/self/fd, so without that folder a named file is
    // used from the start. The same happens when O_TMPFILE fails, as Fd then stays negative and
    // the loop below runs.
    if (UnnamedAllowed() && ::access("/proc/self/fd", X_OK) == 0) {
      Fd = ::open(FTemporary->Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      FTemporary->Unnamed = Fd >= 0;
    }
    // Only a name that is already taken is worth another random try; any other error ends the loop
    // at once. O_EXCL ensures that an existing file is never opened by mistake.
    for (int Attempt = 0; Fd < 0 && Attempt < 8; ++Attempt) {
      const fs::path Name = TemporaryName(FTemporary->Folder, FPlace.filename().string());
      TCleanupSignalsHeld Held;  // a signal must find the name of a file that exists
      Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (Fd >= 0)
        FTemporary->Name(Name);
      else if (errno != EEXIST)
        break;
    }
    if (Fd < 0) CannotCreate(FTarget, std::strerror(errno));
  }
  // The mode given to open is reduced by the umask, so the replaced file's permissions are set
  // explicitly, before any data is written. A failed fchmod yields null and shares the cleanup
  // below.
  FFile = !FDirect && Mode && ::fchmod(Fd, *Mode) != 0 ? nullptr : ::fdopen(Fd, "wb");
  if (!FFile) {
    // Saved first, because close and unlink can change errno.
    const int Error = errno;
    ::close(Fd);
    // The destructor does not run for an object whose constructor throws, so the temporary has to
    // be removed here.
    if (FTemporary && FTemporary->HasName()) {
      ::unlink(FTemporary->Named.Path.c_str());
      FTemporary->Forget();
    }
    CannotCreate(FTarget, std::strerror(Error));
  }
}

// Without a commit the target keeps its old content and the temporary goes away: a named one is
// deleted, an unnamed one vanishes when its last descriptor closes.
TSafeFile::~TSafeFile() {
  if (FFile) std::fclose(FFile);
  if (FTemporary && FTemporary->HasName() && !FCommitted) {
    ::unlink(FTemporary->Named.Path.c_str());
    FTemporary->Forget();
  }
}

// Must come right after the call it judges, since it reports errno. On failure it closes the file
// and clears FFile, so later calls to Write, Flush or Finish throw instead of using a dead handle.
void TSafeFile::Check(bool Ok) {
  if (Ok) return;
  const int Error = errno;
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
  throw EFCreateError("Cannot write file " + Quoted(FTarget) + ": " + std::strerror(Error));
}

void TSafeFile::Write(const void* Data, std::size_t Size) {
  if (!FFile) throw EFCreateError("File " + Quoted(FTarget) + " is already closed");
  try {
    BlockWriter()(FFile, Data, Size);
  } catch (const std::exception& E) {
    throw EFCreateError("Cannot write file " + Quoted(FTarget) + ": " + E.what());
  }
}

void TSafeFile::Flush() {
  if (FFinished) return;
  if (!FFile) throw EFCreateError("File " + Quoted(FTarget) + " is already closed");
  Check(std::fflush(FFile) == 0);
}

// Makes the content complete under its temporary name, without touching the target. The order
// matters: fflush hands stdio's buffer to the system, fsync sends it to disk, and only then may a
// rename expose it. A second call after success does nothing.
void TSafeFile::Finish() {
  if (FFinished) return;
  if (!FFile) throw EFCreateError("File " + Quoted(FTarget) + " is already closed");
  Check(std::fflush(FFile) == 0);
  if (!FDirect) {
    Check(::fsync(::fileno(FFile)) == 0);
    if (FTemporary->Unnamed) {
      // linkat cannot replace a file: the unnamed file gets a fresh name first.
      const std::string Self = "/proc/self/fd/" + std::to_string(::fileno(FFile));
      bool Linked = false;
      for (int Attempt = 0; !Linked && Attempt < 8; ++Attempt) {
        const fs::path Name = TemporaryName(FTemporary->Folder, FPlace.filename().string());
        // Covers the moment between linkat and Name, when the file exists but is not yet in the
        // list.
        TCleanupSignalsHeld Held;
        Linked = ::linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (Linked)
          FTemporary->Name(Name);
        else if (errno != EEXIST)
          break;
      }
      Check(Linked);
    }
  }
  const bool Closed = std::fclose(FFile) == 0;
  // Cleared before Check, which would otherwise close the same file again; fclose releases it even
  // when it reports an error.
  FFile = nullptr;
  Check(Closed);
  FFinished = true;
}

void TSafeFile::Commit() { CommitAs(FPlace); }

// A direct target has been written by Finish already, so Name plays no part there. For the others
// the rename swaps old for new in one step, and repeated calls have no further effect.
void TSafeFile::CommitAs(const fs::path& Name) {
  Finish();
  if (FDirect || FCommitted) return;
  {
    // The rename, the flag and the list change together, so the handler never finds a listed path
    // that has already moved away.
    TCleanupSignalsHeld Held;
    if (::rename(FTemporary->Named.Path.c_str(), Name.c_str()) != 0)
      CannotCreate(Name == FPlace ? FTarget : Name, std::strerror(errno));
    FCommitted = true;
    FTemporary->Forget();
  }
  SyncFolder(FTemporary->Folder);
}

void CommitFilesAs(std::span<const std::unique_ptr<TSafeFile>> Files,
                   std::span<const fs::path> Names) {
  // Held around the whole loop, so one of these signals cannot stop this thread between two
  // renames. An exception from CommitAs ends the loop, and files renamed before it stay renamed.
  TCleanupSignalsHeld Held;
  for (std::size_t I = 0; I < Files.size() && I < Names.size(); ++I) Files[I]->CommitAs(Names[I]);
}

// An empty Writer restores the default, so the stored function can always be called. The previous
// one is returned so that the caller can put it back.
TFileBlockWriter SetFileBlockWriter(TFileBlockWriter Writer) {
  TFileBlockWriter Old = std::move(BlockWriter());
  BlockWriter() = Writer ? std::move(Writer) : TFileBlockWriter(DefaultBlockWriter);
  return Old;
}

bool SetUnnamedTemporaryFiles(bool Allowed) { return std::exchange(UnnamedAllowed(), Allowed); }

void RemoveTemporaryFilesOnSignals() {
  struct sigaction Action {};
  Action.sa_handler = RemoveTemporariesAndExit;
  sigemptyset(&Action.sa_mask);
  // All three are blocked while the handler runs, so a second signal cannot interrupt the cleanup.
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&Action.sa_mask, Signal);
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(Signal, &Action, nullptr);
}

struct TTemporaryFile::TEntry {
  TNamedTemporary Named;
};

// The name ends in Suffix, for programs that go by the extension. An unset or empty TMPDIR means
// /tmp.
TTemporaryFile::TTemporaryFile(const std::string& Stem, const std::string& Suffix)
    : FEntry(std::make_unique<TEntry>()) {
  const char* Dir = std::getenv("TMPDIR");
  const std::string Template =
      std::string(Dir && *Dir ? Dir : "/tmp") + "/" + Stem + "-XXXXXX" + Suffix;
  // mkostemps writes the chosen letters over the X's, so it needs a writable, null-terminated
  // copy. The suffix length tells it where they are: 5 for "/tmp/a-XXXXXX.html".
  std::vector<char> Buffer(Template.begin(), Template.end());
  Buffer.push_back('\0');
  TCleanupSignalsHeld Held;  // a signal must find the name of a file that exists
  FHandle = ::mkostemps(Buffer.data(), static_cast<int>(Suffix.size()), O_CLOEXEC);
  if (FHandle < 0)
    throw EOSError("Cannot create a temporary file " + Template + ": " + std::strerror(errno));
  FEntry->Named.Path = Buffer.data();
  Link(FEntry->Named);
}

// Deletes the file whether or not WriteAll ran. File and list entry go under one hold, so the
// handler does not see an entry whose file is gone.
TTemporaryFile::~TTemporaryFile() {
  if (FHandle >= 0) ::close(FHandle);
  TCleanupSignalsHeld Held;
  ::unlink(FEntry->Named.Path.c_str());
  Unlink(FEntry->Named);
}

const std::string& TTemporaryFile::Name() const { return FEntry->Named.Path; }

// Can succeed only once, because it closes the handle at the end; the file itself stays until the
// destructor, so others can open it by Name. Empty Bytes just close it.
void TTemporaryFile::WriteAll(std::string_view Bytes) {
  if (FHandle < 0) throw EOSError("Cannot write " + Name() + ": it is already closed");
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    // write may accept only part of the data, so the loop continues from Done; a call interrupted
    // by a signal is simply repeated.
    const ssize_t N = ::write(FHandle, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EOSError("Cannot write " + Name() + ": " + std::strerror(errno));
    Done += static_cast<std::size_t>(N);
  }
  // FHandle is cleared before the close, so the destructor does not close the number again even if
  // this close fails.
  const int Handle = std::exchange(FHandle, -1);
  if (::close(Handle) != 0) throw EOSError("Cannot write " + Name() + ": " + std::strerror(errno));
}

// If Write or Commit throws, File's destructor removes the temporary and a regular file at
// FileName keeps its old content.
void SaveBytesToFile(const fs::path& FileName, std::string_view Bytes) {
  TSafeFile File(FileName);
  File.Write(Bytes.data(), Bytes.size());
  File.Commit();
}

void WriteFileAtomically(const fs::path& FileName, std::span<const std::uint8_t> Bytes) {
  TSafeFile File(FileName);
  File.Write(Bytes.data(), Bytes.size());
  File.Commit();
}

// ---------------------------------------------------------------------------
// Reading files

std::uint64_t SizeLimitFromEnvironment(const char* Variable, std::uint64_t Default) {
  const char* Value = std::getenv(Variable);
  if (!Value || !*Value) return Default;
  const std::string_view Text(Value);
  std::uint64_t Number = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
  const std::string_view Unit(End, Text.data() + Text.size() - End);
  const int Shift = Unit.empty() ? 0 : Unit == "K" ? 10 : Unit == "M" ? 20 : Unit == "G" ? 30 : -1;
  // Shift < 0 is tested before the shift, which would be undefined for a negative count. The last
  // test refuses values that would lose high bits: with G the largest number is 17179869183.
  if (Error != std::errc() || Shift < 0 || Number == 0 || Number > (UINT64_MAX >> Shift))
    throw EConvertError(std::string(Variable) + "='" + std::string(Text) +
                        "' is not a size (a number of bytes, with K, M or G)");
  return Number << Shift;
}

// Rule supplies the limit and the words for the messages. The checks use fstat on the open
// descriptor, so they describe the very file that is read even if the path is replaced meanwhile.
std::string LoadRegularFile(const std::filesystem::path& FileName, const TFileReadRule& Rule) {
  const std::uint64_t Limit = Rule.Limit;
  auto Refuse = [&](const std::string& Why) -> EFOpenError {
    return EFOpenError("Cannot read " + Rule.Kind + " \"" + FileName.string() + "\": " + Why);
  };
  // Not blocking, so that a FIFO without a writer is refused, not waited for.
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0)
    throw EFOpenError("Cannot open file \"" + FileName.string() + "\": " + std::strerror(errno));
  // Closes Fd on every way out from here, including the exceptions below.
  vcl_detail::TScopeExit Closer([Fd] { ::close(Fd); });
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) throw Refuse(std::strerror(errno));
  if (!S_ISREG(Info.st_mode)) {
    const char* Kind = S_ISDIR(Info.st_mode)    ? "a folder"
                       : S_ISFIFO(Info.st_mode) ? "a FIFO"
                       : S_ISCHR(Info.st_mode)  ? "a character device"
                       : S_ISBLK(Info.st_mode)  ? "a block device"
                       : S_ISSOCK(Info.st_mode) ? "a socket"
                                                : "not a file";
    throw Refuse(std::string("it is ") + Kind + ", not a regular file");
  }
  auto TooLarge = [&](std::uint64_t Size) {
    return Refuse(
        fmt::format("it is {} bytes, more than the {} bytes a {} may have "
                    "({} sets the limit)",
                    Size, Limit, Rule.Item, Rule.LimitVariable));
  };
  const auto Size = static_cast<std::uint64_t>(Info.st_size);
  // Checked before reserve, so an oversized file costs no memory. The loop still reads to the end
  // of the file instead of relying on Size, which may be out of date.
  if (Size > Limit) throw TooLarge(Size);
  std::string Bytes;
  Bytes.reserve(Size);
  char Buffer[65536];
  for (;;) {
    const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) throw Refuse(std::strerror(errno));
    if (Got == 0) break;
    Bytes.append(Buffer, static_cast<std::size_t>(Got));
    if (Bytes.size() > Limit) throw TooLarge(Bytes.size());  // it grew while read
  }
  return Bytes;
}

// The default is 256 shifted by 20, or 268435456 bytes. The variable is read again on each call,
// so a change applies to the next file.
std::uint64_t FileSizeLimit() {
  return SizeLimitFromEnvironment("REPCHART_MAX_FILE_SIZE", std::uint64_t{256} << 20);
}

std::string LoadBytesFromFile(const std::filesystem::path& FileName) {
  return LoadRegularFile(FileName, {"file", "file", FileSizeLimit(), "REPCHART_MAX_FILE_SIZE"});
}

// Copies the string into a byte vector, so for a moment both are in memory.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& FileName) {
  const std::string Bytes = LoadBytesFromFile(FileName);
  return {Bytes.begin(), Bytes.end()};
}
