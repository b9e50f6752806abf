/*
 * Tests the message gateway client from its texts and settings files up to the HTTP requests it
 * makes. The first tests compare the generated texts and the parsed files directly; the request
 * tests send through a Gateway to a FakeGateway on a local port and then inspect what that server
 * recorded. Client callbacks and the server's socket signals both depend on the event loop, so a
 * test has to wait for its result before it looks at the recorded requests. The settings file must
 * be written before a message is sent, because it tells the client which port to use. The clock is
 * fixed, which makes dates and times in the texts exact.
 */
#include "classes/messages/gateway.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/records.h"
#include "data_folder_fixture.h"
#include "event_loop.h"

namespace ordavo {
namespace {

using testing::DataFolderTest;
using testing::writeFile;

// Requests need an event loop; gtest_main gives none, so one application
using testing::waitUntil;

// One recorded request. The first three fields stay empty when the request line does not have
// exactly three parts.
struct Request {
  QByteArray method;
  QByteArray target;
  QByteArray version;
  std::vector<std::string> headerNames;  // lower case, in order
};

// A minimal HTTP server on 127.0.0.1: records each request's line and
// header names, answers with `status` and no body, and closes.
class FakeGateway {
 public:
  FakeGateway() {
    // Port 0 lets the system pick a free port, so servers that live at the same time do not
    // collide; port() tells which one it was. EXPECT is used because ASSERT returns from the
    // function, which a constructor does not allow.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0)) << server_.errorString().toStdString();
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // Several connections may be waiting when the signal is handled, so the loop takes them
      // until null is returned.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket is also the context object, so this connection ends when the socket is
        // destroyed.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        // The socket itself is emitting this signal, so it is deleted later from the event loop
        // and not on the spot.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  std::string port() const { return std::to_string(server_.serverPort()); }
  const std::vector<Request>& requests() const { return requests_; }

  // Read when a request is complete, so a test can change it between two sends.
  int status = 200;
  // Inserted as it is between two header lines, so each header put here needs its own final
  // "\r\n".
  QByteArray extraResponseHeaders;
  bool silent = false;  // take requests and never answer

 private:
  // Can run several times for one request, since TCP may deliver it in pieces. The bytes are
  // collected for each socket until the blank line that ends the headers; a body is not expected.
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Request r;
    // Lines were split at "\n" alone, so trimming removes the "\r" left at the end. "GET
    // /send?phone=2 HTTP/1.1" then gives the three parts.
    const QList<QByteArray> first = lines.front().trimmed().split(' ');
    if (first.size() == 3) {
      r.method = first[0];
      r.target = first[1];
      r.version = first[2];
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray name = lines[i].left(lines[i].indexOf(':')).trimmed().toLower();
      r.headerNames.push_back(name.toStdString());
    }
    // Recorded before the silent check, so requests that get no answer are counted too.
    requests_.push_back(std::move(r));
    // After this, buffer refers to an entry that no longer exists and must not be used.
    buffers_.erase(socket);
    if (silent) return;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Length: 0\r\n" +
                  extraResponseHeaders + "Connection: close\r\n\r\n");
    // Closes only after the written answer has gone out, so the client still receives it whole.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  std::vector<Request> requests_;
};

// The path of a request target.
std::string pathOf(const QByteArray& target) {
  return target.left(target.indexOf('?')).toStdString();
}

// The query values of a request target, decoded the way a form-reading
// gateway would: "+" is a space, so an unencoded "+" or "=" shows up.
std::vector<std::pair<std::string, std::string>> queryOf(const QByteArray& target) {
  std::vector<std::pair<std::string, std::string>> out;
  const qsizetype mark = target.indexOf('?');
  if (mark < 0) return out;
  // Pairs are split before anything is decoded, so an encoded "&" or "=" stays inside its value,
  // while a bare one breaks the pair and shows up in the test.
  for (const QByteArray& pair : target.mid(mark + 1).split('&')) {
    const QList<QByteArray> parts = pair.split('=');
    EXPECT_EQ(parts.size(), 2) << "a bare '=' in " << pair.toStdString();
    QByteArray value = parts.value(1);
    // Must come before the percent decoding: "a%2Bb" then gives "a+b", while a bare "a+b" gives "a
    // b". In the other order both would become "a b".
    value.replace('+', ' ');
    out.emplace_back(parts[0].toStdString(),
                     QString::fromUtf8(QByteArray::fromPercentEncoding(value)).toStdString());
  }
  return out;
}

// An afternoon time with one-digit parts, so that it shows as 3:5:7 and both the twelve-hour clock
// and the missing zero padding are visible.
const QDateTime kNow(QDate(2024, 3, 9), QTime(15, 5, 7));

// Four items with "TessarEncoding" between them: host, port, path and branch.
std::string settingsText(const std::string& port, const std::string& branch = "North") {
  return "127.0.0.1TessarEncoding" + port + "TessarEncodingsendTessarEncoding" + branch;
}

// ------------------------------------------------------------ message texts

MessageFields fixedFields() { return {"North", "Omar Said", "1234", "Mona Adel", "17/20", kNow}; }

TEST(MessageTemplatesTest, EveryKindHasItsExactText) {
  // Whole texts are compared byte by byte, so spacing counts as well, such as the two spaces in
  // "Return From Room" and the one before a line break in "Register Student". The extra field
  // "17/20" appears in "mark" and "Owed Reminder" only.
  const std::map<std::string, std::string> expected = {
      {"mark",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نبلغ حضرتك بدرجة Mona Adel في حصة مستر Omar Said وهي (17/20)"},
      {"Sell Book",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نبلغ حضرتك بإن Mona Adel اشترى كتاب مستر Omar Said بتاريخ (09-03-2024) الساعة (3:5:7)"},
      {"Sell Code",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نبلغ حضرتك بإن Mona Adel اشترى كود مستر Omar Said بتاريخ (09-03-2024) الساعة (3:5:7)"},
      {"Attend To Room",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نبلغ حضرتك بإن Mona Adel سجل حضور في حصة مستر Omar Said بتاريخ (09-03-2024) الساعة (3:5:7)"},
      {"Return From Room",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نبلغ حضرتك بإن Mona Adel رجع حجزه من  حصة مستر Omar Said بتاريخ (09-03-2024) الساعة (3:5:7)"},
      {"Return Book",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نبلغ حضرتك بإن Mona Adel رجع كتاب مستر Omar Said بتاريخ (09-03-2024) الساعة (3:5:7)"},
      {"Return Code",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نبلغ حضرتك بإن Mona Adel رجع كود مستر Omar Said بتاريخ (09-03-2024) الساعة (3:5:7)"},
      {"Register Student",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "Mona Adel سجل بيناته النهارده في السنتر بنجاح \n"
       "هيتم التواصل مع حضراتكم طوال السنة على هذا الرقم \n"
       "ال id الي Mona Adel هيدخل بيه السنتر بعد كدا هو 1234"},
      {"Owed Reminder",
       "Velmora Center North ❤️\n"
       "السلام عليكم ولي أمر الطالب / Mona Adel\n"
       "حبينا نفكر حضرتك بالمبالغ المؤجلة على الطالب عن الحصص دي:\n"
       "17/20"},
      {"Register Student2",
       "Velmora Center North ❤️\n"
       "السلام عليكم يا بطل 💪🏽\n"
       "سجلت بياناتك النهارده في السنتر والid الي هتتدخل بيه الحصص هو : (1234)"},
  };
  const auto texts = messageTemplates(fixedFields());
  for (const auto& [kind, text] : expected) {
    // Checked first because at() throws for an absent kind, which would hide the kind's name.
    ASSERT_TRUE(texts.count(kind)) << kind;
    EXPECT_EQ(texts.at(kind), text) << kind;
  }
  // Fails when a kind is added to the templates without its text being added above.
  EXPECT_EQ(texts.size(), expected.size());
}

TEST(MessageTemplatesTest, EmojiAreTheExactCodePoints) {
  const auto texts = messageTemplates(fixedFields());
  const QString student = QString::fromStdString(texts.at("Register Student2"));
  // The code points are written as escapes, so the variation selector after the heart and the skin
  // tone after the arm are visible here, which they are not in the literal texts.
  EXPECT_TRUE(student.contains(QString::fromUcs4(U"\u2764\uFE0F\n")));
  EXPECT_TRUE(student.contains(QString::fromUcs4(U"\U0001F4AA\U0001F3FD\n")));
}

TEST(MessageTemplatesTest, ParentKindsBeginWithTheParentHeader) {
  // The "&" must come through unchanged: the text itself is plain, and encoding belongs to the
  // request.
  MessageFields f{"Giza East", "T", "77", "Hoda & Co", "", kNow};
  const std::string header =
      "Velmora Center Giza East ❤️\nالسلام عليكم ولي أمر الطالب / Hoda & Co";
  for (const auto& [kind, text] : messageTemplates(f)) {
    if (kind == "Register Student2") {
      // rfind with position 0 can only match at the start, so a result of 0 means the text begins
      // with this header. This kind speaks to the student and so has a greeting of its own.
      EXPECT_EQ(
          text.rfind("Velmora Center Giza East ❤️\nالسلام عليكم يا بطل", 0),
          0u);
    } else {
      EXPECT_EQ(text.rfind(header + "\n", 0), 0u) << kind;
    }
  }
}

TEST(MessageTemplatesTest, MarkWithoutAValueEndsWithTheFullMarkOnly) {
  MessageFields f = fixedFields();
  f.extra = "/20";
  const std::string text = messageTemplates(f).at("mark");
  // "(/20)" is five ASCII bytes, so cutting by bytes is correct although the rest of the text is
  // Arabic UTF-8.
  EXPECT_EQ(text.substr(text.size() - 5), "(/20)");
}

TEST(MessageTemplatesTest, TimeIsOnTheTwelveHourClockUnpadded) {
  struct Case {
    QTime time;
    const char* tail;
  };
  // Covers both ends of the twelve-hour clock: hour 21 becomes 9, while midnight and noon both
  // show as 12 and not as 0.
  for (const Case& c : {Case{QTime(9, 5, 3), "(9:5:3)"}, Case{QTime(21, 40, 0), "(9:40:0)"},
                        Case{QTime(0, 7, 59), "(12:7:59)"}, Case{QTime(12, 0, 0), "(12:0:0)"}}) {
    MessageFields f = fixedFields();
    f.now = QDateTime(QDate(2025, 1, 2), c.time);
    const std::string text = messageTemplates(f).at("Attend To Room");
    // 2 January is written 02-01, so swapping day and month would be noticed. The date keeps its
    // zeros although the time drops them.
    const std::string tail = std::string("بتاريخ (02-01-2025) الساعة ") + c.tail;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.tail;
  }
}

// ------------------------------------------------------------ files

using GatewayFilesTest = DataFolderTest;

// Files come from text editors: a final line break or trailing spaces are
// not part of an item; anything else stays as written.
TEST_F(GatewayFilesTest, SettingsItemsLoseOnlyTrailingSpacesAndLineBreaks) {
  struct Case {
    const char* content;
    GatewaySettings expected;
  };
  // " h " becomes " h": the leading space stays. Items after the fourth are ignored, and a branch
  // may be empty as long as the separator before it is there.
  const Case cases[] = {
      {"hostTessarEncoding5000TessarEncodingsendTessarEncodingNorth",
       {"host", "5000", "send", "North"}},
      {" h TessarEncoding 1 TessarEncodingapi/sendTessarEncodingNew Cairo",
       {" h", " 1", "api/send", "New Cairo"}},
      {"hTessarEncoding1TessarEncodingsTessarEncodingNorth\n", {"h", "1", "s", "North"}},
      {"hTessarEncoding1TessarEncodingsTessarEncodingNorth Side \r\n", {"h", "1", "s", "North Side"}},
      {"hTessarEncoding1TessarEncodingsTessarEncodingBTessarEncodingignored", {"h", "1", "s", "B"}},
      {"hTessarEncoding1TessarEncodingsTessarEncoding", {"h", "1", "s", ""}},
  };
  // One object serves all the cases while the file changes under it, so readSettings has to read
  // the file again at each call.
  const Gateway gateway(QString::fromStdString(dir.path()));
  for (const Case& c : cases) {
    writeFile(dir.file("settings.txt"), c.content);
    EXPECT_EQ(gateway.readSettings(), c.expected) << c.content;
  }
}

TEST_F(GatewayFilesTest, ShortOrMissingSettingsAreAnError) {
  const Gateway gateway(QString::fromStdString(dir.path()));
  EXPECT_THROW(gateway.readSettings(), DeskError);  // no file yet
  // The second content has two separators and so three items, one short of the four needed. The
  // other two have no separator at all.
  for (const char* content : {"", "hTessarEncoding1TessarEncodingsend", "North"}) {
    writeFile(dir.file("settings.txt"), content);
    EXPECT_THROW(gateway.readSettings(), DeskError) << content;
  }
}

TEST_F(GatewayFilesTest, AdminsKeepTheBranchAndDropEverySpaceFromNumbers) {
  struct Case {
    const char* content;
    AdminList expected;
  };
  // Spaces are removed inside a number too, so "0100 123" becomes "0100123", whereas the branch
  // loses only what trails it. A separator with nothing after it gives an empty list and is no
  // error.
  const Case cases[] = {
      {"NorthTessarEncoding01001234567/01112345678", {"North", {"01001234567", "01112345678"}}},
      {" New Cairo TessarEncoding 0100 123 / 0111 22 ", {" New Cairo", {"0100123", "011122"}}},
      {"BTessarEncoding0100TessarEncodingignored", {"B", {"0100"}}},
      {"B\nTessarEncoding0100/0111\r\n", {"B", {"0100", "0111"}}},
      {"BTessarEncoding0100//0111/\n", {"B", {"0100", "0111"}}},  // no empty numbers
      {"BTessarEncoding", {"B", {}}},
  };
  const Gateway gateway(QString::fromStdString(dir.path()));
  for (const Case& c : cases) {
    writeFile(dir.file("admins.txt"), c.content);
    EXPECT_EQ(gateway.readAdmins(), c.expected) << c.content;
  }
}

TEST_F(GatewayFilesTest, AdminsWithoutAPhoneListAreAnError) {
  const Gateway gateway(QString::fromStdString(dir.path()));
  EXPECT_THROW(gateway.readAdmins(), DeskError);  // no file yet
  // Without the separator the whole line counts as the branch, and there is no second item to hold
  // the numbers.
  writeFile(dir.file("admins.txt"), "North 0100/0111");
  EXPECT_THROW(gateway.readAdmins(), DeskError);
}

TEST_F(GatewayFilesTest, AdminReportTextCarriesTodaysTotalOrZero) {
  const Gateway gateway(QString(), Clock::fixedAt(kNow));
  const std::string head =
      "Velmora Center North Side ❤️\nالسلام عليكم إجمالي ارادات النهاردة هو (";
  EXPECT_EQ(gateway.adminReportText("North Side"), head + "0 EGP)");

  // The gateway is never given v, so the totals put here have to reach it through the storage
  // behind Variables.
  Variables v;
  v.total.put(store::Key("08-03-2024"), store::Value("99.0"));  // yesterday's
  EXPECT_EQ(gateway.adminReportText("North Side"), head + "0 EGP)");
  // The key is the day of the fixed clock. The stored text is shown as written, so it stays
  // "150.0", while a day without a total shows a plain "0".
  v.total.put(store::Key("09-03-2024"), store::Value("150.0"));
  EXPECT_EQ(gateway.adminReportText("North Side"), head + "150.0 EGP)");
}

// ------------------------------------------------------------ requests

class GatewayRequestTest : public DataFolderTest {
 protected:
  // Makes a new object at each call, so something set on one, such as a timeout, does not carry
  // over to the next.
  Gateway gateway() const {
    return Gateway(QString::fromStdString(dir.path()), Clock::fixedAt(kNow));
  }

  void writeSettings(const std::string& content) { writeFile(dir.file("settings.txt"), content); }

  // Sends one message and waits for its result.
  std::optional<int> send(const std::string& phone, const std::string& kind,
                          const std::string& name = "Mona Adel") {
    std::optional<int> result;
    // The temporary Gateway is destroyed at the end of this statement, before the wait below, so a
    // result that arrives later must not depend on it.
    gateway().sendMessage(phone, kind, "Omar Said", "1234", name, "17/20",
                          [&](int status) { result = status; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << "no result";
    return result;
  }

  // Belongs to the fixture, so each test starts with its own port and an empty list of requests.
  FakeGateway server;
};

TEST_F(GatewayRequestTest, SendsOneGetWithThePhoneAndTheText) {
  writeSettings(settingsText(server.port()));
  EXPECT_EQ(send("01012345678", "Sell Book"), 200);

  ASSERT_EQ(server.requests().size(), 1u);
  const Request& r = server.requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(pathOf(r.target), "/send");
  // The fixture's clock is kNow, the same time as in fixedFields(), so the expected text can be
  // built here and matches to the second.
  const auto expectedText = messageTemplates(fixedFields()).at("Sell Book");
  // "01012345678" is sent with a "2" in front. Comparing the full list also fixes the order of the
  // values and rules out further ones.
  EXPECT_EQ(queryOf(r.target), (std::vector<std::pair<std::string, std::string>>{
                                   {"phone", "201012345678"}, {"message", expectedText}}));
}

TEST_F(GatewayRequestTest, AwkwardNamesArriveWhole) {
  writeSettings(settingsText(server.port()));
  // Each name contains something that a raw query would lose or change: "&" would begin a new
  // pair, "#" a fragment, "+" would be read as a space, and "%20" must not be decoded to a space.
  const std::string names[] = {"Ali & Sons #2", "a+b=c?d%20e", "محمد عبد الله", "two\nlines\r\n",
                               "  spaced  "};
  for (const std::string& name : names) {
    ASSERT_EQ(send("0100", "Register Student", name), 200);
  }
  ASSERT_EQ(server.requests().size(), std::size(names));
  // Each send waited for its answer before the next began, so request i belongs to names[i].
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const auto query = queryOf(server.requests()[i].target);
    ASSERT_EQ(query.size(), 2u) << names[i];
    MessageFields f = fixedFields();
    f.studentName = names[i];
    EXPECT_EQ(query[0].second, "20100");
    EXPECT_EQ(query[1].second, messageTemplates(f).at("Register Student")) << names[i];
  }
  // Phone values are encoded too.
  ASSERT_EQ(send("01 0&x", "mark"), 200);
  // The space inside the phone is kept here, unlike in the numbers read from the admins file.
  EXPECT_EQ(queryOf(server.requests().back().target)[0].second, "201 0&x");
}

TEST_F(GatewayRequestTest, AddsNoHeadersOfItsOwn) {
  writeSettings(settingsText(server.port()));
  ASSERT_EQ(send("0100", "mark"), 200);
  ASSERT_EQ(server.requests().size(), 1u);
  const Request& r = server.requests()[0];
  // What Qt sends for every plain GET; nothing else, no body.
  const std::vector<std::string> standard = {"host", "connection", "accept-encoding",
                                             "accept-language", "user-agent"};
  // Only host is required. The other names in the list may be absent, but a name outside it fails
  // the loop below.
  EXPECT_NE(std::find(r.headerNames.begin(), r.headerNames.end(), "host"), r.headerNames.end());
  for (const std::string& name : r.headerNames) {
    EXPECT_NE(std::find(standard.begin(), standard.end(), name), standard.end()) << name;
  }
}

TEST_F(GatewayRequestTest, ReturnsTheGatewaysStatusWhateverItIs) {
  writeSettings(settingsText(server.port()));
  // The address points back to this same server, so following the 302 would be recorded as a fifth
  // request.
  server.extraResponseHeaders =
      "Location: http://127.0.0.1:" + QByteArray::fromStdString(server.port()) + "/elsewhere\r\n";
  for (int status : {200, 500, 404, 302}) {
    server.status = status;
    EXPECT_EQ(send("0100", "Sell Code"), status);
  }
  EXPECT_EQ(server.requests().size(), 4u);  // the redirect was not followed
}

TEST_F(GatewayRequestTest, UnreachableOrUnparsableGatewayGivesZero) {
  // Opening and closing a listener yields a port number on which nothing answers any more.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const std::string closedPort = std::to_string(closed.serverPort());
  closed.close();

  // Three different failures with one result: a refused connection, a port that is no number, and
  // a host with a space in it. The last one names the live server's port, so the check below would
  // notice a request that got through.
  for (const std::string& settings : {settingsText(closedPort), settingsText("not-a-port"),
                                      std::string("127.0.0 .1TessarEncoding") + server.port() +
                                          "TessarEncodingsendTessarEncodingN"}) {
    writeSettings(settings);
    EXPECT_EQ(send("0100", "Return Book"), 0) << settings;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(GatewayRequestTest, SettingsWithAFinalLineBreakSendTheSameRequest) {
  writeSettings(settingsText(server.port()));
  EXPECT_EQ(send("0100", "Attend To Room"), 200);
  writeSettings(settingsText(server.port()) + "\n");
  EXPECT_EQ(send("0100", "Attend To Room"), 200);
  ASSERT_EQ(server.requests().size(), 2u);
  // The branch is part of the message, so a line break left on it would make the second target
  // differ.
  EXPECT_EQ(server.requests()[0].target, server.requests()[1].target);
}

TEST_F(GatewayRequestTest, AGatewayThatNeverAnswersGivesZeroAfterTheLimit) {
  writeSettings(settingsText(server.port()));
  server.silent = true;
  // Kept in a variable because the limit is set on this object; the fixture's send() would use a
  // new one without it.
  Gateway g = gateway();
  g.setTimeout(300);
  std::optional<int> result;
  g.sendMessage("0100", "mark", "T", "1", "N", "", [&](int status) { result = status; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, 0);
  // The request did reach the server, so the 0 comes from the missing answer and not from a failed
  // connection. It was also sent only once.
  EXPECT_EQ(server.requests().size(), 1u);

  // Without the reset the wait below would end at once on the earlier 0.
  result.reset();
  g.sendReport(g.readSettings(), "0100", "t", "r.pdf", [&](int status) { result = status; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, 0);
}

TEST_F(GatewayRequestTest, NothingGoesToAnEmptyPhone) {
  writeSettings(settingsText(server.port()));
  // A phone of spaces only counts as empty. The caller still gets a result of 0 through the
  // callback, not an exception.
  for (const std::string phone : {"", "  "}) {
    EXPECT_EQ(send(phone, "Attend To Room"), 0) << "'" << phone << "'";
    std::optional<int> result;
    gateway().sendReport(gateway().readSettings(), phone, "t", "r.pdf",
                         [&](int status) { result = status; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, 0);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(GatewayRequestTest, UnusableSettingsOrKindFailBeforeAnyRequest) {
  bool called = false;
  // A send that throws must not also report a result, or its caller would handle one failure
  // twice.
  const auto mustNotRun = [&](int) { called = true; };
  // Missing file.
  EXPECT_THROW(gateway().sendMessage("0100", "mark", "T", "1", "N", "", mustNotRun), DeskError);
  // Three items naming a live gateway.
  writeSettings("127.0.0.1TessarEncoding" + server.port() + "TessarEncodingsend");
  EXPECT_THROW(gateway().sendMessage("0100", "mark", "T", "1", "N", "", mustNotRun), DeskError);
  // A kind with no text.
  writeSettings(settingsText(server.port()));
  // The settings are complete by now, so only the unknown kind can cause this error.
  EXPECT_THROW(gateway().sendMessage("0100", "Welcome", "T", "1", "N", "", mustNotRun),
               DeskError);

  // A message sent afterwards is the only one the gateway ever sees.
  EXPECT_EQ(send("0199", "mark"), 200);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(queryOf(server.requests()[0].target)[0].second, "20199");
  // Checked at the end because the send above has run the event loop, giving a late callback its
  // chance to appear.
  EXPECT_FALSE(called);
}

TEST_F(GatewayRequestTest, OverlappingMessagesEachGetTheirResult) {
  writeSettings(settingsText(server.port()));
  std::map<int, int> results;
  for (int i = 0; i < 4; ++i) {
    // i is captured by value, as each callback needs its own number after the loop has moved on.
    gateway().sendMessage("010" + std::to_string(i), "Attend To Room", "T", "1", "N", "",
                          [&results, i](int status) { results[i] = status; });
  }
  // The map reaches four entries only when all four callbacks have run, each under its own key.
  ASSERT_TRUE(waitUntil([&] { return results.size() == 4; }));
  for (const auto& [i, status] : results) EXPECT_EQ(status, 200) << i;
  std::vector<std::string> phones;
  for (const Request& r : server.requests()) phones.push_back(queryOf(r.target)[0].second);
  // The messages overlap, so their order of arrival is not fixed; sorting leaves only the question
  // whether each came exactly once.
  std::sort(phones.begin(), phones.end());
  EXPECT_EQ(phones, (std::vector<std::string>{"20100", "20101", "20102", "20103"}));
}

TEST_F(GatewayRequestTest, ReportGoesToTheMediaPathWithItsThreeValues) {
  writeSettings(settingsText(server.port()));
  const Gateway g = gateway();
  const GatewaySettings settings = g.readSettings();
  // This free function takes the total as an argument, while the member of the same name looks it
  // up.
  const std::string text = adminReportText("North Branch", "150.0");
  std::optional<int> result;
  g.sendReport(settings, "01001234567", text, "report 09-03-2024.pdf",
               [&](int status) { result = status; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, 200);

  ASSERT_EQ(server.requests().size(), 1u);
  const Request& r = server.requests()[0];
  EXPECT_EQ(r.method, "GET");
  // The settings name the path "send"; the report is expected under "/sendMedia".
  EXPECT_EQ(pathOf(r.target), "/sendMedia");
  EXPECT_EQ(queryOf(r.target),
            (std::vector<std::pair<std::string, std::string>>{
                {"phone", "201001234567"}, {"message", text}, {"media", "report 09-03-2024.pdf"}}));
}

TEST_F(GatewayRequestTest, ReportToAClosedGatewayGivesZero) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // No settings file is written in this test: sendReport works from the settings it is handed.
  const GatewaySettings settings{"127.0.0.1", std::to_string(closed.serverPort()), "send", ""};
  closed.close();
  std::optional<int> result;
  gateway().sendReport(settings, "0100", "t", "r.pdf", [&](int status) { result = status; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, 0);
}

TEST_F(GatewayRequestTest, SendWhatsappWalksTodaysLedgerWithoutSending) {
  writeSettings(settingsText(server.port()));
  Variables v;
  Student known;
  known.name = "Mona Adel";
  known.phone = "0100";
  known.parrentPhone = "0111";
  known.cardId = "1234";
  // Stored under the phone, whereas the history entries name the student by card id, "1234".
  v.students.put(store::Key("0100"), store::Value::of(known));
  // Neither this value nor the "broken" entry below is a record of the expected type, and the id
  // 9999 belongs to no student. The walk has to get past all of them and still report that it is
  // done.
  v.students.put(store::Key("0101"), store::Value("not a student"));
  HistoryPack found;
  found.category = "Attend To Room";
  found.studentId = "1234";
  HistoryPack missing = found;
  missing.studentId = "9999";
  v.todayhistory.put(store::Key("3-5-7"), store::Value::of(found));
  v.todayhistory.put(store::Key("3-5-8"), store::Value::of(missing));
  v.todayhistory.put(store::Key("3-5-9"), store::Value("broken"));

  bool done = false;
  gateway().sendWhatsapp([&] { done = true; });
  EXPECT_FALSE(done);  // reported on the event loop, after the walk
  ASSERT_TRUE(waitUntil([&] { return done; }));

  // A message sent afterwards is the only one the gateway ever sees.
  EXPECT_EQ(send("0199", "mark"), 200);
  // The single request is the one from send() just above, so the walk itself made none, not even
  // for the entry whose student was found.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace ordavo
