// A throw-away PostgreSQL server for the tests and benchmarks: a cluster made
// by initdb in a unique temporary folder, listening only on a Unix socket in
// that folder (no TCP port), stopped and removed when the object goes. The server dies
// with the test program (a parent-death signal), so a crash leaves no server
// behind.
//
// CI runs as root and PostgreSQL refuses to run as root: then initdb and the
// server run as the `postgres` user that Debian's package creates.
//
// Roles: `postgres` (superuser, trusted on the socket), `reporter` (may log
// in, no rights of its own) and `pw_user` (password "secret", checked with
// SCRAM).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace repchart_test {

class TPgServer {
 public:
  static constexpr const char* BinDir = "/usr/lib/postgresql/15/bin";

  TPgServer() {
    FDir = MakeFolder();
    try {
      Create();
    } catch (...) {
      Stop();
      std::error_code Ignored;
      std::filesystem::remove_all(FDir, Ignored);
      throw;
    }
  }
  ~TPgServer() {
    Stop();
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
  }
  TPgServer(const TPgServer&) = delete;
  TPgServer& operator=(const TPgServer&) = delete;

  // Starts the server (again) and waits until it takes connections.
  void Start() {
    if (FPid > 0) return;
    // After a kill, the old server's shared memory may linger for a moment.
    for (int Attempt = 1;; ++Attempt) {
      try {
        StartOnce();
        return;
      } catch (const std::exception&) {
        if (Attempt == 5) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
  }
  // A fast shutdown (SIGINT), waited for.
  void Stop() { Signal(FPid, SIGINT); }
  // The server and every session of it gone at once, as a crash would leave them.
  void Kill() { Signal(-FPid, SIGKILL); }

  // A connection string for Database as User.
  std::string ConnectionString(const std::string& Database = "sales",
                               const std::string& User = "postgres") const {
    return "host=" + FDir.string() + " dbname=" + Database + " user=" + User;
  }
  const std::filesystem::path& Folder() const { return FDir; }

  // Runs SQL (a script) as the superuser on Database; throws with the
  // server's message.
  void Execute(const std::string& SQL, const std::string& Database = "sales") const {
    PGconn* Conn = PQconnectdb(ConnectionString(Database).c_str());
    std::string Error;
    if (PQstatus(Conn) != CONNECTION_OK) {
      Error = PQerrorMessage(Conn);
    } else {
      PGresult* R = PQexec(Conn, SQL.c_str());
      if (PQresultStatus(R) != PGRES_COMMAND_OK && PQresultStatus(R) != PGRES_TUPLES_OK)
        Error = PQresultErrorMessage(R);
      PQclear(R);
    }
    PQfinish(Conn);
    if (!Error.empty()) throw std::runtime_error("test server: " + Error);
  }
  // The first column of the first row of a query, as text.
  std::string QueryOne(const std::string& SQL, const std::string& Database = "sales") const {
    PGconn* Conn = PQconnectdb(ConnectionString(Database).c_str());
    PGresult* R = PQexec(Conn, SQL.c_str());
    std::string Value = PQresultStatus(R) == PGRES_TUPLES_OK && PQntuples(R) > 0
                            ? PQgetvalue(R, 0, 0)
                            : std::string("error: ") + PQerrorMessage(Conn);
    PQclear(R);
    PQfinish(Conn);
    return Value;
  }
  // Sessions of User that sit in a transaction (open or failed) now.
  int TransactionsOpen(const std::string& User = "postgres") const {
    return std::stoi(
        QueryOne("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + User +
                     "' AND pid <> pg_backend_pid() AND state IN ('idle in transaction', "
                     "'idle in transaction (aborted)', 'active')",
                 "postgres"));
  }

  static std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }

 private:
  // The cluster, made and started.
  void Create() {
    FData = FDir / "data";
    if (::geteuid() == 0) {
      const passwd* User = ::getpwnam("postgres");
      if (!User) throw std::runtime_error("running as root, but there is no 'postgres' user");
      FUid = User->pw_uid;
      FGid = User->pw_gid;
      if (::chown(FDir.c_str(), FUid, FGid) != 0)
        throw std::runtime_error("cannot chown " + FDir.string());
    }
    Run({std::string(BinDir) + "/initdb", "-D", FData.string(), "-U", "postgres", "-A", "trust", "-E",
         "UTF8", "--locale=C", "--no-sync", "--no-instructions"},
        FDir / "initdb.log");
    // The password role first: its lines must come before the trusting one.
    std::ofstream(FData / "pg_hba.conf") << "local all pw_user scram-sha-256\n"
                                            "local all all trust\n";
    Start();
  }

  void StartOnce() {
    FPid = Spawn({std::string(BinDir) + "/postgres", "-D", FData.string(), "-k", FDir.string(), "-c",
                  "listen_addresses=", "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                  "full_page_writes=off", "-c", "shared_buffers=16MB", "-c", "max_connections=40",
                  "-c", "password_encryption=scram-sha-256"},
                 FDir / "server.log");
    const std::string Info = "host=" + FDir.string() + " dbname=postgres user=postgres";
    for (int I = 0; I < 500; ++I) {
      if (PQping(Info.c_str()) == PQPING_OK) {
        if (!FSetUp) SetUp();
        return;
      }
      int Status = 0;
      if (::waitpid(FPid, &Status, WNOHANG) == FPid) {
        FPid = -1;
        throw std::runtime_error("the test server did not start: " + Log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the test server did not answer in 10 s: " + Log());
  }

  // The databases and roles every test finds.
  void SetUp() {
    FSetUp = true;
    Execute("CREATE DATABASE sales", "postgres");
    Execute("CREATE ROLE reporter LOGIN; CREATE ROLE pw_user LOGIN PASSWORD 'secret'", "postgres");
    Execute(ReadFile(std::filesystem::path(REPCHART_SOURCE_DIR) / "examples/sales.pg.sql"));
  }

  // Under the temporary folder, unless the server's user could not reach it
  // there (a private TMPDIR of root's): then under /tmp.
  static std::filesystem::path MakeFolder() {
    std::filesystem::path Base = std::filesystem::temp_directory_path();
    if (::geteuid() == 0) {
      for (std::filesystem::path P = Base; !P.empty() && P != P.root_path(); P = P.parent_path()) {
        struct stat S {};
        if (::stat(P.c_str(), &S) != 0 || (S.st_mode & S_IXOTH) == 0) {
          Base = "/tmp";
          break;
        }
      }
    }
    std::string Template = (Base / "repchart-pg-XXXXXX").string();
    if (!::mkdtemp(Template.data())) throw std::runtime_error("cannot make " + Template);
    return Template;
  }

  std::string Log() const { return ReadFile(FDir / "server.log"); }

  // To the server (Target its pid) or its whole process group (minus its pid).
  void Signal(pid_t Target, int Number) {
    if (FPid <= 0) return;
    ::kill(Target, Number);
    int Status = 0;
    ::waitpid(FPid, &Status, 0);
    FPid = -1;
  }

  // Starts Args as the server's user, output to LogFile; returns its pid.
  pid_t Spawn(const std::vector<std::string>& Args, const std::filesystem::path& LogFile) const {
    std::vector<char*> Argv;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const pid_t Pid = ::fork();
    if (Pid < 0) throw std::runtime_error("fork failed");
    if (Pid == 0) {
      ::setpgid(0, 0);  // a group of its own, so that Kill reaches every session
      if (FUid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(FGid) != 0 || ::setuid(FUid) != 0))
        ::_exit(126);
      // After the change of user, which clears it: the server dies with the tests.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int Log = ::open(LogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (Log >= 0) {
        ::dup2(Log, 1);
        ::dup2(Log, 2);
      }
      ::execv(Argv[0], Argv.data());
      ::_exit(127);
    }
    return Pid;
  }

  void Run(const std::vector<std::string>& Args, const std::filesystem::path& LogFile) const {
    const pid_t Pid = Spawn(Args, LogFile);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
      throw std::runtime_error(Args[0] + " failed: " + ReadFile(LogFile));
  }

  std::filesystem::path FDir;
  std::filesystem::path FData;
  uid_t FUid = 0;
  gid_t FGid = 0;
  pid_t FPid = -1;
  bool FSetUp = false;
};

// The program's one server (for the tests, made by a GoogleTest environment
// before the first test and gone after the last: PgEnvironment.cpp).
inline TPgServer*& PgServerSlot() {
  static TPgServer* Server = nullptr;
  return Server;
}
inline TPgServer& PgServer() {
  if (!PgServerSlot()) throw std::runtime_error("the test server is not running");
  return *PgServerSlot();
}

}  // namespace repchart_test
