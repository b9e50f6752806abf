/*
 * Runs a private PostgreSQL server by shelling out to initdb and pg_ctl, and offers a listener
 * that stalls its clients. Construction looks for the programs; start() then makes the folder,
 * chooses the account, runs initdb, starts the server and forks the watcher. It leaves dir_,
 * runAs_ and options_ behind for the later pg_ctl commands. running_ records whether the server
 * should be up: halt() and resume() flip it while the folder stays, and stop() ends server, folder
 * and watcher in that order.
 */
#include "pg_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace ordavo::testing {

namespace fs = std::filesystem;

namespace {

// Debian keeps each major version's server programs apart; the newest wins.
std::string serverBinDir() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  // With the error code, a missing directory gives an empty loop instead of an exception, so the
  // result is "".
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = e.path() / "bin";
    if (!fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl")) continue;
    try {
      // The version is compared as a number: 16 beats 9, where text order would put "9" last. A
      // name that does not begin with a number throws and is passed over.
      found.emplace_back(std::stoi(e.path().filename().string()), bin.string());
    } catch (...) {
    }
  }
  if (found.empty()) return "";
  return std::max_element(found.begin(), found.end())->second;
}

// Makes one shell word. A single quote inside closes the quoting, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A TCP port of 127.0.0.1 no one listens on now.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  // sin_port stays 0, so bind() lets the kernel pick a port and getsockname() reads it back.
  // Failure returns 0, which start() reports.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

// Gives the command's exit code, or -1 when the shell did not exit normally; callers take anything
// but 0 as failure.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

PgCluster::PgCluster() {
  bin_ = serverBinDir();
  if (bin_.empty()) {
    unavailable_ = "no PostgreSQL server programs under /usr/lib/postgresql "
                   "(the postgresql package, which scripts/test installs)";
  }
}

PgCluster::~PgCluster() { stop(); }

std::string PgCluster::start(const std::string& serverOptions, bool tcp) {
  if (!unavailable_.empty()) return unavailable_;
  tcp_ = tcp;
  // Without tcp, port_ keeps its default: it then only names the socket file inside this cluster's
  // own folder, so clusters side by side do not clash.
  if (tcp_ && (port_ = freeLoopbackPort()) == 0) return "no free TCP port on 127.0.0.1";
  char tmpl[] = "/tmp/ordavo-pg-XXXXXX";
  if (!mkdtemp(tmpl)) return "cannot make a temporary folder";
  // From here a failed start() leaves dir_ set, and stop() still removes the folder though
  // running_ is false.
  dir_ = tmpl;
  if (geteuid() == 0) {
    // The server refuses to run as root: the folder goes to nobody.
    const passwd* pw = getpwnam("nobody");
    if (!pw) return "no user 'nobody' to run the server as";
    if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return "cannot hand the folder to nobody";
    runAs_ = "runuser -u nobody -- ";
  }
  const std::string data = dir_ + "/data";
  const std::string log = dir_ + "/server.log";
  // `timeout` bounds every program, so a stuck server never hangs a test.
  const std::string initdb = "cd / && timeout 120 " + runAs_ + quoted(bin_ + "/initdb") +
                             " -D " + quoted(data) + " -U " + kSuperuser +
                             " -A trust -E UTF8 --locale=C.UTF-8 --no-sync >" +
                             quoted(dir_ + "/initdb.log") + " 2>&1";
  if (geteuid() == 0) {
    // The shell opens the log files as root before runuser starts: they are
    // made first and handed to nobody.
    const passwd* pw = getpwnam("nobody");
    for (const std::string& file : {dir_ + "/initdb.log", log}) {
      // The unnamed stream creates the file and closes it at the end of the statement, before
      // chown() needs it.
      std::ofstream{file};
      if (chown(file.c_str(), pw->pw_uid, pw->pw_gid) != 0) return "cannot hand " + file + " to nobody";
    }
  }
  if (run(initdb) != 0) return "initdb failed:\n" + readAll(dir_ + "/initdb.log");
  // -k puts the socket in the cluster's folder; an empty listen_addresses turns TCP off.
  options_ = "-k " + dir_ + " -c listen_addresses=" + (tcp_ ? "127.0.0.1" : "") + " -p " +
             std::to_string(port_) + " " + serverOptions;
  if (std::string why = pgctlStart(); !why.empty()) return why;
  running_ = true;
  watch();
  return "";
}

