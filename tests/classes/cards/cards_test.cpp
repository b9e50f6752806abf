// Student cards: the card ids the counter gives out, the print run stored as
// one action, and the printed sheet read back the way a scanner reads it
// (pdftoppm, then zbarimg).
#include "classes/cards/cards.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "box_contents.h"
#include "classes/cards/card_print.h"
#include "classes/cards/card_sheet.h"
#include "classes/registry/management.h"
#include "data_folder_fixture.h"
#include "generated/l10n.h"
#include "gui_app.h"
#include "store/error.h"

namespace ordavo {
namespace {

using testing::commitsOf;
using testing::contentsOf;
using testing::unstoredBoxes;

Student student(const std::string& name, const std::string& phone, const std::string& cardId,
                const std::string& stage = "Third Prep") {
  Student s;
  s.name = name;
  s.phone = phone;
  s.parrentPhone = "0111" + phone.substr(4);
  s.stage = stage;
  s.branch = "2dby";
  s.assignDate = "04-01-2027";
  s.cardId = cardId;
  s.delayed = false;
  s.delayedAmount = std::string("0");
  return s;
}

std::string cardIdOf(const std::string& phone) { return storedStudent(phone)->cardId; }

class CardsTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    S::load(kAppLocale);
    DataFolderTest::SetUp();
  }
  void add(const Student& s) { Management().addStudent(s); }
  Cards cards{Clock::fixedAt(QDateTime(QDate(2027, 1, 4), QTime(10, 5, 3)))};
};

// -------------------------------------------------------------- the counter

struct CounterCase {
  const char* name;
  std::vector<std::string> held;      // card ids other students hold
  std::vector<std::string> expected;  // what three students without one get
};

TEST_F(CardsTest, theCounterNeverGivesAnIdAStudentHolds) {
  const CounterCase cases[] = {
      {"nothing held", {}, {"1001", "1002", "1003"}},
      {"the first held", {"1001"}, {"1002", "1003", "1004"}},
      {"gaps between held ids", {"1001", "1002", "1004", "1006"}, {"1003", "1005", "1007"}},
      // Activate compares card ids without their spaces: so does the counter.
      {"a held id with spaces", {" 10 01", "1002 "}, {"1003", "1004", "1005"}},
      {"ids of other forms", {"A1001", "01001", "1001.0"}, {"1001", "1002", "1003"}},
  };
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const store::Key& key : Variables().students.keys()) Management().deleteStudent(key.toString());
    Variables::dataStore().box(kCardsBox).clear();
    for (std::size_t n = 0; n < c.held.size(); ++n)
      add(student("Held " + std::to_string(n), "0100000000" + std::to_string(n), c.held[n]));
    const std::vector<std::string> phones = {"01200000001", "01200000002", "01200000003"};
    for (const std::string& phone : phones) add(student("New " + phone, phone, ""));
    EXPECT_EQ(cards.nextFreeCardId(), c.expected[0]);
    const PrintRun run = cards.issue(phones, "PDF");
    std::vector<std::string> given;
    for (const std::string& phone : phones) given.push_back(cardIdOf(phone));
    EXPECT_EQ(given, c.expected);
    ASSERT_EQ(run.cards.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(run.cards[i].cardId, c.expected[i]);
  }
}

TEST_F(CardsTest, theCounterGoesOnFromTheStoreAndSkipsIdsTypedSince) {
  add(student("Omar", "01000000001", ""));
  cards.issue({"01000000001"}, "PDF");
  EXPECT_EQ(cardIdOf("01000000001"), "1001");
  // Typed at Activate since: the counter passes over it.
  add(student("Mona", "01000000002", "1002"));
  add(student("Sami", "01000000003", ""));
  EXPECT_EQ(cards.nextFreeCardId(), "1003");
  // Reopened, the counter is where the store left it.
  store.reset();
  store = openDataStore(dir.path() + "/velmora", [](const std::string&) {});
  Variables::attach(store.get());
  // Omar's card goes back to the desk; his id is not given again.
  Management().deleteStudent("01000000001");
  cards.issue({"01000000003"}, "PDF");
  EXPECT_EQ(cardIdOf("01000000003"), "1003");
  EXPECT_EQ(cards.nextFreeCardId(), "1004");
}

// ---------------------------------------------------------- the print run

TEST_F(CardsTest, aPrintRunIsOneCommitWithTheIdsItGives) {
  add(student("Omar", "01000000001", "1500"));
  add(student("Mona", "01000000002", ""));
  add(student("Sami", "01000000003", ""));
  const testing::Contents before = contentsOf(*store);
  PrintRun run;
  EXPECT_EQ(commitsOf([&] { run = cards.issue({"01000000001", "01000000002", "01000000003"}, "cards-queue"); }), 1u);
  EXPECT_TRUE(unstoredBoxes(*store).empty());
  const testing::Contents after = contentsOf(*store);
  std::vector<std::string> changed;
  for (const auto& [box, keys] : after)
    if (before.at(box) != keys) changed.push_back(box);
  EXPECT_EQ(changed, (std::vector<std::string>{"cards", "students"}));
  EXPECT_EQ(run.target, "cards-queue");
  EXPECT_EQ(run.at, "04-01-2027 10:5:3");
  const std::vector<CardFace> expected = {{"01000000001", "Omar", "Third Prep", "1500"},
                                          {"01000000002", "Mona", "Third Prep", "1001"},
                                          {"01000000003", "Sami", "Third Prep", "1002"}};
  EXPECT_EQ(run.cards, expected);
  const std::vector<PrintRun> stored = cards.runs();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].number, run.number);
  EXPECT_EQ(stored[0].cards, expected);
}

