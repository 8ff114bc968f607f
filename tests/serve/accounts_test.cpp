// Accounts, sessions and the login throttle; and the console behind a login, over
// HTTP and HTTPS: a wrong password is kept out, a right one gets an HttpOnly,
// SameSite=Strict session, and failed logins slow the next ones down.
#include "serve/accounts.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "serve/console_server.h"
#include "serve/sessions.h"
#include "tests/collect/store_fixture.h"
#include "tests/serve/console_fixture.h"

namespace rivo::testkit {
namespace {

// Gives each test its own folder under the system temp folder. The folder is named by process id
// and a per-process counter, so two folders in one run never share a name. The folder and
// everything in it are removed when the object goes out of scope.
class TempFolder {
 public:
  TempFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("rivo-serve-" + std::to_string(getpid()) + "-" + std::to_string(counter_++))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  // Joins a file name onto the folder and returns the path as a string, so `folder / "users"`
  // reads like a path.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  // An inline static, so each TempFolder built in this process takes the next number.
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

TEST(Accounts, APasswordFileKeepsSlowHashesAndOnlyTheRightPasswordPasses) {
  TempFolder folder;
  const std::string file = folder / "users";
  // An empty string from AddUser means success; any other text is the error.
  ASSERT_EQ(serve::AddUser(file, "ops", "correct horse"), "");
  ASSERT_EQ(serve::AddUser(file, "billing", "battery staple"), "");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Masks off everything but the permission bits, so 0600 means read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the password file is its owner's alone";
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The plain password must not appear anywhere in the file; the user's line holds the name, a
  // colon and an argon2id hash.
  EXPECT_EQ(text.find("correct horse"), std::string::npos);
  EXPECT_NE(text.find("ops:$argon2id$"), std::string::npos);

  std::string error;
  auto accounts = serve::Accounts::Load(file, error);
  ASSERT_TRUE(accounts) << error;
  EXPECT_TRUE(accounts->Verify("ops", "correct horse"));
  EXPECT_TRUE(accounts->Verify("billing", "battery staple"));
  EXPECT_FALSE(accounts->Verify("ops", "battery staple"));
  EXPECT_FALSE(accounts->Verify("ops", ""));
  // An unknown user is refused just as a wrong password is.
  EXPECT_FALSE(accounts->Verify("nobody", "correct horse"));

  // Adding a name that already exists replaces that user's password, while the other user keeps
  // theirs.
  ASSERT_EQ(serve::AddUser(file, "ops", "a new password"), "") << "a second add gives a new password";
  // The file is loaded again so the new password is seen.
  accounts = serve::Accounts::Load(file, error);
  EXPECT_FALSE(accounts->Verify("ops", "correct horse"));
  EXPECT_TRUE(accounts->Verify("ops", "a new password"));
  EXPECT_TRUE(accounts->Verify("billing", "battery staple"));
}

TEST(Accounts, BadNamesPasswordsAndFilesAreRefusedAndChangeNothing) {
  TempFolder folder;
  const std::string file = folder / "users";
  ASSERT_EQ(serve::AddUser(file, "ops", "correct horse"), "");
  // Each case breaks one rule: an empty name, a name with a colon, a space or markup, a password
  // that is too short, or one of 2000 bytes.
  const struct {
    const char* name;
    std::string password;
  } refused[] = {{"", "long enough"},         {"a:b", "long enough"}, {"a b", "long enough"},
                 {"<script>", "long enough"}, {"ops", "short"},       {"ops", std::string(2000, 'x')}};
  // The name goes with a failing check so the case can be told apart.
  for (const auto& r : refused) EXPECT_NE(serve::AddUser(file, r.name, r.password), "") << r.name;
  std::string error;
  auto accounts = serve::Accounts::Load(file, error);
  ASSERT_TRUE(accounts) << error;
  // After all the refusals the first user still verifies with the first password.
  EXPECT_TRUE(accounts->Verify("ops", "correct horse"));

  std::ofstream(folder / "broken") << "ops:$argon2id$fine\nno colon here\n";
  EXPECT_FALSE(serve::Accounts::Load(folder / "broken", error));
  EXPECT_NE(error.find(":2:"), std::string::npos) << error;
  // A file that does not exist is refused too.
  EXPECT_FALSE(serve::Accounts::Load(folder / "missing", error));
}

// A clock the test moves by hand. Function hands out a closure that reads `now` through this
// object, so the FakeClock must outlive whatever keeps that closure.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  serve::Clock Function() {
    return [this] { return now; };
  }
};

TEST(Sessions, TokensAreRandomAndEndAfterIdleTimeOrLogout) {
  FakeClock clock;
  serve::Sessions sessions(clock.Function());
  const std::string a = sessions.Open("ops");
  const std::string b = sessions.Open("ops");
  // Tokens are 64 characters long.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_EQ(sessions.UserOf(a), "ops");
  // Sets the first character to '0'. If the token already began with '0', the changed string is
  // the token itself, so the check only counts when a[0] differs.
  EXPECT_FALSE(sessions.UserOf("0" + a.substr(1)) && a[0] != '0');
  // One minute short of kSessionIdle after both opened: a is used here, and so renewed, while b is
  // not.
  clock.now += serve::kSessionIdle - std::chrono::minutes(1);
  EXPECT_EQ(sessions.UserOf(a), "ops") << "a request keeps the session alive";
  // Another kSessionIdle less a minute: a was last used a minute short of the limit ago and lives
  // on, while b has now been idle almost twice the limit.
  clock.now += serve::kSessionIdle - std::chrono::minutes(1);
  EXPECT_EQ(sessions.UserOf(a), "ops");
  EXPECT_FALSE(sessions.UserOf(b)) << "idle too long";
  // Closing ends a session at once, whatever its idle time.
  sessions.Close(a);
  EXPECT_FALSE(sessions.UserOf(a));
}

TEST(LoginThrottle, FailuresBeyondTheFreeOnesDoubleTheWaitPerAddressAndPerUser) {
  FakeClock clock;
  serve::LoginThrottle throttle(clock.Function());
  using std::chrono::seconds;
  // The first kFreeFailures failures cost no wait.
  for (int i = 0; i < serve::kFreeFailures; ++i) {
    EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ops"), seconds(0));
    throttle.Failed("10.0.0.1", "ops");
  }
  // Each failure beyond the free ones doubles the wait, starting at one second: 1, 2, 4, then 8
  // seconds.
  const seconds expected[] = {seconds(1), seconds(2), seconds(4), seconds(8)};
  for (const seconds wait : expected) {
    EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ops"), wait);
    // A wait holds for the failing address under any name, and for the failing name from any
    // address; only a pair with neither gets through at once.
    EXPECT_EQ(throttle.WaitFor("10.0.0.1", "someone-else"), wait) << "the same address, another name";
    EXPECT_EQ(throttle.WaitFor("10.0.0.9", "ops"), wait) << "another address, the same name";
    EXPECT_EQ(throttle.WaitFor("10.0.0.9", "billing"), seconds(0));
    // The clock moves past the wait before the next failure, as for a client that waits its turn.
    clock.now += wait;
    throttle.Failed("10.0.0.1", "ops");
  }
  // Thirty more doublings would reach about 2^34 seconds; the wait stops at kLongestWait.
  for (int i = 0; i < 30; ++i) throttle.Failed("10.0.0.1", "ops");
  EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ops"), serve::kLongestWait);
  clock.now += serve::kLongestWait;
  // A success clears the wait for this address and name.
  throttle.Succeeded("10.0.0.1", "ops");
  EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ops"), seconds(0));
}

// Each test gets a SQLite store with one record on line A, machine 1, and a users file holding
// "ops". Consoles are started from options_ or from copies of it.
class ConsoleBehindALogin : public ::testing::Test {
 protected:
  void SetUp() override {
    auto writer = store_.Open();
    writer->Commit({Stored("A", 1, 1, SampleText(1))});
    ASSERT_EQ(serve::AddUser(folder_ / "users", "ops", "correct horse"), "");
    options_.store = store_.Location();
    options_.users_file = folder_ / "users";
  }

