// No credential is ever shown: whatever shape a URI or a client message has, the
// password is gone from it and the rest is still there to say what went wrong.
#include <gtest/gtest.h>

#include "collect/redaction.h"
#include "collect/store.h"

namespace rivo::collect {
namespace {

TEST(Redaction, ThePasswordIsGoneWhereverItAppears) {
  struct Case {
    const char* name;
    std::string uri;
    std::string text;  // what is to be shown ("" shows the URI itself)
    std::string shown;
  } cases[] = {
      {"a plain URI", "postgresql://rivo:s3cret@db/rivo", "", "postgresql://rivo:***@db/rivo"},
      {"no password", "postgresql://rivo@db/rivo", "", "postgresql://rivo@db/rivo"},
      {"an unencoded @ in it", "postgresql://rivo:s3c@cret@db/rivo", "", "postgresql://rivo:***@db/rivo"},
      {"the rest of it taken for the host", "postgresql://rivo:s3c@cret@db/rivo",
       "could not translate host name \"cret@db\" to address", "could not translate host name \"***@db\" to address"},
      {"a password parameter", "postgresql://db/rivo?sslmode=require&password=s3cret", "",
       "postgresql://db/rivo?sslmode=require&password=***"},
      {"a password parameter first", "postgres://db/rivo?Password=s3cret&x=1", "",
       "postgres://db/rivo?Password=***&x=1"},
      {"a bad percent escape quoted alone", "postgresql://rivo:s3%zzcret@db/rivo",
       "invalid percent-encoded token: \"s3%zzcret\"", "invalid percent-encoded token: \"***\""},
      {"a decoded password quoted", "postgresql://rivo:s%40cret@db/rivo", "password \"s@cret\" was refused",
       "password \"***\" was refused"},
      {"a malformed URI quoted whole", "postgresql://rivo:s3cret@db:port/rivo",
       "invalid integer value \"port/rivo\" for connection option \"port\" in "
       "\"postgresql://rivo:s3cret@db:port/rivo\"",
       "invalid integer value \"port/rivo\" for connection option \"port\" in \"postgresql://rivo:***@db:port/rivo\""},
      {"another URI in a message", "", "could not use postgres://a:b@c/d", "could not use postgres://a:***@c/d"},
      {"keyword and value", "", "missing \"=\" after \"x\" in \"host=db password='s3 cret' x\"",
       "missing \"=\" after \"x\" in \"host=db password=*** x\""},
  };
  for (const Case& c : cases) {
    const std::string shown = Redacted(c.text.empty() ? c.uri : c.text, c.uri);
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(shown.find("s3"), std::string::npos) << c.name;
    EXPECT_EQ(shown.find("cret"), std::string::npos) << c.name;
  }
}

// libpq's own messages for URIs it cannot take, end to end.
TEST(Redaction, AStoreThatCannotBeOpenedNeverShowsItsPassword) {
  const std::string locations[] = {
      "postgresql://rivo:s3cret@127.0.0.1:1/rivo",      // nothing listens
      "postgresql://rivo:s3cret@127.0.0.1:port/rivo",   // not a port
      "postgresql://rivo:s3%zzcret@127.0.0.1:1/rivo",   // a bad escape
      "postgresql://127.0.0.1:1/rivo?password=s3cret",  // a parameter
      "postgresql://rivo:s3@cret@127.0.0.1:1/rivo",     // an unencoded @
      "postgresql://rivo:s3cret@[::1/rivo",             // malformed
      "postgresql://127.0.0.1:1/rivo?password=s3cret&bogus=1",
  };
  for (const std::string& location : locations) {
    try {
      OpenStore(location);
      ADD_FAILURE() << location << " opened";
    } catch (const StoreError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.find("s3"), std::string::npos) << what;
      EXPECT_EQ(what.find("cret"), std::string::npos) << what;
      EXPECT_NE(what.find("cannot connect to the store postgres"), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace rivo::collect
