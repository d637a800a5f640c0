// libfciclient as a host calls it: the real module, reached through activation from a hive of
// the test's own, talking to a simulated instrument on COM1 over the loop device, on virtual
// time (the module shares the process's platform library, so its clock and its COM1 are the
// test's). This file is C++, so it also compiles the C header as C++.
#include "fciclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/activation.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "sim/engine.h"
#include "sim/field_run.h"
#include "sim/memory_store.h"
#include "tests/support/temp_hive.h"

namespace {

// Reads the message of the calling thread, so it must run on the thread whose call failed, before
// another call there replaces the text. The buffer takes at most 4095 bytes and the terminator.
std::string LastMessage() {
  char text[4096];
  fcic_last_message(text, sizeof text);
  return text;
}

// A file that can't be opened gives an empty text here, not an error, so a wrong path first shows
// where a test parses the result.
std::string ExampleTags() {
  std::ifstream file(FCI_EXAMPLE_TAGS);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Passes the line through to the instrument; the first bytes the driver writes hold the
// writer there until the test lets it go, so that a test can call while a call is running.
class HoldingPeer final : public platform::LoopPeer {
 public:
  explicit HoldingPeer(std::shared_ptr<sim::Engine> engine) : engine_(std::move(engine)) {}
  void Receive(const std::uint8_t* data, std::size_t count) override {
    {
      std::unique_lock lock(mutex_);
      if (hold_) {
        // Set under the mutex before the notify, so WaitUntilHeld sees it even when it starts
        // waiting later. Nothing sets it back to false, so one peer serves a single hold: a second
        // WaitUntilHeld would return at once.
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
      }
    }
    // Forwarded after the lock is given up, so the engine's work never keeps Hold or LetGo
    // waiting.
    engine_->Receive(data, count);
  }
  void Collect(std::vector<std::uint8_t>& out) override { engine_->Collect(out); }
  std::optional<std::uint64_t> NextArrival() override { return engine_->NextArrival(); }

  // Takes effect at the next Receive, so it has to come before the call that is to be caught.
  void Hold() {
    const std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void LetGo() {
    const std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }

 private:
  std::shared_ptr<sim::Engine> engine_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool held_ = false;
};

// A line that leads nowhere: nothing ever answers.
class SilentPeer final : public platform::LoopPeer {
 public:
  void Receive(const std::uint8_t*, std::size_t) override {}
  void Collect(std::vector<std::uint8_t>&) override {}
  std::optional<std::uint64_t> NextArrival() override { return std::nullopt; }
};

// Each test gets its own hive, clock, store and instrument. SetUp registers the module in the
// hive, so that fcic_create can find the driver by name; PlugIn puts an instrument on the line,
// and Open goes on to create the driver and start a session.
class FciClientTest : public TempHive {
 protected:
  void SetUp() override {
    TempHive::SetUp();
    ASSERT_TRUE(platform::CallServerExport(FCI_MODULE, "DllRegisterServer").ok());
  }
  void TearDown() override {
    fcic_release(driver_);
    platform::DetachAllLoopPeers();
    TempHive::TearDown();
  }

  // An instrument with `config` behind COM1.
  void PlugIn(sim::InstrumentConfig config = {}) {
    // Overrides whatever the caller's config says; the config is a copy, so the caller's own stays
    // as it was.
    config.pacing = false;
    // The engine shares store_ with the test, so what sim::RunField does to the store is what the
    // driver finds at its next call.
    engine_ = std::make_shared<sim::Engine>(config, store_);
    peer_ = std::make_shared<HoldingPeer>(engine_);
    platform::AttachLoopPeer("COM1", peer_);
  }
  void Open(sim::InstrumentConfig config = {}) {
    PlugIn(config);
    // A failed ASSERT leaves only Open, not the test that called it.
    ASSERT_EQ(fcic_create("Varek.HVC740", &driver_), FCIC_OK) << LastMessage();
    ASSERT_EQ(fcic_open(driver_, 1), FCIC_OK) << LastMessage();
  }

  // Declared first among these members, so it is destroyed last: the peer and the engine never
  // outlive the virtual clock.
  platform::ScopedVirtualClock clock_;
  std::shared_ptr<sim::InMemoryStore> store_ = std::make_shared<sim::InMemoryStore>();
  std::shared_ptr<sim::Engine> engine_;
  std::shared_ptr<HoldingPeer> peer_;
  fcic_driver* driver_ = nullptr;
};

TEST_F(FciClientTest, AWholeJobIdentifiesDownloadsAndUploadsEveryResultWithItsVerdicts) {
  Open();
  EXPECT_NE(fcic_session_id(driver_), 0);
  fcic_identity identity;
  // Filled with a nonzero byte, so that a text fcic_get_id failed to write can't pass for an empty
  // or a correct one.
  std::memset(&identity, 0x5A, sizeof identity);
  ASSERT_EQ(fcic_get_id(driver_, &identity), FCIC_OK);
  EXPECT_STREQ(identity.manufacturer, "Varek");
  EXPECT_STREQ(identity.model, "HVC740");
  EXPECT_STREQ(identity.serial, "74012345");
  EXPECT_STREQ(identity.firmware, "V2.30");

  fcic_tags* tags = nullptr;
  ASSERT_EQ(fcic_tags_parse(ExampleTags().c_str(), &tags), FCIC_OK) << LastMessage();
  ASSERT_EQ(fcic_tags_count(tags), 3u);
  EXPECT_STREQ(fcic_tags_name(tags, 1), "FT-201");
  // Three tags have the indexes 0 to 2, so 3 is the first past the end and gives null.
  EXPECT_EQ(fcic_tags_name(tags, 3), nullptr);
  ASSERT_EQ(fcic_start_download(driver_), FCIC_OK) << LastMessage();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fcic_validate_tag(driver_, tags, i), FCIC_OK) << LastMessage();
    // The "?" makes a location that was never written fail the comparison below.
    char location[FCIC_TEXT_SIZE] = "?";
    ASSERT_EQ(fcic_download_tag(driver_, tags, i, location, sizeof location), FCIC_OK) << LastMessage();
    EXPECT_STREQ(location, fcic_tags_name(tags, i));
  }
  ASSERT_EQ(fcic_finish_download(driver_), FCIC_OK);

  // The field work happens directly in the store, with no traffic on the line, while the driver's
  // session stays open between download and upload.
  sim::FieldRunOptions run;
  run.seed = 4;
  ASSERT_EQ(sim::RunField(*store_, run).ran.size(), 3u);
  std::int32_t count = -1;
  ASSERT_EQ(fcic_results_count(driver_, &count), FCIC_OK);
  EXPECT_EQ(count, 3);

  // The verdicts checked below depend on this call; the next test leaves it out and gets none.
  ASSERT_EQ(fcic_set_limits(driver_, tags), FCIC_OK);
  ASSERT_EQ(fcic_start_upload(driver_), FCIC_OK);
  std::vector<std::string> uploaded;
  fcic_result* result = nullptr;
  // An error ends this loop just as the end of the upload does. The comparison of the uploaded
  // names after it is what shows that no result was missed.
  while (fcic_upload_next(driver_, &result) == FCIC_OK) {
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->tag, nullptr);
    uploaded.push_back(result->tag);
    EXPECT_EQ(result->status, FCIC_OK);
    EXPECT_STREQ(result->location, result->tag);
    EXPECT_EQ(result->has_limits, 1) << result->limits_reason;
    EXPECT_NE(result->verdict, FCIC_VERDICT_NONE) << result->verdict_reason;
    for (const fcic_record* record : {&result->as_found, &result->as_left}) {
      EXPECT_EQ(record->present, 1);
      EXPECT_NE(record->output.unit_name, nullptr) << *result->tag;
      EXPECT_NE(record->verdict, FCIC_VERDICT_NONE);
      EXPECT_EQ(record->verdict_reason, nullptr);
      ASSERT_GT(record->point_count, 0u);
      EXPECT_EQ(static_cast<std::size_t>(record->num_points), record->point_count);
      for (std::size_t i = 0; i < record->point_count; ++i) {
        EXPECT_FALSE(std::isnan(record->points[i].expected));
        EXPECT_FALSE(std::isnan(record->points[i].error_pct_span));
        EXPECT_NE(record->points[i].within, FCIC_UNKNOWN);
      }
      EXPECT_NE(record->test_date.year, 0);
    }
    // The caller frees every result. The pointer is then cleared so that the check after the loop
    // can tell that the last call stored nothing.
    fcic_free(result);
    result = nullptr;
  }
  EXPECT_EQ(result, nullptr) << "the end of the upload hands out no result";
  // The order is not that of the tag list: FT-201 has index 1 there but comes first here.
  EXPECT_EQ(uploaded, (std::vector<std::string>{"FT-201", "PG-301", "PT-101"}));
  EXPECT_EQ(fcic_finish_upload(driver_), FCIC_OK);
  EXPECT_EQ(fcic_close(driver_), FCIC_OK);
  EXPECT_EQ(fcic_session_id(driver_), 0);
  fcic_free(tags);
}

