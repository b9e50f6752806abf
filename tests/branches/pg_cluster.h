// A throwaway PostgreSQL cluster for tests and the bench: a temporary
// folder, initdb, and a server listening on a Unix socket in that folder
// (and, when asked, on a free TCP port of 127.0.0.1, without TLS). When run
// as root the cluster belongs to an unprivileged user and its programs run
// as that user. Every wait is bounded.
#pragma once

#include <string>

namespace ordavo::testing {

class PgCluster {
 public:
  // Finds initdb and pg_ctl; start() does the rest.
  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // Why the cluster cannot run here ("" when it can): no PostgreSQL
  // server programs installed.
  const std::string& unavailable() const { return unavailable_; }

  // Creates and starts the cluster; `serverOptions` are extra "-c name=value"
  // settings; with `tcp` it also listens on 127.0.0.1. Returns "" or why it
  // failed (with the server's log).
  std::string start(const std::string& serverOptions = "", bool tcp = false);

  // The TCP port on 127.0.0.1, or 0 when the cluster listens on its socket only.
  int tcpPort() const { return tcp_ ? port_ : 0; }

  // Stops the server at once (no checkpoint) and removes the folder.
  void stop();

  // Takes the server down, keeping its folder and data, as a server that
  // goes away for a while; resume() starts it again on the same socket.
  // Each returns "" or why it failed (with the server's log).
  std::string halt();
  std::string resume();

  // A libpq connection string to `db` as `user` (the superuser by default).
  std::string conninfo(const std::string& user = "", const std::string& db = "postgres") const;

  // The superuser's name.
  static constexpr const char* kSuperuser = "ordavo_admin";

  // The folder holding the server's socket, and its port.
  const std::string& socketDir() const { return dir_; }
  int port() const { return port_; }

 private:
  std::string bin_;
  std::string dir_;
  std::string runAs_;  // the prefix that runs a program as the cluster's owner
  std::string unavailable_;
  std::string options_;  // the server's options, for resume()
  bool running_ = false;
  bool tcp_ = false;
  int port_ = 5432;
  int watcherPipe_ = -1;
  int watcher_ = -1;  // its process id

  void watch();
  std::string pgctlStart();
  std::string pgctlStop(const char* mode);
};

// A TCP listener on 127.0.0.1 that lets connections in (the kernel completes
// each one) and never reads or answers: a server that stalls.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }
  // A connection string to it as a desk's would be.
  std::string conninfo() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace ordavo::testing
