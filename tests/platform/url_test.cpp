#include "platform/url.h"

#include <gtest/gtest.h>

#include <string_view>

namespace platform {
namespace {

struct Row {
  const wchar_t* url;
  const wchar_t* host;
  std::uint16_t port;
  const wchar_t* path;
  bool secure;
};

constexpr Row kAddresses[] = {
    {L"http://10.0.0.5:31080/api/devices/resolve", L"10.0.0.5", 31080, L"/api/devices/resolve",
     false},
    {L"https://host/x?y=1", L"host", 443, L"/x?y=1", true},
    {L"http://host", L"host", 80, L"/", false},
    {L"https://host", L"host", 443, L"/", true},
    {L"http://host/", L"host", 80, L"/", false},
    {L"http://host:8080", L"host", 8080, L"/", false},
    {L"https://host:80/a/b/", L"host", 80, L"/a/b/", true},
    {L"HTTP://Host.Example/A", L"Host.Example", 80, L"/A", false},
    {L"http://host/a?b=c?d&e=/f", L"host", 80, L"/a?b=c?d&e=/f", false},
    {L"http://host/a%20b", L"host", 80, L"/a%20b", false},
    {L"http://host/a:1@b", L"host", 80, L"/a:1@b", false},
    {L"http://user:word@host:81/x", L"host", 81, L"/x", false},
    {L"http://host:65535/", L"host", 65535, L"/", false},
};

TEST(CrackUrl, SplitsAddresses) {
  for (const Row& row : kAddresses) {
    SCOPED_TRACE(testing::Message() << row.url);
    UrlParts parts;
    ASSERT_TRUE(CrackUrl(row.url, parts));
    EXPECT_EQ(parts.host, row.host);
    EXPECT_EQ(parts.port, row.port);
    EXPECT_EQ(parts.path, row.path);
    EXPECT_EQ(parts.secure, row.secure);
  }
}

TEST(CrackUrl, RefusesAllButAbsoluteHttpAddresses) {
  for (const wchar_t* url : {L"", L"host", L"/path", L"ftp://host/", L"ws://host/", L"://host",
                             L"http:", L"http://host:65536/"}) {
    SCOPED_TRACE(testing::Message() << url);
    UrlParts parts;
    EXPECT_FALSE(CrackUrl(url, parts));
  }
}

TEST(CrackUrl, StaysWithinTheGivenText) {
  const std::wstring_view longer = L"http://host:8080/path";
  UrlParts parts;
  ASSERT_TRUE(CrackUrl(longer.substr(0, 14), parts));  // http://host:80
  EXPECT_EQ(parts.port, 80);
  EXPECT_EQ(parts.path, L"/");
}

TEST(CrackUrl, LeavesThePartsUnchangedOnFailure) {
  UrlParts parts;
  ASSERT_TRUE(CrackUrl(L"https://host:1/x", parts));
  EXPECT_FALSE(CrackUrl(L"nonsense", parts));
  EXPECT_EQ(parts.host, L"host");
  EXPECT_EQ(parts.port, 1);
  EXPECT_TRUE(parts.secure);
}

}  // namespace
}  // namespace platform
