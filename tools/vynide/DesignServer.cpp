/*
 * Runs the HTTP side of a design session. A request passes the host, origin and token checks of
 * Refused before routing, then goes to a static file, to TDesignApi or to the long poll for the
 * version. One mutex covers the API object and the stop flag; a change of version notifies the
 * condition variable on which the polls wait. Run sets up the routes, binds the port, reports the
 * URL and then blocks while a second thread watches for the stop signal.
 */
#include "DesignServer.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "DesignApi.h"
#include "vcl/Streams.h"

namespace {

constexpr std::size_t MaxBody = 1 << 20;
// Upper limit for ?wait=, so that a poll cannot hold its pool thread for longer than 25 seconds.
constexpr auto LongestPoll = std::chrono::milliseconds(25000);

// High half of the byte first: 0x3f becomes "3f", and 32 bytes become 64 digits.
std::string Hex(const unsigned char* Bytes, std::size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string S;
  for (std::size_t I = 0; I < Size; ++I) {
    S += Digits[Bytes[I] >> 4];
    S += Digits[Bytes[I] & 15];
  }
  return S;
}

// Compares without stopping at the first difference.
bool SameToken(const std::string& A, const std::string& B) {
  // Only a difference in length ends the comparison early, and the length of a token is fixed at
  // 64.
  if (A.size() != B.size()) return false;
  unsigned char Diff = 0;
  // Differing bits pile up in Diff and are never cleared, so the loop runs to the end wherever the
  // first mismatch is.
  for (std::size_t I = 0; I < A.size(); ++I) Diff |= static_cast<unsigned char>(A[I] ^ B[I]);
  return Diff == 0;
}

// Value of the cookie Name in a Cookie header, or empty when it is not there. From "a=1;
// vynide_token_8080=ff" the name vynide_token_8080 gives "ff". The test for '=' right after the
// name keeps vynide_token_80 from matching that same entry.
std::string CookieValue(const std::string& Header, const std::string& Name) {
  std::size_t Start = 0;
  while (Start < Header.size()) {
    std::size_t End = Header.find(';', Start);
    if (End == std::string::npos) End = Header.size();
    std::string Part = Header.substr(Start, End - Start);
    Part.erase(0, Part.find_first_not_of(' '));
    if (Part.size() > Name.size() && Part.compare(0, Name.size(), Name) == 0 &&
        Part[Name.size()] == '=')
      return Part.substr(Name.size() + 1);
    Start = End + 1;
  }
  return {};
}

// Host names that cannot be rebound to another address: an IP literal or
// localhost, followed by the server's port.
bool AllowedHost(const std::string& Host, int Port) {
  const std::string Suffix = ":" + std::to_string(Port);
  if (Host.size() <= Suffix.size() ||
      Host.compare(Host.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
    return false;
  const std::string Name = Host.substr(0, Host.size() - Suffix.size());
  if (Name == "localhost") return true;
  // For a bracketed IPv6 literal the first character outside the set must be the closing bracket
  // itself, so nothing can hide in the middle.
  if (Name.size() > 2 && Name.front() == '[' && Name.back() == ']')
    return Name.find_first_not_of("0123456789abcdefABCDEF:.", 1) == Name.size() - 1;
  return Name.find_first_not_of("0123456789.") == std::string::npos;
}

const char* ContentTypeOf(const std::filesystem::path& File) {
  const std::string Ext = LowerCase(File.extension().string());
  if (Ext == ".html") return "text/html; charset=utf-8";
  if (Ext == ".css") return "text/css; charset=utf-8";
  if (Ext == ".js" || Ext == ".mjs") return "text/javascript; charset=utf-8";
  if (Ext == ".json") return "application/json";
  if (Ext == ".svg") return "image/svg+xml";
  if (Ext == ".png") return "image/png";
  if (Ext == ".ico") return "image/x-icon";
  if (Ext == ".woff2") return "font/woff2";
  if (Ext == ".txt" || Ext == ".md") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// A path below the web folder: plain names only, no hidden files, no "..".
bool SafeAssetPath(const std::string& Path) {
  if (Path.empty() || Path.size() > 200) return false;
  std::size_t Start = 0;
  // The <= matters: for "a/" the loop runs once more with Start at the end, finds an empty part
  // and refuses the trailing slash.
  while (Start <= Path.size()) {
    std::size_t End = Path.find('/', Start);
    if (End == std::string::npos) End = Path.size();
    const std::string Part = Path.substr(Start, End - Start);
    if (Part.empty() || Part[0] == '.' ||
        Part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
            std::string::npos)
      return false;
    Start = End + 1;
  }
  return true;
}

// Owns the API object, the token and the HTTP server for one run. Handlers run on pool threads, so
// FApi and FStopping are touched only under FLock once the server listens.
class TServer {
 public:
  TServer(TDesignSession& Session, const TServeOptions& Options)
      : FApi(Session), FOptions(Options), FToken(NewSessionToken()) {}

  int Run(const std::function<void(const std::string&)>& Listening,
          const std::function<bool()>& Stop) {
    // The routes, FPort and FCookie are all in place before listen_after_bind accepts a request,
    // because Refused reads the port and the cookie name without the lock.
    Routes();
    FPort = FOptions.Port == 0
                ? FHttp.bind_to_any_port(FOptions.Bind)
                : (FHttp.bind_to_port(FOptions.Bind, FOptions.Port) ? FOptions.Port : -1);
    if (FPort <= 0)
      throw EOSError("Cannot listen on " + FOptions.Bind + ":" + std::to_string(FOptions.Port) +
                     ": " + std::strerror(errno));
    // Browsers do not separate cookies by port, so the port goes into the name; otherwise two
    // servers on one host would overwrite each other's token.
    FCookie = "vynide_token_" + std::to_string(FPort);
    // A wildcard address is no address to browse to, so loopback is shown instead. An IPv6 address
    // needs brackets before the port can follow.
    std::string Shown =
        FOptions.Bind == "0.0.0.0" || FOptions.Bind == "::" ? "127.0.0.1" : FOptions.Bind;
    if (Shown.find(':') != std::string::npos) Shown = "[" + Shown + "]";
    Listening("http://" + Shown + ":" + std::to_string(FPort) + "/?token=" + FToken);
    std::atomic<bool> Done = false;
    // listen_after_bind blocks this thread, so Stop is polled from a second one, with a pause of
    // 100 ms between calls.
    std::thread Watch([&] {
      while (!Done) {
        if (Stop()) {
          // Waiting polls answer at once, so that the server ends at once.
          {
            // Set under the lock, or a poll that has just tested the flag but does not wait yet
            // would miss the notification and sleep out its timeout.
            std::lock_guard Lock(FLock);
            FStopping = true;
          }
          FChanged.notify_all();
          FHttp.stop();
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    FHttp.listen_after_bind();
    // The listener may also end without Stop having said so; Done then lets the watcher leave its
    // loop. It must be joined before Run returns, since it uses Done and Stop by reference.
    Done = true;
    {
      std::lock_guard Lock(FLock);
      FStopping = true;
    }
    FChanged.notify_all();
    Watch.join();
    return 0;
  }

 private:
  // Takes FLock because ErrorBody reads the version. The mutex is not recursive, so code that
  // already holds the lock must call ErrorBody itself, as Api does.
  void Error(httplib::Response& Res, int Status, const std::string& Code,
             const std::string& Message) {
    Res.status = Status;
    Res.set_header("Cache-Control", "no-store");
    std::lock_guard Lock(FLock);
    Res.set_content(FApi.ErrorBody(Code, Message), "application/json");
  }

  // Host, Origin and the token, before anything is read or done.
  bool Refused(const httplib::Request& Req, httplib::Response& Res) {
    // True means that Res already holds the complete answer and no route may run. The order
    // counts: the origin is compared with Host, which has to be accepted first.
    const std::string Host = Req.get_header_value("Host");
    if (!AllowedHost(Host, FPort)) {
      Error(Res, 403, "bad_host",
            "Host '" + Host + "' is not this server's (use 127.0.0.1:" + std::to_string(FPort) +
                " or localhost:" + std::to_string(FPort) + ")");
      return true;
    }
    if (Req.has_header("Origin") && Req.get_header_value("Origin") != "http://" + Host) {
      Error(Res, 403, "bad_origin",
            "Origin '" + Req.get_header_value("Origin") +
                "' is not this page's: cross-site requests are refused");
      return true;
    }
    // Browsers set this header themselves and page scripts cannot change it. A request without it,
    // as from a command-line client, goes on to the token check.
    if (Req.get_header_value("Sec-Fetch-Site") == "cross-site") {
      Error(Res, 403, "bad_origin", "Cross-site requests are refused");
      return true;
    }
    // The printed URL: its token becomes the page's cookie.
    if (Req.method == "GET" && Req.path == "/" && Req.has_param("token")) {
      if (!SameToken(Req.get_param_value("token"), FToken)) {
        Error(Res, 403, "bad_token",
              "The token of this URL is not this session's: use the URL that vynide serve printed");
        return true;
      }
      // The redirect takes the token out of the address bar, and the browser then asks for / with
      // the cookie.
      Res.status = 303;
      Res.set_header("Location", "/");
      Res.set_header("Set-Cookie", FCookie + "=" + FToken + "; Path=/; HttpOnly; SameSite=Strict");
      Res.set_header("Cache-Control", "no-store");
      return true;
    }
    // A token header, when present, decides alone: a wrong one is not rescued by a valid cookie.
    const std::string Given = Req.has_header("X-Vynide-Token")
                                  ? Req.get_header_value("X-Vynide-Token")
                                  : CookieValue(Req.get_header_value("Cookie"), FCookie);
    if (Given.empty() || !SameToken(Given, FToken)) {
      Error(Res, 403, "bad_token",
            Given.empty() ? "No session token: open the URL that vynide serve printed"
                          : "Wrong session token: open the URL that vynide serve printed");
      return true;
    }
    return false;
  }

  void Asset(const std::string& Path, httplib::Response& Res) {
    if (FOptions.WebDir.empty()) {
      Error(Res, 404, "not_found", "The page's files were not found (set VYNIDE_WEB_DIR)");
      return;
    }
    const std::filesystem::path File = FOptions.WebDir / Path;
    std::error_code Failed;
    // SafeAssetPath is tested first, so a refused path never reaches the file system.
    if (!SafeAssetPath(Path) || !std::filesystem::is_regular_file(File, Failed)) {
      Error(Res, 404, "not_found", "No file /web/" + Path);
      return;
    }
    try {
      Res.set_content(LoadBytesFromFile(File), ContentTypeOf(File));
      // The browser may keep the file but has to ask again before using it, so an edited page file
      // shows up on reload.
      Res.set_header("Cache-Control", "no-cache");
    } catch (const std::exception& E) {
      Error(Res, 404, "not_found", E.what());
    }
  }

  void Api(const httplib::Request& Req, httplib::Response& Res) {
    // Cuts off the five characters of "/api/": "/api/version" becomes "version".
    const std::string Path = Req.path.substr(5);
    // Branches off before the lock below, because Poll takes FLock itself and gives it up while it
    // waits.
    if (Req.method == "GET" && Path == "version") return Poll(Req, Res);
    TApiQuery Query(Req.params.begin(), Req.params.end());
    std::unique_lock Lock(FLock);
    // Read under the same lock as the comparison after the request, so a difference can only come
    // from this request.
    const std::int64_t Before = FApi.Version();
    try {
      TApiReply Reply = FApi.Handle(Req.method, Path, Query, Req.body);
      Res.status = Reply.Status;
      for (const auto& [Name, Value] : Reply.Headers) Res.set_header(Name, Value);
      if (!Res.has_header("Cache-Control")) Res.set_header("Cache-Control", "no-store");
      Res.set_content(std::move(Reply.Body), Reply.ContentType);
    } catch (const EApiError& E) {
      Res.status = E.Status();
      Res.set_content(FApi.ErrorBody(E.Code(), E.what()), "application/json");
    } catch (const std::exception& E) {
      // Other exceptions, such as those from the designer or an editor, count as a request that
      // could not be carried out, not as a server failure.
      Res.status = 422;
      Res.set_content(FApi.ErrorBody("failed", E.what()), "application/json");
    }
    const bool Changed = FApi.Version() != Before;
    // Unlocked before notifying, so that the woken polls can take the mutex at once.
    Lock.unlock();
    if (Changed) FChanged.notify_all();
  }

  // The version once it differs from ?since=, or after ?wait= milliseconds.
  void Poll(const httplib::Request& Req, httplib::Response& Res) {
    // Versions start at 1 and are counted up, so without ?since= the poll answers immediately.
    long long Since = -1;
    long long Wait = 20000;
    try {
      if (Req.has_param("since")) Since = std::stoll(Req.get_param_value("since"));
      if (Req.has_param("wait")) Wait = std::stoll(Req.get_param_value("wait"));
    } catch (const std::exception&) {
      Error(Res, 400, "bad_request", "?since= and ?wait= must be numbers");
      return;
    }
    // Limits the wait to 0 through 25000 ms: 60000 becomes 25000, and -5 becomes 0, which answers
    // at once.
    const auto Timeout = std::min(std::chrono::milliseconds(std::max(Wait, 0LL)), LongestPoll);
    std::unique_lock Lock(FLock);
    // Tests for "different", not "greater", so a page still holding a higher number from an
    // earlier run of the server also gets its answer at once.
    FChanged.wait_for(Lock, Timeout, [&] { return FStopping || FApi.Version() != Since; });
    Res.set_header("Cache-Control", "no-store");
    Res.set_content("{\"version\":" + std::to_string(FApi.Version()) + "}", "application/json");
  }

  void Routes() {
    FHttp.set_payload_max_length(MaxBody);
    // A browser keeps several connections open, each holding a thread while
    // it waits, and every tab long-polls on one of them.
    FHttp.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // An idle connection gives its thread back to the pool after five seconds.
    FHttp.set_keep_alive_timeout(5);
    FHttp.set_pre_routing_handler([this](const httplib::Request& Req, httplib::Response& Res) {
      return Refused(Req, Res) ? httplib::Server::HandlerResponse::Handled
                               : httplib::Server::HandlerResponse::Unhandled;
    });
    FHttp.Get("/",
              [this](const httplib::Request&, httplib::Response& Res) { Asset("index.html", Res); });
    FHttp.Get("/web/(.*)", [this](const httplib::Request& Req, httplib::Response& Res) {
      Asset(Req.matches[1].str(), Res);
    });
    FHttp.Get("/api/.*",
              [this](const httplib::Request& Req, httplib::Response& Res) { Api(Req, Res); });
    FHttp.Post("/api/.*",
               [this](const httplib::Request& Req, httplib::Response& Res) { Api(Req, Res); });
    // What the library answers itself (no route, a body too large) gets the
    // API's error shape; answers that have a body keep it.
    FHttp.set_error_handler([this](const httplib::Request& Req, httplib::Response& Res) {
      // An answer that already has a body, such as an EApiError from Api, passes through
      // unchanged.
      if (!Res.body.empty()) return;
      if (Res.status == 413)
        Error(Res, 413, "too_large",
              "The request body is larger than " + std::to_string(MaxBody) + " bytes");
      else if (Res.status == 404)
        Error(Res, 404, "not_found", "No " + Req.method + " " + Req.path);
      else
        Error(Res, Res.status, "bad_request",
              "The request was refused (HTTP " + std::to_string(Res.status) + ")");
    });
    FHttp.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& Res, std::exception_ptr Failure) {
          // Stays as it is for an exception not derived from std::exception, which carries no
          // message to show.
          std::string Message = "unknown failure";
          try {
            if (Failure) std::rethrow_exception(Failure);
          } catch (const std::exception& E) {
            Message = E.what();
          } catch (...) {
          }
          Error(Res, 500, "internal", Message);
        });
  }

  TDesignApi FApi;
  TServeOptions FOptions;
  std::string FToken;
  std::string FCookie;
  int FPort = 0;
  httplib::Server FHttp;
  std::mutex FLock;  // the session: one request at a time
  std::condition_variable FChanged;
  // Guarded by FLock, like FApi; Poll tests both in its wait condition.
  bool FStopping = false;
};

}  // namespace

std::string NewSessionToken() {
  unsigned char Bytes[32];
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // continues from Got until the buffer is full.
  std::size_t Got = 0;
  while (Got < sizeof Bytes) {
    const ssize_t N = getrandom(Bytes + Got, sizeof Bytes - Got, 0);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EOSError(std::string("Cannot read random bytes for the session token: ") +
                     std::strerror(errno));
    }
    Got += static_cast<std::size_t>(N);
  }
  return Hex(Bytes, sizeof Bytes);
}

std::filesystem::path FindWebDir() {
  auto Holds = [](const std::filesystem::path& Dir) {
    std::error_code Failed;
    return std::filesystem::is_regular_file(Dir / "index.html", Failed);
  };
  // Absolute: the chart export runs in the form's folder for a moment.
  if (const char* Env = std::getenv("VYNIDE_WEB_DIR"); Env && *Env)
    return Holds(Env) ? std::filesystem::absolute(Env) : std::filesystem::path();
  std::error_code Failed;
  // The link leads to the running program: /usr/bin/vynide gives /usr/share/repchart/vynide/web,
  // whatever the current folder is.
  const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Failed);
  if (!Failed) {
    const std::filesystem::path Installed =
        Exe.parent_path().parent_path() / "share/repchart/vynide/web";
    if (Holds(Installed)) return Installed;
  }
#ifdef VYNIDE_SOURCE_WEB_DIR
  if (Holds(VYNIDE_SOURCE_WEB_DIR)) return VYNIDE_SOURCE_WEB_DIR;
#endif
  return {};
}

int ServeDesign(TDesignSession& Session, const TServeOptions& Options,
                const std::function<void(const std::string& Url)>& Listening,
                const std::function<bool()>& Stop) {
  // Keeps a reference to Session through its API object, so the session must live until Run
  // returns.
  TServer Server(Session, Options);
  return Server.Run(Listening, Stop);
}
