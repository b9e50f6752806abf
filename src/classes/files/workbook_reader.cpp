/*
 * Turns the XML parts of a zipped workbook into rows of text cells. readexcel opens a Package,
 * follows its relationships to the workbook part and from there to the shared strings and the
 * worksheets, then has readSheet append each sheet's rows to one list. Shared strings are loaded
 * before the sheets because a cell of type "s" holds only an index into them. The cell budget is
 * passed by reference from sheet to sheet, so the limit holds for the workbook as a whole.
 */
#include "classes/files/workbook_reader.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

namespace ordavo {

namespace {

// What one part of a workbook may unpack to, and what a whole workbook may
// hold: far above any desk's list, far below what would exhaust the desk.
constexpr zip_uint64_t kMaxPartBytes = 256u << 20;
constexpr std::size_t kMaxCells = 4'000'000;

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Owns the open archive while the reader works. The handle sits in a unique_ptr, so a Package
// cannot be copied, and read closes its own entry handle before the archive can go.
class Package {
 public:
  explicit Package(const std::string& path) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) {
      zip_error_t e;
      zip_error_init_with_code(&e, error);
      // Copied into a string first: zip_error_fini releases the text that zip_error_strerror
      // returned.
      std::string why = zip_error_strerror(&e);
      zip_error_fini(&e);
      if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
        throw DeskError("The file is not a workbook (.xlsx)");
      throw DeskError("The file cannot be read: " + why);
    }
    zip_.reset(z);
  }

  bool has(const std::string& name) const { return zip_name_locate(zip_.get(), name.c_str(), 0) >= 0; }

  std::string read(const std::string& name) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_.get(), name.c_str(), 0, &st) != 0)
      throw DeskError("The workbook has no part " + name);
    // The declared size turns an oversized part away before unpacking starts. It may be absent, so
    // the loop below also counts the bytes really unpacked and stops at most one 64 KiB buffer
    // past the limit.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartBytes)
      throw DeskError("The workbook is too large to read");
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen(zip_.get(), name.c_str(), 0));
    if (!f) throw DeskError("The workbook part " + name + " cannot be read");
    std::string out;
    char buf[65536];
    for (;;) {
      const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
      if (n < 0) throw DeskError("The workbook part " + name + " is damaged");
      if (n == 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      if (out.size() > kMaxPartBytes) throw DeskError("The workbook is too large to read");
    }
    return out;
  }

 private:
  std::unique_ptr<zip_t, ZipCloser> zip_;
};

// Element names compared without their namespace prefix ("x:row" is "row").
std::string_view localName(const pugi::xml_node& n) {
  std::string_view name = n.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives a null node when nothing matches. pugixml lets a null node be searched too, so nested
// calls such as child(child(doc, "worksheet"), "sheetData") simply find nothing.
pugi::xml_node child(const pugi::xml_node& n, std::string_view name) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && localName(c) == name) return c;
  }
  return {};
}

template <class F>
void eachChild(const pugi::xml_node& n, std::string_view name, F f) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && localName(c) == name) f(c);
  }
}

// An attribute by local name ("r:id" matches "id" only when asked for with
// its prefix-free name and no plain attribute of that name exists).
std::string_view attribute(const pugi::xml_node& n, std::string_view name) {
  // The returned view points into the document, which must outlive it. If several prefixed
  // attributes share the local name, the last one wins; xmlns declarations are passed over because
  // they name a prefix, not a value.
  pugi::xml_attribute found;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    std::string_view an = a.name();
    if (an == name) return a.value();
    const auto colon = an.find(':');
    if (colon != std::string_view::npos && an.substr(colon + 1) == name && an.substr(0, colon) != "xmlns")
      found = a;
  }
  return found ? std::string_view(found.value()) : std::string_view();
}

pugi::xml_document parse(const Package& pkg, const std::string& name) {
  const std::string text = pkg.read(name);
  pugi::xml_document doc;
  // parse_ws_pcdata keeps text made of white space alone, so a shared string of one space is not
  // lost. load_buffer works on its own copy, so `text` may go when this returns.
  const pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!ok) throw DeskError("The workbook part " + name + " is not readable: " + ok.description());
  return doc;
}

