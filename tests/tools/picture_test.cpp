// The station's picture as text: what a browser will be given (the browser test, picture_browser.py,
// has Chromium draw it). Colours, words and the axis are restated here, not read from the page.
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture.h"
#include "picture_fixture.h"

namespace tavo {
namespace {

using namespace picturefix;

// ---- What the page must say, stated independently of it.

const std::map<outcomeKind, std::pair<std::string, std::string>> outcomeLooks = {
    {outcomeKind::updated, {"обновлён", "#1a7f37"}},
    {outcomeKind::notUpdated, {"не обновлён", "#d4a72c"}},
    {outcomeKind::failedAfterErase, {"сбой после стирания", "#cf222e"}},
    {outcomeKind::skipped, {"пропущен", "#6e7781"}},
};
const std::map<kind, std::string> stageTokens = {
    {kind::search, "search"}, {kind::connect, "connect"}, {kind::query, "query"},   {kind::erase, "erase"},
    {kind::write, "write"},   {kind::resume, "resume"},   {kind::reboot, "reboot"},
};
const std::map<outcomeKind, std::string> outcomeTokens = {
    {outcomeKind::updated, "updated"},
    {outcomeKind::notUpdated, "not-updated"},
    {outcomeKind::failedAfterErase, "failed-after-erase"},
    {outcomeKind::skipped, "skipped"},
};

// Strict UTF-8 (no overlong form, surrogate or code point past U+10FFFF) with no control character
// but tab, line feed and carriage return: an independent reading of what HTML admits.
bool strictHTMLText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = s[i];
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char c = s[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += n;
  }
  return true;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

// Anything through which a page could load or run something: in its markup (every "<" of the page
// opens a tag, as texts are escaped; a quoted value holds no quote) and in its style.
void expectSelfContained(const std::string& page) {
  static const std::regex tag("<[^>]*>"), quoted("\"[^\"]*\""), styled("style=\"([^\"]*)\"");
  std::string markup, style;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
    markup += std::regex_replace(it->str(), quoted, "\"\"") + "\n";
  for (auto it = std::sregex_iterator(page.begin(), page.end(), styled); it != std::sregex_iterator(); ++it)
    style += (*it)[1].str() + "\n";
  const size_t from = page.find("<style>"), to = page.find("</style>");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
  style += page.substr(from, to - from);
  for (const char* bad :
       {"<script", "<link", "<img", "<iframe", "<object", "<embed", "<base", "<form", "src=", "href=", "srcset="})
    EXPECT_EQ(markup.find(bad), std::string::npos) << "the page's markup holds " << bad;
  EXPECT_EQ(count(markup, "<meta http-equiv="), 1u);  // the Content-Security-Policy, and no refresh
  static const std::regex handler(R"re(\son[a-z]+\s*=)re");
  EXPECT_FALSE(std::regex_search(markup, handler)) << "an event handler";
  for (const char* bad : {"url(", "@import", "http:", "https:", "//", "@font-face", "image-set("})
    EXPECT_EQ(style.find(bad), std::string::npos) << "the page's style holds " << bad;
}

// Elements written as <tag … />.
size_t selfClosed(const std::string& s, const std::string& tag) {
  const std::regex closed("<" + tag + " [^>]*/>");
  return size_t(std::distance(std::sregex_iterator(s.begin(), s.end(), closed), std::sregex_iterator()));
}

struct rowText {
  std::string mac, outcome, body;
};
std::vector<rowText> rowsOf(const std::string& page) {
  static const std::regex row(R"re(<li class="row unit" data-unit="([^"]*)" data-outcome="([^"]*)">([\s\S]*?)</li>)re");
  std::vector<rowText> rows;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it)
    rows.push_back({(*it)[1], (*it)[2], (*it)[3]});
  return rows;
}

struct barText {
  std::string stage;
  double x, width;
};
std::vector<barText> barsOf(const std::string& row) {
  static const std::regex bar(R"re(<rect data-stage="([a-z]+)" x="([0-9.]+)" y="1" width="([0-9.]+)")re");
  std::vector<barText> bars;
  for (auto it = std::sregex_iterator(row.begin(), row.end(), bar); it != std::sregex_iterator(); ++it)
    bars.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3])});
  return bars;
}

