/*
 * Keeps the desk's passwords and sign-in state. A sign-in looks the user up in the users box,
 * verifies the typed password and, on a match, writes a password-free copy of the record, the time
 * and the signed-in flag to settings. Registering a user and changing the admin password first
 * pass through one admin check, which tries the password stored in settings and then the
 * deployment's master password. The master password comes from the environment or from a hash file
 * that the command-line dialogue here writes. Stored passwords may be Argon2 hashes or clear text,
 * and one matching function handles both forms.
 */
#include "classes/accounts/accounts.h"

#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "classes/common/variables.h"
#include "store/error.h"
#include "store/file.h"
#include "store/value.h"

namespace ordavo {

namespace {

// Argon2id cost of one stored password: 2 passes over 64 MiB, about 0.15 s on
// a desk PC, so a sign-in stays prompt while guessing stays costly.
constexpr unsigned long long kHashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
// Changing either limit affects new hashes alone: each hash text carries its own cost, and
// verification reads it from there, so passwords already stored keep working.
constexpr std::size_t kHashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void ensureSodium() {
  // sodium_init returns 0 the first time, 1 when the library is already initialised and -1 on
  // failure, so both 0 and 1 count as ready. The static runs it once and keeps the result for
  // later calls.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

bool isPasswordHash(std::string_view text) {
  return text.starts_with("$argon2id$") || text.starts_with("$argon2i$");
}

// Exact comparison whose time does not depend on where the texts differ:
// compares fixed-size digests of both.
bool sameText(std::string_view a, std::string_view b) {
  unsigned char da[crypto_generichash_BYTES];
  unsigned char db[crypto_generichash_BYTES];
  crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(),
                     nullptr, 0);
  crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                     nullptr, 0);
  // sodium_memcmp needs two buffers of equal length; hashing first gives that even when the texts
  // differ in length.
  return sodium_memcmp(da, db, sizeof da) == 0;
}

// Clears a text that held a password before it is released.
void wipe(std::string& s) {
  // Clearing the string alone would leave its bytes in the buffer, and a plain memset could be
  // optimised away; sodium_memzero is not.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

std::string trimmed(std::string s) {
  const char* space = " \t\r\n";
  auto end = s.find_last_not_of(space);
  if (end == std::string::npos) return {};
  s.erase(end + 1);
  // The blank-only case has already returned, so a non-blank character exists here. For "  ab \n"
  // the last one is at index 3: erase(4) leaves "  ab", then the two leading blanks go.
  s.erase(0, s.find_first_not_of(space));
  return s;
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromIcu(const icu::UnicodeString& s) {
  // ICU and Qt both hold UTF-16, so the units are copied unchanged. The length is passed because
  // getBuffer() need not be NUL-terminated.
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The Arabic pattern ICU gives for a skeleton, with Latin digits.
icu::UnicodeString arabicPattern(const char* skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale("ar@numbers=latn");
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no date patterns for Arabic");
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no date pattern for a skeleton");
  return pattern;
}

// Prompts on `out` and reads one line from `in`; false at end of input.
bool readSecretLine(std::istream& in, std::ostream& out, const char* prompt, bool echoOff,
                    std::string& line) {
  out << prompt << std::flush;
  // An empty line still reads as true with `line` empty, which lets the caller tell a bare Enter
  // from the end of input. A last line without a newline also counts as read.
  bool ok = static_cast<bool>(std::getline(in, line));
  if (echoOff) out << '\n';  // the user's Enter was not echoed
  // Input with CRLF line ends would otherwise leave a carriage return inside the password.
  if (ok && !line.empty() && line.back() == '\r') line.pop_back();
  return ok;
}

// Turns terminal echo off on fd 0 for its lifetime.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed before the switch, so it cannot end up in the password.
    // If either terminal call fails, active_ stays false and the destructor leaves the terminal
    // alone.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  // A copy would restore the terminal a second time, possibly while echo should still be off.
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// Replaces `path` with `content` readable by the owner only, in a folder
// readable by the owner only: written whole beside it, synced and renamed
// over it, the folder synced. Returns an error text, empty on success.
std::string writeOwnerOnlyFile(const std::string& path, const std::string& content) {
  try {
    // The folder has to exist first, since the new text is written beside `path`. A StoreError
    // from either step becomes the returned text; other exceptions pass through.
    store::file::makePrivateFolder(store::file::folderOf(path));
    store::file::replaceDurably(path, content, 0600);
  } catch (const store::StoreError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

std::string hashPassword(std::string_view plain) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  // A random salt is drawn on each call, so hashing one password twice gives different texts.
  // Compare through passwordMatches, never by comparing two hashes.
  if (crypto_pwhash_str(out, plain.data(), plain.size(), kHashOpsLimit, kHashMemLimit) != 0)
    throw std::runtime_error("Not enough memory to hash a password");
  return out;
}

bool passwordMatches(std::string_view stored, std::string_view typed) {
  ensureSodium();
  if (!isPasswordHash(stored)) return sameText(stored, typed);
  // The verifier wants a NUL-terminated string, which a string_view does not promise. The text
  // must therefore leave one byte of the buffer free; with a 128-byte buffer, 127 characters still
  // fit, and the zero fill supplies the terminator.
  if (stored.size() >= crypto_pwhash_STRBYTES) return false;
  char hash[crypto_pwhash_STRBYTES] = {};
  std::memcpy(hash, stored.data(), stored.size());
  return crypto_pwhash_str_verify(hash, typed.data(), typed.size()) == 0;
}

// ---- MasterPassword ----

MasterPassword MasterPassword::none() { return MasterPassword(Kind::None, {}); }

MasterPassword MasterPassword::fromPlain(std::string plain) {
  if (plain.empty()) return none();
  return MasterPassword(Kind::Plain, std::move(plain));
}

MasterPassword MasterPassword::fromHash(std::string hash) {
  if (!isPasswordHash(hash)) return none();
  return MasterPassword(Kind::Hash, std::move(hash));
}

MasterPassword MasterPassword::fromDeployment() {
  if (const char* env = std::getenv(kMasterPasswordEnv); env && *env) return fromPlain(env);
  QString path = configFilePath();
  if (path.isEmpty()) return none();
  std::ifstream file(localPath(path));
  if (!file) return none();
  std::string line;
  std::getline(file, line);
  // Trimming removes blanks and line ends around the hash. An empty first line or one holding
  // clear text ends up as none, because fromHash accepts Argon2 texts alone.
  return fromHash(trimmed(std::move(line)));
}

QString MasterPassword::configFilePath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // An empty path tells both callers that no configuration folder is known: fromDeployment then
  // gives none, and runSetMasterPassword stops before prompting.
  if (base.isEmpty()) return {};
  return base + QStringLiteral("/ordavo/master-admin-password");
}

bool MasterPassword::accepts(std::string_view typed) const {
  if (typed.empty()) return false;
  switch (kind_) {
    case Kind::None:
      return false;
    case Kind::Plain:
      // sameText calls libsodium without initialising it; the hash case gets this from
      // passwordMatches.
      ensureSodium();
      return sameText(secret_, typed);
    case Kind::Hash:
      return passwordMatches(secret_, typed);
  }
  return false;
}

int runSetMasterPassword(std::istream& in, std::ostream& out) {
  const QString qpath = MasterPassword::configFilePath();
  if (qpath.isEmpty()) {
    out << "No configuration folder is known (HOME is not set); nothing was saved.\n";
    return 1;
  }
  const std::string path = localPath(qpath);

  std::string first, second;
  bool read = false;
  {
    // The block ends echo suppression before any result is printed and before the slow hashing
    // starts. Piped input or another stream never touches the terminal settings.
    std::unique_ptr<EchoOff> echo;
    if (&in == &std::cin && isatty(STDIN_FILENO)) echo = std::make_unique<EchoOff>();
    const bool echoOff = echo && echo->active();
    // The && skips the second prompt when input ends at the first.
    read = readSecretLine(in, out, "New master admin password: ", echoOff, first) &&
           readSecretLine(in, out, "Repeat the master admin password: ", echoOff, second);
  }
  int code = 1;
  if (!read) {
    out << "Input ended; nothing was saved.\n";
  } else if (first.empty()) {
    out << "The master admin password must not be empty; nothing was saved.\n";
  } else if (first != second) {
    out << "The two entries differ; nothing was saved.\n";
  } else {
    std::string error = writeOwnerOnlyFile(path, hashPassword(first) + "\n");
    if (error.empty()) {
      out << "Master admin password saved (hashed) to " << path << "\n";
      code = 0;
    } else {
      out << "Could not save to " << path << ": " << error << "\n";
    }
  }
  wipe(first);
  wipe(second);
  return code;
}

// ---- messages and sign-in time ----

QString messageFor(SignInResult r) {
  // There is no default case, so compilers that check switches over enums can report a new outcome
  // that lacks a message. The final return covers values outside the enumerators.
  switch (r) {
    case SignInResult::MissingField:
      return QStringLiteral("Please fill in all fields");
    case SignInResult::WrongUsername:
      return QStringLiteral("Wrong username");
    case SignInResult::WrongPassword:
      return QStringLiteral("Wrong Password");
    case SignInResult::SignedIn:
      return {};
  }
  return {};
}

QString messageFor(RegisterResult r) {
  switch (r) {
    case RegisterResult::MissingField:
      return QStringLiteral("Please fill in all fields");
    case RegisterResult::WrongAdminPassword:
      return QStringLiteral("Wrong admin password");
    case RegisterResult::Registered:
      return QStringLiteral("Done");
  }
  return {};
}

QString messageFor(AdminPasswordResult r) {
  switch (r) {
    case AdminPasswordResult::MissingField:
      return QStringLiteral("Please fill in all fields");
    case AdminPasswordResult::WrongAdminPassword:
      return QStringLiteral("Wrong admin password");
    case AdminPasswordResult::Changed:
      return QStringLiteral("Done");
  }
  return {};
}

QString formatSigninTime(const QDateTime& when) {
  if (!when.isValid()) return {};
  // Looking up a pattern is done once per process; if it throws, the static stays uninitialised
  // and the next call tries again.
  static const icu::UnicodeString datePattern = arabicPattern("yMMMEd");
  static const icu::UnicodeString timePattern = arabicPattern("Hm");

  // The wall-clock date and time `when` shows, as if in UTC, formatted in
  // UTC: ICU then prints exactly those fields whatever the zone of `when`.
  constexpr qint64 kJulianDayOf1970 = 2440588;
  // Whole days since 1970 plus the time of day, in milliseconds. For 1970-01-02 01:00 the Julian
  // day is 2440589, giving 1 * 86400000 + 3600000 = 90000000.
  const UDate wall = static_cast<double>((when.date().toJulianDay() - kJulianDayOf1970) * 86400000LL +
                                         when.time().msecsSinceStartOfDay());

  UErrorCode status = U_ZERO_ERROR;
  // The digits are chosen by the formatter's locale, not by the pattern, so the Latin-digit
  // keyword is needed here as well.
  icu::Locale locale("ar@numbers=latn");
  icu::SimpleDateFormat dateFormat(datePattern, locale, status);
  icu::SimpleDateFormat timeFormat(timePattern, locale, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot format Arabic dates");
  // Each formatter takes ownership of its zone and deletes it, so the two must not share one
  // object.
  dateFormat.adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
  timeFormat.adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));

  icu::UnicodeString date, time;
  dateFormat.format(wall, date);
  timeFormat.format(wall, time);
  return fromIcu(date) + QLatin1Char(' ') + fromIcu(time);
}

store::Map withoutPassword(const store::Map& user) {
  store::Map out = user;
  // Works on the copy and blanks the value while keeping the entry, so the record's shape is
  // unchanged. Names are checked to be text before they are read as text.
  for (auto& [name, value] : out) {
    if (name.isText() && name.asText() == "password") value = store::Value(std::string());
  }
  return out;
}

// ---- Accounts ----

Accounts::Accounts(MasterPassword master) : master_(std::move(master)) {}

SignInResult Accounts::signIn(const std::string& username, const std::string& password,
                              const QDateTime& now) {
  if (username.empty() || password.empty()) return SignInResult::MissingField;
  Variables v;
  const store::Value* record = v.users.find(store::Key(username));
  if (!record) return SignInResult::WrongUsername;
  const store::Value* stored = record->find("password");
  // A record whose password is absent or not text is answered like a mistyped password.
  if (!stored || !stored->isText() || !passwordMatches(stored->asText(), password))
    return SignInResult::WrongPassword;

  // A password kept in clear text by an older data folder is stored hashed
  // from its first successful sign-in on. The sign-in is one desk action.
  DeskAction action;
  if (!isPasswordHash(stored->asText())) {
    // The whole record is copied and one value swapped, so its other entries survive. The next
    // sign-in finds a hash and skips this write.
    store::Map rehashed = record->asMap();
    for (auto& [name, value] : rehashed) {
      if (name.isText() && name.asText() == "password") value = store::Value(hashPassword(password));
    }
    v.users.put(store::Key(username), store::Value(std::move(rehashed)));
  }
  // The copy under "user" (and so in every ledger entry) carries no
  // password.
  v.settings.put(kUser, store::Value(withoutPassword(record->asMap())));
  v.settings.put(kSigninTime, formatSigninTime(now).toStdString());
  // Written after the user and time, so the flag is not set ahead of the details that go with it.
  v.settings.put(kSignedIn, true);
  action.commit();
  return SignInResult::SignedIn;
}

RegisterResult Accounts::registerUser(const std::string& username, const std::string& password,
                                      const std::string& adminPassword) {
  if (username.empty() || password.empty() || adminPassword.empty())
    return RegisterResult::MissingField;
  if (!acceptsAdmin(adminPassword)) return RegisterResult::WrongAdminPassword;
  Variables v;

  // The record is built afresh, so registering an existing name also drops any further entries the
  // old record held. "username" is what signedInName later reads from the copy in settings.
  store::Map record;
  record.emplace_back("username", username);
  record.emplace_back("password", hashPassword(password));
  v.users.put(store::Key(username), store::Value(std::move(record)));
  return RegisterResult::Registered;
}

bool Accounts::acceptsAdmin(const std::string& typed) const {
  const Variables v;
  const store::Value* stored = v.settings.find(kAdminPassword);
  // A missing, non-text or empty setting accepts nothing by itself. The master password is tried
  // only after the stored one has refused, so a wrong entry can cost two Argon2 runs.
  return (stored && stored->isText() && !stored->asText().empty() &&
          passwordMatches(stored->asText(), typed)) ||
         master_.accepts(typed);
}

AdminPasswordResult Accounts::changeAdminPassword(const std::string& current,
                                                  const std::string& newPassword) {
  if (current.empty() || newPassword.empty()) return AdminPasswordResult::MissingField;
  if (!acceptsAdmin(current)) return AdminPasswordResult::WrongAdminPassword;
  // The master password is untouched and still accepted afterwards, so it can replace a forgotten
  // admin password.
  Variables().settings.put(kAdminPassword, store::Value(hashPassword(newPassword)));
  return AdminPasswordResult::Changed;
}

bool Accounts::signedIn() {
  const store::Value* stored = Variables().settings.find(store::Key(kSignedIn));
  // With no value stored, as before the first sign-in, the desk counts as signed out.
  return stored && !(*stored == store::Value(false));
}

std::string Accounts::signedInName() {
  const store::Value* user = Variables().settings.find(store::Key(kUser));
  // A missing record, a value that is not a map and a name that is not text all give the empty
  // name instead of an error.
  if (!user || !user->isMap()) return {};
  const store::Value* name = user->find("username");
  return name && name->isText() ? name->asText() : std::string();
}

void Accounts::signOut() { Variables().settings.put(store::Key(kSignedIn), store::Value(false)); }

}  // namespace ordavo
