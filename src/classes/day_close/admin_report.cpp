/*
 * Builds the administrators' PDF for one day in two stages. AdminReport::gather reads the open
 * boxes, the pictures and the font into a DayReport, sorting today's entries into given-back,
 * book, workspace and other lines. AdminReport::write then draws from that DayReport alone,
 * without touching a box, so it can run in the background while the boxes change. Drawing goes
 * through Document, which needs begin() to succeed before a section is drawn and end() before the
 * bytes are used. Each line carries its money twice, as the text shown and as the number the
 * totals add up.
 */
#include "classes/day_close/admin_report.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>
#include <iostream>
#include <optional>

#include "adapters/records.h"
#include "classes/accounts/accounts.h"
#include "classes/common/decimal_text.h"
#include "classes/common/variables.h"
#include "classes/day/book_return.h"
#include "classes/day/history_workbook.h"
#include "classes/day/ledger_order.h"
#include "classes/files/report_files.h"

namespace ordavo {

namespace {

using store::Key;
using store::Value;

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The family of the font file at `path`, loaded once per process; "" when it
// cannot be loaded.
QString loadFont(const QString& path) {
  static QMutex mutex;
  static QHash<QString, QString> loaded;
  // The lock is held to the end, so two threads asking for the same font can't both register it or
  // change the hash at once.
  QMutexLocker lock(&mutex);
  if (auto it = loaded.find(path); it != loaded.end()) return *it;
  const int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) return {};
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return {};
  // Only a success is remembered; a font that failed to load is tried again at the next call.
  loaded.insert(path, families.first());
  return families.first();
}

// An amount as a number; texts that are not numbers count as nothing, said
// on the console, so one bad entry does not take the rest of its section.
double amountOf(const std::string& text, const char* where) {
  if (auto v = parseDecimal(text)) return *v;
  std::cerr << where << ": \"" << text << "\" is not an amount; counted as 0" << std::endl;
  return 0;
}

// Flips the sign of an amount as text, so its digits stay as they were written: " 12.5 " gives
// "-12.5", "+4" gives "-4" and "-3" gives "3". Only spaces are trimmed.
QString negated(const std::string& share) {
  std::string s = share;
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  if (!s.empty() && s[0] == '-') return q(s.substr(1));
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  return QStringLiteral("-") + q(s);
}

// The text stored under "username" in the entry's user map; empty when the entry has no user, or
// when that name is absent or not a text.
std::string userOf(const HistoryPack& h) {
  if (!h.user) return {};
  for (const auto& [k, v] : *h.user) {
    if (k.isText() && k.asText() == "username" && v.isText()) return v.asText();
  }
  return {};
}

// Splits on " | " with its spaces, so a bare "|" stays inside a part. "Chair | A | 2" gives three
// parts. The result has at least one part, even for an empty text, and gather relies on that when
// it reads parts[0].
std::vector<std::string> splitParts(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(" | ", start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 3;
  }
}

// ------------------------------------------------------------ layout

constexpr double kRowHeight = 20;
// Sizes here are in the painter's units, which begin() makes one point each, so an 11 high font
// sits in a 20 point row.
constexpr int kCellFont = 11;
constexpr int kTitleFont = 20;
constexpr double kBorder = 0.6;

// `arabic` only sets the cell's text against the right edge; the font and the reading direction
// are chosen in Document::text.
struct Cell {
  QString text;
  bool arabic = false;
  bool bold = false;
};
using TableRow = std::vector<Cell>;

// Draws the sections one after another on a single painter. It holds references to the writer and
// the report, so both must outlive it. Each section starts its own page through newPage().
class Document {
 public:
  Document(QPdfWriter& pdf, const DayReport& r) : pdf_(pdf), r_(r) {}