TEST_F(CardsTest, aRunThatCannotBeMadeStoresNothing) {
  add(student("Mona", "01000000002", ""));
  const testing::Contents before = contentsOf(*store);
  // A student deleted while the dialog was open.
  EXPECT_EQ(commitsOf([&] { EXPECT_THROW(cards.issue({"01000000002", "01000000009"}, "PDF"), DeskError); }), 0u);
  EXPECT_THROW(cards.issue({}, "PDF"), DeskError);
  EXPECT_EQ(contentsOf(*store), before);
  EXPECT_EQ(cardIdOf("01000000002"), "");
}

TEST_F(CardsTest, whoHasAPrintedCard) {
  add(student("Omar", "01000000001", "1007"));
  add(student("Mona", "01000000002", "1003", "First Secondry"));
  add(student("Sami", "01000000003", ""));
  add(student("Hana", "01000000004", "1010"));
  // Card id order, as people count, those without one last.
  EXPECT_EQ(cards.studentsWithoutPrintedCard(),
            (std::vector<std::string>{"01000000002", "01000000001", "01000000004", "01000000003"}));
  EXPECT_EQ(cards.studentsOfStage("Third Prep"), (std::vector<std::string>{"01000000001", "01000000004", "01000000003"}));
  const PrintRun run = cards.issue(cards.studentsOfStage("Third Prep"), "PDF");
  EXPECT_TRUE(cards.hasPrintedCard("01000000003"));
  EXPECT_FALSE(cards.hasPrintedCard("01000000002"));
  EXPECT_EQ(cards.studentsWithoutPrintedCard(), (std::vector<std::string>{"01000000002"}));
  // A student given another card since needs that one printed.
  Student omar = *storedStudent("01000000001");
  omar.cardId = "2000";
  add(omar);
  EXPECT_EQ(cards.studentsWithoutPrintedCard(), (std::vector<std::string>{"01000000002", "01000000001"}));
  // A run taken back (not printed): its students are without a card again,
  // the ids it gave stay theirs.
  EXPECT_EQ(commitsOf([&] { cards.takeBack(run.number); }), 1u);
  EXPECT_EQ(cards.studentsWithoutPrintedCard().size(), 4u);
  EXPECT_EQ(cardIdOf("01000000003"), "1001");
}

// --------------------------------------------------------- the printed sheet

bool haveTool(const char* tool) { return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(); }

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// What zbarimg reads from each page of the PDF rendered at `dpi`: per page,
// each symbol as "CODE-128:1001" or "QR-Code:1001", sorted.
std::vector<std::vector<std::string>> scanned(const QString& pdf, int dpi) {
  const QString prefix = pdf + QStringLiteral(".page");
  run(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-png", pdf, prefix});
  QDir folder = QFileInfo(pdf).dir();
  QStringList pngs = folder.entryList({QFileInfo(prefix).fileName() + "*.png"}, QDir::Files, QDir::Name);
  std::vector<std::vector<std::string>> pages;
  for (const QString& png : pngs) {
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {"-q", folder.filePath(png)});
    p.waitForFinished(120000);
    std::vector<std::string> symbols;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
      symbols.push_back(line.toStdString());
    std::sort(symbols.begin(), symbols.end());
    pages.push_back(symbols);
  }
  return pages;
}

std::vector<std::string> bothCodes(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    out.push_back("CODE-128:" + id);
    out.push_back("QR-Code:" + id);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class PrintedSheetTest : public CardsTest {
 protected:
  void SetUp() override {
    CardsTest::SetUp();
    for (const char* tool : {"pdftoppm", "zbarimg", "pdfinfo"})
      if (!haveTool(tool)) GTEST_SKIP() << tool << " not available (poppler-utils, zbar-tools)";
  }
  QString work() const { return QString::fromStdString(dir.path()); }
};

// Ten students, Arabic names long and short among them, some with card ids
// of their own: one A4 sheet, and every barcode and QR code on it reads back
// as the card id it was printed for.
TEST_F(PrintedSheetTest, everyCardOfASheetOfTenScansAsItsId) {
  const char* const names[] = {"عمر خالد", "منى عادل", "سامي", "هناء محمود عبد الرحمن السيد", "Laila Hassan",
                               "يوسف إبراهيم", "مريم", "Karim Nabil Mostafa El-Sayed", "عبد الله مصطفى", "نور"};
  std::vector<std::string> phones;
  for (int i = 0; i < 10; ++i) {
    const std::string phone = "010000000" + std::to_string(10 + i);
    // Every third has a card already, one of them long, like a phone number.
    const std::string id = i == 3 ? "01099887766" : i % 3 == 0 ? std::to_string(2000 + i) : "";
    add(student(names[i], phone, id));
    phones.push_back(phone);
  }
  const PrintRun printed = cards.issue(phones, "PDF");
  std::vector<std::string> ids;
  for (const CardFace& c : printed.cards) ids.push_back(c.cardId);
  ASSERT_EQ(ids.size(), 10u);
  const QString pdf = writeCardsPdf(work(), cardsPdfName(printed), CardPages(printed.cards, CardLayout::A4Sheet));
  EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("cards 1 04-01-2027.pdf"));
  const QString info = run(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
  const auto pages = scanned(pdf, 300);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], bothCodes(ids));
}

