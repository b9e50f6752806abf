// A message gateway on 127.0.0.1 answering every request with 200, for the
// probes that run desk operations which message parents or administrators.
#pragma once

#include <QHostAddress>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>
#include <string>

namespace ordavo::bench {

class QuietGateway {
 public:
  QuietGateway() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no local port for the gateway");
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  // The content of settings.txt naming this gateway.
  std::string settingsText() const {
    return "127.0.0.1TessarEncoding" + std::to_string(server_.serverPort()) + "TessarEncodingsendTessarEncodingBench";
  }

 private:
  QTcpServer server_;
};

}  // namespace ordavo::bench
