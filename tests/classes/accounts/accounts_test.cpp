/*
 * Checks the desk's account rules: how passwords are stored and compared, where the master admin
 * password comes from, who may sign in or register, and how the sign-in time is written. Tests on
 * the AccountsTest fixture act through Accounts or the terminal command, then read the result back
 * from the settings and users boxes or from the configuration file. The fixture redirects the
 * environment before a test starts, because a default-built Accounts and
 * MasterPassword::fromDeployment() look there and in the configuration folder. The plain tests at
 * both ends need no data folder. Tables of cases carry a trace, so a failure names its row.
 */
#include "classes/accounts/accounts.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <QRegularExpression>
#include <QTimeZone>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../store/durable_write.h"
#include "classes/common/variables.h"
#include "data_folder_fixture.h"
#include "store/error.h"

namespace ordavo {
namespace {

using testing::readFile;
using testing::writeFile;

// Sets an environment variable for the life of the object, then puts the
// old value back.
class ScopedEnv {
 public:
  // An absent value removes the variable, while "" sets it to empty text; the tests need both
  // states. The old value is copied into a string before the change, since setenv may invalidate
  // the pointer that getenv returned.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Nested objects are destroyed in reverse order, so an inner one gives back what the outer one
  // had set. With the master password unset by the fixture, a block that sets "from env" ends with
  // the variable unset again.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would restore the variable a second time, possibly over a value set in between.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not owned: the name must outlive the object, as literals and constants do.
  const char* name_;
  // Empty when the variable did not exist, which differs from existing with empty text; the
  // destructor then unsets it.
  std::optional<std::string> old_;
};

// A data folder, a home and configuration folder inside the test's own
// temporary folder, and no master password in the environment.
class AccountsTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::filesystem::create_directories(home());
    // Stops the test before its body if the redirected environment did not take effect. Otherwise
    // saving a master password could overwrite the real file of the person running the tests.
    ASSERT_EQ(MasterPassword::configFilePath().toStdString(), configFile());
  }

  std::string home() const { return homeText; }
  // The configuration folder is not created: saving must make it.
  std::string configFile() const { return home() + "/config/ordavo/master-admin-password"; }

  // Hands back a value of its own, so a caller can keep it while the box is written again.
  store::Value userRecord(const std::string& name) { return Variables().users.get(name); }
  // Gives nullptr for a key that is not stored, which lets a test tell "absent" from a stored
  // false or empty text.
  const store::Value* setting(const char* key) { return Variables().settings.find(key); }

  // Must stay above the ScopedEnv members: members are initialised in declaration order and two of
  // them read this text. `dir` belongs to the base class, so it exists already.
  const std::string homeText = dir.path() + "/home";
  ScopedEnv homeEnv{"HOME", homeText};
  ScopedEnv configEnv{"XDG_CONFIG_HOME", homeText + "/config"};
  // Removes a master password the calling shell may export; with one present, the tests that
  // expect no configured master would fail.
  ScopedEnv masterEnv{kMasterPasswordEnv, std::nullopt};
};

// ---- stored form of passwords ----

TEST(PasswordHashTest, HashesAreSaltedArgon2idThatVerifyOnlyTheirPassword) {
  const std::string typed = "s3cret pass";
  const std::string a = hashPassword(typed);
  const std::string b = hashPassword(typed);
  EXPECT_TRUE(a.starts_with("$argon2id$")) << a;
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_EQ(a.find(typed), std::string::npos);
  // Both hashes must verify although their texts differ, because an Argon2 hash string carries its
  // own salt and cost settings.
  for (const std::string& hash : {a, b}) {
    EXPECT_TRUE(passwordMatches(hash, typed));
    EXPECT_FALSE(passwordMatches(hash, "s3cret pass "));
    EXPECT_FALSE(passwordMatches(hash, "S3cret pass"));
    EXPECT_FALSE(passwordMatches(hash, ""));
    EXPECT_FALSE(passwordMatches(hash, hash));  // the hash is not a password for itself
  }
}

