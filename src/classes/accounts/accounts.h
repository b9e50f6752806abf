// User accounts of the desk: signing in, registering users with the admin
// password, the deployment's master admin password and the stored form of
// passwords.
#pragma once

#include <QDateTime>
#include <QString>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "store/value.h"

namespace ordavo {

// The environment variable that can supply the master admin password.
inline constexpr const char* kMasterPasswordEnv = "ORDAVO_MASTER_ADMIN_PASSWORD";

// The stored form of a password: an Argon2id hash with a random salt, in the
// "$argon2id$..." text form. Throws std::runtime_error when hashing fails
// (not enough memory).
std::string hashPassword(std::string_view plain);

// True when `typed` matches `stored`. A stored "$argon2id$..." or
// "$argon2i$..." text is verified as a hash; any other stored text is clear
// text from older data folders and is compared exactly, in constant time.
bool passwordMatches(std::string_view stored, std::string_view typed);

// A user record as copied into settings and ledger entries: the password
// entry, when there is one, holds an empty text.
store::Map withoutPassword(const store::Map& user);

// The deployment's master admin password, kept outside the data folder.
class MasterPassword {
 public:
  static MasterPassword none();
  // An empty text gives none.
  static MasterPassword fromPlain(std::string plain);
  // Text that is not an Argon2 hash gives none.
  static MasterPassword fromHash(std::string hash);
  // The environment variable kMasterPasswordEnv when set and non-empty; else
  // the hash held in configFilePath() when that file exists; else none.
  static MasterPassword fromDeployment();
  // <generic config folder>/ordavo/master-admin-password
  static QString configFilePath();

  bool configured() const { return kind_ != Kind::None; }
  // False for empty typed text and when none is configured.
  bool accepts(std::string_view typed) const;

 private:
  enum class Kind { None, Plain, Hash };
  MasterPassword(Kind kind, std::string secret) : kind_(kind), secret_(std::move(secret)) {}
  Kind kind_ = Kind::None;
  std::string secret_;
};

// Asks for a new master admin password twice (echo off when `in` is the
// terminal), refuses empty or mismatching input and writes only its hash to
// MasterPassword::configFilePath(), owner-only and atomically. Returns a
// process exit code: 0 when saved.
int runSetMasterPassword(std::istream& in, std::ostream& out);

enum class SignInResult { MissingField, WrongUsername, WrongPassword, SignedIn };
enum class RegisterResult { MissingField, WrongAdminPassword, Registered };
enum class AdminPasswordResult { MissingField, WrongAdminPassword, Changed };

// The message the desk shows for an outcome ("" after signing in).
QString messageFor(SignInResult r);
QString messageFor(RegisterResult r);
QString messageFor(AdminPasswordResult r);

// The sign-in time as stored under "signin_time": the date in the Arabic form
// of the skeleton yMMMEd, a space, the 24-hour time HH:mm; digits 0 to 9.
// Uses the date and time `when` shows, in its own time zone.
QString formatSigninTime(const QDateTime& when);

// Signing in and registering over the users and settings boxes.
class Accounts {
 public:
  explicit Accounts(MasterPassword master = MasterPassword::fromDeployment());

  // Compares user name and password exactly. On success re-hashes a
  // password stored in clear text, then stores the user's record without
  // its password under "user", the sign-in time under "signin_time" and
  // true under "signedin", in that order. A failed box write throws
  // StoreError.
  SignInResult signIn(const std::string& username, const std::string& password,
                      const QDateTime& now = QDateTime::currentDateTime());

  // Accepts the admin password when it matches the "adminPassword" setting
  // or the master admin password, then stores the user's record with the
  // password hashed, replacing any user of that name. A failed box write
  // throws StoreError.
  RegisterResult registerUser(const std::string& username, const std::string& password,
                              const std::string& adminPassword);

  // Replaces the admin password: `current` is accepted as at registration
  // (the stored "adminPassword" or the master admin password); the new one
  // is stored hashed. An empty new password is refused, since it could
  // never be typed at registration. A failed box write throws StoreError.
  AdminPasswordResult changeAdminPassword(const std::string& current,
                                          const std::string& newPassword);

  // Whether the desk is signed in: "signedin" holds anything but false.
  static bool signedIn();
  // The name of the user who signed in last (the "user" record's
  // "username"); "" when none did.
  static std::string signedInName();
  // Stores false under "signedin", one desk action; the user's record and
  // sign-in time stay for the day's entries. A failed box write throws
  // StoreError and the desk stays signed in.
  static void signOut();

 private:
  bool acceptsAdmin(const std::string& typed) const;

  MasterPassword master_;
};

}  // namespace ordavo