  bool begin() {
    if (!painter_.begin(&pdf_)) return false;
    // Draw in points, whatever the writer's resolution.
    const double scale = pdf_.resolution() / 72.0;
    // A writer at 1200 dots per inch gives a scale of 16.67, so a length of 20 below is 20 points
    // at any resolution.
    painter_.scale(scale, scale);
    // The area inside the margins. For A4 with 20 mm on each side it is about 482 by 728 points,
    // and 0,0 is its top left corner.
    const QSizeF area = pdf_.pageLayout().paintRectPoints().size();
    width_ = area.width();
    height_ = area.height();
    return true;
  }
  bool end() { return painter_.end(); }

  void summaryPage();
  void attendance();
  // Rows 20 to a page, each page with its title, the header, the page's
  // rows and the running total.
  void pagedSection(const QString& title, double spaceAfterTitle, const TableRow& header,
                    const std::vector<double>& widths, const std::vector<bool>& arabicColumns,
                    const std::vector<DayReport::Line>& lines, int totalBlanksArabic, int fontPx);
  void cashCount();

 private:
  void newPage() {
    // The writer already has a first page when painting begins; asking for one before the first
    // section would leave a blank sheet in front.
    if (started_) pdf_.newPage();
    started_ = true;
  }
  // Arabic letters in any cell come from the bundled Arabic font; letters
  // it lacks fall back to DejaVu Sans.
  QFont font(bool bold, int px) const {
    QFont f;
    f.setFamilies({r_.arabicFamily, QStringLiteral("DejaVu Sans")});
    // A pixel size is counted in the painter's scaled units. A point size would be converted with
    // the writer's resolution and then scaled a second time.
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
  }
  double title(const QString& text, double y);
  void text(const QRectF& rect, const QString& s, bool bold, int px, Qt::Alignment align);
  double table(double y, const std::vector<double>& widths, const std::vector<TableRow>& rows, int px);

  QPdfWriter& pdf_;
  const DayReport& r_;
  QPainter painter_;
  double width_ = 0;
  double height_ = 0;
  bool started_ = false;
};

void Document::text(const QRectF& rect, const QString& s, bool bold, int px, Qt::Alignment align) {
  // A text too wide for its place is set a little smaller, then shortened.
  QFont f = font(bold, px);
  // The floor is three quarters of the size in whole numbers: 11 may go down to 8, and 7 down to
  // 5. The loop stops at the first size that fits.
  for (int smaller = px - 1; smaller >= px * 3 / 4 && QFontMetricsF(f).horizontalAdvance(s) > rect.width();
       --smaller) {
    f = font(bold, smaller);
  }
  painter_.setFont(f);
  // Leaves the text as it is when it fits; otherwise cuts its end and adds an ellipsis, so it
  // can't run into the next cell.
  const QString shown = QFontMetricsF(f).elidedText(s, Qt::ElideRight, rect.width());
  QTextOption option(align | Qt::AlignVCenter);
  option.setWrapMode(QTextOption::NoWrap);
  // Taken from the text itself, so an Arabic name mixed with digits or Latin letters is laid out
  // from the right, whichever edge it is aligned to.
  option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  painter_.drawText(rect, shown, option);
}

// Draws the title across the full width and returns the y just below it, where the caller adds its
// own gap.
double Document::title(const QString& s, double y) {
  const double h = QFontMetricsF(font(false, kTitleFont)).height();
  painter_.setPen(Qt::black);
  text(QRectF(0, y, width_, h), s, false, kTitleFont, Qt::AlignLeft | Qt::AlignAbsolute);
  return y + h;
}

// `widths` are shares of the page width and should add up to 1. A box is drawn for each width even
// when the row has fewer cells, while cells beyond the widths are not drawn. Nothing here breaks
// pages: the caller passes only as many rows as fit. Returns the y below the last row.
double Document::table(double y, const std::vector<double>& widths, const std::vector<TableRow>& rows,
                       int px) {
  painter_.setPen(QPen(Qt::black, kBorder));
  for (const TableRow& row : rows) {
    double x = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const double w = widths[c] * width_;
      const QRectF cell(x, y, w, kRowHeight);
      painter_.setBrush(Qt::NoBrush);
      painter_.drawRect(cell);
      if (c < row.size() && !row[c].text.isEmpty()) {
        // AlignAbsolute keeps left and right as the page's own sides; without it a right-to-left
        // text would have them swapped.
        const Qt::Alignment align =
            Qt::AlignAbsolute | (row[c].arabic ? Qt::AlignRight : Qt::AlignLeft);
        text(cell.adjusted(3, 0, -3, 0), row[c].text, row[c].bold, px, align);
      }
      x += w;
    }
    y += kRowHeight;
  }
  return y;
}