// The axis a reader expects: the run's length, or later when a stage or a verdict lies later.
double expectedAxis(const stationPicture& s) {
  double axis = s.seconds;
  for (const pictureUnit& u : s.units) {
    if (u.end) axis = std::max(axis, *u.end);
    for (const pictureStage& st : u.stages) axis = std::max(axis, st.start + st.seconds);
  }
  return axis;
}

// ---- Escaping.

TEST(PictureText, EscapesForHTMLAndKeepsOnlyStrictUTF8) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"C8:47:8C:1A:2B:3C", "C8:47:8C:1A:2B:3C"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
      {"&amp;", "&amp;amp;"},
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"Сканер №1 — линия 3", "Сканер №1 — линия 3"},
      {"\xF0\x9F\x93\xB7 scan", "\xF0\x9F\x93\xB7 scan"},
      {"tab\there\r\nline", "tab\there\r\nline"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC0\xBC"
       "b",
       fffd + fffd + "b"},                              // an overlong '<' stays no '<'
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"end\xE2\x82", "end" + fffd + fffd},             // cut short
      {std::string("a\0b", 3), "a" + fffd + "b"},
      {"\x1B[31mred", fffd + "[31mred"},
      {"\x7F", fffd},
      {"\xC2\x85", fffd},          // U+0085, a C1 control
      {"\xEF\xB7\x90", fffd},      // U+FDD0, a noncharacter
      {"\xEF\xBF\xBE", fffd},      // U+FFFE
      {"\xF4\x8F\xBF\xBF", fffd},  // U+10FFFF
      {"\xEF\xBF\xBD", fffd},      // U+FFFD itself stays
      {"\xE2\x80\xAE"
       "dlrow",
       "\xE2\x80\xAE"
       "dlrow"},  // a right-to-left override: kept, isolated by the page
  };
  for (const auto& c : cases) {
    EXPECT_EQ(htmlText(c.in), c.out) << c.in;
    EXPECT_TRUE(strictHTMLText(htmlText(c.in))) << c.in;
  }
}

TEST(PictureText, TokensBothWays) {
  for (const auto& [k, token] : stageTokens) {
    EXPECT_EQ(stageToken(k), token);
    EXPECT_EQ(stageOfToken(token), k);
  }
  for (const auto& [o, token] : outcomeTokens) {
    EXPECT_EQ(outcomeToken(o), token);
    EXPECT_EQ(outcomeOfToken(token), o);
  }
  for (const char* bad : {"", "Write", "reconnect", "updated ", "failed"}) {
    EXPECT_FALSE(stageOfToken(bad)) << bad;
    EXPECT_FALSE(outcomeOfToken(bad)) << bad;
  }
}

// ---- The page of a station.

struct pageCase {
  std::string name;
  stationPicture station;
};

std::vector<pageCase> pageCases() {
  std::vector<pageCase> cases;
  {
    stationPicture s = run(63);
    s.units = {updatedUnit()};
    cases.push_back({"one unit", s});
  }
  cases.push_back({"40 units", fortyUnits()});
  {
    stationPicture s = run(30);
    pictureUnit u = unit("C8:47:8C:1A:2B:40", outcomeKind::notUpdated);
    u.error = "Устройство с OTA-сервисом не найдено";
    s.units = {u, updatedUnit()};
    s.exitStatus = 1;
    cases.push_back({"a unit with no stages", s});
  }
  {
    stationPicture s = run(95);
    s.units = {resumedUnit()};
    cases.push_back({"a resumed unit", s});
  }
  {
    stationPicture s = run(95);
    s.units = {failedUnit(), updatedUnit()};
    s.exitStatus = 3;
    cases.push_back({"a failed unit", s});
  }
  {
    stationPicture s = run(70);
    s.units = {skippedUnit("C8:47:8C:1A:2B:41"), updatedUnit()};
    cases.push_back({"a skipped unit", s});
  }
  return cases;
}