TEST_F(FciClientTest, WithoutLimitsResultsCarryTheirErrorsButNoVerdicts) {
  Open();
  fcic_tags* tags = nullptr;
  ASSERT_EQ(fcic_tags_parse(ExampleTags().c_str(), &tags), FCIC_OK);
  ASSERT_EQ(fcic_start_download(driver_), FCIC_OK);
  // A null buffer of size 0 is allowed for a caller that doesn't want the location.
  ASSERT_EQ(fcic_download_tag(driver_, tags, 0, nullptr, 0), FCIC_OK);
  fcic_free(tags);
  ASSERT_EQ(sim::RunField(*store_, {}).ran.size(), 1u);

  ASSERT_EQ(fcic_start_upload(driver_), FCIC_OK);
  fcic_result* result = nullptr;
  ASSERT_EQ(fcic_upload_next(driver_, &result), FCIC_OK);
  EXPECT_EQ(result->has_limits, 0);
  // NaN stands for a limit that is absent, which a 0 could not be told from.
  EXPECT_TRUE(std::isnan(result->max_error_pct_span));
  EXPECT_NE(result->limits_reason, nullptr);
  EXPECT_EQ(result->verdict, FCIC_VERDICT_NONE);
  // The errors come from the record alone; only the judgement of a point, `within`, needs a limit.
  EXPECT_FALSE(std::isnan(result->as_found.worst_error_pct_span));
  EXPECT_EQ(result->as_found.points[0].within, FCIC_UNKNOWN);
  fcic_free(result);
  EXPECT_EQ(fcic_upload_next(driver_, &result), FCIC_END_OF_UPLOAD);
}