TEST(PasswordHashTest, ArgonTwoIHashesFromOtherToolsVerify) {
  // sodium_init() returns 0 the first time, 1 when the library is already initialised and -1 on
  // failure, so both 0 and 1 pass.
  ASSERT_GE(sodium_init(), 0);
  char argon2i[crypto_pwhash_STRBYTES];
  // The 2 is the length of "pw" in bytes, without the terminating null.
  ASSERT_EQ(crypto_pwhash_argon2i_str(argon2i, "pw", 2, crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                      crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE),
            0);
  // Makes sure the sample really has the other prefix; hashPassword() gives "$argon2id$", so the
  // checks below cover a different branch.
  ASSERT_TRUE(std::string_view(argon2i).starts_with("$argon2i$"));
  EXPECT_TRUE(passwordMatches(argon2i, "pw"));
  EXPECT_FALSE(passwordMatches(argon2i, "pW"));
}

TEST(PasswordHashTest, StoredTextThatIsNoHashIsComparedExactly) {
  struct Case {
    std::string stored, typed;
    bool matches;
  };
  // The two broken rows have the same text on both sides, so falling back to a plain comparison
  // after a failed verification would turn them true. "$2y$10$notargon" shows the opposite: a
  // prefix that is not Argon2 gets the plain comparison.
  const std::vector<Case> cases = {
      {"letmein", "letmein", true},
      {"letmein", "letmein ", false},
      {"letmein", " letmein", false},
      {"letmein", "LetMeIn", false},
      {"letmein", "letme", false},
      {"letmein", "", false},
      {"كلمة سر", "كلمة سر", true},
      {"$2y$10$notargon", "$2y$10$notargon", true},  // other prefixes are clear text
      {"$argon2id$broken", "$argon2id$broken", false},  // a damaged hash matches nothing
      {"$argon2i$broken", "$argon2i$broken", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored + " / " + c.typed);
    EXPECT_EQ(passwordMatches(c.stored, c.typed), c.matches);
  }
}

// ---- master admin password ----

TEST_F(AccountsTest, MasterPasswordAcceptsExactlyItsTextAndNeverEmptyText) {
  const std::string hash = hashPassword("master key");
  struct Case {
    const char* name;
    MasterPassword master;
    bool configured;
  };
  // The first three rows are different ways to end up unconfigured. Clear text given to fromHash()
  // is one of them: it is dropped, not compared as a plain password.
  const std::vector<Case> cases = {
      {"none", MasterPassword::none(), false},
      {"empty plain", MasterPassword::fromPlain(""), false},
      {"clear text as hash", MasterPassword::fromHash("master key"), false},
      {"plain", MasterPassword::fromPlain("master key"), true},
      {"hash", MasterPassword::fromHash(hash), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.master.configured(), c.configured);
    // Each row is built from "master key", from empty text or from nothing, so the right text is
    // accepted exactly when the row counts as configured.
    EXPECT_EQ(c.master.accepts("master key"), c.configured);
    EXPECT_FALSE(c.master.accepts("master key "));
    EXPECT_FALSE(c.master.accepts("Master key"));
    EXPECT_FALSE(c.master.accepts(""));
  }
  EXPECT_FALSE(MasterPassword::fromHash(hash).accepts(hash));
}

TEST_F(AccountsTest, DeploymentTakesTheEnvironmentFirstThenTheConfigFile) {
  // Neither source exists yet: the fixture unset the variable and did not create the configuration
  // folder.
  EXPECT_FALSE(MasterPassword::fromDeployment().configured());

  std::filesystem::create_directories(std::filesystem::path(configFile()).parent_path());
  // The line end after the hash must not count as part of it, or verification would fail.
  writeFile(configFile(), hashPassword("from file") + "\n");
  EXPECT_TRUE(MasterPassword::fromDeployment().accepts("from file"));
  {
    ScopedEnv empty(kMasterPasswordEnv, "");  // an empty variable counts as unset
    EXPECT_TRUE(MasterPassword::fromDeployment().accepts("from file"));
  }
  {
    // Both sources are present here, and the variable replaces the file's password instead of
    // adding a second one.
    ScopedEnv env(kMasterPasswordEnv, "from env");
    MasterPassword master = MasterPassword::fromDeployment();
    EXPECT_TRUE(master.accepts("from env"));
    EXPECT_FALSE(master.accepts("from file"));
  }
  // A config file holding clear text is not trusted as a password.
  writeFile(configFile(), "from file\n");
  // The variable is unset again once the block above ends, so the file alone decides. It holds the
  // very text accepted earlier, now without hashing.
  EXPECT_FALSE(MasterPassword::fromDeployment().configured());
}

