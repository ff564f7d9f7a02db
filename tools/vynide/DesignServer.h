// `vynide serve`: the design session behind a local web server. The page
// (HTML, CSS and JavaScript from the web folder) and the JSON API of
// TDesignApi, both behind the session's random token, for the addresses the
// server was bound to only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "DesignSession.h"

struct TServeOptions {
  std::string Bind = "127.0.0.1";  // the address listened on
  int Port = 0;                    // 0: one the system picks
  std::filesystem::path WebDir;    // the page's files
};

// The page's files: $VYNIDE_WEB_DIR, else share/repchart/vynide/web beside
// the installed program's bin/, else the source tree's (a build tree's
// program). Empty when none holds index.html.
std::filesystem::path FindWebDir();

// 32 random bytes from the system's generator as 64 hex digits.
std::string NewSessionToken();

// Serves Session until Stop says so (it is asked twice a second) and
// returns 0; Listening is told the URL with the token once the socket is
// bound. Raises EOSError when the address cannot be bound.
int ServeDesign(TDesignSession& Session, const TServeOptions& Options,
                const std::function<void(const std::string& Url)>& Listening,
                const std::function<bool()>& Stop);