// For a card printer: a page of the card's size per card, each scanning as
// its own id, also at a coarse resolution.
TEST_F(PrintedSheetTest, aCardPrinterGetsOneCardToAPage) {
  std::vector<std::string> phones;
  for (int i = 0; i < 3; ++i) {
    phones.push_back("0120000000" + std::to_string(i));
    add(student("طالب " + std::to_string(i), phones.back(), ""));
  }
  const PrintRun printed = cards.issue(phones, "PDF");
  const QString pdf = writeCardsPdf(work(), "cards.pdf", CardPages(printed.cards, CardLayout::CardPrinter));
  const QString info = run(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
  // 85.6 x 54 mm in points, as whole points.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+24[23](\\.\\d+)? x 153(\\.\\d+)? pts"))))
      << info.toStdString();
  for (int dpi : {300, 150}) {
    SCOPED_TRACE(dpi);
    const auto pages = scanned(pdf, dpi);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[i], bothCodes({printed.cards[i].cardId}));
  }
}

// A run whose cards cannot be printed is taken back: its students are still
// without a printed card, the ids it gave stay theirs, and a PDF that could
// not be written leaves nothing behind.
TEST_F(CardsTest, aRunThatCannotBePrintedIsTakenBack) {
  add(student("Mona", "01000000002", ""));
  add(student("Omar", "01000000001", "1500"));
  const std::vector<std::string> phones = {"01000000002", "01000000001"};
  struct Case {
    const char* name;
    CardTarget target;
  };
  const QString missing = QString::fromStdString(dir.path()) + "/no such folder";
  const Case cases[] = {
      {"a PDF into a folder that is not there", {CardLayout::A4Sheet, {}, missing, {}}},
      {"a queue that refuses the job",
       {CardLayout::CardPrinter, QStringLiteral("cards"), {},
        [](const QString&, const CardPages&) { throw DeskError("The cards were not printed on cards"); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(printCards(cards, phones, c.target), DeskError);
    EXPECT_TRUE(cards.runs().empty());
    EXPECT_EQ(cards.studentsWithoutPrintedCard(), (std::vector<std::string>{"01000000002", "01000000001"}));
    EXPECT_EQ(cardIdOf("01000000002"), "1001");
    EXPECT_FALSE(QFileInfo::exists(missing));
  }
  // The queue is handed the run's pages.
  std::vector<CardFace> sent;
  const PrintedCards printed = printCards(
      cards, phones,
      {CardLayout::CardPrinter, QStringLiteral("cards"), {}, [&](const QString& queue, const CardPages& pages) {
         EXPECT_EQ(queue, QStringLiteral("cards"));
         EXPECT_EQ(pages.pageCount(), 2);
         sent = pages.cards();
       }});
  EXPECT_EQ(printed.where, QStringLiteral("cards"));
  EXPECT_EQ(sent, printed.run.cards);
  EXPECT_EQ(cards.runs().size(), 1u);
  EXPECT_TRUE(cards.studentsWithoutPrintedCard().empty());
}

// A card id no barcode can hold is refused before anything is stored.
TEST_F(CardsTest, aCardIdNoBarcodeHoldsIsRefusedFirst) {
  add(student("Mona", "01000000002", ""));
  add(student("Sara", "01000000003", "١٠٠١"));
  const testing::Contents before = contentsOf(*store);
  EXPECT_NE(printRefusal({"01000000002", "01000000003"}), "");
  EXPECT_THROW(printCards(cards, {"01000000002", "01000000003"}, {CardLayout::A4Sheet, {}, QString::fromStdString(dir.path()), {}}),
               DeskError);
  EXPECT_EQ(contentsOf(*store), before);
}

TEST(CardIdRefusal, idsABarcodeCannotHold) {
  EXPECT_EQ(cardIdRefusal("1001"), "");
  EXPECT_EQ(cardIdRefusal("01099887766"), "");
  EXPECT_NE(cardIdRefusal(""), "");
  EXPECT_NE(cardIdRefusal("١٠٠١"), "");  // Arabic-Indic digits: no Code 128 for them
}

}  // namespace
}  // namespace ordavo