// ---- setting the master password on the terminal ----

TEST_F(AccountsTest, SettingTheMasterPasswordRefusesBadInputAndKeepsTheOldOne) {
  const std::string previous = hashPassword("previous");
  // "differs by a space" shows that the two lines are compared without trimming. "empty" has two
  // lines that agree and is still refused, and the last two rows run out of input.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"mismatch", "first one\nsecond one\n"},
      {"differs by a space", "same\nsame \n"},
      {"empty", "\n\n"},
      {"only one line", "lonely\n"},
      {"no input", ""},
  };
  for (const auto& [name, input] : refused) {
    SCOPED_TRACE(name);
    // The old file is written again for each row, so damage done by one row cannot show up as a
    // failure of the next.
    std::filesystem::create_directories(std::filesystem::path(configFile()).parent_path());
    writeFile(configFile(), previous);
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_NE(runSetMasterPassword(in, out), 0);
    EXPECT_EQ(readFile(configFile()), previous);
    EXPECT_TRUE(MasterPassword::fromDeployment().accepts("previous"));
  }
}

TEST_F(AccountsTest, SettingTheMasterPasswordStoresOnlyAnOwnerOnlyHash) {
  const std::string folder = std::filesystem::path(configFile()).parent_path();
  // The folder must be absent at first, so that its mode checked below is the one the command gave
  // it.
  ASSERT_FALSE(std::filesystem::exists(folder));
  struct Case {
    std::string input, password;
  };
  // The second run replaces the first; Windows line ends are not part of it.
  const std::vector<Case> runs = {
      {"Tr0ub4dor &3 master\nTr0ub4dor &3 master\n", "Tr0ub4dor &3 master"},
      {"كلمة المدير السرية\r\nكلمة المدير السرية\r\n", "كلمة المدير السرية"},
  };
  // The password of the previous run; empty in the first run, which has nothing to replace.
  std::string before;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.password);
    std::istringstream in(run.input);
    std::ostringstream out;
    ASSERT_EQ(runSetMasterPassword(in, out), 0) << out.str();
    // The command reports where it saved the hash, but must not echo what was typed.
    EXPECT_EQ(out.str().find(run.password), std::string::npos);
    EXPECT_NE(out.str().find(configFile()), std::string::npos) << out.str();

    const std::string stored = readFile(configFile());
    EXPECT_TRUE(stored.starts_with("$argon2id$")) << stored;
    EXPECT_EQ(stored.find(run.password), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(configFile().c_str(), &st), 0);
    // The mask removes the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits: 0100600 & 07777 is 0600, read and write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "its folder is the user's alone";
    // Written through a temporary file that is gone afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);

    MasterPassword master = MasterPassword::fromDeployment();
    EXPECT_TRUE(master.accepts(run.password));
    if (!before.empty()) {
      // A new master password replaces the old one; the two are not valid side by side.
      EXPECT_FALSE(master.accepts(before));
    }
    before = run.password;
  }
}

// The new hash is on the disk under the file's name when the command says
// it is saved.
TEST_F(AccountsTest, TheMasterPasswordFileIsPutInPlaceDurably) {
  store::FileSystemDouble disk;
  {
    // Must live while the command runs, so that the command's file work goes through `disk`. It
    // ends before the check, which needs only what `disk` has recorded.
    store::file::Use use(disk);
    std::istringstream in("Tr0ub4dor &3 master\nTr0ub4dor &3 master\n");
    std::ostringstream out;
    ASSERT_EQ(runSetMasterPassword(in, out), 0) << out.str();
  }
  // Passes the last part of the path with its slash, here "/master-admin-password".
  EXPECT_TRUE(testing::placedDurably(disk, "/" + std::filesystem::path(configFile()).filename().string()));
}