// One way for fcic_open to fail. When `plugged` is false the config is unused and a SilentPeer
// takes the line.
struct OpenCase {
  const char* name;
  sim::InstrumentConfig config;
  bool plugged;
  fcic_status status;
  const char* message;  // a part of the message
};

TEST_F(FciClientTest, AFailedOpenLeavesNoSessionAndSaysWhy) {
  sim::InstrumentConfig old_firmware;
  old_firmware.firmware = "V2.2.4";
  sim::InstrumentConfig other_model;
  other_model.model = "XY100";
  const OpenCase cases[] = {
      {"silent line", {}, false, FCIC_COMM_ERROR, "nothing at all came back"},
      {"old firmware", old_firmware, true, FCIC_REVISION_ERROR, "firmware V2.2.4 is older than"},
      {"model not taken", other_model, true, FCIC_COMM_ERROR, "reports the model \"XY100\""},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DetachAllLoopPeers();
    if (c.plugged) {
      PlugIn(c.config);
    } else {
      platform::AttachLoopPeer("COM1", std::make_shared<SilentPeer>());
    }
    // Releases the handle of the round before, which fcic_create would otherwise overwrite. In the
    // first round driver_ is still null.
    fcic_release(driver_);
    ASSERT_EQ(fcic_create(nullptr, &driver_), FCIC_OK) << LastMessage();
    EXPECT_EQ(fcic_open(driver_, 1), c.status);
    EXPECT_NE(LastMessage().find("no session on COM1: "), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find(c.message), std::string::npos) << LastMessage();
    EXPECT_EQ(fcic_session_id(driver_), 0);
    // No session: the calls that need one are refused before the driver sees them (the
    // driver itself would take session id 0 while none is open).
    EXPECT_EQ(fcic_clear_memory(driver_), FCIC_NO_SESSION);
    // Only PlugIn sets engine_, so it is still null in the silent case, which runs first.
    if (c.plugged) {
      EXPECT_FALSE(engine_->instrument().remote()) << "the instrument is back in local mode";
    }
  }
}