void Document::summaryPage() {
  newPage();
  painter_.setPen(Qt::black);
  // The logo, the title and the maker's picture on a black rounded card,
  // spread across the width, 100 high.
  constexpr double kPictureHeight = 100;
  double logoWidth = 0;
  if (!r_.logo.isNull()) {
    // The width that makes the picture 100 high, but at most a third of the page; the height then
    // follows from the width to keep the proportions. On a 482 wide page a 400 by 200 logo would
    // be 200 wide, is held to about 161, and so is about 80 high and centred in the 100.
    logoWidth = std::min(kPictureHeight * r_.logo.width() / r_.logo.height(), width_ / 3);
    const double h = logoWidth * r_.logo.height() / r_.logo.width();
    painter_.drawImage(QRectF(0, (kPictureHeight - h) / 2, logoWidth, h), r_.logo);
  }
  double makerWidth = 0;
  if (!r_.maker.isNull()) {
    makerWidth = std::min(kPictureHeight * r_.maker.width() / r_.maker.height(), width_ / 3);
    const double h = makerWidth * r_.maker.height() / r_.maker.width();
    // The card keeps the full 100 even when the picture had to shrink, so black shows above and
    // below it.
    const QRectF card(width_ - makerWidth, 0, makerWidth, kPictureHeight);
    QPainterPath rounded;
    rounded.addRoundedRect(card, 20, 20);
    painter_.fillPath(rounded, Qt::black);
    painter_.drawImage(QRectF(card.left(), (kPictureHeight - h) / 2, makerWidth, h), r_.maker);
  }
  // The title gets what the two pictures leave between them; a picture that is null leaves its
  // width at 0 and its room to the title.
  text(QRectF(logoWidth, 0, width_ - logoWidth - makerWidth, kPictureHeight),
       QStringLiteral("Summary of ") + r_.date, false, kTitleFont, Qt::AlignHCenter);

  // Six lines: each label at the left edge, its value below at the right.
  const double line = QFontMetricsF(font(false, kTitleFont)).height();
  double y = kPictureHeight + 20;
  const std::pair<QString, QString> lines[] = {{QStringLiteral("USER :"), r_.username},
                                               {QStringLiteral("Signin Time: "), r_.signinTime},
                                               {QStringLiteral("Logout Time: "), r_.logoutTime}};
  for (const auto& [label, value] : lines) {
    text(QRectF(0, y, width_, line), label, false, kTitleFont, Qt::AlignLeft | Qt::AlignAbsolute);
    y += line + 10;
    text(QRectF(0, y, width_, line), value, false, kTitleFont, Qt::AlignRight | Qt::AlignAbsolute);
    y += line + 10;
  }
  y += 20;
  text(QRectF(0, y, width_, line), QStringLiteral("Total Earnings: ") + r_.total, false, kTitleFont,
       Qt::AlignHCenter);
}