// ---- signing in ----

TEST_F(AccountsTest, SignInOutcomes) {
  Accounts accounts(MasterPassword::fromPlain("master"));
  ASSERT_EQ(accounts.registerUser("mona", "mona pw", "master"), RegisterResult::Registered);
  // Put straight into the box, because registerUser() would store a hash and this record has to
  // hold clear text.
  Variables().users.put("old", store::Map{{"username", "old"}, {"password", "legacy pw"}});
  const std::string monaHash = userRecord("mona").find("password")->asText();
  // A fixed moment, so the stored sign-in time can be compared with an exact text.
  const QDateTime now(QDate(2024, 3, 5), QTime(14, 7));

  struct Case {
    std::string username, password;
    SignInResult result;
  };
  // Blank fields are judged before the user is looked up: an empty name gives MissingField, not
  // WrongUsername. The refused rows for "old" stand before its successful one, since a success
  // replaces the clear text with a hash and they would then no longer test the plain comparison.
  const std::vector<Case> cases = {
      {"", "mona pw", SignInResult::MissingField},
      {"mona", "", SignInResult::MissingField},
      {"", "", SignInResult::MissingField},
      {"nobody", "mona pw", SignInResult::WrongUsername},
      {"mona ", "mona pw", SignInResult::WrongUsername},
      {" mona", "mona pw", SignInResult::WrongUsername},
      {"Mona", "mona pw", SignInResult::WrongUsername},
      {"mona", "wrong", SignInResult::WrongPassword},
      {"mona", "mona pw ", SignInResult::WrongPassword},
      {"mona", monaHash, SignInResult::WrongPassword},
      {"old", "legacy", SignInResult::WrongPassword},
      {"old", "legacy pw ", SignInResult::WrongPassword},
      {"mona", "mona pw", SignInResult::SignedIn},
      {"old", "legacy pw", SignInResult::SignedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.username + "' / '" + c.password + "'");
    // Emptied for each row, so that a length of 0 after a refusal proves that this attempt wrote
    // nothing.
    Variables().settings.clear();
    EXPECT_EQ(accounts.signIn(c.username, c.password, now), c.result);
    if (c.result != SignInResult::SignedIn) {
      EXPECT_EQ(Variables().settings.length(), 0u);
      continue;
    }
    ASSERT_NE(setting(kSignedIn), nullptr);
    EXPECT_EQ(*setting(kSignedIn), store::Value(true));
    ASSERT_NE(setting(kUser), nullptr);
    // The record is read after the sign-in, when the one of "old" has already been re-hashed.
    // Taking the password out of it gives the form kept in the settings.
    EXPECT_EQ(*setting(kUser), store::Value(withoutPassword(userRecord(c.username).asMap())));
    EXPECT_EQ(setting(kUser)->find("username")->asText(), c.username);
    // The password key stays in the stored user, but with empty text, so the hash is not copied
    // into the settings.
    EXPECT_EQ(setting(kUser)->find("password")->asText(), "");
    ASSERT_NE(setting(kSigninTime), nullptr);
    EXPECT_EQ(setting(kSigninTime)->asText(), formatSigninTime(now).toStdString());
  }
}

TEST_F(AccountsTest, SigningInAgainUpdatesUserAndTime) {
  Accounts accounts(MasterPassword::fromPlain("master"));
  ASSERT_EQ(accounts.registerUser("mona", "pw1", "master"), RegisterResult::Registered);
  ASSERT_EQ(accounts.registerUser("sara", "pw2", "master"), RegisterResult::Registered);
  struct Step {
    std::string user, password;
    QDateTime at;
  };
  // The second step changes just the time and the third changes the user as well, so a value left
  // over from the step before would show.
  const std::vector<Step> steps = {
      {"mona", "pw1", QDateTime(QDate(2024, 3, 5), QTime(8, 0))},
      {"mona", "pw1", QDateTime(QDate(2024, 3, 5), QTime(13, 45))},
      {"sara", "pw2", QDateTime(QDate(2024, 3, 6), QTime(9, 5))},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.user + " " + s.at.toString().toStdString());
    ASSERT_EQ(accounts.signIn(s.user, s.password, s.at), SignInResult::SignedIn);
    EXPECT_EQ(setting(kUser)->find("username")->asText(), s.user);
    EXPECT_EQ(setting(kSigninTime)->asText(), formatSigninTime(s.at).toStdString());
  }
  // Signing in writes no other settings.
  EXPECT_EQ(Variables().settings.length(), 3u);
}