  // Builds the form body as it is; the caller must percent-encode the password, as
  // "correct%20horse" does for the space.
  static std::string LoginForm(const std::string& password) { return "user=ops&password=" + password; }

  TempFolder folder_;
  FreshStore store_{StoreKind::kSqlite};
  serve::ServeOptions options_;
};

TEST_F(ConsoleBehindALogin, AWrongPasswordIsKeptOutAndARightOneGetsAStrictSession) {
  RunningConsole console;
  console.Start(options_);
  httplib::Client client = console.Client();
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  // Without a session the main page answers 303 and sends the browser to the login page.
  EXPECT_EQ(page->status, 303);
  EXPECT_EQ(page->get_header_value("Location"), "/login");
  // Each data path answers 401, and the body must not contain 100001, the card one of the paths
  // asks for.
  for (const char* path : {"/api/overview", "/download/records.csv", "/api/records?card=100001"}) {
    const auto r = client.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << path;
    EXPECT_EQ(r->body.find("100001"), std::string::npos);
  }
  const auto wrong = client.Post("/login", LoginForm("battery"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  // A failed login sets no cookie at all.
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));

  const auto right = client.Post("/login", LoginForm("correct%20horse"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 303);
  const std::string cookie = right->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  // Keeps only the "name=value" part before the first ';' and drops the attributes, which is the
  // form a Cookie request header takes.
  const std::string session = cookie.substr(0, cookie.find(';'));
  const auto inside = client.Get("/api/overview", {{"Cookie", session}});
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->status, 200);
  // A well-formed token of 64 zeros that was never handed out is still refused.
  const auto forged = client.Get("/api/overview", {{"Cookie", "rivo_session=" + std::string(64, '0')}});
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 401);