TEST_F(FciClientTest, RefusalsNameWhatWasNotDoneAndWhy) {
  // Starts as a non-null value that is never followed, so the check for null proves that a failed
  // fcic_create clears the handle.
  fcic_driver* none = reinterpret_cast<fcic_driver*>(0x1);
  EXPECT_EQ(fcic_create("Nobody.Here", &none), FCIC_NOT_REGISTERED);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(LastMessage().find("register the driver with 'fci register'"), std::string::npos) << LastMessage();

  fcic_tags* tags = nullptr;
  EXPECT_EQ(fcic_tags_parse("{\"tags\": [{\"tag\": 5}]}", &tags), FCIC_BAD_TAGS);
  EXPECT_EQ(tags, nullptr);
  EXPECT_NE(LastMessage().find("tag 0"), std::string::npos) << LastMessage();
  EXPECT_EQ(fcic_tags_read("/nonexistent/tags.json", &tags), FCIC_BAD_TAGS);
  EXPECT_NE(LastMessage().find("/nonexistent/tags.json"), std::string::npos) << LastMessage();

  Open();
  EXPECT_EQ(fcic_open(driver_, 1), FCIC_ALREADY_OPEN);
  // Refused for its port although a session is open, so the argument is checked before the open
  // session is.
  EXPECT_EQ(fcic_open(driver_, 10), FCIC_INVALID_ARGUMENT);
  // A single tag object is a list of one; this one has a unit the instrument does not know.
  std::string tag = ExampleTags();
  // Cuts from the first '[' to the last ']', both included: brackets at 10 and 50 would give 41
  // characters. The array must also parse with "tags" as the only member around it.
  tag = tag.substr(tag.find('['), tag.rfind(']') - tag.find('[') + 1);
  ASSERT_EQ(fcic_tags_parse(("{\"tags\": " + tag + "}").c_str(), &tags), FCIC_OK);
  fcic_free(tags);
  // The parser accepts the unit 9999; it is refused only when the tag is downloaded.
  ASSERT_EQ(fcic_tags_parse(R"({"tag": "PT-9", "serial": "S", "comm": {"type": "none"},
      "input": {"type": "pressure", "lrv": 0, "urv": 100, "units": 9999, "pressure_type": 1},
      "output": {"type": "generic", "lrv": 4, "urv": 20, "units": 39}, "relation": {"type": "linear"},
      "test": {"type": "proportional", "points": [0, 100], "tolerance": 1, "adjustment_limit": 1, "max_error": 1}})",
                            &tags),
            FCIC_OK)
      << LastMessage();
  ASSERT_EQ(fcic_tags_count(tags), 1u);
  ASSERT_EQ(fcic_start_download(driver_), FCIC_OK);
  char location[FCIC_TEXT_SIZE] = "?";
  EXPECT_EQ(fcic_download_tag(driver_, tags, 0, location, sizeof location), FCIC_ERR_IN_UNITS);
  EXPECT_EQ(LastMessage(), "PT-9: not stored: the input unit is not one the instrument knows (FCI_ERR_IN_UNITS)");
  // The list holds one tag, so index 1 is just past its end.
  EXPECT_EQ(fcic_download_tag(driver_, tags, 1, location, sizeof location), FCIC_INVALID_ARGUMENT);
  EXPECT_EQ(fcic_download_tag(driver_, nullptr, 0, location, sizeof location), FCIC_INVALID_ARGUMENT);
  fcic_free(tags);
  fcic_free(tags);  // a second free of the same list is left alone
  // An address the library never handed out, here an array on the stack, must be left alone too.
  fcic_free(&location);
}