TEST_F(AccountsTest, AClearTextPasswordIsHashedAtItsFirstSignIn) {
  // Signing in does not depend on a master password; only the user's own record counts.
  Accounts accounts(MasterPassword::none());
  Variables().users.put("old", store::Map{{"username", "old"}, {"password", "legacy pw"}});
  ASSERT_EQ(accounts.signIn("old", "wrong"), SignInResult::WrongPassword);
  EXPECT_EQ(userRecord("old").find("password")->asText(), "legacy pw");  // only a success re-hashes

  ASSERT_EQ(accounts.signIn("old", "legacy pw"), SignInResult::SignedIn);
  const std::string stored = userRecord("old").find("password")->asText();
  // rfind with position 0 looks at the start alone, so this tests for a prefix.
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(userRecord("old").find("username")->asText(), "old");
  // The same typed password now passes through hash verification instead of the plain comparison.
  EXPECT_EQ(accounts.signIn("old", "legacy pw"), SignInResult::SignedIn);
  EXPECT_EQ(accounts.signIn("old", stored), SignInResult::WrongPassword);
}

// "signedin" is written last: a sign-in cut short by a failed write must not
// open the main screen at the next start with a stale user.
TEST_F(AccountsTest, ASignInCutShortLeavesTheDeskSignedOut) {
  Accounts accounts(MasterPassword::fromPlain("master"));
  ASSERT_EQ(accounts.registerUser("mona", "pw", "master"), RegisterResult::Registered);
  // Stores an explicit false, so the check at the end has a value to read and can see whether the
  // failed sign-in touched it.
  Variables().settings.put(kSignedIn, false);
  store::Box& settings = Variables().settings;
  {
    // Room for a small frame such as "signedin", not for the user's record.
    testing::WritesFail full(settings.fileSize() + 30);
    // The user's record does not fit in the 30 bytes left, so the sign-in throws at that write and
    // does not get as far as the flag.
    EXPECT_THROW(accounts.signIn("mona", "pw"), store::StoreError);
  }
  // Had "signedin" been written first, its small frame would have fitted and true would be stored
  // here.
  EXPECT_EQ(*setting(kSignedIn), store::Value(false));
}

// The desk is signed in once "signedin" holds anything but false; signing
// out (after Save & Clear) stores false and keeps the user for the day's
// entries.
TEST_F(AccountsTest, SigningOutStoresFalseAndKeepsTheUser) {
  // A missing "signedin" counts as signed out.
  EXPECT_FALSE(Accounts::signedIn()) << "a fresh folder";
  Accounts accounts(MasterPassword::fromPlain("master"));
  ASSERT_EQ(accounts.registerUser("mona", "pw", "master"), RegisterResult::Registered);
  ASSERT_EQ(accounts.signIn("mona", "pw"), SignInResult::SignedIn);
  EXPECT_TRUE(Accounts::signedIn());
  Accounts::signOut();
  EXPECT_FALSE(Accounts::signedIn());
  // Signing out keeps the key and stores false under it; it does not remove the entry.
  EXPECT_EQ(*setting(kSignedIn), store::Value(false));
  EXPECT_EQ(setting(kUser)->find("username")->asText(), "mona");
  Variables().settings.put(kSignedIn, std::string("yes"));  // written by an older desk
  EXPECT_TRUE(Accounts::signedIn());
}

// ---- registering ----

TEST_F(AccountsTest, RegistrationNeedsEveryField) {
  Accounts accounts(MasterPassword::fromPlain("master"));
  struct Case {
    std::string username, password, admin;
  };
  // Each field is blank once while the other two are good, so the blank alone causes the refusal;
  // the last row leaves all three blank.
  const std::vector<Case> cases = {
      {"", "pw", "master"}, {"new", "", "master"}, {"new", "pw", ""}, {"", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username + "/" + c.password + "/" + c.admin);
    EXPECT_EQ(accounts.registerUser(c.username, c.password, c.admin),
              RegisterResult::MissingField);
  }
  EXPECT_EQ(Variables().users.length(), 0u);
}

