// Where the records are, shown without a password; the hashes of the audit chain.
#include <gtest/gtest.h>

#include <string>

#include "host/records/records_location.h"
#include "host/records/records_store.h"
#include "host/records/sha256.h"
#include "tests/support/postgres_server.h"

namespace {

TEST(RecordsLocation, AUrlIsShownWithoutItsPassword) {
  struct Case {
    const char* url;
    const char* shown;
    const char* password;
  };
  const Case cases[] = {
      {"postgresql://fci:s3cret@db.site:5432/records", "postgresql://fci@db.site:5432/records", "s3cret"},
      {"postgres://fci:p%40ss:w@db/records?sslmode=require", "postgres://fci@db/records?sslmode=require", "p%40ss:w"},
      {"postgresql://fci:a@b@db/records", "postgresql://fci@db/records", "a@b"},
      {"postgresql://db/records?password=s3cret", "postgresql://db/records", "s3cret"},
      {"postgresql://db/records?sslmode=require&password=s3cret&user=fci",
       "postgresql://db/records?sslmode=require&user=fci", "s3cret"},
      {"postgresql://db/records?application_name=x&password=s3cret", "postgresql://db/records?application_name=x",
       "s3cret"},
      {"postgresql://fci@db/records", "postgresql://fci@db/records", ""},
      {"postgresql://db:5432", "postgresql://db:5432", ""},
      {"/home/me/records:old@x.sqlite", "/home/me/records:old@x.sqlite", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(host::ShownLocation(c.url), c.shown);
    EXPECT_EQ(host::UrlPassword(c.url), c.password);
  }
  EXPECT_EQ(host::WithoutSecret("failed for p@ss:w and p%40ss:w", "p%40ss:w"), "failed for *** and ***");
}

TEST(RecordsLocation, TheDefaultIsInTheUsersDataFolder) {
  const std::string xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/tech", 1);
  setenv("XDG_DATA_HOME", "/data/tech", 1);
  EXPECT_EQ(host::DefaultRecordsFile(), "/data/tech/fci/records.sqlite");
  setenv("XDG_DATA_HOME", "relative", 1);  // not a base folder: ignored
  EXPECT_EQ(host::DefaultRecordsFile(), "/home/tech/.local/share/fci/records.sqlite");
  setenv("FCI_RECORDS", "postgresql://db/records", 1);
  EXPECT_EQ(host::ResolveRecordsLocation(""), "postgresql://db/records");
  EXPECT_EQ(host::ResolveRecordsLocation("/tmp/r.sqlite"), "/tmp/r.sqlite");
  unsetenv("FCI_RECORDS");
  EXPECT_EQ(host::ResolveRecordsLocation(""), "/home/tech/.local/share/fci/records.sqlite");
  setenv("HOME", home.c_str(), 1);
  if (xdg.empty()) {
    unsetenv("XDG_DATA_HOME");
  } else {
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  }
}

// The server refuses a wrong password, and names a database it does not have: neither
// message shows the password that was given.
TEST(RecordsLocation, NoPasswordInWhatTheServerSays) {
  PostgresServer& server = PostgresServer::Shared();
  ASSERT_EQ(server.failure(), "");
  const std::string port = std::to_string(server.port());
  for (const std::string& url : {"postgresql://fci:Wr0ngPassw0rd@127.0.0.1:" + port + "/postgres",
                                 server.Url("no_such_database"), server.Url("postgres") + "?sslmode=bogus"}) {
    SCOPED_TRACE(host::ShownLocation(url));
    std::string error;
    EXPECT_EQ(host::RecordsStore::Open(url, {"tester", "9"}, error), nullptr);
    EXPECT_NE(error.find("the records at " + host::ShownLocation(url) + " cannot be opened"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("Wr0ngPassw0rd"), std::string::npos) << error;
    EXPECT_EQ(error.find(server.password()), std::string::npos) << error;
  }
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits in the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::Sha256Hex(c.text), c.digest) << c.text.size();
}

}  // namespace