void Document::attendance() {
  if (r_.sessions.empty()) return;
  const std::vector<double> widths = {0.37, 0.25, 0.21, 0.17};
  const TableRow header = {{QStringLiteral("Teacher Name"), false, true},
                           {QStringLiteral("Stage"), false, true},
                           {QStringLiteral("Students Count"), false, true},
                           {QStringLiteral("Total"), false, true}};
  std::vector<TableRow> gathered = {header};
  // Pages are filled by height: 30 a row, a page once past 800 (27 rows,
  // then 26); the rows left go on a last page under the title.
  double height = 0;
  for (const DayReport::Session& s : r_.sessions) {
    gathered.push_back({{s.teacherName, true}, {s.stage}, {s.studentsCount}, {s.total}});
    height += 30;
    if (height > 800) {
      newPage();
      table(0, widths, gathered, kCellFont);
      gathered = {header};
      // The header repeated on the new page is counted as a row here, which is why later pages
      // take 26 sessions and the first takes 27.
      height = 30;
    }
  }
  // Only the header is left when the sessions filled their pages exactly, as 27 do; no further
  // page is made then.
  if (gathered.size() > 1) {
    newPage();
    const double y = title(QStringLiteral("Attendance"), 0) + 10;
    table(y, widths, gathered, kCellFont);
  }
}

void Document::pagedSection(const QString& titleText, double spaceAfterTitle, const TableRow& header,
                            const std::vector<double>& widths, const std::vector<bool>& arabicColumns,
                            const std::vector<DayReport::Line>& lines, int totalBlanksArabic,
                            int fontPx) {
  // Declared outside the page loop, so each page's total includes the pages before it. With 45
  // lines the pages hold 20, 20 and 5 rows, and the last total covers all 45. With no lines there
  // is no page at all.
  double running = 0;
  for (std::size_t first = 0; first < lines.size(); first += 20) {
    newPage();
    std::vector<TableRow> rows = {header};
    const std::size_t last = std::min(lines.size(), first + 20);
    for (std::size_t i = first; i < last; ++i) {
      TableRow row;
      for (std::size_t c = 0; c < lines[i].cells.size(); ++c) {
        // Columns past the end of `arabicColumns` are set left, so an empty list means the whole
        // table is.
        row.push_back({lines[i].cells[c], c < arabicColumns.size() && arabicColumns[c]});
      }
      row.push_back({lines[i].income});
      rows.push_back(std::move(row));
      // Adds the number, not the text shown beside it; an income text that could not be read
      // appears as written but adds 0.
      running += lines[i].amount;
    }
    TableRow total = {{QStringLiteral("Total: "), totalBlanksArabic > 0}};
    for (std::size_t c = 1; c + 1 < widths.size(); ++c) {
      // Fills the columns between the label and the sum so that the sum lands under the income:
      // five widths need blanks at 1, 2 and 3. Empty cells get no text, so `totalBlanksArabic`
      // shows only in the side the label is set to.
      total.push_back({QString(), static_cast<int>(c) <= totalBlanksArabic});
    }
    total.push_back({q(formatDecimal(running))});
    rows.push_back(std::move(total));
    const double y = title(titleText, 0) + spaceAfterTitle;
    table(y, widths, rows, fontPx);
  }
}

// Makes a bold, left-set header. The texts are read as Latin-1, so Arabic headers can't be passed
// this way.
TableRow headerRow(std::initializer_list<const char*> texts) {
  TableRow row;
  for (const char* t : texts) row.push_back({QString::fromLatin1(t), false, true});
  return row;
}

