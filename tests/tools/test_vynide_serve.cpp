// vynide serve as the designer's page uses it: one server per test suite
// (a child process on a port the system picks), driven through its HTTP
// API: the token and its cookie, Host and Origin, every operation and what
// it refuses, and that a refused request leaves the form as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "PngFile.h"
#include "ScratchDir.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;

namespace {

// The form is read from the source tree and the database from the build tree, so sales.db has to
// exist there before the suite runs. Both roots are macros handed in by the build.
const fs::path Source = REPCHART_SOURCE_DIR;
const fs::path SalesCharts = Source / "examples/reports/sales_charts.dfm";
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

// Binary mode keeps line ends as they are on disk, which the byte comparison with Original depends
// on. A file that can't be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The server, started once for the suite: `vynide serve` on a copy of the
// sales charts over the sales database, with a web folder of its own.
struct TServer {
  // Declared before Form, whose initializer uses it. It is also destroyed after the destructor's
  // body has run, so the child process has ended before the folder object goes.
  repchart_test::TScratchDir Dir{"vynide-serve"};
  fs::path Form = Dir / "sales_charts.dfm";
  // The form's bytes from before the server first opened it. The last test compares the saved file
  // with them.
  std::string Original;
  // -1 means there is no child to stop; Stop() sets it back to that once the child has been
  // reaped.
  pid_t Pid = -1;
  int Port = 0;
  std::string Token;
  std::string Url;

