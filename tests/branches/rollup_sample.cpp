// Writes roll-up workbooks for rollup_workbook_test.py to read: a throwaway
// cluster, two branches' days over the end of one month and the start of
// the next (one day missing), twelve teachers' book sales, and the built
// `ordavo-central report` run on them in the desk's language and in English.
// Prints one JSON object: the workbooks' paths and the days pushed.
// With --picture FILE it also draws the chart sheet's charts into a PNG, from
// the same tables and series the workbook holds (for the README, where no
// spreadsheet program is at hand to draw them).
// Exits 77 when the PostgreSQL server programs are not installed.
#include <QDate>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <iostream>
#include <optional>

#include "central_admin.h"
#include "classes/branches/server.h"
#include "pg_cluster.h"

namespace {

using namespace ordavo;

constexpr const char* kDb = "rollup";

// A teacher's name for each of twelve, one of them Arabic.
std::string teacherName(int i) {
  if (i == 7) return "مستر سامي";
  return "Teacher " + std::string(i < 10 ? "0" : "") + std::to_string(i);
}

CentralDay dayOf(const std::string& branch, const QDate& date, double total) {
  const std::string d = date.toString("yyyy-MM-dd").toStdString();
  CentralDay day{branch, d, QString::number(total, 'f', 2).toStdString(), d + " 21:00:00", {}};
  // Teacher i sells one book a day whose center share is 5 * i (teacher 3
  // at twice that: out of order by name), and one session's attendance.
  for (int i = 1; i <= 12; ++i) {
    const std::string share = std::to_string(i == 3 ? 70 : 5 * i);
    day.entries.push_back({"b-" + std::to_string(i), "Sell Book", "1007", "Mona Adel", teacherName(i), "First Prep",
                           share, share, "desk"});
  }
  day.entries.push_back({"a-1", "Attend To Room", "1007", "Mona Adel", teacherName(1), "First Prep", "50", "", "desk"});
  return day;
}

// A cell's value as a number, when it is one.
std::optional<double> valueOf(const SheetCell& c) {
  if (c.isNumber()) return c.number();
  return std::nullopt;
}

QString labelOf(const SheetCell& c, const std::string& format) {
  if (c.isDate()) {
    const SheetDate d = c.date();
    const QDate date(d.year, d.month, d.day);
    return date.toString(format == "yyyy-mm" ? "yyyy-MM" : "MM-dd");
  }
  return QString::fromStdString(c.text());
}

// One chart as a spreadsheet lays it out, near enough: title, value axis
// with grid lines, the series as lines, columns or bars, a legend below.
void drawChart(QPainter& p, const QRect& area, const WorkbookSheet& sheet, const SheetChart& chart) {
  static const QColor palette[] = {QColor("#1f77b4"), QColor("#ff7f0e"), QColor("#2ca02c"), QColor("#d62728"),
                                   QColor("#9467bd"), QColor("#8c564b")};
  p.fillRect(area, Qt::white);
  p.setBrush(Qt::NoBrush);
  p.setPen(QColor("#bbbbbb"));
  p.drawRect(area.adjusted(0, 0, -1, -1));
  QFont font = p.font();
  font.setPixelSize(16);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(area.left(), area.top() + 6, area.width(), 24), Qt::AlignCenter, QString::fromStdString(chart.title));
  font.setPixelSize(11);
  font.setBold(false);
  p.setFont(font);

