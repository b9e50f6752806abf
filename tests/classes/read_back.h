// Reads what the reports write with tools nobody here wrote: workbooks with
// openpyxl, PDF documents with pdftotext, pdfinfo and qpdf.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <map>
#include <string>
#include <vector>

namespace ordavo::testing {

using Rows = std::vector<std::vector<std::string>>;

struct Workbook {
  std::vector<std::string> names;        // sheets in order
  std::map<std::string, Rows> sheets;    // empty cells read as ""
  const Rows& operator[](const std::string& name) const {
    static const Rows none;
    auto it = sheets.find(name);
    return it == sheets.end() ? none : it->second;
  }
};

// A python3 that can import openpyxl, or "" when there is none.
inline QString pythonWithOpenpyxl() {
  static const QString found = [] {
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
      QProcess p;
      p.start(candidate, {"-c", "import openpyxl"});
      if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
        return candidate;
      }
    }
    return QString();
  }();
  return found;
}

// The rows of a workbook's only sheet as openpyxl reads them, one JSON array
// per line (texts quoted, numbers bare as 115.0, empty cells null), after a first
// line with the sheet names.
inline std::vector<std::string> openpyxlRows(const QString& file) {
  QProcess p;
  p.start(pythonWithOpenpyxl(),
          {QStringLiteral("-c"),
           QStringLiteral("import json,sys,openpyxl\n"
                          "wb=openpyxl.load_workbook(sys.argv[1])\n"
                          "print(json.dumps(wb.sheetnames))\n"
                          "num=lambda v: float(v) if isinstance(v,(int,float)) and not isinstance(v,bool) else v\n"
                          "for r in wb.active.iter_rows(values_only=True): print(json.dumps([num(v) for v in r], ensure_ascii=False))\n"),
           file});
  p.waitForFinished(60000);
  if (p.exitCode() != 0) return {"openpyxl failed: " + p.readAllStandardError().toStdString()};
  std::vector<std::string> lines;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    lines.push_back(line.toStdString());
  return lines;
}

inline Workbook readWorkbook(const QString& path) {
  static const char* script =
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "out = {'names': wb.sheetnames, 'sheets': {}}\n"
      "for ws in wb.worksheets:\n"
      "    out['sheets'][ws.title] = [['' if v is None else str(v) for v in r]\n"
      "                               for r in ws.iter_rows(values_only=True)]\n"
      "print(json.dumps(out))\n";
  Workbook book;
  QProcess p;
  p.start(pythonWithOpenpyxl(), {"-c", script, path});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                  << p.readAllStandardError().toStdString();
    return book;
  }
  const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  for (const auto& n : doc["names"].toArray()) book.names.push_back(n.toString().toStdString());
  const QJsonObject sheets = doc["sheets"].toObject();
  for (auto it = sheets.begin(); it != sheets.end(); ++it) {
    Rows rows;
    for (const auto& r : it.value().toArray()) {
      std::vector<std::string> row;
      for (const auto& c : r.toArray()) row.push_back(c.toString().toStdString());
      // openpyxl pads rows to the sheet's width; trailing empty cells are
      // not part of what was written.
      while (!row.empty() && row.back().empty()) row.pop_back();
      rows.push_back(std::move(row));
    }
    book.sheets[it.key().toStdString()] = std::move(rows);
  }
  return book;
}

// Rows as read back: without trailing empty cells.
inline Rows trimmed(Rows rows) {
  for (auto& row : rows) {
    while (!row.empty() && row.back().empty()) row.pop_back();
  }
  return rows;
}

inline bool haveTool(const char* name) {
  return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Runs a tool; its standard output, or a failure.
inline std::string runTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000)) {
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return {};
  }
  if (exitCode) {
    *exitCode = p.exitCode();
  } else if (p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
  }
  return p.readAllStandardOutput().toStdString();
}

// The text of page `page` (from 1), or of the whole document with 0.
inline std::string pdfText(const QString& path, int page = 0) {
  QStringList args = {QStringLiteral("-layout")};
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  args << path << "-";
  return runTool(QStringLiteral("pdftotext"), args);
}

inline int pdfPages(const QString& path) {
  const std::string info = runTool(QStringLiteral("pdfinfo"), {path});
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

}  // namespace ordavo::testing
