#include "checks/secrets.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "settings/json.h"
#include "text/strings.h"

namespace checks {
namespace {

constexpr std::wstring_view kSecretMembers[] = {
    L"accessPassword", L"connectionId", L"deviceNumber",          L"deviceSecret",
    L"engineerId",     L"rustDeskId",   L"rustDeskAccessPassword"};
constexpr std::wstring_view kShapes[] = {L"key-", L"dev-", L"conn-", L"eng-"};
// Shorter values, such as a device named "1", also occur inside other words and numbers.
constexpr std::size_t kShortUnits = 6;

bool IsLetterOrDigit(wchar_t unit) {
  return (unit >= L'0' && unit <= L'9') || (unit >= L'a' && unit <= L'z') ||
         (unit >= L'A' && unit <= L'Z');
}

bool IsIdUnit(wchar_t unit) {
  return IsLetterOrDigit(unit) || unit == L'-' || unit == L'_';
}

// The value of the member whose name ends at `position`; empty unless it is a string.
std::wstring ValueBehind(std::wstring_view text, std::size_t position) {
  const auto skipSpaces = [&] {
    while (position < text.size() && text::IsSpace(text[position])) ++position;
  };
  skipSpaces();
  // The name may also occur inside a text.
  if (position >= text.size() || text[position] != L':') return {};
  ++position;
  skipSpaces();
  if (position >= text.size() || text[position] != L'"') return {};
  const std::size_t start = position + 1;
  try {
    const settings::JsonValue value = settings::ReadJsonValue(text, position);
    return value.AsString() == nullptr ? std::wstring() : *value.AsString();
  } catch (const std::runtime_error&) {
    // The file was cut inside the value; hide the remainder.
    return std::wstring(text.substr(start, text.find_first_of(L"\r\n", start) - start));
  }
}

using Hidden = std::vector<bool>;  // by unit

bool StandsAlone(std::wstring_view text, std::size_t at, std::size_t length) {
  // A short value inside a longer word or number is another thing.
  const bool touchesBefore = at > 0 && IsLetterOrDigit(text[at - 1]);
  const bool touchesBehind = at + length < text.size() && IsLetterOrDigit(text[at + length]);
  return !touchesBefore && !touchesBehind;
}

void Hide(Hidden& hidden, std::size_t at, std::size_t length) {
  for (std::size_t i = at; i < at + length; ++i) hidden[i] = true;
}

void HideValue(std::wstring_view folded, std::wstring_view value, Hidden& hidden) {
  for (std::size_t at = folded.find(value); at != std::wstring_view::npos;
       at = folded.find(value, at + 1)) {  // occurrences may overlap
    if (value.size() < kShortUnits && !StandsAlone(folded, at, value.size())) continue;
    Hide(hidden, at, value.size());
  }
}

void HideShape(std::wstring_view folded, std::wstring_view prefix, Hidden& hidden) {
  for (std::size_t at = folded.find(prefix); at != std::wstring_view::npos;
       at = folded.find(prefix, at + 1)) {
    // Inside a word, as in "monkey-", it is not an id.
    if (at > 0 && IsLetterOrDigit(folded[at - 1])) continue;
    std::size_t end = at + prefix.size();
    while (end < folded.size() && IsIdUnit(folded[end])) ++end;
    // A prefix alone is text about ids.
    if (end > at + prefix.size()) Hide(hidden, at, end - at);
  }
}

// "name:password" in "http://name:password@proxy:8080".
void HideSignOns(std::wstring_view text, Hidden& hidden) {
  constexpr std::wstring_view kMark = L"://";
  for (std::size_t at = text.find(kMark); at != std::wstring_view::npos;
       at = text.find(kMark, at + 1)) {
    const std::size_t start = at + kMark.size();
    const std::size_t end = text.find_first_of(L"@/?# \t\r\n", start);
    // An "@" behind the host belongs to the path.
    if (end != std::wstring_view::npos && text[end] == L'@') Hide(hidden, start, end - start);
  }
}

}  // namespace

void Secrets::LearnFrom(std::wstring_view settingsText) {
  for (const std::wstring_view member : kSecretMembers) {
    // A text search instead of the JSON reader: a damaged file has secrets, too.
    const std::wstring name = L"\"" + std::wstring(member) + L"\"";
    for (std::size_t at = settingsText.find(name); at != std::wstring_view::npos;
         at = settingsText.find(name, at + 1)) {
      Add(ValueBehind(settingsText, at + name.size()));
    }
  }
}

void Secrets::Add(std::wstring_view value) {
  const std::wstring trimmed = text::Trim(value);
  // An empty value would be found everywhere.
  if (trimmed.empty()) return;
  // Texts may quote addresses (percent-encoded) and JSON (escaped).
  for (const std::wstring& form :
       {trimmed, text::PercentEncode(trimmed), settings::EscapeJsonString(trimmed)}) {
    values_.insert(text::FoldCase(form));
  }
}

std::wstring Secrets::BlackOut(std::wstring_view text) const {
  // Folding keeps the length, so positions in `folded` are positions in `text`.
  const std::wstring folded = text::FoldCase(text);
  // Marked first and replaced once: secrets may overlap, and the marker must not be searched.
  Hidden hidden(folded.size(), false);
  for (const std::wstring& value : values_) HideValue(folded, value, hidden);
  for (const std::wstring_view shape : kShapes) HideShape(folded, shape, hidden);
  HideSignOns(text, hidden);
  std::wstring shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!hidden[i]) shown += text[i];
    if (hidden[i] && (i == 0 || !hidden[i - 1])) shown += kHidden;
  }
  return shown;
}

}  // namespace checks