// The drawer's count, then the money given back today with its total;
// rows past the first page go on pages of their own under the same title.
void Document::cashCount() {
  // The list of money given back belongs to this page too, so without a count neither is drawn.
  if (!r_.cash) return;
  const CashCount& c = *r_.cash;
  newPage();
  double y = title(QStringLiteral("Cash count"), 0) + 10;
  const double line = QFontMetricsF(font(false, 14)).height() + 6;
  const std::pair<QString, QString> figures[] = {
      {QStringLiteral("Expected (today's earnings): "), q(c.expected)},
      {QStringLiteral("Counted: "), c.counted ? q(c.amount) : QStringLiteral("Not counted")},
      {QStringLiteral("Difference: "), c.counted ? q(c.difference) + QStringLiteral("  (") + q(cashVerdict(c)) +
                                                      QStringLiteral(")")
                                                : QStringLiteral("Not counted")},
      {QStringLiteral("Closed by: "), q(c.user)},
      {QStringLiteral("Closed at: "), q(c.time)}};
  for (const auto& [label, value] : figures) {
    text(QRectF(0, y, width_, line), label + value, false, 14, Qt::AlignLeft | Qt::AlignAbsolute);
    y += line;
  }
  y += 10;
  y = title(QStringLiteral("Money given back"), y) + 6;
  const std::vector<double> widths = {0.14, 0.2, 0.3, 0.18, 0.18};
  const TableRow header = headerRow({"Time", "User", "Kind", "Student ID", "Amount"});
  std::vector<TableRow> rows = {header};
  double sum = 0;
  for (const DayReport::Line& l : r_.givenBack) {
    TableRow row;
    // An Arabic name is set to the right, as the Arabic cells are.
    for (const QString& cell : l.cells) row.push_back({cell, cell.isRightToLeft()});
    row.push_back({l.income});
    rows.push_back(std::move(row));
    sum += l.amount;
    // Looks one row ahead, so the total still fits if this was the last line. With the table at
    // 200 on a 728 high page, it is drawn once it has 26 rows, ending at 720. The line just added
    // is already in it, so the new page restarts with the header alone, while `sum` runs on.
    if (y + kRowHeight * static_cast<double>(rows.size() + 1) > height_) {
      table(y, widths, rows, kCellFont);
      newPage();
      y = title(QStringLiteral("Cash count"), 0) + 10;
      rows = {header};
    }
  }
  rows.push_back({{QStringLiteral("Total: "), false, true}, {}, {}, {}, {q(formatDecimal(sum))}});
  table(y, widths, rows, kCellFont);
}

}  // namespace

// Paths beginning with ":/" are Qt resources built into the program, so the report doesn't depend
// on files in the work folder.
ReportAssets ReportAssets::bundled() {
  return {QStringLiteral(":/assets/velmora.jpg"), QStringLiteral(":/assets/tessar.png"),
          QStringLiteral(":/assets/fonts/Noto_Sans_Arabic/static/NotoSansArabic-Regular.ttf")};
}

AdminReport::AdminReport(Clock clock, ReportAssets assets)
    : clock_(std::move(clock)), assets_(std::move(assets)) {}

std::string AdminReport::fileName(const QString& date) {
  return "report of " + date.toStdString() + ".pdf";
}