// The text of an <si> or <is>: its <t>, or its runs' <t> joined; phonetic
// runs are left out.
std::string richText(const pugi::xml_node& n) {
  std::string out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (localName(c) == "t") {
      out += c.text().get();
    } else if (localName(c) == "r") {
      if (pugi::xml_node t = child(c, "t")) out += t.text().get();
    }
  }
  return out;
}

// A part name from a relationship target, relative to the folder of `from`.
std::string resolve(const std::string& from, std::string_view target) {
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  // For the package itself `from` is empty: rfind gives npos, npos + 1 wraps to 0 and the base is
  // empty. For "xl/workbook.xml" the base is "xl/", so "worksheets/sheet1.xml" becomes
  // "xl/worksheets/sheet1.xml" and "../a.xml" becomes "a.xml".
  std::string base = from.substr(0, from.rfind('/') + 1);
  std::string path = base + std::string(target);
  // Fold "dir/../" away.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name, standing for the package
// itself, gives "_rels/.rels".
std::string relsOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

// Relationship id -> (type, target part) of a part.
std::map<std::string, std::pair<std::string, std::string>> relationships(const Package& pkg,
                                                                         const std::string& part) {
  std::map<std::string, std::pair<std::string, std::string>> out;
  const std::string rels = relsOf(part);
  if (!pkg.has(rels)) return out;
  const pugi::xml_document doc = parse(pkg, rels);
  eachChild(child(doc, "Relationships"), "Relationship", [&](const pugi::xml_node& r) {
    out[std::string(attribute(r, "Id"))] = {std::string(attribute(r, "Type")),
                                            resolve(part, attribute(r, "Target"))};
  });
  return out;
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "BC12" -> column 55 (1-based), row 12; false when it is not a reference.
bool cellReference(std::string_view ref, std::size_t& column, std::size_t& row) {
  std::size_t i = 0, c = 0, r = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // Letters count in base 26 with A as 1 and no zero: B gives 2, then C gives 2 * 26 + 3 = 55.
    // `| 0x20` folds upper case to lower.
    c = c * 26 + static_cast<std::size_t>((ref[i] | 0x20) - 'a' + 1);
    // Checked at each letter, so a long run of letters stops before the count can overflow. "XFD"
    // gives 16384, the last column allowed.
    if (c > 16384) return false;
    ++i;
  }
  const std::size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    r = r * 10 + static_cast<std::size_t>(ref[i] - '0');
    if (r > 1048576) return false;
    ++i;
  }
  if (c == 0 || i == digits || i != ref.size() || r == 0) return false;
  column = c;
  row = r;
  return true;
}

// Reads a plain decimal number. The nine-digit limit keeps the value below 1,000,000,000, which
// fits even a 32-bit size_t; a sign, a space or empty text gives nullopt.
std::optional<std::size_t> indexOf(std::string_view text) {
  std::size_t n = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(ch - '0');
  }
  return n;
}

