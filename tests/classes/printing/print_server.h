// A throwaway CUPS print server for the tests: cupsd on a free port of
// 127.0.0.1, in a folder of its own, with one raw queue "receipts" whose
// device is a printer stand-in on another port of 127.0.0.1 (CUPS's socket
// backend), which writes each job it takes, as it came, into a file. (A raw
// queue to a file: device prints nothing, since no filter runs to write it.)
// The process's CUPS_SERVER points to the server while it runs.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <atomic>

namespace ordavo::testing {

class PrintServer {
 public:
  static bool available() { return std::filesystem::exists(kCupsd) && std::filesystem::exists(kLpadmin); }

  // Starts the server in `dir` (made); check started() after.
  explicit PrintServer(const std::string& dir) : dir_(dir) {
    namespace fs = std::filesystem;
    for (const char* sub : {"", "/spool", "/tmp", "/state", "/cache", "/log", "/out", "/ppd"}) fs::create_directories(dir_ + sub);
    // The backend runs as the user "lp": it reads the spooled job and keeps
    // its scratch files here (a test's folder is its owner's only).
    const fs::path parent = fs::path(dir_).parent_path();
    for (const fs::path& p : {parent, fs::path(dir_), fs::path(dir_ + "/spool")}) ::chmod(p.c_str(), 0755);
    ::chmod((dir_ + "/tmp").c_str(), 01777);
    port_ = freePort();
    startPrinter();
    write("/cupsd.conf",
          "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
          "LogLevel warn\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nDefaultAuthType None\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    write("/cups-files.conf",
          "ServerRoot " + dir_ + "\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ + "/tmp\nStateDir " + dir_ +
              "/state\nCacheDir " + dir_ + "/cache\nAccessLog " + dir_ + "/log/access_log\nErrorLog " + dir_ +
              "/log/error_log\nPageLog " + dir_ + "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\nSystemGroup root\n");
    qputenv("CUPS_SERVER", QByteArray::fromStdString(server()));
    server_.setProgram(QString::fromLatin1(kCupsd));
    server_.setArguments({"-f", "-c", QString::fromStdString(dir_ + "/cupsd.conf"), "-s",
                          QString::fromStdString(dir_ + "/cups-files.conf")});
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start();
    if (!server_.waitForStarted(10000)) return;
    QDeadlineTimer deadline(20000);
    while (!reachable() && !deadline.hasExpired()) QThread::msleep(50);
    if (!reachable()) return;
    started_ = addQueue("receipts", "socket://127.0.0.1:" + std::to_string(printerPort_));
  }
  ~PrintServer() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(10000)) server_.kill(), server_.waitForFinished(5000);
    }
    qunsetenv("CUPS_SERVER");
    stopping_ = true;
    ::shutdown(printer_, SHUT_RDWR);
    ::close(printer_);
    if (printerThread_.joinable()) printerThread_.join();
  }

  bool started() const { return started_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // The printer stand-in's device, for another raw queue that prints into
  // the same file.
  std::string printerDevice() const { return "socket://127.0.0.1:" + std::to_string(printerPort_); }

  // Where the queue "receipts" writes what it prints.
  std::string output() const { return dir_ + "/out/receipt.pdf"; }
  std::string errorLog() const { return dir_ + "/log/error_log"; }

  // A raw queue `name` printing to `device`; true once CUPS took it.
  bool addQueue(const std::string& name, const std::string& device) {
    QProcess admin;
    admin.start(QString::fromLatin1(kLpadmin), {"-h", QString::fromStdString(server()), "-p",
                                                QString::fromStdString(name), "-E", "-v",
                                                QString::fromStdString(device), "-m", "raw"});
    return admin.waitForFinished(20000) && admin.exitStatus() == QProcess::NormalExit && admin.exitCode() == 0;
  }

  // Waits until the queue's file holds a whole PDF, different from `before`,
  // with the event loop running (the desk starts its prints from there);
  // returns it ("" after 20 s).
  QByteArray nextOutput(const QByteArray& before = {}) const {
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
      QFile f(QString::fromStdString(output()));
      if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        if (bytes != before && bytes.trimmed().endsWith("%%EOF")) return bytes;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
      QThread::msleep(5);
    }
    return {};
  }

 private:
  static constexpr const char* kCupsd = "/usr/sbin/cupsd";
  static constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

  // The printer stand-in: takes one connection at a time and puts what it
  // brought in output() once it closes.
  void startPrinter() {
    printer_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(printer_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(printer_, 4);
    socklen_t length = sizeof at;
    ::getsockname(printer_, reinterpret_cast<sockaddr*>(&at), &length);
    printerPort_ = ntohs(at.sin_port);
    printerThread_ = std::thread([this] {
      while (!stopping_) {
        const int c = ::accept(printer_, nullptr, nullptr);
        if (c < 0) return;
        std::string job;
        char buffer[8192];
        for (ssize_t n; (n = ::read(c, buffer, sizeof buffer)) > 0;) job.append(buffer, static_cast<std::size_t>(n));
        ::close(c);
        std::ofstream(output() + ".part", std::ios::binary) << job;
        std::filesystem::rename(output() + ".part", output());
      }
    });
  }

  static int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t length = sizeof at;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    ::close(s);
    return ntohs(at.sin_port);
  }
  bool reachable() const {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(port_));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    ::close(s);
    return ok;
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(dir_ + name) << text; }

  std::string dir_;
  int port_ = 0;
  int printer_ = -1;
  int printerPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread printerThread_;
  QProcess server_;
  bool started_ = false;
};

// What a poppler tool prints about a PDF ("" when it cannot).
inline QString popplerOutput(const QString& tool, QStringList arguments, const QByteArray& pdf,
                             const std::string& scratch) {
  const std::string in = scratch + "/read.pdf";
  std::ofstream(in, std::ios::binary).write(pdf.constData(), pdf.size());
  arguments.append(QString::fromStdString(in));
  if (tool == QLatin1String("pdftotext")) arguments.append(QStringLiteral("-"));
  QProcess p;
  p.start(tool, arguments);
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF as pdftotext reads it, its Arabic letters in their
// plain forms (the PDF names the joined forms drawn) and without the marks
// of direction.
inline QString pdfText(const QByteArray& pdf, const std::string& scratch) {
  QString text = popplerOutput(QStringLiteral("pdftotext"), {"-enc", "UTF-8"}, pdf, scratch)
                     .normalized(QString::NormalizationForm_KC);
  text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
  return text;
}

// The first page's size in points, as pdfinfo reads it.
inline QSizeF pdfPageSize(const QByteArray& pdf, const std::string& scratch) {
  const QString info = popplerOutput(QStringLiteral("pdfinfo"), {}, pdf, scratch);
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

}  // namespace ordavo::testing
