// The site's settings and the certificates issued under a number, against both databases:
// numbers of the site's prefix, the year and a sequence that two PCs numbering at once never
// give twice; a print that fails uses no number and stores nothing; the content comes back as
// it was stored; an approval is recorded once; a content changed behind fci's back is named.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/records/site_settings.h"
#include "tests/unit/host/records/records_fixture.h"

namespace {

using host::RecordsStore;

// Prints a certificate whose content names its number.
bool PrintNumbers(const std::vector<std::string>& numbers, std::vector<std::string>& contents, std::string&) {
  for (const std::string& number : numbers) contents.push_back("<p>certificate " + number + "</p>");
  return true;
}

class CertificateRecordsTest : public RecordsTest {
 protected:
  // A recorded calibration of `tag` to number certificates for.
  host::CertificateRequest Calibration(RecordsStore& store, const std::string& tag, int minute = 50) {
    std::vector<host::CalibrationOutcome> outcomes;
    EXPECT_TRUE(store.RecordUpload(Upload({TestedTag(tag, 7, minute)}), outcomes)) << store.error();
    return {outcomes.empty() ? 0 : outcomes[0].calibration_id, tag};
  }

  std::vector<std::string> Issue(RecordsStore& store, const std::vector<host::CertificateRequest>& requests,
                                 const std::string& at = "2026-12-22T10:00:00Z") {
    std::vector<std::string> numbers;
    EXPECT_TRUE(store.IssueCertificates(requests, at, PrintNumbers, numbers)) << store.error();
    return numbers;
  }
};

TEST_P(CertificateRecordsTest, NumbersAreTheSitesPrefixTheYearAndASequenceNeverGivenTwice) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  const host::CertificateRequest pt = Calibration(*store, "PT-101"), tt = Calibration(*store, "TT-102", 55);
  EXPECT_EQ(Issue(*store, {pt, tt}), (std::vector<std::string>{"CAL-2026-000001", "CAL-2026-000002"}));

  // A print that fails stores nothing; the number it was offered is given to the next print.
  std::vector<std::string> numbers;
  const auto failing = [](const std::vector<std::string>&, std::vector<std::string>&, std::string& error) {
    error = "the disk is full";
    return false;
  };
  EXPECT_FALSE(store->IssueCertificates({pt}, "2026-12-22T10:05:00Z", failing, numbers));
  EXPECT_EQ(store->error(), "the disk is full");
  EXPECT_TRUE(numbers.empty());
  EXPECT_FALSE(store->FindCertificate("CAL-2026-000003"));
  EXPECT_EQ(store->error(), "");

  // Another prefix, another year: the sequence goes on.
  ASSERT_TRUE(store->SetSiteValue("certificate_prefix", "LAB7")) << store->error();
  EXPECT_EQ(Issue(*store, {pt}, "2027-01-04T08:00:00Z"), std::vector<std::string>{"LAB7-2027-000003"});

  const std::optional<host::IssuedCertificate> found = store->FindCertificate("CAL-2026-000002");
  ASSERT_TRUE(found) << store->error();
  EXPECT_EQ(found->content, "<p>certificate CAL-2026-000002</p>");
  EXPECT_EQ(found->calibration_id, tt.calibration_id);
  EXPECT_EQ(found->tag, "TT-102");
  EXPECT_EQ(found->issued_at, "2026-12-22T10:00:00Z");
  EXPECT_TRUE(found->approvals.empty());
  std::vector<host::StoredCalibration> history;
  ASSERT_TRUE(store->History("PT-101", history));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].certificate_number, "LAB7-2027-000003") << "the last issued";
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});
}

TEST_P(CertificateRecordsTest, TwoPcsNumberingAtOnceNeverGetTheSameNumber) {
  auto first = OpenStore();
  ASSERT_NE(first, nullptr);
  const host::CertificateRequest calibration = Calibration(*first, "PT-101");
  constexpr int kEach = 12;
  std::atomic<bool> failed{false};
  std::vector<std::string> given[2];
  const auto pc = [&](int side) {
    std::string error;
    auto store = RecordsStore::Open(location_, kActor, error);  // a connection of its own
    if (store == nullptr) {
      failed = true;
      return;
    }
    for (int i = 0; i < kEach; ++i) {
      std::vector<std::string> numbers;
      if (!store->IssueCertificates({calibration, calibration}, "2026-12-22T10:00:00Z", PrintNumbers, numbers)) {
        failed = true;
        return;
      }
      given[side].insert(given[side].end(), numbers.begin(), numbers.end());
    }
  };
  std::thread a(pc, 0), b(pc, 1);
  a.join();
  b.join();
  ASSERT_FALSE(failed);
  std::set<std::string> all(given[0].begin(), given[0].end());
  all.insert(given[1].begin(), given[1].end());
  EXPECT_EQ(all.size(), 4u * kEach) << "a number was given twice";
  EXPECT_EQ(*all.begin(), "CAL-2026-000001");
  EXPECT_EQ(*all.rbegin(), host::CertificateNumber("CAL", "2026", 4 * kEach));
  EXPECT_EQ(Problems(*first), std::vector<std::string>{});
}

