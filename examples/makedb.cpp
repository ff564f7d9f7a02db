// makedb: turns an SQL script into an SQLite database file.
//
//   makedb SCRIPT.sql OUTPUT.db
//
// The statements run one by one into a temporary file beside OUTPUT, which
// replaces OUTPUT only when every statement succeeded; an error names the
// script's line and SQLite's message.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int Usage(std::ostream& Out, int Status) {
  Out << "Usage: makedb SCRIPT.sql OUTPUT.db\n"
         "Runs the SQL script into a new SQLite database file OUTPUT.db.\n";
  return Status;
}

bool ReadFile(const std::string& Path, std::string& Text) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) return false;
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  Text = Buffer.str();
  return true;
}

int LineOf(const std::string& Text, const char* Position) {
  int Line = 1;
  for (const char* P = Text.c_str(); P < Position; ++P)
    if (*P == '\n') ++Line;
  return Line;
}

// Runs every statement of Script; returns an empty string or the error.
std::string RunScript(sqlite3* Db, const std::string& Script, const std::string& Name) {
  const char* Next = Script.c_str();
  while (*Next) {
    // Skip white space so that the line of an error is the statement's own.
    while (*Next == ' ' || *Next == '\t' || *Next == '\r' || *Next == '\n') ++Next;
    if (!*Next) break;
    sqlite3_stmt* Statement = nullptr;
    const char* Tail = nullptr;
    const char* Start = Next;
    if (sqlite3_prepare_v2(Db, Next, -1, &Statement, &Tail) != SQLITE_OK)
      return Name + ":" + std::to_string(LineOf(Script, Start)) + ": " + sqlite3_errmsg(Db);
    Next = Tail;
    if (!Statement) continue;  // only a comment
    int Rc;
    while ((Rc = sqlite3_step(Statement)) == SQLITE_ROW) {
    }
    sqlite3_finalize(Statement);
    if (Rc != SQLITE_DONE)
      return Name + ":" + std::to_string(LineOf(Script, Start)) + ": " + sqlite3_errmsg(Db);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(std::cout, 0);
  if (argc != 3) return Usage(std::cerr, 2);
  const std::string ScriptPath = argv[1];
  const std::filesystem::path Output = argv[2];
  std::string Script;
  if (!ReadFile(ScriptPath, Script)) {
    std::cerr << "makedb: cannot read " << ScriptPath << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::filesystem::path Temporary = Output;
  Temporary += ".tmp";
  std::error_code Ec;
  std::filesystem::remove(Temporary, Ec);
  sqlite3* Db = nullptr;
  if (sqlite3_open_v2(Temporary.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::cerr << "makedb: cannot create " << Temporary.string() << ": " << sqlite3_errmsg(Db) << "\n";
    sqlite3_close(Db);
    return 1;
  }
  const std::string Error = RunScript(Db, Script, ScriptPath);
  const bool Closed = sqlite3_close(Db) == SQLITE_OK;
  if (!Error.empty() || !Closed) {
    std::cerr << "makedb: " << (Error.empty() ? "cannot close the database" : Error) << "\n";
    std::filesystem::remove(Temporary, Ec);
    return 1;
  }
  std::filesystem::rename(Temporary, Output, Ec);
  if (Ec) {
    std::cerr << "makedb: cannot write " << Output.string() << ": " << Ec.message() << "\n";
    std::filesystem::remove(Temporary, Ec);
    return 1;
  }
  return 0;
}
