// A throwaway PostgreSQL cluster for tests and the bench: a temporary
// folder, initdb, and a server listening on a Unix socket in that folder
// only (never TCP). When run as root the cluster belongs to an unprivileged
// user and its programs run as that user. Every wait is bounded.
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
  // settings. Returns "" or why it failed (with the server's log).
  std::string start(const std::string& serverOptions = "");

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

 private:
  std::string bin_;
  std::string dir_;
  std::string runAs_;  // the prefix that runs a program as the cluster's owner
  std::string unavailable_;
  std::string options_;  // the server's options, for resume()
  bool running_ = false;
  int watcherPipe_ = -1;
  int watcher_ = -1;  // its process id

  void watch();
  std::string pgctlStart();
  std::string pgctlStop(const char* mode);
};

}  // namespace ordavo::testing