TEST_P(CertificateRecordsTest, AnApprovalIsRecordedOnceAndAChangedContentIsNamed) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  const std::string number = Issue(*store, {Calibration(*store, "PT-101")}).front();
  ASSERT_TRUE(store->ApproveCertificate(number, {"Dana Reviewer", "2026-12-22T11:00:00Z", "checked", "tester"}))
      << store->error();
  EXPECT_FALSE(store->ApproveCertificate(number, {"Someone Else", "2026-12-22T12:00:00Z", "", "tester"}));
  EXPECT_NE(store->error().find("was approved before, by Dana Reviewer at 2026-12-22T11:00:00Z"), std::string::npos)
      << store->error();
  EXPECT_FALSE(store->ApproveCertificate("CAL-2026-999999", {"Dana Reviewer", "2026-12-22T11:00:00Z", "", "tester"}));
  EXPECT_NE(store->error().find("there is no certificate No. CAL-2026-999999"), std::string::npos) << store->error();

  const std::optional<host::IssuedCertificate> found = store->FindCertificate(number);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->approvals.size(), 1u);
  EXPECT_EQ(found->approvals[0].by, "Dana Reviewer");
  EXPECT_EQ(found->approvals[0].at, "2026-12-22T11:00:00Z");
  EXPECT_EQ(found->approvals[0].note, "checked");
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});

  // The content changed by hand, past the table's refusal: the audit check names it.
  Behind(Unlocked("issued_certificates") + "UPDATE issued_certificates SET content = 'forged';");
  const std::vector<std::string> problems = Problems(*store);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("certificate No. " + number), std::string::npos) << problems[0];
}

TEST_P(CertificateRecordsTest, TheSitesSettingsAreTheLastSetAndAnEmptyValueUnsetsOne) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->SetSiteValue("organisation", "Acme Calibration"));
  ASSERT_TRUE(store->SetSiteValue("organisation", "Acme Calibration Ltd"));
  ASSERT_TRUE(store->SetSiteValue("decision_rule", "guarded"));
  ASSERT_TRUE(store->SetSiteValue("uncertainty", "0.05"));
  ASSERT_TRUE(store->SetSiteValue("address", "1 Works Road"));
  ASSERT_TRUE(store->SetSiteValue("address", ""));
  std::map<std::string, std::string> values;
  ASSERT_TRUE(store->SiteValues(values)) << store->error();
  EXPECT_EQ(values,
            (std::map<std::string, std::string>{
                {"decision_rule", "guarded"}, {"organisation", "Acme Calibration Ltd"}, {"uncertainty", "0.05"}}));
  const host::SiteSettings site = host::SiteSettingsOf(values);
  EXPECT_EQ(site.rule.kind, host::DecisionRule::Kind::kGuardedAcceptance);
  EXPECT_EQ(site.rule.uncertainty, 0.05);
  EXPECT_EQ(site.certificate_prefix, "CAL");
  EXPECT_EQ(Problems(*store), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BothStores, CertificateRecordsTest, ::testing::Values(Store::kSqlite, Store::kPostgres),
                         StoreName);

TEST(SiteSettings, AValueASettingCannotTakeIsNamed) {
  const struct {
    const char* name;
    const char* value;
    const char* problem;  // a part of it; empty: taken
  } cases[] = {
      {"organisation", "Acme Calibration Ltd", ""},
      {"organisation", "", ""},
      {"colour", "red", "there is no site setting \"colour\""},
      {"address", "line one\nline two", "control character"},
      {"decision_rule", "guarded", ""},
      {"decision_rule", "strict", "simple or guarded"},
      {"uncertainty", "0.05", ""},
      {"uncertainty", "-0.1", "a number of 0 or more"},
      {"uncertainty", "0.05%", "a number of 0 or more"},
      {"uncertainty", "nan", "a number of 0 or more"},
      {"certificate_prefix", "LAB-7", ""},
      {"certificate_prefix", "LAB 7", "only letters, digits and '-'"},
      {"certificate_prefix", "ABCDEFGHIJKLMNOPQ", "longer than 16"},
  };
  for (const auto& c : cases) {
    const std::string problem = host::SiteValueProblem(c.name, c.value);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "") << c.name << " = " << c.value;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << " = " << c.value << ": " << problem;
    }
  }
}

}  // namespace