TEST_F(AccountsTest, FreshFolderWithoutMasterRefusesEveryAdminPassword) {
  Accounts accounts;  // nothing in the environment or the config folder
  // No text here is empty, since an empty one would give MissingField before the admin password is
  // compared. A single space counts as filled in.
  for (const std::string admin : {"admin", "master", " ", "password"}) {
    SCOPED_TRACE(admin);
    EXPECT_EQ(accounts.registerUser("first", "pw", admin), RegisterResult::WrongAdminPassword);
  }
  // A stored admin password that is empty accepts nothing either.
  Variables().settings.put(kAdminPassword, "");
  // "x" is typed because an empty entry would be stopped as a missing field and would not reach
  // the comparison with the empty stored password.
  EXPECT_EQ(accounts.registerUser("first", "pw", "x"), RegisterResult::WrongAdminPassword);
  EXPECT_EQ(Variables().users.length(), 0u);
}

TEST_F(AccountsTest, MasterPasswordFromTheDeploymentRegistersTheFirstUser) {
  {
    ScopedEnv env(kMasterPasswordEnv, "env master");
    // Built while the variable is set, and used inside the same block.
    Accounts accounts;
    EXPECT_EQ(accounts.registerUser("a", "pw", "env master "), RegisterResult::WrongAdminPassword);
    EXPECT_EQ(accounts.registerUser("a", "pw", "env master"), RegisterResult::Registered);
  }
  // The variable is gone again, so from here on the file written by the command supplies the
  // master password.
  std::istringstream in("file master\nfile master\n");
  std::ostringstream out;
  ASSERT_EQ(runSetMasterPassword(in, out), 0);
  EXPECT_EQ(readFile(configFile()).find("file master"), std::string::npos);
  Accounts accounts;
  EXPECT_EQ(accounts.registerUser("b", "pw", "env master"), RegisterResult::WrongAdminPassword);
  EXPECT_EQ(accounts.registerUser("b", "pw", "file master"), RegisterResult::Registered);
  // One record for "a" and one for "b"; the refused attempts added none.
  EXPECT_EQ(Variables().users.length(), 2u);
}

