// A stand-in message gateway on 127.0.0.1 for tests: it records each
// request's target in arrival order and answers 200 (or the status set for
// its phone) with no body, at once or, while answers are held, when released.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <map>
#include <string>
#include <vector>

namespace ordavo::testing {

class LocalGateway {
 public:
  LocalGateway() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  bool listening() const { return listening_; }

  // The status every answer carries.
  int status = 200;
  // The status for requests to one "phone" value (as the gateway receives
  // it, "2" first), over `status`; kNeverAnswer leaves them unanswered.
  static constexpr int kNeverAnswer = -1;
  std::map<std::string, int> statusFor;
  // The reason phrase of every answer.
  QByteArray reason = "Answer";

  // Stops listening: requests are refused as by a gateway that is down.
  void stop() {
    port_ = server_.serverPort();
    server_.close();
    listening_ = false;
  }
  // Listens again on the same port.
  bool start() {
    listening_ = server_.listen(QHostAddress::LocalHost, port_);
    return listening_;
  }

  // The content of a settings.txt that sends to this server.
  std::string settingsText() const {
    return "127.0.0.1TessarEncoding" + std::to_string(server_.isListening() ? server_.serverPort() : port_) +
           "TessarEncodingsendTessarEncodingNorth";
  }

  // The request targets, in arrival order.
  const std::vector<QByteArray>& targets() const { return targets_; }

  // The "phone" value of each request, in arrival order.
  std::vector<std::string> phones() const { return values("phone"); }
  std::vector<std::string> messages() const { return values("message"); }

  // While held, requests are recorded but not answered until release().
  void hold() { holding_ = true; }
  void release() {
    holding_ = false;
    for (QTcpSocket* socket : waiting_) answer(socket);
    waiting_.clear();
  }

 private:
  std::vector<std::string> values(const QString& name) const {
    std::vector<std::string> out;
    for (const QByteArray& target : targets_) {
      const QUrlQuery query(QUrl::fromEncoded(target).query(QUrl::FullyEncoded));
      out.push_back(query.queryItemValue(name, QUrl::FullyDecoded).toStdString());
    }
    return out;
  }

  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
    targets_.push_back(first.value(1));
    buffers_.erase(socket);
    phoneOf_[socket] = values("phone").back();
    const auto own = statusFor.find(phoneOf_[socket]);
    if (own != statusFor.end() && own->second == kNeverAnswer) return;
    if (holding_) {
      waiting_.append(socket);
    } else {
      answer(socket);
    }
  }

  void answer(QTcpSocket* socket) const {
    const auto own = statusFor.find(phoneOf_.count(socket) ? phoneOf_.at(socket) : std::string());
    const int code = own != statusFor.end() ? own->second : status;
    socket->write("HTTP/1.1 " + QByteArray::number(code) + " " + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  bool listening_ = false;
  quint16 port_ = 0;
  bool holding_ = false;
  std::map<QTcpSocket*, QByteArray> buffers_;
  QList<QTcpSocket*> waiting_;
  std::vector<QByteArray> targets_;
  std::map<QTcpSocket*, std::string> phoneOf_;
};

}  // namespace ordavo::testing
