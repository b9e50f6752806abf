// ordavo-central: sets up and reads the branches' central store.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "central_admin.h"
#include "classes/common/desk_error.h"

namespace {

constexpr const char* kUsage = R"(usage: ordavo-central COMMAND [--conn CONNINFO] ...
  init                          create or upgrade the schema and the roles ordavo_desk
                                and ordavo_report (safe to run twice)
  add-branch NAME ROLE          make ROLE (created when missing) the desk role of branch NAME
  status                        per branch: the last day received, the days missing
                                between its first and last, the conflicts kept aside
  push-history DATA_DIR [--branch NAME] [--settings FOLDER]
                                send every saved day of a desk's data folder once, its
                                students named from the folder (refused while the desk
                                runs); the branch is --branch, else the fourth item of
                                settings.txt in FOLDER (by default the current folder,
                                the desk's working folder beside central.conf)
  report --from yyyy-MM-dd --to yyyy-MM-dd [--branch NAME] [--out FILE] [--language ar|en]
                                write the roll-up workbook, its sheets right to left
                                in Arabic (by default the desk's language)
  --help, -h                    show this text
The connection is --conn (a libpq connection string or "service=NAME"), else the
first line of central.conf in the current folder. Passwords come only from
~/.pgpass (a connection string holding one is refused); TCP connections need TLS.
)";

// positional[0] is the command. Options are keyed without their dashes, and one given twice keeps
// its last value.
struct Args {
  bool help = false;
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

// Every word starting with "--" except --help takes the next word as its value, whatever that
// looks like, so options may stand before or after the command. Option names are not checked here;
// run looks up those its command uses.
Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--help" || s == "-h") {
      a.help = true;
    } else if (s.rfind("--", 0) == 0) {
      if (i + 1 >= argc) throw ordavo::CentralError(s + " needs a value");
      a.options[s.substr(2)] = argv[++i];
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

std::optional<std::string> option(const Args& a, const std::string& name) {
  auto it = a.options.find(name);
  if (it == a.options.end()) return std::nullopt;
  return it->second;
}

// Checks the shape, four, two and two digits joined by dashes, not whether the calendar has such a
// day.
bool isDate(const std::string& s) {
  return QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(QString::fromStdString(s)).hasMatch();
}

// Returns the exit code: 0 when done, 1 when push-history finds no branch, 2 for a call it can't
// use. Each command also tests the number of positional words, so "status extra" matches none of
// them and ends at the usage text. Failures inside a command are thrown on to main.
int run(const Args& a) {
  using namespace ordavo;
  using namespace ordavo::central;
  if (a.help) {
    std::cout << kUsage;
    return 0;
  }
  if (a.positional.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& cmd = a.positional[0];
  // Looked up only once the command is known, so a wrong command gets the usage.
  const auto conninfo = [&a] { return conninfoFor(option(a, "conn"), QDir::currentPath()); };
  if (cmd == "init" && a.positional.size() == 1) {
    CentralStore(conninfo()).init();
    std::cout << "The central store is ready.\n";
    return 0;
  }
  if (cmd == "add-branch" && a.positional.size() == 3) {
    Session s(conninfo());
    addBranch(s, a.positional[1], a.positional[2]);
    std::cout << "Branch " << a.positional[1] << " writes as " << a.positional[2] << ".\n";
    return 0;
  }
  if (cmd == "status" && a.positional.size() == 1) {
    Session s(conninfo());
    std::cout << statusText(status(s));
    return 0;
  }
  if (cmd == "push-history" && a.positional.size() == 2) {
    const std::string dataDir = a.positional[1];
    const QString settings = QString::fromStdString(option(a, "settings").value_or("."));
    std::optional<std::string> branch = option(a, "branch");
    // The settings folder is read for a branch only when --branch is absent. This is settled
    // before conninfo() is asked, so a missing branch is reported first.
    if (!branch) branch = deskBranch(settings);
    if (!branch) {
      std::cerr << "ordavo-central: no branch: " << QDir(settings).filePath("settings.txt").toStdString()
                << " names none; pass --branch NAME or --settings FOLDER\n";
      return 1;
    }
    CentralStore store(conninfo());
    const HistoryPushed p = pushHistory(store, dataDir, *branch);
    std::cout << p.days << " day(s) of " << *branch << " sent: " << p.entries.stored
              << " entries new, " << p.entries.already << " already there, "
              << p.entries.conflicts << " in conflict (see status).\n";
    return 0;
  }
  if (cmd == "report" && a.positional.size() == 1) {
    const auto from = option(a, "from");
    const auto to = option(a, "to");
    // Both dates are required and checked before the connection is looked up; rollup takes them as
    // text in this form.
    if (!from || !to || !isDate(*from) || !isDate(*to)) {
      std::cerr << "ordavo-central: report needs --from and --to as yyyy-MM-dd\n";
      return 2;
    }
    // The desk's language is turned into its option text first, so one check and one conversion
    // serve both the default and a given value.
    const std::string language = option(a, "language").value_or(deskLanguage() == Language::Arabic ? "ar" : "en");
    if (language != "ar" && language != "en") {
      std::cerr << "ordavo-central: --language is ar or en\n";
      return 2;
    }
    Session s(conninfo());
    WorkbookPlan plan = rollup(s, *from, *to, option(a, "branch").value_or(""), RollupSheets::All,
                               language == "ar" ? Language::Arabic : Language::English);
    QString folder = QDir::currentPath();
    // writeWorkbook takes the folder and the file name apart, so --out is split:
    // "reports/may.xlsx" given in /srv/desk becomes folder /srv/desk/reports and name may.xlsx.
    // Without --out the plan keeps the name rollup gave it and goes to the current folder.
    if (const auto out = option(a, "out")) {
      const QFileInfo info(QString::fromStdString(*out));
      folder = info.absolutePath();
      plan.fileName = info.fileName().toStdString();
    }
    std::cout << writeWorkbook(plan, folder).toStdString() << '\n';
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}

}  // namespace

// parse runs inside the try as well, so an option left without its value meets the same handlers
// as a failing command. DeskError comes first because its full() text is the one to print; both
// handlers return 1.
int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const ordavo::DeskError& e) {
    std::cerr << "ordavo-central: " << e.full() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ordavo-central: " << e.what() << '\n';
    return 1;
  }
}