TEST_F(AccountsTest, StoredAdminPasswordIsAcceptedHashedOrInClearText) {
  struct Case {
    const char* name;
    std::string stored;
  };
  const std::vector<Case> cases = {{"hashed", hashPassword("boss pw")}, {"clear text", "boss pw"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Variables().settings.put(kAdminPassword, c.stored);
    // Runs each stored form without and with a master password, to show that the stored one works
    // alone and that either is accepted when both exist.
    for (const MasterPassword& master :
         {MasterPassword::none(), MasterPassword::fromPlain("master")}) {
      Accounts accounts(master);
      EXPECT_EQ(accounts.registerUser("u", "pw", "boss pw "), RegisterResult::WrongAdminPassword);
      EXPECT_EQ(accounts.registerUser("u", "pw", "Boss pw"), RegisterResult::WrongAdminPassword);
      // Skipped for the clear text row, where the stored text is itself the right password and
      // would register the user.
      if (c.stored != "boss pw") {  // the stored hash itself is no admin password
        EXPECT_EQ(accounts.registerUser("u", "pw", c.stored), RegisterResult::WrongAdminPassword);
      }
      EXPECT_EQ(accounts.registerUser("u", "pw", "boss pw"), RegisterResult::Registered);
      // "master" registers when the second master is in use, and is refused under none(), where
      // only "boss pw" is current.
      EXPECT_EQ(accounts.registerUser("u", "pw", "master"),
                master.configured() ? RegisterResult::Registered
                                    : RegisterResult::WrongAdminPassword);
    }
  }
}

TEST_F(AccountsTest, ChangingTheAdminPasswordAsksForTheCurrentOne) {
  Accounts accounts(MasterPassword::fromPlain("master"));
  // Nothing stored yet: only the master password is current.
  EXPECT_EQ(accounts.changeAdminPassword("boss", "new"), AdminPasswordResult::WrongAdminPassword);
  // A refused change must not leave even an empty entry behind.
  EXPECT_EQ(setting(kAdminPassword), nullptr);
  EXPECT_EQ(accounts.changeAdminPassword("master", ""), AdminPasswordResult::MissingField);
  EXPECT_EQ(accounts.changeAdminPassword("", "new"), AdminPasswordResult::MissingField);
  EXPECT_EQ(setting(kAdminPassword), nullptr);
  ASSERT_EQ(accounts.changeAdminPassword("master", "boss pw"), AdminPasswordResult::Changed);
  // Stored hashed, never as typed.
  const std::string stored = setting(kAdminPassword)->asText();
  EXPECT_TRUE(stored.rfind("$argon2id$", 0) == 0) << stored;
  EXPECT_TRUE(passwordMatches(stored, "boss pw"));
  // Now the stored one is current too, and the old one no longer is.
  EXPECT_EQ(Accounts(MasterPassword::none()).changeAdminPassword("boss pw", "boss 2"),
            AdminPasswordResult::Changed);
  EXPECT_EQ(Accounts(MasterPassword::none()).changeAdminPassword("boss pw", "boss 3"),
            AdminPasswordResult::WrongAdminPassword);
  // This object was built before any admin password was stored, and the change to "boss 2" went
  // through another one. It must therefore look up the stored password at each call, not keep it
  // from construction.
  EXPECT_EQ(accounts.registerUser("u", "pw", "boss 2"), RegisterResult::Registered);
  EXPECT_EQ(messageFor(AdminPasswordResult::WrongAdminPassword), "Wrong admin password");
  EXPECT_EQ(messageFor(AdminPasswordResult::Changed), "Done");
}

TEST_F(AccountsTest, RegisteringAnExistingNameReplacesItsPassword) {
  Accounts accounts(MasterPassword::fromPlain("master"));
  ASSERT_EQ(accounts.registerUser("mona", "old pw", "master"), RegisterResult::Registered);
  ASSERT_EQ(accounts.signIn("mona", "old pw"), SignInResult::SignedIn);
  ASSERT_EQ(accounts.registerUser("mona", "new pw", "master"), RegisterResult::Registered);
  EXPECT_EQ(accounts.signIn("mona", "old pw"), SignInResult::WrongPassword);
  EXPECT_EQ(accounts.signIn("mona", "new pw"), SignInResult::SignedIn);
  // Users are stored under their name, so the second registration overwrote the first record
  // instead of adding one.
  EXPECT_EQ(Variables().users.length(), 1u);
}

TEST_F(AccountsTest, StoredRecordsHoldTheNameAndAHashNeverTheTypedText) {
  Accounts accounts(MasterPassword::fromPlain("master"));
  // Two users share a password to show the salting. The others check that Arabic text, a space
  // inside a name and spaces around a password are kept as typed.
  const std::vector<std::pair<std::string, std::string>> users = {
      {"mona", "same pw"}, {"sara", "same pw"}, {"أحمد", "كلمة"}, {"x y", " spaced "}};
  // All users are registered before any is checked, so a registration that disturbed an earlier
  // record would be noticed.
  for (const auto& [name, pw] : users)
    ASSERT_EQ(accounts.registerUser(name, pw, "master"), RegisterResult::Registered);

  std::vector<std::string> hashes;
  for (const auto& [name, pw] : users) {
    SCOPED_TRACE(name);
    // Must outlive `m` and `hash` below, which are references into it.
    const store::Value record = userRecord(name);
    ASSERT_TRUE(record.isMap());
    const store::Map& m = record.asMap();
    // Exactly two entries in a fixed order, the name and then the password; an extra field in the
    // record fails here.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].first, store::Value("username"));
    EXPECT_EQ(m[0].second, store::Value(name));
    EXPECT_EQ(m[1].first, store::Value("password"));
    const std::string& hash = m[1].second.asText();
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_EQ(hash.find(pw), std::string::npos);
    EXPECT_TRUE(passwordMatches(hash, pw));
    hashes.push_back(hash);
  }
  EXPECT_NE(hashes[0], hashes[1]);  // same password, different salt
}

TEST(AccountMessagesTest, EachOutcomeHasTheDesksMessage) {
  // Compared letter by letter, including the capital in "Wrong Password" that "Wrong username"
  // lacks. A successful sign-in has no message.
  const std::vector<std::pair<SignInResult, QString>> signIn = {
      {SignInResult::MissingField, "Please fill in all fields"},
      {SignInResult::WrongUsername, "Wrong username"},
      {SignInResult::WrongPassword, "Wrong Password"},
      {SignInResult::SignedIn, ""},
  };
  for (const auto& [r, text] : signIn) EXPECT_EQ(messageFor(r), text);
  const std::vector<std::pair<RegisterResult, QString>> reg = {
      {RegisterResult::MissingField, "Please fill in all fields"},
      {RegisterResult::WrongAdminPassword, "Wrong admin password"},
      {RegisterResult::Registered, "Done"},
  };
  for (const auto& [r, text] : reg) EXPECT_EQ(messageFor(r), text);
}

// ---- sign-in time ----

TEST(SigninTimeTest, ArabicNamesLatinDigitsAndTwentyFourHourTime) {
  struct Case {
    QDateTime when;
    QString weekday, month, year, time;
  };
  // 23:59:59 must give "23:59", so seconds are cut off and not rounded, and 9:05 gets its leading
  // zero. In the last row 01:15 at three hours east of UTC is 22:15 on 5 March in UTC, yet the
  // text must keep 6 March and 01:15.
  const std::vector<Case> cases = {
      {QDateTime(QDate(2024, 3, 5), QTime(14, 7)), "الثلاثاء", "مارس", "2024", "14:07"},
      {QDateTime(QDate(2025, 1, 1), QTime(0, 0)), "الأربعاء", "يناير", "2025", "00:00"},
      {QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), "الأحد", "ديسمبر", "2023", "23:59"},
      {QDateTime(QDate(2024, 8, 9), QTime(9, 5)), "الجمعة", "أغسطس", "2024", "09:05"},
      // The date and time shown by `when`, whatever its zone.
      {QDateTime(QDate(2024, 3, 5), QTime(23, 30), QTimeZone::utc()), "الثلاثاء", "مارس",
       "2024", "23:30"},
      {QDateTime(QDate(2024, 3, 6), QTime(1, 15), QTimeZone(3 * 3600)), "الأربعاء", "مارس",
       "2024", "01:15"},
  };
  // Anchored at both ends: Arabic script, the Arabic comma U+060C, spaces and Latin digits, then a
  // space and a two-digit hour and minute.
  const QRegularExpression form(QStringLiteral(u"^[\\p{Arabic}\u060C 0-9]+ [0-9]{2}:[0-9]{2}$"));
  // Needed beside the form, which a text of nothing but digits and spaces would also match.
  const QRegularExpression arabicLetter(QStringLiteral("\\p{Arabic}"));
  // Covers both sets of Arabic digits. Those from U+06F0 to U+06F9 belong to the Arabic script, so
  // the form alone would let them through.
  const QRegularExpression nonLatinDigit(QStringLiteral(u"[\u0660-\u0669\u06F0-\u06F9]"));
  for (const auto& c : cases) {
    const QString text = formatSigninTime(c.when);
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(form.match(text).hasMatch());
    EXPECT_TRUE(arabicLetter.match(text).hasMatch());
    EXPECT_FALSE(nonLatinDigit.match(text).hasMatch());
    // The space in front makes the time a separate last word.
    EXPECT_TRUE(text.endsWith(" " + c.time));
    EXPECT_TRUE(text.contains(c.weekday));
    EXPECT_TRUE(text.contains(c.month));
    EXPECT_TRUE(text.contains(c.year));
    // The day is looked for without a leading zero: 5 March gives "5".
    EXPECT_TRUE(text.contains(QString::number(c.when.date().day())));
  }
}

}  // namespace
}  // namespace ordavo