void readSheet(const Package& pkg, const std::string& part, const std::vector<std::string>& shared,
               std::vector<WorkbookRow>& out, std::size_t& cellBudget) {
  const pugi::xml_document doc = parse(pkg, part);
  const pugi::xml_node data = child(child(doc, "worksheet"), "sheetData");
  // Cells holding a value, by row (1-based), each row by column (1-based).
  std::map<std::size_t, std::map<std::size_t, std::string>> cells;
  std::size_t width = 0;
  std::size_t rowNumber = 0;
  eachChild(data, "row", [&](const pugi::xml_node& row) {
    const std::optional<std::size_t> given = indexOf(attribute(row, "r"));
    // A row may leave out its number, which then follows from the one before: after row 5 an
    // unnumbered row is 6. A number outside 1 to 1048576 is treated as left out.
    rowNumber = given && *given >= 1 && *given <= 1048576 ? *given : rowNumber + 1;
    std::size_t column = 0;
    eachChild(row, "c", [&](const pugi::xml_node& c) {
      std::size_t col = 0, r = 0;
      // Only the column is taken from the reference; the row comes from the enclosing row element.
      if (cellReference(attribute(c, "r"), col, r)) {
        column = col;
      } else {
        ++column;
      }
      const std::string_view type = attribute(c, "t");
      const pugi::xml_node v = child(c, "v");
      std::optional<std::string> value;
      if (type == "inlineStr") {
        if (pugi::xml_node is = child(c, "is")) value = richText(is);
      } else if (v) {
        const std::string text = v.text().get();
        if (type == "s") {
          const std::optional<std::size_t> index = indexOf(text);
          if (!index || *index >= shared.size())
            throw DeskError("A cell of " + part + " names a missing shared text");
          value = shared[*index];
        } else if (type == "b") {
          value = text == "1" || text == "true" ? "true" : "false";
        } else {
          value = text;  // numbers, formula texts, errors, dates: as written
        }
      }
      // A cell without a value must not widen the sheet or extend its last row. It has still
      // advanced `column`, so a following cell without a reference lands one further right.
      if (!value) return;
      cells[rowNumber][column] = std::move(*value);
      width = std::max(width, column);
    });
  });
  if (cells.empty()) return;
  const std::size_t last = cells.rbegin()->first;
  // Gaps are filled on output, so the cost is the full rectangle: values in A1 and C1000 alone
  // take 1000 * 3 = 3000 cells. The check comes before the rows are built and keeps the
  // subtraction from wrapping below zero.
  if (last * width > cellBudget) throw DeskError("The workbook is too large to read");
  cellBudget -= last * width;
  for (std::size_t r = 1; r <= last; ++r) {
    WorkbookRow row(width);
    if (const auto it = cells.find(r); it != cells.end()) {
      for (auto& [c, text] : it->second) row[c - 1] = std::move(text);
    }
    out.push_back(std::move(row));
  }
}

}  // namespace

std::vector<WorkbookRow> readexcel(const std::string& path) {
  const Package pkg(path);
  // The workbook part, as the package names it.
  std::string workbook = "xl/workbook.xml";
  // Only the end of the type is compared, as its front differs between the transitional and strict
  // forms of the format. Without such an entry the usual name above stays.
  for (const auto& [id, rel] : relationships(pkg, "")) {
    if (endsWith(rel.first, "/officeDocument")) workbook = rel.second;
  }
  if (!pkg.has(workbook)) throw DeskError("The file is not a workbook (.xlsx)");
  const auto rels = relationships(pkg, workbook);

  std::vector<std::string> shared;
  for (const auto& [id, rel] : rels) {
    if (!endsWith(rel.first, "/sharedStrings") || !pkg.has(rel.second)) continue;
    const pugi::xml_document doc = parse(pkg, rel.second);
    // An entry with no text is pushed as well; skipping it would shift the index of those after
    // it.
    eachChild(child(doc, "sst"), "si", [&](const pugi::xml_node& si) { shared.push_back(richText(si)); });
  }

  std::vector<WorkbookRow> out;
  std::size_t cellBudget = kMaxCells;
  const pugi::xml_document doc = parse(pkg, workbook);
  const pugi::xml_node sheets = child(child(doc, "workbook"), "sheets");
  eachChild(sheets, "sheet", [&](const pugi::xml_node& sheet) {
    // Asking for "id" finds the prefixed r:id, while sheetId is a different local name. Walking
    // the sheet elements, not the map sorted by id, keeps the workbook's order.
    const auto rel = rels.find(std::string(attribute(sheet, "id")));
    if (rel == rels.end()) throw DeskError("A sheet of the workbook cannot be found");
    // Chart sheets and other kinds hold no rows.
    if (!endsWith(rel->second.first, "/worksheet")) return;
    readSheet(pkg, rel->second.second, shared, out, cellBudget);
  });
  return out;
}

}  // namespace ordavo