  // The logout answer itself is not checked; the next request shows that the session has ended.
  const auto out = client.Post("/logout", httplib::Headers{{"Cookie", session}}, "", "text/plain");
  ASSERT_TRUE(out);
  const auto after = client.Get("/api/overview", {{"Cookie", session}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 401) << "the session ended with the logout";
}

TEST_F(ConsoleBehindALogin, FailedLoginsSlowTheNextOnesEvenWithTheRightPassword) {
  RunningConsole console;
  console.Start(options_);
  httplib::Client client = console.Client();
  for (int i = 0; i < serve::kFreeFailures; ++i) {
    const auto r = client.Post("/login", LoginForm("guess" + std::to_string(i)), "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
  }
  // After kFreeFailures failures from this client, the right password is still held back with 429,
  // and no session is handed out.
  const auto held = client.Post("/login", LoginForm("correct%20horse"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 429);
  // Retry-After is in seconds; 1 matches the first doubled wait in the throttle test.
  EXPECT_EQ(held->get_header_value("Retry-After"), "1");
  EXPECT_FALSE(held->has_header("Set-Cookie"));
}

TEST_F(ConsoleBehindALogin, AnyAddressButLoopbackNeedsAnAccount) {
  std::string error;
  // A new options object rather than options_, so it starts with no users file.
  serve::ServeOptions options;
  options.store = store_.Location();
  options.host = "0.0.0.0";
  // Port 0 lets the system pick a free port.
  options.port = 0;
  // Listening on every address with no users file is refused, and the error names the --add-user
  // option.
  EXPECT_FALSE(serve::ConsoleServer::Start(options, error));
  EXPECT_NE(error.find("--add-user"), std::string::npos) << error;
  // Creates an empty file by opening a stream and closing it at once.
  std::ofstream(folder_ / "empty");
  options.users_file = folder_ / "empty";
  EXPECT_FALSE(serve::ConsoleServer::Start(options, error));
  EXPECT_NE(error.find("has none"), std::string::npos) << error;
  const struct {
    const char* host;
    bool loopback;
  } hosts[] = {{"127.0.0.1", true}, {"127.1.2.3", true},    {"::1", true}, {"localhost", true},
               {"0.0.0.0", false},  {"192.168.1.5", false}, {"::", false}, {"128.0.0.1", false}};
  for (const auto& h : hosts) EXPECT_EQ(serve::IsLoopback(h.host), h.loopback) << h.host;
}

TEST_F(ConsoleBehindALogin, WithACertificateItSpeaksHttpsAndItsCookieIsSecure) {
  const std::string cert = folder_ / "cert.pem", key = folder_ / "key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + key +
                           " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  options_.tls_cert = cert;
  options_.tls_key = key;
  RunningConsole console;
  console.Start(options_);
  httplib::SSLClient tls("127.0.0.1", console.Port());
  // Checking is turned off because the certificate is self-signed.
  tls.enable_server_certificate_verification(false);
  const auto login = tls.Post("/login", LoginForm("correct%20horse"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 303);
  // Over TLS the session cookie carries the Secure attribute.
  EXPECT_NE(login->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
  httplib::Client plain = console.Client();
  // A short read timeout, so a server that stays silent to plain HTTP fails the request quickly.
  plain.set_read_timeout(2);
  const auto refused = plain.Get("/login");
  // Either no answer at all or an error status counts as refused.
  EXPECT_TRUE(!refused || refused->status >= 400) << "plain HTTP is not answered";

  std::string error;
  serve::ServeOptions mismatched = options_;
  // The certificate file given as the key makes an unusable pair, so starting must fail with an
  // error that mentions the certificate.
  mismatched.tls_key = cert;
  mismatched.port = 0;
  EXPECT_FALSE(serve::ConsoleServer::Start(mismatched, error));
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}

}  // namespace
}  // namespace rivo::testkit