TEST(PicturePage, EachUnitARowWithItsOutcomeStagesAndFacts) {
  for (const pageCase& c : pageCases()) {
    SCOPED_TRACE(c.name);
    const stationPicture& s = c.station;
    const std::string page = summaryHTML(s);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(strictHTMLText(page));
    expectSelfContained(page);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.find("name=\"viewport\" content=\"width=device-width"), std::string::npos);
    EXPECT_NE(page.find("@media print"), std::string::npos);
    EXPECT_NE(page.find("size: A4"), std::string::npos);
    for (const std::string tag : {"li", "svg", "div", "ol", "ul", "dl", "span", "rect", "line", "table", "tr", "td"}) {
      const size_t opened = count(page, "<" + tag + ">") + count(page, "<" + tag + " ");
      EXPECT_EQ(opened, count(page, "</" + tag + ">") + selfClosed(page, tag)) << tag;
    }
    for (const std::string& v : {s.id, s.start, s.end, s.host, s.tag, s.imageName, s.imageSha256})
      EXPECT_NE(page.find(htmlText(v)), std::string::npos) << v;

    const double axis = expectedAxis(s);
    const std::vector<rowText> rows = rowsOf(page);
    ASSERT_EQ(rows.size(), s.units.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const pictureUnit& u = s.units[i];
      SCOPED_TRACE(u.mac);
      const rowText& r = rows[i];
      EXPECT_EQ(r.mac, u.mac);
      EXPECT_EQ(r.outcome, outcomeTokens.at(u.outcome));
      const auto& [word, colour] = outcomeLooks.at(u.outcome);
      EXPECT_NE(r.body.find("<span class=\"out\">" + word + "</span>"), std::string::npos);
      EXPECT_NE(r.body.find("class=\"mark\""), std::string::npos);
      EXPECT_NE(r.body.find("fill=\"" + colour + "\""), std::string::npos);
      EXPECT_NE(r.body.find("код выхода " + std::to_string(u.exitStatus)), std::string::npos);
      const auto has = [&](const std::string& t) { return r.body.find(t) != std::string::npos; };
      EXPECT_TRUE(u.error.empty() || has(htmlText(u.error)));
      EXPECT_EQ(u.resumes > 0, has("связь потеряна и восстановлена: " + std::to_string(u.resumes)));
      EXPECT_EQ(u.rebootConfirmed == true, has("REBOOT подтверждён"));
      EXPECT_EQ(u.watchdogAlarm, has("сработал сторожевой таймер"));

      // Every stage a bar, in order, where its time lies on the one axis.
      const std::vector<barText> bars = barsOf(r.body);
      ASSERT_EQ(bars.size(), u.stages.size());
      for (size_t k = 0; k < bars.size(); ++k) {
        const pictureStage& st = u.stages[k];
        EXPECT_EQ(bars[k].stage, stageTokens.at(st.stage));
        EXPECT_NEAR(bars[k].x, st.start / axis * 1000, 0.006) << bars[k].stage;
        EXPECT_NEAR(bars[k].width, std::max(st.seconds / axis * 1000, 2.0), 0.006) << bars[k].stage;
      }
      EXPECT_EQ(u.stages.empty(), has("этапов нет"));
    }

    // Units per hour: the updated ones over the run's length.
    const auto updated = std::ranges::count(s.units, outcomeKind::updated, &pictureUnit::outcome);
    char perHour[32];
    std::snprintf(perHour, sizeof perHour, "%.1f", double(updated) * 3600 / s.seconds);
    EXPECT_NE(page.find(std::string("<b data-per-hour>") + perHour + "</b>"), std::string::npos) << perHour;
    for (const auto& [o, token] : outcomeTokens) {
      const auto n = std::ranges::count(s.units, o, &pictureUnit::outcome);
      EXPECT_NE(page.find("data-count=\"" + token + "\">"), std::string::npos);
      EXPECT_NE(page.find(outcomeLooks.at(o).first + ": <b>" + std::to_string(n) + "</b>"), std::string::npos) << token;
    }
  }
}