TEST_F(FciClientTest, ASecondThreadOnTheSameHandleIsTurnedAwayWhileACallRuns) {
  Open();
  // Held only after Open, whose own traffic would otherwise block this thread with nobody to let
  // it go.
  peer_->Hold();
  std::atomic<fcic_status> counted{-1};
  std::int32_t count = 0;
  std::thread first([&] { counted = fcic_results_count(driver_, &count); });
  // Without this wait the second call could come before the first had begun, and would not be
  // refused.
  peer_->WaitUntilHeld();
  std::int32_t other = 0;
  // EXPECT, not ASSERT, up to the join: leaving the test with the thread still joinable would end
  // the whole process.
  EXPECT_EQ(fcic_results_count(driver_, &other), FCIC_BUSY);
  EXPECT_NE(LastMessage().find("another thread"), std::string::npos);
  peer_->LetGo();
  first.join();
  EXPECT_EQ(counted, FCIC_OK);
  // The message is kept per thread: this one's still says why it was turned away.
  EXPECT_NE(LastMessage().find("another thread"), std::string::npos);
}

TEST(FciClientTexts, EveryStatusHasANameAndASentenceAndMessagesAreCutWhole) {
  // The statuses fall in two unbroken ranges, told apart by the prefix of their names;
  // rfind(prefix, 0) == 0 means "starts with".
  for (fcic_status status = FCIC_OK; status <= FCIC_END; ++status) {
    EXPECT_STRNE(fcic_status_name(status), "FCIC_STATUS_UNKNOWN") << status;
    EXPECT_EQ(std::string(fcic_status_name(status)).rfind("FCI_", 0), 0u) << status;
  }
  for (fcic_status status = FCIC_NOT_REGISTERED; status <= FCIC_CALL_FAILED; ++status) {
    EXPECT_EQ(std::string(fcic_status_name(status)).rfind("FCIC_", 0), 0u) << status;
    EXPECT_STRNE(fcic_status_name(status), "FCIC_STATUS_UNKNOWN") << status;
    // -1 is no status, so its text is the one for unknown values, which no real status may share.
    EXPECT_STRNE(fcic_status_text(status), fcic_status_text(-1)) << status;
  }
  EXPECT_STREQ(fcic_status_name(FCIC_END_OF_UPLOAD), "FCI_END_OF_UPLOAD");
  // 36 lies in neither of the ranges walked above.
  EXPECT_STREQ(fcic_status_name(36), "FCIC_STATUS_UNKNOWN");
  EXPECT_STREQ(fcic_status_text(FCIC_ERR_TAGLENGTH), "the device tag is longer than 20 characters");

  // A message cut short ends on a whole character: "tag ü…" never becomes half a "ü".
  fcic_tags* tags = nullptr;
  ASSERT_EQ(fcic_tags_read("/nonexistent/\xC3\xBC.json", &tags), FCIC_BAD_TAGS);
  // With no buffer the call only reports the full length, without the terminator.
  const std::size_t length = fcic_last_message(nullptr, 0);
  char cut[15];
  // The return value is the full length even when the text was cut, so a caller can see that it
  // needs a larger buffer.
  EXPECT_EQ(fcic_last_message(cut, sizeof cut), length);
  // The 15 bytes leave room for 14 and the terminator. The path up to the ü takes 13, and the 14th
  // would be half a character, so it is dropped.
  EXPECT_STREQ(cut, "/nonexistent/");  // the ü would need bytes 14 and 15
  char whole[256];
  fcic_last_message(whole, sizeof whole);
  EXPECT_EQ(std::strlen(whole), length);
}

}  // namespace
