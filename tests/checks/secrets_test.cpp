#include <gtest/gtest.h>

#include "checks/secrets.h"

namespace checks {
namespace {

constexpr wchar_t kSettings[] =
    LR"({"serverUrl":"http://host:31080","deviceNumber":"NO 7788#9","deviceSecret": "Pump-Station","engineerId":"L1234567",)"
    LR"("rustDeskAccessPassword":"p\"w","rustDeskId":"123 456 789","connectionId":"c-42-x","deviceName":"水厂",)"
    LR"("siteProfiles":[{"name":"一","deviceSecret":"key one two"},{"name":"二","deviceSecret":"k2"}]})";

class SecretsOfSettings : public testing::Test {
 protected:
  SecretsOfSettings() { secrets_.LearnFrom(kSettings); }
  Secrets secrets_;
};

struct Row {
  const wchar_t* text;
  const wchar_t* shown;
};

TEST_F(SecretsOfSettings, AreRedactedEverywhere) {
  const Row rows[] = {
      {L"pump-station, PUMP-STATION", L"【已隐去】, 【已隐去】"},
      {L"/api/NO%207788%239/x", L"/api/【已隐去】/x"},
      {L"{\"p\":\"p\\\"w\"}", L"{\"p\":\"【已隐去】\"}"},
      {L"用 key one two 连接", L"用 【已隐去】 连接"},
      {L"c-42-xL1234567", L"【已隐去】"},
      {L"id 123 456 789.", L"id 【已隐去】."},
  };
  for (const Row& row : rows) EXPECT_EQ(secrets_.BlackOut(row.text), row.shown);
}

TEST_F(SecretsOfSettings, DoNotIncludeNamesAndAddresses) {
  constexpr wchar_t kText[] = L"http://host:31080 水厂 192.168.1.20";
  EXPECT_EQ(secrets_.BlackOut(kText), kText);
}

TEST_F(SecretsOfSettings, AreRedactedOnlyAsWholeWordsIfShort) {
  EXPECT_EQ(secrets_.BlackOut(L"k2 ok2 k20 (K2)"), L"【已隐去】 ok2 k20 (【已隐去】)");
}

TEST(Secrets, AreRecognisedByTheirForm) {
  const Secrets secrets;
  const Row rows[] = {
      {L"key KEY-7F3A-90C2-11D4.", L"key 【已隐去】."},
      {L"CONN-0001/DEV-1_a", L"【已隐去】/【已隐去】"},
      {L"工程师 eng-12345678，", L"工程师 【已隐去】，"},
      {L"monkey-12 and KEY- alone", L"monkey-12 and KEY- alone"},
  };
  for (const Row& row : rows) EXPECT_EQ(secrets.BlackOut(row.text), row.shown);
}

TEST(Secrets, AreRedactedInAddresses) {
  EXPECT_EQ(Secrets().BlackOut(L"http=http://li:pass@proxy:8080 ftp://a/b@c http://x"),
            L"http=http://【已隐去】@proxy:8080 ftp://a/b@c http://x");
}

TEST(Secrets, AreLearnedFromADamagedFile) {
  Secrets secrets;
  secrets.LearnFrom(
      L"xx\"deviceSecret\" : \"first one\",,,\"rustDeskId\":7,\"deviceSecret\":\"cut of");
  EXPECT_EQ(secrets.BlackOut(L"first one, cut off, 7"), L"【已隐去】, 【已隐去】f, 7");
}

TEST(Secrets, AreNotLearnedFromEmptyValues) {
  Secrets secrets;
  secrets.LearnFrom(L"{\"deviceSecret\":\"\",\"deviceNumber\":\"  \",\"engineerId\":null}");
  EXPECT_EQ(secrets.BlackOut(L"a  b"), L"a  b");
}

}  // namespace
}  // namespace checks