// Reads the boxes as they stand, so it must run before the day is moved: SaveAndClear::run calls
// it ahead of moveDay, which empties today's boxes. Throws DeskError when a picture or the font
// can't be loaded; missing user, sign-in or total values only leave their defaults.
DayReport AdminReport::gather() const {
  DayReport r;
  // The assets first: without them there is no document.
  const std::string missing = "The report could not be made";
  r.logo = QImage(assets_.logo);
  if (r.logo.isNull()) throw DeskError(missing, "the logo " + assets_.logo.toStdString() + " cannot be read");
  r.maker = QImage(assets_.maker);
  if (r.maker.isNull()) {
    throw DeskError(missing, "the picture " + assets_.maker.toStdString() + " cannot be read");
  }
  r.arabicFamily = loadFont(assets_.font);
  if (r.arabicFamily.isEmpty()) {
    throw DeskError(missing, "the font " + assets_.font.toStdString() + " cannot be loaded");
  }

  const Variables v;
  const QDateTime now = clock_.now();
  r.date = Clock::dayMonthYear(now);
  if (const Value* user = v.settings.find(Key(kUser)); user && user->isMap()) {
    if (const Value* name = user->find("username")) r.username = q(cellOf(*name));
  }
  if (const Value* signin = v.settings.find(Key(kSigninTime))) r.signinTime = q(cellOf(*signin));
  r.logoutTime = formatSigninTime(now);
  const Value* total = v.total.find(Key(r.date.toStdString()));
  // The day's total is shown as stored, not added up from the lines below; a day with none, or
  // with a value that is not a text, shows "0".
  r.total = total && total->isText() ? q(total->asText()) : QStringLiteral("0");

  // The slash ends the date, so the prefix matches only keys of the form date, slash, stamp.
  const std::string prefix = r.date.toStdString() + "/";
  // Only today's sessions are read: the report box keeps every day for good
  // and is held in its file, so the other days are neither decoded nor kept.
  // They are listed in the order the sessions ended, which is the order
  // their records were written.
  struct Session {
    std::uint64_t writtenAt;
    std::string stamp;
    DayReport::Session row;
  };
  std::vector<Session> sessions;
  v.report.forEachWithPrefix(prefix, [&](const Key& key, const Value& value) {
    if (!value.isMap()) return;
    auto field = [&](const char* name) {
      const Value* f = value.find(name);
      return f ? q(cellOf(*f)) : QString();
    };
    // A session whose write position is unknown gets 0 and so sorts ahead of those with a known
    // one.
    sessions.push_back({v.report.writtenAt(key).value_or(0), key.asText(),
                        {field("Teacher Name"), field("Stage"), field("Students Count"), field("Total")}});
  });
  // Stable, so sessions with the same write position stay in the order the box gave them.
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const Session& a, const Session& b) { return a.writtenAt < b.writtenAt; });
  std::vector<std::string> stamps;
  for (const Session& s : sessions) stamps.push_back(s.stamp);
  // The result is positions in `stamps`. They also serve for `sessions` because the two were
  // filled in step, so `sessions` must not be reordered in between.
  for (std::size_t i : orderByTimeOfDay(stamps, GivenOrder::Written)) r.sessions.push_back(sessions[i].row);

  static const std::vector<std::string> kWorkspaceKinds = {"Workspace Room", "Chair", "Buy Package"};
  const std::vector<HistoryPack> today = entriesInTimeOrder(v.todayhistory);
  for (const HistoryPack& entry : today) {
    const HistoryPack* h = &entry;
    if (h->category == "Return Attend From Room" || h->category == "Return Book" || h->category == "Return Code") {
      // Lists the full price handed back. A returned book is also entered among the books below,
      // but with its share only: a price of 100 with a share of 15 shows 100 here and -15 there.
      r.givenBack.push_back({{q(h->time), q(userOf(*h)), q(h->category), q(h->studentId)}, q(h->price),
                             amountOf(h->price, "Cash count")});
    }
    if (h->category == "Sell Book" || h->category == "Return Book") {
      DayReport::Line line;
      line.cells = {q(h->bookTitle), q(h->teacher.name), q(h->bookStage), q(h->studentId)};
      if (h->category == "Sell Book") {
        line.income = q(h->price);
        line.amount = amountOf(h->price, "Books Selling");
      } else if (const auto share = bookReturnShare(*h, v)) {
        // A return gives back the share its sale brought, as the day's
        // total took it off; the entry itself keeps the book's price.
        line.income = negated(*share);
        // Keeps the number in step with the text: a share of "15" shows "-15" and takes 15 off the
        // running total. This relies on bookReturnShare giving a text that parseDecimal accepts.
        line.amount = -*parseDecimal(*share);
      } else {
        std::cerr << "Books Selling: the share of the return of " << h->bookTitle
                  << " is unknown; counted as 0" << std::endl;
        line.income = QStringLiteral("0");
      }
      r.books.push_back(std::move(line));
      // A book entry is finished here and never reaches the workspace test.
      continue;
    }
    const std::vector<std::string> parts = splitParts(h->category);
    // The kind must match exactly. Other categories, among them the room and code returns already
    // listed as given back, leave the loop here.
    if (std::find(kWorkspaceKinds.begin(), kWorkspaceKinds.end(), parts[0]) == kWorkspaceKinds.end()) {
      continue;
    }
    // Details ride in the category (kind | ... | duration | end | start |
    // price per hour) and the student id (name | ... | phone); a part
    // missing leaves its cell empty.
    const std::vector<std::string> client = splitParts(h->studentId);
    // Counts parts from 1, as the description above does. In "Chair | x | 2 | 17:00 | 15:00 | 20",
    // part 5 is the start 15:00 and part 4 the end 17:00, so the cells below are picked out of
    // order to match the table's header.
    auto part = [](const std::vector<std::string>& p, std::size_t n) {
      return n <= p.size() ? q(p[n - 1]) : QString();
    };
    DayReport::Line line;
    QString phone = part(client, 3);
    // Covers both a missing third part and an empty one.
    if (phone.isEmpty()) phone = QStringLiteral("Not Assigned Client");
    line.cells = {part(parts, 1), q(h->roomName), part(client, 1), phone,
                  part(parts, 5), part(parts, 4), part(parts, 3), part(parts, 6)};
    line.income = q(h->price);
    line.amount = amountOf(h->price, "Workspace Earnings");
    r.workspace.push_back(std::move(line));
  }

  const std::vector<HistoryPack> others = entriesInTimeOrder(v.otherTodayhistory);
  for (const HistoryPack& entry : others) {
    const HistoryPack* h = &entry;
    std::clog << h->category << " " << h->price << std::endl;
    // Unlike today's entries, these are not sorted by category: each one becomes a line.
    DayReport::Line line;
    line.cells = {q(h->category), q(h->stage), q(h->studentId)};
    line.income = q(h->price);
    line.amount = amountOf(h->price, "Other Earnings");
    r.others.push_back(std::move(line));
  }
  return r;
}