  const auto& formats = sheet.layout.columnFormats;
  const std::string catFormat = chart.categoryColumn < formats.size() ? formats[chart.categoryColumn] : "";
  std::vector<QString> cats;
  std::vector<std::vector<std::optional<double>>> series;
  std::vector<QString> names;
  double lo = 0, hi = 0;
  for (std::size_t r = chart.firstRow; r <= chart.lastRow; ++r) {
    const WorkbookRow& row = sheet.rows[r];
    cats.push_back(labelOf(row.at(chart.categoryColumn), catFormat));
  }
  for (const std::size_t col : chart.valueColumns) {
    names.push_back(QString::fromStdString(sheet.rows[chart.headerRow].at(col).text()));
    std::vector<std::optional<double>> values;
    for (std::size_t r = chart.firstRow; r <= chart.lastRow; ++r) {
      const WorkbookRow& row = sheet.rows[r];
      values.push_back(col < row.size() ? valueOf(row[col]) : std::nullopt);
      if (values.back()) {
        lo = std::min(lo, *values.back());
        hi = std::max(hi, *values.back());
      }
    }
    series.push_back(std::move(values));
  }
  if (hi <= lo) hi = lo + 1;
  // Grid lines at 1, 2 or 5 times a power of ten, as spreadsheets choose.
  double step = std::pow(10.0, std::floor(std::log10((hi - lo) / 5)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if ((hi - lo) / (step * m) <= 5) {
      step *= m;
      break;
    }
  }
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  const int ticks = static_cast<int>(std::lround((hi - lo) / step));
  const bool bars = chart.kind == SheetChart::Kind::Bar;
  const QRect plot = area.adjusted(bars ? 110 : 60, 40, -20, -56);
  // The value axis: grid lines and their numbers.
  for (int t = 0; t <= ticks; ++t) {
    const double v = lo + (hi - lo) * t / ticks;
    const QString text = QLocale(QLocale::English).toString(v, 'f', 0);
    p.setPen(QColor("#dddddd"));
    if (bars) {
      const int x = plot.left() + plot.width() * t / ticks;
      p.drawLine(x, plot.top(), x, plot.bottom());
      p.setPen(Qt::black);
      p.drawText(QRect(x - 40, plot.bottom() + 2, 80, 14), Qt::AlignCenter, text);
    } else {
      const int y = plot.bottom() - plot.height() * t / ticks;
      p.drawLine(plot.left(), y, plot.right(), y);
      p.setPen(Qt::black);
      p.drawText(QRect(area.left(), y - 7, plot.left() - area.left() - 4, 14), Qt::AlignRight | Qt::AlignVCenter, text);
    }
  }
  const std::size_t n = cats.size();
  const auto along = [&](std::size_t i, double width) {  // the middle of category i
    return (i + 0.5) * width / static_cast<double>(n);
  };
  p.setPen(Qt::black);
  const std::size_t every = std::max<std::size_t>(1, n / 12);  // labels that fit
  for (std::size_t i = 0; i < n; ++i) {
    if (bars) {
      const int y = plot.top() + static_cast<int>(along(i, plot.height()));
      p.drawText(QRect(area.left() + 4, y - 7, plot.left() - area.left() - 8, 14), Qt::AlignRight | Qt::AlignVCenter, cats[i]);
    } else if (i % every == 0) {
      const int x = plot.left() + static_cast<int>(along(i, plot.width()));
      p.drawText(QRect(x - 30, plot.bottom() + 2, 60, 14), Qt::AlignCenter, cats[i]);
    }
  }
  p.setRenderHint(QPainter::Antialiasing);
  const double slot = (bars ? plot.height() : plot.width()) / static_cast<double>(n);
  for (std::size_t s = 0; s < series.size(); ++s) {
    const QColor color = palette[s % std::size(palette)];
    p.setPen(QPen(color, 2));
    p.setBrush(color);
    std::optional<QPointF> last;
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = series[s][i];
      if (!v) {
        last.reset();  // a gap, as the chart shows blanks
        continue;
      }
      const double share = (*v - lo) / (hi - lo);
      if (chart.kind == SheetChart::Kind::Line) {
        const QPointF pt(plot.left() + along(i, plot.width()), plot.bottom() - share * plot.height());
        if (last) p.drawLine(*last, pt);
        p.drawEllipse(pt, 3, 3);
        last = pt;
      } else {
        const double w = slot * 0.7 / series.size();
        const double at = i * slot + slot * 0.15 + s * w;
        if (bars) {
          p.drawRect(QRectF(plot.left(), plot.top() + at, share * plot.width(), w));
        } else {
          p.drawRect(QRectF(plot.left() + at, plot.bottom() - share * plot.height(), w, share * plot.height()));
        }
      }
    }
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::black);
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.topLeft());
  // The legend.
  int x = area.center().x() - static_cast<int>(names.size()) * 50;
  for (std::size_t s = 0; s < names.size(); ++s) {
    const QColor color = palette[s % std::size(palette)];
    p.fillRect(QRect(x, area.bottom() - 22, 12, 12), color);
    p.drawText(QRect(x + 16, area.bottom() - 24, 84, 16), Qt::AlignLeft | Qt::AlignVCenter, names[s]);
    x += 100;
  }
}