  // Lays out the form and the web folder first, then forks, so the server finds them when it
  // starts. The parent learns the port and the token from the one line the child prints, and
  // throws if that line doesn't come.
  TServer() {
    // The server works on a copy, so saves made by the tests don't reach the example in the source
    // tree.
    fs::copy_file(SalesCharts, Form);
    Original = ReadBytes(Form);
    fs::create_directories(Dir / "web/js");
    std::ofstream(Dir / "web/index.html") << "<!doctype html><title>designer</title>";
    std::ofstream(Dir / "web/js/app.js") << "export const ok = 1;\n";
    // This file and outside.txt below really exist, so the 404 that the token test expects for
    // them shows a refusal and not just a missing file.
    std::ofstream(Dir / "web/.secret") << "hidden";
    std::ofstream(Dir / "outside.txt") << "outside";
    // A PNG of one pixel, for a picture's file dialog.
    std::ofstream(Dir / "icon-source.png", std::ios::binary) << std::string(
        "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01"
        "\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0D\x49\x44\x41"
        "\x54\x78\xDA\x63\x64\x60\xF8\x5F\x0F\x00\x02\x87\x01\x80\xEB\x47\xBA\x92\x00\x00"
        "\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
        70);
    int Out[2];
    if (pipe(Out) != 0) throw std::runtime_error("pipe");
    Pid = fork();
    if (Pid == 0) {
      // The child's standard output becomes the write end of the pipe. Both original descriptors
      // can then be closed, since descriptor 1 keeps the pipe open.
      dup2(Out[1], STDOUT_FILENO);
      close(Out[0]);
      close(Out[1]);
      // Set after the fork, so the variable reaches the server but not the test process or the
      // other tools it runs.
      setenv("VYNIDE_WEB_DIR", (Dir / "web").c_str(), 1);
      const std::string Tool = ToolPath("vynide").string();
      // Port 0 leaves the choice to the system, so a port already in use can't make the start
      // fail. The list of arguments is variadic, so its end needs the cast to a real pointer type.
      execl(Tool.c_str(), Tool.c_str(), "serve", Form.c_str(), "--db", SalesDb.c_str(), "--port", "0",
            static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves out the exit handlers and buffered output
      // inherited from the test process; the parent then sees the pipe end without a line and
      // throws.
      _exit(127);
    }
    // Without this the parent would hold a write end itself, and fgets would wait forever if the
    // child died before printing.
    close(Out[1]);
    // The first line: http://127.0.0.1:P/?token=T
    FILE* In = fdopen(Out[0], "r");
    char Line[512] = {};
    // This read is also the wait for the server's start: it blocks until the line arrives or the
    // child closes its end.
    if (!fgets(Line, sizeof Line, In)) throw std::runtime_error("vynide serve printed no URL");
    fclose(In);
    Url = Line;
    // Cuts the line end. If the line held nothing else, find_last_not_of returns npos, npos + 1
    // wraps to 0 and the whole string is erased.
    Url.erase(Url.find_last_not_of("\r\n") + 1);
    const std::size_t Colon = Url.rfind(':');
    Port = std::stoi(Url.substr(Colon + 1));
    Token = Url.substr(Url.find("token=") + 6);
  }

  // SIGTERM ends it with status 0.
  int Stop() {
    // Makes a second call harmless: the destructor calls Stop() again after the suite has already
    // done so, and kill must not be given -1, which would signal every process it may reach.
    if (Pid <= 0) return -1;
    kill(Pid, SIGTERM);
    int Status = 0;
    // Waits for the child to end and reaps it. A child ended by a signal it didn't handle has no
    // exit status, so Stop() returns -1 for it and the check for 0 at the end of the suite fails.
    waitpid(Pid, &Status, 0);
    Pid = -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  ~TServer() { Stop(); }
};

// The tests share one server, one form and one undo history, so a change made in one test is still
// there in the next. They therefore take the version and the old values when they start, or look
// names up in the replies, and don't assume a fresh form. They run in the order written unless
// googletest is told otherwise, and some of them lean on that order.
class VynIdeServe : public testing::Test {
 protected:
  static void SetUpTestSuite() { Server = std::make_unique<TServer>(); }
  static void TearDownTestSuite() {
    // A poll that waits is answered when the server stops, which ends at once.
    httplib::Client Poller("127.0.0.1", Server->Port);
    Poller.set_read_timeout(10);
    int Status = 0;
    std::thread Waiting([&] {
      if (auto Poll = Poller.Get("/api/version?since=0&wait=25000", Auth())) Status = Poll->status;
    });
    // Gives the thread time to send its request before SIGTERM goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Server->Stop(), 0);
    // Status is written by the thread without a lock, so it may be read only after the join.
    Waiting.join();
    EXPECT_EQ(Status, 200) << "a waiting poll was not answered at the end";
    // The destructor's Stop() finds Pid at -1 and does nothing.
    Server.reset();
  }

  // A new client for each call, so a helper called from a second thread shares no connection with
  // the main one. The 60 seconds have to stay above the longest poll sent through it, which waits
  // up to 20.
  static httplib::Client Client() {
    httplib::Client C("127.0.0.1", Server->Port);
    C.set_read_timeout(60);
    return C;
  }
  static httplib::Headers Auth() { return {{"X-Vynide-Token", Server->Token}}; }

  // Throws when there is no answer, because googletest's ASSERT macros can't be used in a function
  // that returns a value. A wrong status is recorded as a failure and the body is parsed all the
  // same, so error replies have to be JSON too; anything else makes parse throw and ends the test.
  static json Get(const std::string& Path, int Expected = 200) {
    auto R = Client().Get(Path, Auth());
    if (!R) throw std::runtime_error("no answer to GET " + Path);
    EXPECT_EQ(R->status, Expected) << Path << ": " << R->body;
    return json::parse(R->body);
  }
  // For answers that aren't JSON, or whose headers matter. The caller has to check that there is a
  // result before using it.
  static httplib::Result GetRaw(const std::string& Path) { return Client().Get(Path, Auth()); }

  // Sends Body as given, without adding a version. Tests that need a fixed or an old version call
  // this directly; the others go through Change().
  static json Post(const std::string& Path, json Body, int Expected = 200) {
    auto R = Client().Post(Path, Auth(), Body.dump(), "application/json");
    if (!R) throw std::runtime_error("no answer to POST " + Path);
    EXPECT_EQ(R->status, Expected) << Path << " " << Body.dump() << ": " << R->body;
    return json::parse(R->body);
  }
  // A change at the current version.
  static json Change(const std::string& Path, json Body, int Expected = 200) {
    // Asks the server for its version just before the change, so one call makes two requests. If
    // another client changed the form between them, the change would be refused as stale.
    Body["version"] = Version();
    return Post(Path, std::move(Body), Expected);
  }
  static std::int64_t Version() { return Get("/api/session")["version"].get<std::int64_t>(); }

  // Reads the code from an error reply, which has the shape {"error": {"code": ..., "message":
  // ...}}.
  static std::string ErrorCode(const json& Reply) {
    return Reply["error"]["code"].get<std::string>();
  }

  // The value of an inspector row of Components.
  static json Row(const std::string& Components, const std::string& Path) {
    // Components is one name or several joined by commas, as in "RegionChart,ShareChart". The rows
    // are fetched anew on each call, so the result shows the form as it is now.
    const json Rows = Get("/api/properties?components=" + Components)["rows"];
    for (const json& R : Rows)
      if (R["path"] == Path) return R;
    // A row that isn't there comes back as JSON null, which callers test with is_object().
    return nullptr;
  }
  // A missing row gives a readable text in place of a value, so a comparison fails with the path
  // in its message; get<std::string>() on null would throw.
  static std::string Value(const std::string& Components, const std::string& Path) {
    const json R = Row(Components, Path);
    return R.is_object() ? R["value"].get<std::string>() : "(no row " + Path + ")";
  }
  // Searches depth first and returns a copy of the first node with that name, or JSON null. Node
  // is const, so reading "children" can't create the key: nodes without children need an empty
  // list there.
  static json TreeNode(const json& Node, const std::string& Name) {
    if (Node["name"] == Name) return Node;
    for (const json& Child : Node["children"])
      if (json Found = TreeNode(Child, Name); !Found.is_null()) return Found;
    return nullptr;
  }
  static json Node(const std::string& Name) { return TreeNode(Get("/api/tree")["root"], Name); }
  // The form as it would be saved now (through a copy beside it).
  static std::string SavedText() {
    // The file name is taken relative to the form's folder. The callers need this save to leave
    // the version alone: the test of broken requests reads the version, calls this, and then still
    // sends the version it read.
    Post("/api/save", {{"version", Version()}, {"file", "probe.dfm"}});
    return ReadBytes(Server->Dir / "probe.dfm");
  }

  // Filled by SetUpTestSuite and emptied by TearDownTestSuite, so the helpers above work only
  // between the two.
  static inline std::unique_ptr<TServer> Server;
};

TEST_F(VynIdeServe, PrintsOneUrlWithAFreshTokenForTheLoopbackOnly) {
  const auto Help = RunTool("vynide", {"--help"});
  EXPECT_THAT(Help.Output, HasSubstr("vynide serve FORM"));
  const auto ServeHelp = RunTool("vynide", {"serve", "--help"});
  EXPECT_EQ(ServeHelp.ExitCode, 0);
  EXPECT_THAT(ServeHelp.Output, HasSubstr("--port"));
  EXPECT_THAT(ServeHelp.Output, HasSubstr("--bind"));
  // The whole line has to match, with a decimal port and a token of 64 lower-case hexadecimal
  // digits.
  EXPECT_THAT(Server->Url,
              testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/\\?token=[0-9a-f]{64}"));
  // Nothing answers on the IPv6 loopback (nor on any other address).
  const int Socket = socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(Socket, 0);
  sockaddr_in6 Address{};
  Address.sin6_family = AF_INET6;
  Address.sin6_port = htons(static_cast<std::uint16_t>(Server->Port));
  Address.sin6_addr = in6addr_loopback;
  EXPECT_NE(connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  close(Socket);
  // The kernel's table of TCP sockets, so this check needs Linux. It shows what the server listens
  // on without trying each address of the machine.
  const std::string Listening = RunShell("cat /proc/net/tcp").Output;
  char Port[16];
  // The table writes ports as four hexadecimal digits: 8080 becomes ":1F90 ". The blank after it
  // ends the local address.
  std::snprintf(Port, sizeof Port, ":%04X ", Server->Port);
  EXPECT_THAT(Listening, HasSubstr(std::string("0100007F") + Port + "00000000:0000 0A"));
  EXPECT_THAT(Listening,
              testing::Not(HasSubstr(std::string("00000000") + Port + "00000000:0000 0A")));
}

TEST_F(VynIdeServe, TheTokenComesAsAStrictHttpOnlyCookieOrAHeaderAndNothingPassesWithoutIt) {
  auto C = Client();
  // The token is in the URL only, with no header. httplib doesn't follow redirects unless told to,
  // so the 303 and its cookie can be seen here.
  auto First = C.Get("/?token=" + Server->Token);
  ASSERT_TRUE(First);
  EXPECT_EQ(First->status, 303);
  EXPECT_EQ(First->get_header_value("Location"), "/");
  const std::string Cookie = First->get_header_value("Set-Cookie");
  // Browsers don't keep cookies apart by port, so the port is part of the name; otherwise two
  // servers on one machine would overwrite each other's token.
  const std::string Name = "vynide_token_" + std::to_string(Server->Port);
  // Compared as a whole, so a missing attribute or an additional one fails. HttpOnly keeps the
  // token from the page's scripts, and SameSite=Strict keeps the browser from sending it with
  // requests that come from other sites.
  EXPECT_EQ(Cookie, Name + "=" + Server->Token + "; Path=/; HttpOnly; SameSite=Strict");
  // The cookie carries the page and its assets.
  const httplib::Headers WithCookie{{"Cookie", "other=1; " + Name + "=" + Server->Token}};
  auto Page = C.Get("/", WithCookie);
  ASSERT_TRUE(Page);
  EXPECT_EQ(Page->status, 200);
  EXPECT_THAT(Page->body, HasSubstr("<title>designer</title>"));
  auto Script = C.Get("/web/js/app.js", WithCookie);
  ASSERT_TRUE(Script);
  EXPECT_EQ(Script->status, 200);
  EXPECT_THAT(Script->get_header_value("Content-Type"), HasSubstr("text/javascript"));

  // One GET and the answer it should get. Code is null where the request is to be accepted, since
  // there is no error to look at then.
  struct TCase {
    const char* What;
    httplib::Headers Headers;
    std::string Path;
    int Status;
    const char* Code;
  };
  const std::string Host = "127.0.0.1:" + std::to_string(Server->Port);
  const std::string Wrong(64, '0');
  // The headers are written out in full here, without Auth(). The cases about Host, Origin and
  // paths carry the right token, so their refusal can't come from the token check. The two cases
  // with 200 show that the same checks let the server's own origin and the name localhost through.
  const TCase Cases[] = {
      {"no token", {}, "/api/session", 403, "bad_token"},
      {"no token for the page", {}, "/", 403, "bad_token"},
      {"a wrong token", {{"X-Vynide-Token", Wrong}}, "/api/session", 403, "bad_token"},
      {"a wrong cookie", {{"Cookie", Name + "=" + Wrong}}, "/api/session", 403, "bad_token"},
      {"the URL with a wrong token", {}, "/?token=" + Wrong, 403, "bad_token"},
      {"a rebound host name",
       {{"X-Vynide-Token", Server->Token}, {"Host", "evil.example:" + std::to_string(Server->Port)}},
       "/api/session",
       403,
       "bad_host"},
      {"another port",
       {{"X-Vynide-Token", Server->Token}, {"Host", "127.0.0.1:1"}},
       "/api/session",
       403,
       "bad_host"},
      {"another site",
       {{"X-Vynide-Token", Server->Token}, {"Origin", "http://evil.example"}},
       "/api/session",
       403,
       "bad_origin"},
      {"a null origin",
       {{"X-Vynide-Token", Server->Token}, {"Origin", "null"}},
       "/api/session",
       403,
       "bad_origin"},
      {"the same origin",
       {{"X-Vynide-Token", Server->Token}, {"Origin", "http://" + Host}},
       "/api/session",
       200,
       nullptr},
      {"localhost",
       {{"X-Vynide-Token", Server->Token}, {"Host", "localhost:" + std::to_string(Server->Port)}},
       "/api/session",
       200,
       nullptr},
      {"a hidden file", {{"X-Vynide-Token", Server->Token}}, "/web/.secret", 404, "not_found"},
      {"a way out of the web folder",
       {{"X-Vynide-Token", Server->Token}},
       "/web/%2e%2e/outside.txt",
       404,
       "not_found"},
      {"an unknown call", {{"X-Vynide-Token", Server->Token}}, "/api/nothing", 404, "not_found"},
  };
  for (const TCase& Case : Cases) {
    auto R = C.Get(Case.Path, Case.Headers);
    ASSERT_TRUE(R) << Case.What;
    EXPECT_EQ(R->status, Case.Status) << Case.What << ": " << R->body;
    if (!Case.Code) continue;
    // With exceptions turned off, a body that isn't JSON becomes a discarded value. The next line
    // then fails with the case's name and the body in its message.
    const json Body = json::parse(R->body, nullptr, false);
    ASSERT_TRUE(Body.is_object()) << Case.What << ": " << R->body;
    EXPECT_EQ(Body["error"]["code"], Case.Code) << Case.What;
    EXPECT_FALSE(Body["error"]["message"].get<std::string>().empty()) << Case.What;
  }
  // A change from another site is refused before it is looked at.
  const std::int64_t Before = Version();
  auto Cross = C.Post(
      "/api/set", {{"X-Vynide-Token", Server->Token}, {"Origin", "http://evil.example"}},
      json{{"version", Before}, {"components", {"RegionChart"}}, {"path", "Tag"}, {"value", "7"}}
          .dump(),
      "application/json");
  ASSERT_TRUE(Cross);
  EXPECT_EQ(Cross->status, 403);
  // The token was right, so a missing Origin check on POST would show here as a Tag of 7.
  EXPECT_EQ(Value("RegionChart", "Tag"), "0");
  EXPECT_EQ(Version(), Before);
}

// Each case is sent at the version read at the start, and neither that version nor the saved text
// may have moved at the end. The case with nothing to redo needs an empty redo history, which
// holds while this test runs before the one that leaves a step undone.
TEST_F(VynIdeServe, BrokenRequestsGetAClearErrorAndChangeNothing) {
  const std::int64_t Before = Version();
  const std::string Text = SavedText();
  // Holds no version on purpose: Stale and NoVersion are both made from it, and except for the
  // version they are a request that would succeed.
  const json Set = {{"components", {"RegionChart"}},
                    {"path", "VynPrintMethod"},
                    {"value", "qtmBitmap"}};
  struct TCase {
    const char* What;
    std::string Path;
    std::string Body;
    int Status;
    const char* Code;
  };
  json Stale = Set;
  Stale["version"] = Before - 1;
  json NoVersion = Set;
  // Adds the current version, so that a case gets past the version check and is refused for its
  // own reason. J is a copy, so the caller's object stays as it was.
  auto At = [&](json J) {
    J["version"] = Before;
    return J.dump();
  };
  // The statuses sort the refusals: 400 for a request that is malformed or names a forbidden file,
  // 404 for a component or operation that doesn't exist, 409 for an old version, and 422 for a
  // well-formed request that the form can't carry out. Were one of them applied by mistake, the
  // version would move and the cases after it would fail as well.
  const TCase Cases[] = {
      {"a stale version", "/api/set", Stale.dump(), 409, "stale_version"},
      {"no version", "/api/set", NoVersion.dump(), 400, "bad_request"},
      {"no JSON", "/api/set", "version=1", 400, "bad_request"},
      {"a JSON list", "/api/set", "[1,2]", 400, "bad_request"},
      {"a value of another type", "/api/set",
       At({{"components", "RegionChart"}, {"path", "Tag"}, {"value", "1"}}), 400, "bad_request"},
      {"an unknown component", "/api/set",
       At({{"components", {"NoSuchChart"}}, {"path", "Tag"}, {"value", "1"}}), 404,
       "unknown_component"},
      {"a bad value", "/api/set",
       At({{"components", {"RegionChart"}}, {"path", "VynPrintMethod"}, {"value", "qtmSomething"}}),
       422, "bad_value"},
      {"a value too large", "/api/set",
       At({{"components", {"RegionChart"}}, {"path", "Width"}, {"value", "99999999999"}}), 422,
       "bad_value"},
      {"an unknown property", "/api/set",
       At({{"components", {"RegionChart"}}, {"path", "NoSuchProperty"}, {"value", "1"}}), 422,
       "bad_value"},
      {"a file outside the form's folder", "/api/save", At({{"file", "../escaped.dfm"}}), 400,
       "bad_request"},
      {"an absolute file", "/api/save", At({{"file", (Server->Dir / "abs.dfm").string()}}), 400,
       "bad_request"},
      {"a hidden file", "/api/save", At({{"file", ".hidden.dfm"}}), 400, "bad_request"},
      {"an unknown class", "/api/drop", At({{"class", "TNoSuchThing"}, {"left", 10}, {"top", 10}}),
       422, "bad_value"},
      {"a class without a button", "/api/drop",
       At({{"class", "TQRDBChart"}, {"left", 100}, {"top", 600}}), 422, "failed"},
      {"deleting the form", "/api/delete", At({{"components", {"SalesChartsForm"}}}), 422, "failed"},
      {"deleting a host's chart", "/api/delete", At({{"components", {"RegionBarChart"}}}), 422,
       "failed"},
      // The first change applies, the second fails: the first is undone.
      {"a half-done move", "/api/bounds",
       At({{"changes",
            {{{"component", "CompanyLabel"},
              {"left", 300},
              {"top", 60},
              {"width", 100},
              {"height", 20}},
             {{"component", "NoSuchLabel"}, {"left", 0}, {"top", 0}, {"width", 1}, {"height", 1}}}}}),
       404, "unknown_component"},
      {"a printable past the page's edge", "/api/bounds",
       At({{"changes",
            {{{"component", "CompanyLabel"},
              {"left", 700},
              {"top", 50},
              {"width", 400},
              {"height", 20}}}}}),
       422, "failed"},
      {"an unknown series type", "/api/chart/type",
       At({{"series", "MonthSeries"}, {"class", "TButton"}}), 422, "bad_value"},
      {"nothing to redo", "/api/redo", At(json::object()), 422, "failed"},
      {"an unknown operation", "/api/explode", At(json::object()), 404, "not_found"},
  };
  for (const TCase& Case : Cases) {
    auto R = Client().Post(Case.Path, Auth(), Case.Body, "application/json");
    ASSERT_TRUE(R) << Case.What;
    EXPECT_EQ(R->status, Case.Status) << Case.What << ": " << R->body;
    const json Body = json::parse(R->body, nullptr, false);
    ASSERT_TRUE(Body.is_object()) << Case.What << ": " << R->body;
    EXPECT_EQ(Body["error"]["code"], Case.Code) << Case.What << ": " << R->body;
    // Error replies carry the current version too, even when the request had none or an old one,
    // or couldn't be parsed.
    EXPECT_EQ(Body["error"]["version"], Before) << Case.What;
  }
  // An oversized body is refused before it is read whole.
  auto Big = Client().Post("/api/set", Auth(), std::string(2 << 20, ' '), "application/json");
  // 2 << 20 is 2,097,152 bytes. They are all blanks, so a server that did parse them would answer
  // 400 and not 413.
  ASSERT_TRUE(Big);
  EXPECT_EQ(Big->status, 413);
  EXPECT_EQ(json::parse(Big->body)["error"]["code"], "too_large");

  // The version shows that no step was recorded, and the text that no content changed. The second
  // matters for the half-done move, whose first part had been applied before it was undone.
  EXPECT_EQ(Version(), Before);
  EXPECT_EQ(SavedText(), Text);
  // "../escaped.dfm" would have landed in the parent of the scratch folder, which is why this
  // looks one level up.
  EXPECT_FALSE(fs::exists(Server->Dir.Path().parent_path() / "escaped.dfm"));
  EXPECT_FALSE(fs::exists(Server->Dir / "abs.dfm"));
}

TEST_F(VynIdeServe, TheInspectorShowsTheEditorsRowsAndSetsThroughThem) {
  const json Method = Row("RegionChart", "VynPrintMethod");
  ASSERT_TRUE(Method.is_object());
  EXPECT_EQ(Method["editor"], "TEnumProperty");
  EXPECT_EQ(Method["kind"], "enum");
  EXPECT_EQ(Method["values"], json({"qtmBitmap", "qtmMetafile"}));
  const json Chart = Row("RegionChart", "Chart");
  EXPECT_EQ(Chart["editor"], "TQRChartProperty");
  EXPECT_EQ(Chart["attributes"], json({"paDialog"}));
  const json Height = Row("RegionChart", "Size.Height");
  // Expected as the level of a row nested directly below another, here Height below Size.
  EXPECT_EQ(Height["level"], 1);
  EXPECT_EQ(Row("RegionChart", "Frame.DrawTop")["values"], json({"False", "True"}));
  // A set shows its members as rows below it.
  const json Title = Row("RegionBarChart", "Title.Lines");
  ASSERT_TRUE(Title.is_object());
  EXPECT_EQ(Title["text"], "Revenue by month, thousand EUR\n");
  // Two components: Name is not offered, values that differ are empty.
  const json Both = Get("/api/properties?components=RegionChart,ShareChart");
  bool HasName = false;
  for (const json& R : Both["rows"]) {
    if (R["path"] == "Name") HasName = true;
    if (R["path"] == "Top") {
      EXPECT_EQ(R["value"], "");
    }
  }
  // Names have to be unique in a form, so one value can't be set for two components at once.
  EXPECT_FALSE(HasName);

  const std::int64_t Before = Version();
  const std::string Method0 = Value("ShareChart", "VynPrintMethod");
  // Picks the value ShareChart doesn't have now, so the set below is a real change whichever one
  // the form holds.
  const std::string Method1 = Method0 == "qtmBitmap" ? "qtmMetafile" : "qtmBitmap";
  json Reply = Change("/api/set", {{"components", {"RegionChart", "ShareChart"}},
                                   {"path", "VynPrintMethod"},
                                   {"value", Method1}});
  // One request for two components is one step: a single new version, and later a single undo for
  // both.
  EXPECT_EQ(Reply["version"], Before + 1);
  EXPECT_EQ(Value("ShareChart", "VynPrintMethod"), Method1);
  EXPECT_EQ(Value("RegionChart", "VynPrintMethod"), Method1);
  Change("/api/set",
         {{"components", {"RegionBarChart"}}, {"path", "Title.Lines"}, {"value", "Edited title"}});
  // The text was sent without a line end and comes back with one, as each line of the list is
  // closed by a newline.
  EXPECT_EQ(Row("RegionBarChart", "Title.Lines")["text"], "Edited title\n");
  // The chart's dialog is the page's chart designer; a stale one is refused.
  Reply = Change("/api/edit", {{"components", {"RegionChart"}}, {"path", "Chart"}});
  EXPECT_EQ(Reply["dialog"], "chart");
  EXPECT_EQ(Reply["chart"], "RegionBarChart");
  // Undo and redo walk the history; every step is a new version.
  const std::int64_t Edited = Version();
  // This undo has to take back the title, although the chart dialog was asked for in between:
  // opening the dialog must add no step to the history. An undo is sent with a version like other
  // changes, and raises it by one.
  Reply = Change("/api/undo", json::object());
  EXPECT_EQ(Reply["version"], Edited + 1);
  EXPECT_EQ(Row("RegionBarChart", "Title.Lines")["text"], "Revenue by month, thousand EUR\n");
  Change("/api/undo", json::object());
  EXPECT_EQ(Value("ShareChart", "VynPrintMethod"), Method0);
  Change("/api/redo", json::object());
  EXPECT_EQ(Value("ShareChart", "VynPrintMethod"), Method1);
  // Two steps were undone and one redone, so the title's step still waits. The test ends in that
  // state.
  EXPECT_TRUE(Get("/api/session")["canRedo"].get<bool>());
}

TEST_F(VynIdeServe, PaletteTreeVerbsAndPicturesComeFromTheDesignPackages) {
  const json Palette = Get("/api/palette");
  // Each page becomes one line such as "Page: ClassA ClassB", so a single text search can check
  // which buttons a page has and in what order.
  std::string Pages;
  for (const json& Page : Palette["pages"]) {
    Pages += Page["name"].get<std::string>() + ":";
    for (const json& B : Page["buttons"]) Pages += " " + B["class"].get<std::string>();
    Pages += "\n";
  }
  // The colon before the class and the newline after it make this the page's only button.
  EXPECT_THAT(Pages, HasSubstr("VynChart QReport: TQRChart\n"));
  EXPECT_THAT(Pages, HasSubstr("TQRLabel TQRDBText TQRExpr"));
  // The class without a button is also the one that the test of broken requests can't drop.
  EXPECT_THAT(Pages, testing::Not(HasSubstr("TQRDBChart")));
  auto Icon = GetRaw("/api/icon/TQRChart.png");
  ASSERT_TRUE(Icon);
  ASSERT_EQ(Icon->status, 200);
  {
    // TPngFile reads from a path, so the body goes to a file first. The stream is a temporary that
    // is closed at the end of its statement, before the file is opened for reading. The braces
    // keep these names free for the page's picture below.
    const fs::path File = Server->Dir / "icon.png";
    std::ofstream(File, std::ios::binary) << Icon->body;
    const repchart_test::TPngFile Png(File);
    EXPECT_EQ(Png.Width(), 24);
    EXPECT_EQ(Png.Pixel(0, 23).A, 0);  // the lower-left colour is transparent
  }

  const json Tree = Get("/api/tree");
  const json Host = TreeNode(Tree["root"], "RegionChart");
  ASSERT_TRUE(Host.is_object());
  EXPECT_EQ(Host["chart"], "RegionBarChart");
  EXPECT_TRUE(Host["printable"].get<bool>());
  const json Band = TreeNode(Tree["root"], "SummaryBand");
  ASSERT_TRUE(Band.is_object());
  EXPECT_TRUE(Band["band"].get<bool>());
  EXPECT_TRUE(TreeNode(Tree["root"], "RegionBarChart").is_null());  // inside its host, not a child

  const json Verbs = Get("/api/verbs?component=RegionChart");
  // The indexes used below count from 0 through these three verbs; 9 lies past them and has to be
  // refused.
  ASSERT_EQ(Verbs["verbs"].size(), 3u);
  EXPECT_EQ(Verbs["verbs"][0]["caption"], "Edit Chart...");
  EXPECT_EQ(Change("/api/verb", {{"component", "RegionChart"}, {"index", 0}})["dialog"], "chart");
  EXPECT_THAT(
      Change("/api/verb", {{"component", "RegionChart"}, {"index", 2}})["message"].get<std::string>(),
      HasSubstr("VynChart 8"));
  Change("/api/verb", {{"component", "RegionChart"}, {"index", 9}}, 422);
  // The export goes beside the form, not into the server's working folder.
  const json Exported = Change("/api/verb", {{"component", "RegionChart"}, {"index", 1}});
  EXPECT_THAT(Exported["message"].get<std::string>(), HasSubstr(Server->Dir.Path().string()));
  // The files carry the name of the chart, not that of the host whose verb was run.
  for (const char* Ext : {".png", ".svg", ".pdf"})
    EXPECT_TRUE(fs::exists(Server->Dir / (std::string("RegionBarChart") + Ext))) << Ext;

  // The design page at a zoom, the picture the size of the tree's root box.
  auto Page = GetRaw("/api/render?zoom=0.5&v=1");
  ASSERT_TRUE(Page);
  ASSERT_EQ(Page->status, 200);
  EXPECT_EQ(Page->get_header_value("Content-Type"), "image/png");
  // Compared with the session's version, not with the v in the request: the header tells which
  // state of the form the picture shows.
  EXPECT_EQ(Page->get_header_value("X-Vynide-Version"), std::to_string(Version()));
  const fs::path File = Server->Dir / "page.png";
  std::ofstream(File, std::ios::binary) << Page->body;
  const repchart_test::TPngFile Png(File);
  // Half the width, rounded up: 794 gives 397 and 795 gives 398. The tree was read before the
  // verbs ran, which is fine as they leave the page's size alone.
  EXPECT_EQ(Png.Width(), (Tree["root"]["bounds"]["width"].get<int>() + 1) / 2);
  auto Chart = GetRaw("/api/chart.png?chart=RegionChart");
  ASSERT_TRUE(Chart);
  EXPECT_EQ(Chart->status, 200);
  // A zoom this large is refused as a bad request, with no picture drawn.
  EXPECT_EQ(GetRaw("/api/render?zoom=40")->status, 400);
}

TEST_F(VynIdeServe, AHostDroppedOnABandGetsItsChartAndTheChartDesignerBuildsItsSeries) {
  json Band = Node("SummaryBand");
  ASSERT_TRUE(Band.is_object());
  const int X = Band["bounds"]["left"].get<int>() + 40;
  // At the band's foot: the band grows to hold the host.
  const int Y = Band["bounds"]["top"].get<int>() + Band["bounds"]["height"].get<int>() - 4;
  // No parent is given, so the server has to find the band from the point itself. The added 0.4
  // shows that fractions of a pixel are accepted and don't end up in the position.
  json Dropped = Change("/api/drop", {{"class", "TQRChart"}, {"left", X + 0.4}, {"top", Y}});
  const std::string Host = Dropped["component"];
  const json Node1 = Node(Host);
  ASSERT_TRUE(Node1.is_object());
  const std::string Chart = Node1["chart"];
  EXPECT_FALSE(Chart.empty());
  // The position is on the millimetre grid, relative to the band.
  const std::string Left = Value(Host, "Size.Left");
  // Passes only for a whole number written without decimals: "11" equals its rounded form, while
  // "10.58" would be compared with "11".
  EXPECT_EQ(Left, std::to_string(std::lround(std::stod(Left))));

  // The host's name is accepted here as well as the chart's, and the reply names the chart.
  json Info = Get("/api/chart?chart=" + Host);
  EXPECT_EQ(Info["chart"], Chart);
  EXPECT_EQ(Info["datasets"], json({"RegionQuery", "MonthQuery", "ShareQuery"}));
  const json Fields = Get("/api/fields?dataset=RegionQuery");
  std::vector<std::string> Names;
  for (const json& F : Fields["fields"]) Names.push_back(F["name"]);
  EXPECT_THAT(Names, testing::Contains("revenue"));
  EXPECT_THAT(Names, testing::Contains("region"));

  const std::string Bars =
      Change("/api/chart/add", {{"chart", Chart}, {"class", "TVynBarSeries"}})["series"];
  const std::string Line =
      Change("/api/chart/add", {{"chart", Chart}, {"class", "TVynLineSeries"}})["series"];
  // The series is bound in steps: first the dataset, then the field for its labels, then the field
  // for its values. The dataset goes first, as the fields are looked up in it.
  Change("/api/set", {{"components", {Bars}}, {"path", "DataSource"}, {"value", "RegionQuery"}});
  Change("/api/set", {{"components", {Bars}}, {"path", "XLabelsSource"}, {"value", "region"}});
  // A field the dataset lacks leaves the series empty and says so.
  json Bound =
      Change("/api/set",
             {{"components", {Bars}}, {"path", "YValues.ValueSource"}, {"value", "nosuchfield"}});
  // The wrong field is a message in a reply with status 200, not a refusal, so the change has been
  // applied and the next one corrects it.
  EXPECT_THAT(Bound["message"].get<std::string>(), HasSubstr("nosuchfield"));
  Change("/api/set", {{"components", {Bars}}, {"path", "YValues.ValueSource"}, {"value", "revenue"}});
  // Bars was added first and is therefore series 0. The number of points shows that the query was
  // really read.
  EXPECT_EQ(Get("/api/chart?chart=" + Chart)["series"][0]["points"], 5);  // one bar a region
  Change("/api/set", {{"components", {Bars}}, {"path", "Title"}, {"value", "Revenue by region"}});
  Change("/api/set", {{"components", {Chart}}, {"path", "View3D"}, {"value", "False"}});
  Change("/api/set", {{"components", {Chart}}, {"path", "Title.Lines"}, {"value", "Dropped chart"}});
  // Line goes to the front and Bars moves from 0 to 1, which is where the checks below look for
  // it.
  Change("/api/chart/move", {{"series", Line}, {"index", 0}});
  Info = Get("/api/chart?chart=" + Chart);
  ASSERT_EQ(Info["series"].size(), 2u);
  EXPECT_EQ(Info["series"][0]["name"], Line);
  EXPECT_EQ(Info["series"][1]["dataSource"], "RegionQuery");
  EXPECT_EQ(Info["series"][1]["xLabelsSource"], "region");
  // Another type keeps what both types have.
  Change("/api/chart/type", {{"series", Bars}, {"class", "TVynAreaSeries"}});
  Info = Get("/api/chart?chart=" + Chart);
  EXPECT_EQ(Info["series"][1]["class"], "TVynAreaSeries");
  EXPECT_EQ(Info["series"][1]["title"], "Revenue by region");
  EXPECT_EQ(Info["series"][1]["yValuesSource"], "revenue");
  // With Line gone, Bars is series 0 again, and it is the only one, so index 3 in the move below
  // is out of range.
  Change("/api/chart/remove", {{"series", Line}});
  EXPECT_EQ(Get("/api/chart?chart=" + Chart)["series"].size(), 1u);
  Change("/api/chart/move", {{"series", Bars}, {"index", 3}}, 422);

  // Moved and resized with the mouse, on the grid.
  const json Box = Node(Host)["bounds"];
  Change("/api/bounds", {{"changes",
                          {{{"component", Host},
                            {"left", Box["left"].get<int>() + 30},
                            {"top", Box["top"]},
                            {"width", 301.7},
                            {"height", 150}}}}});
  const double Width = std::stod(Value(Host, "Size.Width"));
  EXPECT_DOUBLE_EQ(Width, std::round(Width));
  // 301.7 / 3.7795 is about 79.83, so the tolerance allows 79.23 to 80.43. Together with the check
  // for a whole number, only 80 passes.
  EXPECT_NEAR(Width, 301.7 / 3.7795, 0.6);

  // The printed report shows the new chart.
  const json Preview = Get("/api/preview");
  EXPECT_GE(Preview["pages"].get<int>(), 1);
  auto Pdf = GetRaw("/api/preview.pdf");
  ASSERT_TRUE(Pdf);
  ASSERT_EQ(Pdf->status, 200);
  EXPECT_THAT(Pdf->get_header_value("Content-Disposition"), HasSubstr("sales_charts.pdf"));
  std::ofstream(Server->Dir / "preview.pdf", std::ios::binary) << Pdf->body;
  // The chart's title was set above and isn't in the original form, so finding it shows that the
  // preview prints the form as edited and not the file on disk.
  EXPECT_THAT(PdfText(Server->Dir / "preview.pdf"), HasSubstr("Dropped chart"));
  auto First = GetRaw("/api/preview/page?n=1");
  ASSERT_TRUE(First);
  EXPECT_EQ(First->status, 200);
  EXPECT_EQ(First->get_header_value("Content-Type"), "image/png");
  // Pages are counted from 1, and a number past the last page is not found.
  EXPECT_EQ(GetRaw("/api/preview/page?n=999")->status, 404);

  // Deleting the host takes its chart and series along; undo brings them back.
  Change("/api/delete", {{"components", {Host}}});
  // JSON null from the search means that the host has left the tree.
  EXPECT_TRUE(Node(Host).is_null());
  // The flat list is searched because charts and series don't appear in the tree as children of
  // their host.
  const json Remaining = Get("/api/tree")["components"];
  for (const json& C : Remaining) EXPECT_NE(C["name"], Bars) << "the series outlived its chart";
  Change("/api/undo", json::object());
  // A single undo restores the host, its chart and the series with its properties. Bars is at
  // index 0, as Line had been removed before the deletion.
  EXPECT_EQ(Get("/api/chart?chart=" + Host)["series"][0]["title"], "Revenue by region");
}

// A label sized to its text is moved by the mouse, never resized: its size
// is its text's, which the form gets again whenever it is read.
TEST_F(VynIdeServe, AMouseResizeOfALabelSizedToItsTextMovesItOnly) {
  const json Title = Node("TitleBand");
  const std::string Label =
      Change("/api/drop", {{"class", "TQRLabel"},
                           {"parent", "TitleBand"},
                           {"left", Title["bounds"]["left"].get<int>() + 400},
                           {"top", Title["bounds"]["top"].get<int>() + 4}})["component"];
  const json Before = Node(Label)["bounds"];
  // Asks for a move by 38 pixels and a larger size in one change. The size is ignored without an
  // error, and the move still has to happen.
  Change("/api/bounds", {{"changes",
                          {{{"component", Label},
                            {"left", Before["left"].get<int>() + 38},
                            {"top", Before["top"]},
                            {"width", Before["width"].get<int>() + 60},
                            {"height", Before["height"].get<int>() + 30}}}}});
  const json After = Node(Label)["bounds"];
  // The position snaps to whole millimetres of about 3.78 pixels, so it may end up to about 1.9
  // pixels away from the one asked for.
  EXPECT_NEAR(After["left"].get<int>(), Before["left"].get<int>() + 38, 2);
  EXPECT_EQ(After["width"], Before["width"]);
  EXPECT_EQ(After["height"], Before["height"]);
  Change("/api/delete", {{"components", {Label}}});
}

// A series reads a dataset or a data source: the inspector offers those and
// refuses the rest, which the chart would refuse when the form is read again.
TEST_F(VynIdeServe, ASeriesDataSourceIsADatasetOrADataSource) {
  // The qualified name is needed: inside this declaration a plain Row already means the new
  // variable and no longer the helper.
  const json Row = VynIdeServe::Row("ShareSeries", "DataSource");
  ASSERT_TRUE(Row.is_object());
  // The three datasets are followed by RegionSource, the data source. The chart designer's own
  // list, checked in the test of the dropped host, has the datasets alone.
  EXPECT_EQ(Row["values"], json({"RegionQuery", "MonthQuery", "ShareQuery", "RegionSource"}));
  // With 422 expected, Change() returns the error reply, whose code and message are checked below.
  const json Refused =
      Change("/api/set",
             {{"components", {"ShareSeries"}}, {"path", "DataSource"}, {"value", "SalesReport"}},
             422);
  EXPECT_EQ(ErrorCode(Refused), "bad_value");
  EXPECT_THAT(Refused["error"]["message"].get<std::string>(),
              HasSubstr("'SalesReport' is a TQuickRep, not a dataset or a data source"));
  // The refused value must not have replaced the old one.
  EXPECT_EQ(Value("ShareSeries", "DataSource"), "ShareQuery");
}

TEST_F(VynIdeServe, APicturesDialogTakesAFileBesideTheFormOnly) {
  const json Title = Node("TitleBand");
  ASSERT_TRUE(Title.is_object());
  const std::string Image =
      Change("/api/drop", {{"class", "TQRImage"},
                           {"parent", "TitleBand"},
                           {"left", Title["bounds"]["left"].get<int>() + 500},
                           {"top", Title["bounds"]["top"].get<int>() + 4}})["component"];
  EXPECT_EQ(Value(Image, "Picture"), "(None)");
  // The picture has to lie in the form's own folder, because the dialog takes a plain file name
  // from there.
  fs::copy_file(Server->Dir / "icon-source.png", Server->Dir / "logo.png",
                fs::copy_options::overwrite_existing);
  const std::int64_t Before = Version();
  // Post() with a fixed version, not Change(): if one of these refused requests did change the
  // form, the next would fail with 409 in place of its own status.
  const json NoFile =
      Post("/api/edit", {{"version", Before}, {"components", {Image}}, {"path", "Picture"}}, 400);
  EXPECT_THAT(NoFile["error"]["message"].get<std::string>(), HasSubstr("\"file\""));
  Post("/api/edit",
       {{"version", Before}, {"components", {Image}}, {"path", "Picture"}, {"file", "../logo.png"}},
       400);
  // The name is allowed but there is no such file, so this is 422, while a missing name or one
  // that leaves the folder is 400.
  Post("/api/edit",
       {{"version", Before}, {"components", {Image}}, {"path", "Picture"}, {"file", "missing.png"}},
       422);
  EXPECT_EQ(Version(), Before);
  EXPECT_EQ(Value(Image, "Picture"), "(None)");
  Change("/api/edit", {{"components", {Image}}, {"path", "Picture"}, {"file", "logo.png"}});
  EXPECT_NE(Value(Image, "Picture"), "(None)");
}

TEST_F(VynIdeServe, ASecondClientSeesEveryChangeThroughTheVersion) {
  const std::int64_t Before = Version();
  // Without a change the poll answers the same version when it times out.
  EXPECT_EQ(Get("/api/version?since=" + std::to_string(Before) + "&wait=50")["version"], Before);
  // The change comes from a second thread about 100 ms later, while this one is held in the poll
  // below. The helpers make their own client for each call, so the two requests don't share a
  // connection.
  std::thread Other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Post("/api/set", {{"version", Before},
                      {"components", {"TitleLabel"}},
                      {"path", "Caption"},
                      {"value", "Seen"}});
  });
  const json Seen = Get("/api/version?since=" + std::to_string(Before) + "&wait=20000");
  // The thread refers to Before on this stack, so it has to end before the test does.
  Other.join();
  // The reply carries the new version, so a client that waits needs no second request to learn it.
  EXPECT_EQ(Seen["version"], Before + 1);
  // The first client's next change, made at the old version, is refused.
  const json Refused = Post(
      "/api/set",
      {{"version", Before}, {"components", {"TitleLabel"}}, {"path", "Caption"}, {"value", "Lost"}},
      409);
  EXPECT_THAT(Refused["error"]["message"].get<std::string>(), HasSubstr("version"));
  // The refused request must not overwrite what the other client wrote.
  EXPECT_EQ(Value("TitleLabel", "Caption"), "Seen");
}

TEST_F(VynIdeServe, UndoingEveryChangeAndSavingWritesTheBytesRead) {
  // Makes sure there is at least one step to undo when this test runs alone. After the other
  // tests, the loop also takes back what they left in the history.
  Change("/api/set", {{"components", {"TitleLabel"}}, {"path", "Caption"}, {"value", "Changed"}});
  while (Get("/api/session")["canUndo"].get<bool>()) Change("/api/undo", json::object());
  EXPECT_FALSE(Get("/api/session")["modified"].get<bool>());
  // Without a file name the save goes to the form's own file.
  const json Saved = Change("/api/save", json::object());
  EXPECT_EQ(Saved["file"], fs::absolute(Server->Form).string());
  // Reading the form and writing it again may not change a byte, line ends included. This has to
  // come before the save below, which makes the file differ from Original for good.
  EXPECT_EQ(ReadBytes(Server->Form), Server->Original);
  // A change saved is in the form's own file, which vynreport prints.
  Change("/api/set", {{"components", {"TitleLabel"}}, {"path", "Caption"}, {"value", "Saved title"}});
  Change("/api/save", json::object());
  EXPECT_FALSE(Get("/api/session")["modified"].get<bool>());
  // vynreport is a process of its own that reads the form from disk, so the title can reach the
  // PDF only through the saved file.
  const auto R = RunTool("vynreport", {"print", Server->Form.string(), "--db", SalesDb.string(), "-o",
                                       (Server->Dir / "saved.pdf").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_THAT(PdfText(Server->Dir / "saved.pdf"), HasSubstr("Saved title"));
}

}  // namespace