// Needs only the DayReport and the folder, which lets SaveAndClear::run call it in the background.
// Returns what writeIntoFolder gives for the finished file, and throws DeskError before anything
// is written when the drawing fails.
QString AdminReport::write(const DayReport& r, const QString& workDir) {
  // Drawn in memory, then written through the file module in one go.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failure is carried out of the block as text and thrown after it, once the painter and the
  // writer are gone.
  std::string problem;
  {
    // The writer lives only inside this block, so it has let go of the buffer before `bytes` is
    // read. Document is declared after it and destroyed first, so its painter never outlives the
    // writer it paints on.
    QPdfWriter pdf(&buffer);
    pdf.setTitle(QStringLiteral("Summary of ") + r.date);
    pdf.setCreator(QStringLiteral("Ordavo"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    Document doc(pdf, r);
    if (!doc.begin()) {
      problem = "the document could not be started";
    } else {
      doc.summaryPage();
      doc.attendance();
      // Each section's widths need one entry more than its lines have cells, for the income, in
      // the same order as the header. Here four cells and the income make five.
      doc.pagedSection(QStringLiteral("Books Selling"), 20,
                       headerRow({"Book Title", "Teacher Name", "Book Stage", "Student ID", "Income"}),
                       {0.25, 0.24, 0.21, 0.16, 0.14}, {true, true, true, false}, r.books, 2,
                       kCellFont);
      doc.pagedSection(QStringLiteral("Other Earnings"), 0,
                       headerRow({"Category", "Stage", "Student ID", "Income"}),
                       {0.34, 0.26, 0.2, 0.2}, {true, false, false}, r.others, 0, kCellFont);
      // Nine columns share the width, hence the smaller font of 7.
      doc.pagedSection(QStringLiteral("Workspace Earnings"), 0,
                       headerRow({"Category", "Room/Chair Name", "Client Name", "Client Phone",
                                  "Start Time", "End Time", "Duration", "Price Per Hour", "Income"}),
                       {0.11, 0.12, 0.13, 0.16, 0.09, 0.09, 0.09, 0.11, 0.1}, {}, r.workspace, 0, 7);
      doc.cashCount();
      // Finishing the painter completes the PDF; without it the bytes would not be a whole
      // document.
      if (!doc.end()) problem = "the document could not be finished";
    }
  }
  if (!problem.empty()) throw DeskError("Could not write " + safeFileName(fileName(r.date)), problem);
  return writeIntoFolder(workDir, fileName(r.date), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace ordavo