bool drawCharts(const WorkbookPlan& plan, const QString& file) {
  const WorkbookSheet& sheet = plan.sheets.back();
  const int w = 760, h = 340;
  QImage image(w, static_cast<int>(sheet.charts.size()) * h + 20, QImage::Format_RGB32);
  image.fill(QColor("#f3f3f3"));
  QPainter p(&image);
  for (std::size_t i = 0; i < sheet.charts.size(); ++i) {
    drawChart(p, QRect(20, 20 + static_cast<int>(i) * h, 720, 320), sheet, sheet.charts[i]);
  }
  p.end();
  return image.save(file);
}

int run(const QString& outDir, const QString& picture) {
  testing::PgCluster pg;
  if (!pg.unavailable().empty()) {
    std::cout << "Skipped: " << pg.unavailable() << '\n';
    return 77;
  }
  if (const std::string why = pg.start("-c fsync=off"); !why.empty()) {
    std::cerr << "The cluster did not start: " << why << '\n';
    return 1;
  }
  {
    central::Session admin(pg.conninfo());
    admin.query(std::string("CREATE DATABASE ") + kDb);
  }
  const std::string conninfo = pg.conninfo("", kDb);
  CentralStore(conninfo).init();
  QJsonArray pushed;
  {
    central::Session s(conninfo);
    central::addBranch(s, "North", "desk_north");
    central::addBranch(s, "South", "desk_south");
  }
  CentralStore store(conninfo);
  const QDate first(2026, 2, 25);
  for (int i = 0; i < 10; ++i) {
    const QDate date = first.addDays(i);
    struct Day {
      const char* branch;
      double total;
    };
    // North misses 2026-03-02; South sends from 2026-02-26 on, in thousands.
    for (const Day& d : {Day{"North", 100.5 + 10 * i}, Day{"South", 1000.25 + 125 * i}}) {
      if (std::string(d.branch) == "North" && date == QDate(2026, 3, 2)) continue;
      if (std::string(d.branch) == "South" && i == 0) continue;
      CentralDay day = dayOf(d.branch, date, d.total);
      QJsonObject seen{{"branch", d.branch}, {"date", date.toString(Qt::ISODate)}, {"total", d.total}};
      // North counts its drawer every other day, short by 5 or over by 2.5.
      if (std::string(d.branch) == "North" && i % 2 == 1) {
        const double difference = i % 4 == 1 ? -5 : 2.5;
        day.cash = {QString::number(d.total + difference, 'f', 2).toStdString(), day.total,
                    QString::number(difference, 'f', 2).toStdString(), "omar"};
        seen.insert("difference", difference);
      }
      store.push(day);
      pushed.append(seen);
    }
  }

  QJsonObject out{{"days", pushed}};
  for (const char* language : {"", "en"}) {
    const QString file = QDir(outDir).filePath(QStringLiteral("rollup-%1.xlsx").arg(*language ? language : "desk"));
    QStringList args{"report", "--conn", QString::fromStdString(conninfo), "--from", "2026-02-01", "--to",
                     "2026-03-31", "--out", file};
    if (*language) args << "--language" << language;
    QProcess tool;
    tool.start(QStringLiteral(ORDAVO_CENTRAL_EXE), args);
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
      std::cerr << "ordavo-central report failed: " << tool.readAllStandardError().toStdString() << '\n';
      return 1;
    }
    out[*language ? language : "desk"] = file;
  }
  if (!picture.isEmpty()) {
    central::Session s(conninfo);
    const WorkbookPlan plan = central::rollup(s, "2026-02-01", "2026-03-31", "", central::RollupSheets::All,
                                              Language::English);
    if (!drawCharts(plan, picture)) {
      std::cerr << "The picture could not be written\n";
      return 1;
    }
  }
  pg.stop();
  std::cout << QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  QString picture;
  if (args.size() == 4 && args[1] == "--picture") {
    picture = args[2];
  } else if (args.size() != 2) {
    std::cerr << "usage: rollup_sample [--picture FILE.png] OUT_DIR\n";
    return 2;
  }
  try {
    return run(args.back(), picture);
  } catch (const std::exception& e) {
    std::cerr << "rollup_sample: " << e.what() << '\n';
    return 1;
  }
}