TEST(PicturePage, TheAxisIsOneForAllRowsAndLabelledInMinutes) {
  // 95 s: a line every 15 s, labelled 0:00 … 1:30, at the same places in every track.
  const stationPicture s = fourUnits();
  const std::string page = summaryHTML(s);
  for (const char* label : {">0:00<", ">0:15<", ">0:30<", ">0:45<", ">1:00<", ">1:15<", ">1:30<"})
    EXPECT_NE(page.find(label), std::string::npos) << label;
  EXPECT_EQ(page.find(">1:45<"), std::string::npos);
  EXPECT_NE(page.find("left:15.79%\">0:15<"), std::string::npos);  // 15 / 95
  for (const rowText& r : rowsOf(page)) EXPECT_EQ(count(r.body, "<line class=\"grid\" x1=\"157.89\""), 1u) << r.mac;
  // The resumed unit: a write, the resume, the write again, the reboot.
  const std::vector<barText> bars = barsOf(rowsOf(page)[1].body);
  ASSERT_EQ(bars.size(), 8u);
  EXPECT_EQ(bars[4].stage, "write");
  EXPECT_EQ(bars[5].stage, "resume");
  EXPECT_EQ(bars[6].stage, "write");
  EXPECT_NEAR(bars[5].x, 42.0 / 95 * 1000, 0.006);
}

TEST(PicturePage, OutsideTextsCannotMakeMarkup) {
  stationPicture s = run(10);
  const std::string evil = "\"><script>alert(1)</script><img src=x onerror=alert(2)></li></ol>\xFF";
  s.id = s.host = s.tag = s.imageName = s.start = s.end = s.imageSha256 = evil;
  pictureUnit u = unit(evil, outcomeKind::failedAfterErase);
  u.name = u.error = evil;
  u.stages = {{kind::write, 1, 2}};
  s.units = {u};
  const std::string page = summaryHTML(s);
  expectSelfContained(page);
  EXPECT_TRUE(strictHTMLText(page));
  EXPECT_EQ(page.find(evil.substr(0, 20)), std::string::npos);
  EXPECT_GE(count(page, "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=alert(2)&gt;"), 9u);
  EXPECT_EQ(count(page, "<li class=\"row unit\""), 1u);
  EXPECT_EQ(count(page, "</li>"), count(page, "<li>") + count(page, "<li "));
  EXPECT_EQ(count(page, "</ol>"), 1u);
  ASSERT_EQ(rowsOf(page).size(), 1u);
}

TEST(PicturePage, TimesThatMakeNoSenseDrawNothingFalse) {
  stationPicture s = run(0);
  pictureUnit u = unit("C8:47:8C:1A:2B:3C", outcomeKind::notUpdated);
  u.stages = {{kind::search, -5, 3},
              {kind::connect, std::nan(""), 2},
              {kind::query, 2, std::numeric_limits<double>::infinity()},
              {kind::erase, 4, -1}};
  u.end = std::nan("");
  s.units = {u};
  const std::string page = summaryHTML(s);
  const std::vector<barText> bars = barsOf(rowsOf(page).at(0).body);
  ASSERT_EQ(bars.size(), 4u);
  for (const barText& b : bars) {
    EXPECT_GE(b.x, 0) << b.stage;
    EXPECT_LE(b.x + b.width, 1000.001) << b.stage;
  }
  EXPECT_EQ(page.find("x=\"nan"), std::string::npos);
  EXPECT_EQ(page.find("x=\"-"), std::string::npos);
  EXPECT_EQ(page.find("inf\""), std::string::npos);
  EXPECT_NE(page.find("<b data-per-hour>—</b>"), std::string::npos);  // a run of no length
  EXPECT_EQ(unitsPerHour(s), std::nullopt);

  // Times past any station's: drawn within the track, written as plain numbers.
  stationPicture huge = run(1e300);
  pictureUnit h = unit("C8:47:8C:1A:2B:3C", outcomeKind::updated);
  h.stages = {{kind::write, 1e300, 1e300}};
  huge.units = {h};
  const std::string far = summaryHTML(huge);
  EXPECT_EQ(far.find("e+"), std::string::npos);
  const std::vector<barText> farBars = barsOf(rowsOf(far).at(0).body);
  ASSERT_EQ(farBars.size(), 1u);
  EXPECT_LE(farBars[0].x + farBars[0].width, 1000.001);

  const std::string none = summaryHTML(run(5));
  EXPECT_NE(none.find("Ни одного сканера"), std::string::npos);
  EXPECT_TRUE(rowsOf(none).empty());
}

}  // namespace
}  // namespace tavo