// A program that dies (a crash, a time limit) never runs stop(): a watcher
// process waits on a pipe only this program writes to, and when the pipe
// closes it stops the server and removes the folder.
void PgCluster::watch() {
  int fds[2];
  // Close-on-exec matters for resume(): a server started through the shell would otherwise inherit
  // the write end and keep the pipe open after this program died.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string stopCommand = "cd / && timeout 60 " + runAs_ + quoted(bin_ + "/pg_ctl") + " -D " +
                                  quoted(dir_ + "/data") + " -m immediate -w -t 30 stop >/dev/null 2>&1";
  const std::string dir = dir_;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    // The child must drop its own copy of the write end, or its read() would never see the end of
    // the pipe.
    close(fds[1]);
    char c;
    for (;;) {
      const ssize_t n = read(fds[0], &c, 1);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      break;
    }
    // After a normal stop() the folder is already gone, so neither step finds anything to do;
    // after halt() only the folder is left to remove.
    if (fs::exists(dir + "/data/postmaster.pid")) std::system(stopCommand.c_str());
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Leaves without running the exit handlers or flushing the output buffers copied from the
    // parent.
    _exit(0);
  }
  close(fds[0]);
  watcherPipe_ = fds[1];
  watcher_ = pid;
}

std::string PgCluster::pgctlStart() {
  const std::string log = dir_ + "/server.log";
  // pg_ctl gives up after 45 seconds, before the 60 of `timeout`. options_ is quoted as a whole
  // because -o takes one argument.
  const std::string pgctl = "cd / && timeout 60 " + runAs_ + quoted(bin_ + "/pg_ctl") + " -D " +
                            quoted(dir_ + "/data") + " -l " + quoted(log) + " -w -t 45 -o " +
                            quoted(std::as_const(options_)) + " start >/dev/null 2>&1";
  if (run(pgctl) != 0) return "the server did not start:\n" + readAll(log);
  return "";
}

std::string PgCluster::pgctlStop(const char* mode) {
  const int rc = run("cd / && timeout 60 " + runAs_ + quoted(bin_ + "/pg_ctl") + " -D " +
                     quoted(dir_ + "/data") + " -m " + mode + " -w -t 30 stop >/dev/null 2>&1");
  return rc == 0 ? "" : "the server did not stop:\n" + readAll(dir_ + "/server.log");
}

std::string PgCluster::halt() {
  if (!running_) return "the server is not running";
  // A fast stop ends the open connections and waits for the server to go.
  std::string why = pgctlStop("fast");
  // A failed stop leaves running_ true, so stop() tries again.
  if (why.empty()) running_ = false;
  return why;
}

std::string PgCluster::resume() {
  if (running_) return "";
  if (dir_.empty()) return "the cluster was removed";
  std::string why = pgctlStart();
  if (why.empty()) running_ = true;
  return why;
}

// Can be called repeatedly, as by a test and then the destructor: each part is guarded and resets
// its state. The folder goes before the pipe closes, so the watcher wakes to nothing left, and
// waitpid() reaps it.
void PgCluster::stop() {
  if (running_) {
    pgctlStop("immediate");
    running_ = false;
  }
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    dir_.clear();
  }
  if (watcher_ > 0) {
    close(watcherPipe_);
    waitpid(watcher_, nullptr, 0);
    watcher_ = -1;
  }
}

std::string PgCluster::conninfo(const std::string& user, const std::string& db) const {
  // A host that begins with a slash makes libpq use the Unix socket in that folder, even when the
  // server also listens on TCP.
  return "host=" + dir_ + " port=" + std::to_string(port_) + " dbname=" + db + " user=" + (user.empty() ? kSuperuser : user) +
         " connect_timeout=10";
}

SilentServer::SilentServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Listening without ever calling accept() is enough for clients to connect. If a step fails,
  // port_ stays 0, which callers can test.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port_ = ntohs(a.sin_port);
  }
}

SilentServer::~SilentServer() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SilentServer::conninfo() const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=centre user=ordavo_desk_north";
}

}  // namespace ordavo::testing
