/*
 * Renders a station's run as one self-contained HTML page in Russian: a verdict, facts, counts,
 * and a time line with a row for each unit. summaryHTML first settles the length of the axis and
 * the step of its ticks, then places labels, grid lines, stage bars and end marks by that one
 * scale. Times pass through clampTime before they are drawn, and texts from the run pass through
 * htmlText before they enter the markup. The token functions give stages and outcomes fixed names
 * for the page's data attributes, and the two reverse lookups turn such names back into values.
 */
#include "picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "tavo_version.h"

namespace tavo {
namespace {

using kind = pictureStage::kind;
using outcomeKind = pictureUnit::outcomeKind;

// The legend follows this order, and stageOfToken searches this list: a stage left out of it would
// have no legend entry and its token would not be recognised.
constexpr kind allStages[] = {kind::search, kind::connect, kind::query, kind::erase,
                              kind::write,  kind::resume,  kind::reboot};
// Gives the order of the counts at the top of the page and the values outcomeOfToken can find, so
// a new outcome has to be added here as well as in the switches.
constexpr outcomeKind allOutcomes[] = {outcomeKind::updated, outcomeKind::notUpdated, outcomeKind::failedAfterErase,
                                       outcomeKind::skipped};

// A track is this many units wide whatever it is drawn at: positions on the axis are per mille.
constexpr double trackWidth = 1000;
// A stage shorter than this on the axis is drawn this wide, so that it shows at all.
constexpr double thinnest = 2;

std::string_view stageWord(kind k) {
  switch (k) {
    case kind::search: return "поиск";
    case kind::connect: return "подключение";
    case kind::query: return "подготовка";
    case kind::erase: return "стирание";
    case kind::write: return "запись";
    case kind::resume: return "повторное подключение";
    case kind::reboot: return "перезагрузка";
  }
  return "";
}

std::string_view outcomeWord(outcomeKind o) {
  switch (o) {
    case outcomeKind::updated: return "обновлён";
    case outcomeKind::notUpdated: return "не обновлён";
    case outcomeKind::failedAfterErase: return "сбой после стирания";
    case outcomeKind::skipped: return "пропущен";
  }
  return "";
}

// The colours: an outcome's in its row's mark, the legend and the end of its time line; a stage's
// in its bar. No two alike, and no stage takes an outcome's colour.
std::string_view outcomeColour(outcomeKind o) {
  switch (o) {
    case outcomeKind::updated: return "#1a7f37";
    case outcomeKind::notUpdated: return "#d4a72c";
    case outcomeKind::failedAfterErase: return "#cf222e";
    case outcomeKind::skipped: return "#6e7781";
  }
  return "#000000";
}

std::string_view stageColour(kind k) {
  switch (k) {
    case kind::search: return "#afb8c1";
    case kind::connect: return "#8250df";
    case kind::query: return "#54aeff";
    case kind::erase: return "#e16f24";
    case kind::write: return "#0969da";
    case kind::resume: return "#bf3989";
    case kind::reboot: return "#1b7c83";
  }
  return "#000000";
}

// A number with `digits` decimals and a full stop, whatever the locale.
std::string number(double v, int digits) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  // A value whose fixed form does not fit the buffer comes out as "0", not as a cut number.
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of room
// and its error code needs no look.
std::string integer(int64_t v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// "1 048 576" with narrow no-break spaces between the thousands.
std::string grouped(uint64_t v) {
  const std::string digits = integer(int64_t(v));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where a multiple of three digits is still to come: 1048576 has seven, so
    // it falls before the second digit (six left) and before the fifth (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u202F";
    out += digits[i];
  }
  return out;
}

bool finite(double v) { return std::isfinite(v); }
// A time as drawn: none before the run's start, none past a bound no station reaches (a thousand
// days), none that is not a number.
double clampTime(double v) { return finite(v) ? std::clamp(v, 0.0, 1000 * 86400.0) : 0.0; }

// "0:45", "12:05", "1:02:03".
std::string clock(double seconds) {
  // Rounds to whole seconds before splitting them up, so 59.6 becomes "1:00" and not "0:60". The
  // hours appear only from 3600 on: 3723 gives "1:02:03", while 725 gives "12:05".
  const int64_t s = std::llround(clampTime(seconds));
  std::string out;
  if (s >= 3600) out = integer(s / 3600) + ":" + (s / 60 % 60 < 10 ? "0" : "") + integer(s / 60 % 60);
  else out = integer(s / 60);
  return out + ":" + (s % 60 < 10 ? "0" : "") + integer(s % 60);
}

// A length in seconds as the unit rows show it: "0.4 с", "35 с".
std::string length(double seconds) {
  // The choice of form is made before rounding, so 9.96 shows as 10.0 while 10.4 shows as 10.
  seconds = clampTime(seconds);
  return (seconds < 10 ? number(seconds, 1) : integer(std::llround(seconds))) + " с";
}

struct span {
  double from, to;
};
// Start and length are clamped separately, so the end never lies before the start: a negative or
// non-finite length gives an empty span at the start.
span stageSpan(const pictureStage& st) {
  const double from = clampTime(st.start);
  return {from, from + clampTime(st.seconds)};
}

// When the unit's outcome was decided, on the run's clock.
double unitEnd(const pictureUnit& u) {
  // A recorded end wins if it is a finite number. Otherwise the latest end among the stages
  // counts, whatever order they come in, and a unit without stages gets 0.
  if (u.end && finite(*u.end)) return clampTime(*u.end);
  double end = 0;
  for (const pictureStage& st : u.stages) end = std::max(end, stageSpan(st).to);
  return end;
}

// The axis: from 0 to the run's end, or to the last thing drawn when that lies later.
double axisEnd(const stationPicture& s) {
  double end = clampTime(s.seconds);
  for (const pictureUnit& u : s.units) {
    end = std::max(end, unitEnd(u));
    // The stages are looked at besides the unit's end, since a recorded end may lie before the end
    // of one of them, and its bar must still fit on the axis.
    for (const pictureStage& st : u.stages) end = std::max(end, stageSpan(st).to);
  }
  // The result must be above zero because at() divides by it; a run with nothing timed gets an
  // axis of one second.
  return end > 0 ? end : 1;
}

// A step of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 5… h: at most eight of them.
double tickStep(double axis) {
  // Takes the first step that cuts the axis into eight parts or fewer, which with the zero makes
  // nine ticks at most. For 400 s, steps of 30 s would give 13.3 parts and steps of 60 s give 6.7,
  // so the ticks stand a minute apart.
  static constexpr double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000};
  for (double st : steps)
    if (axis / st <= 8) return st;
  // Reached when the axis is longer than 80 hours: the step is then a whole multiple of ten hours.
  // For 100 hours, 360000 / 8 / 36000 is 1.25, rounded up to 2, so 20 hours.
  return std::ceil(axis / 8 / 36000) * 36000;
}

// Maps a time to the track's own units: 90 s on an axis of 360 s lies at 250 of 1000.
double at(double seconds, double axis) { return seconds / axis * trackWidth; }

// Both arguments go into the markup unescaped, so pass only fixed strings such as those of the
// colour tables.
std::string swatch(std::string_view colour, std::string_view cls) {
  return "<svg class=\"" + std::string(cls) +
         "\" viewBox=\"0 0 10 10\" aria-hidden=\"true\"><rect width=\"10\" height=\"10\" fill=\"" +
         std::string(colour) + "\"/></svg>";
}

// A status without a meaning gives an empty text, and the verdict then shows the bare number.
std::string exitMeaning(int status) {
  switch (status) {
    case 0: return "все сканеры обновлены";
    case 1: return "не все сканеры обновлены; Flash необновлённых не затронута";
    case 2: return "неверные аргументы или файл";
    case 3: return "сбой после начала стирания: эти модули нужно обновить снова";
  }
  return "";
}

// The style: one grid for the axis and every row (label, track, length), stacked on a phone.
// Sizes of the track are in CSS pixels: the page states them, the geometry follows them.
constexpr std::string_view style = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
html { font-size: 15px; -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { margin: 0 auto; max-width: 80rem; padding: 1rem; color: #1f2328; background: #ffffff;
  font-family: system-ui, "Segoe UI", Roboto, "DejaVu Sans", Arial, sans-serif; line-height: 1.4; }
h1 { font-size: 1.35rem; margin: 0 0 .4rem; }
h2 { font-size: 1.05rem; margin: 1rem 0 .3rem; }
.mono, .mac { font-family: ui-monospace, Consolas, "DejaVu Sans Mono", "Liberation Mono", monospace; }
.out, .name, .error, .tag, .id, .host, .file { unicode-bidi: isolate; }
.verdict { font-weight: 600; margin: 0 0 .6rem; }
.x3 { color: #a40e26; }
dl.facts { display: grid; grid-template-columns: repeat(auto-fill, minmax(15rem, 1fr)); gap: .2rem 1.2rem; margin: 0; }
dl.facts > div { min-width: 0; }
dt { font-size: .8rem; color: #59636e; }
dd { margin: 0; overflow-wrap: anywhere; }
.figures { display: flex; flex-wrap: wrap; gap: .3rem 1.2rem; margin: .7rem 0 0; padding: 0; list-style: none; }
.figures b { font-size: 1.25rem; }
.legend { display: flex; flex-wrap: wrap; gap: .2rem 1rem; margin: .3rem 0; padding: 0; list-style: none;
  font-size: .85rem; }
.key, .mark { width: 12px; height: 12px; vertical-align: -1px; margin-right: .3rem; }
.mark { width: 14px; height: 14px; vertical-align: -2px; }
.row { display: grid; grid-template-columns: 18rem minmax(0, 1fr) 3.5rem; column-gap: .8rem; }
.axis { position: relative; height: 1.2rem; grid-column: 2; font-size: .75rem; color: #59636e; }
.axis span { position: absolute; top: 0; transform: translateX(-50%); white-space: nowrap; }
.axis span.first { transform: none; }
.axis span.last { transform: translateX(-100%); }
table.timeline { width: 100%; table-layout: fixed; border-collapse: collapse; }
table.timeline td { padding: 0; }
ol.units { list-style: none; margin: 0; padding: 0; }
li.unit { grid-template-areas: "who track secs" "who more more"; padding: .35rem 0; border-top: 1px solid #d1d9e0;
  break-inside: avoid; page-break-inside: avoid; }
li.unit:last-child { border-bottom: 1px solid #d1d9e0; }
.who { grid-area: who; min-width: 0; overflow-wrap: anywhere; }
.who .out { font-weight: 600; }
.track { grid-area: track; display: block; width: 100%; height: 18px; align-self: start; margin-top: 2px; }
.secs { grid-area: secs; text-align: right; font-variant-numeric: tabular-nums; }
.more { grid-area: more; font-size: .85rem; color: #59636e; min-width: 0; overflow-wrap: anywhere; }
.error { color: #a40e26; white-space: pre-wrap; }
.track .bg { fill: #f6f8fa; }
.track .grid { stroke: #d1d9e0; stroke-width: 1px; vector-effect: non-scaling-stroke; }
.track .end { stroke-width: 3px; vector-effect: non-scaling-stroke; }
.none { font-size: .85rem; color: #59636e; }
footer { margin-top: 1rem; font-size: .8rem; color: #59636e; }
@media (max-width: 40rem) {
  body { padding: .6rem; }
  dl.facts { grid-template-columns: 1fr; gap: 0; }
  dl.facts > div { display: grid; grid-template-columns: 7.5rem minmax(0, 1fr); column-gap: .5rem; }
  dt { font-size: .85rem; line-height: 1.6; }
  .row { grid-template-columns: minmax(0, 1fr) auto; }
  .axis { grid-column: 1 / -1; }
  li.unit { grid-template-areas: "who secs" "track track" "more more"; }
  .track { margin: .2rem 0; }
}
@page { size: A4; margin: 12mm; }
@media print {
  html { font-size: 9pt; }
  body { max-width: none; padding: 0; }
  .row { grid-template-columns: 17rem minmax(0, 1fr) 3rem; }
  .track { height: 12px; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

}  // namespace

// Works on code points, not bytes, and escapes both kinds of quotes, so the result fits between
// tags as well as inside a quoted attribute. Escaping twice would show the entities themselves, so
// apply it once to each text.
std::string htmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // The loop has no step of its own: nextCodePoint moves i past what it read.
  for (size_t i = 0; i < s.size();) {
    const char32_t cp = nextCodePoint(s, i);
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n':
      // These three must be picked out before the default branch, which would replace them along
      // with the other controls below 0x20.
      case '\r': out += char(cp); break;
      // The last test below ignores the plane and the lowest bit, so it catches the final two code
      // points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE, as is 0x1FFFE & 0xFFFE.
      default:
        // C0 and C1 controls, DEL, and the noncharacters: HTML admits none of them in a document.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
          appendUtf8(out, 0xFFFD);
        else appendUtf8(out, cp);
    }
  }
  return out;
}

// Unlike stageWord's Russian labels, these names are meant to be matched: stageOfToken compares
// against them and the bars carry them as data-stage. They must stay distinct, or the reverse
// lookup would return the first of two.
std::string_view stageToken(kind k) {
  switch (k) {
    case kind::search: return "search";
    case kind::connect: return "connect";
    case kind::query: return "query";
    case kind::erase: return "erase";
    case kind::write: return "write";
    case kind::resume: return "resume";
    case kind::reboot: return "reboot";
  }
  return "";
}

// The counterpart for outcomes, found again by outcomeOfToken and written to data-outcome and
// data-count. Changing a name breaks whatever matches on it.
std::string_view outcomeToken(outcomeKind o) {
  switch (o) {
    case outcomeKind::updated: return "updated";
    case outcomeKind::notUpdated: return "not-updated";
    case outcomeKind::failedAfterErase: return "failed-after-erase";
    case outcomeKind::skipped: return "skipped";
  }
  return "";
}

// Compares exactly, case included. An unknown or empty token gives nothing instead of some default
// stage.
std::optional<kind> stageOfToken(std::string_view token) {
  for (kind k : allStages)
    if (stageToken(k) == token) return k;
  return std::nullopt;
}

std::optional<outcomeKind> outcomeOfToken(std::string_view token) {
  for (outcomeKind o : allOutcomes)
    if (outcomeToken(o) == token) return o;
  return std::nullopt;
}

// Only updated units count, against the run's own length and not the axis, which may be longer: 12
// updated in 5400 s make 8 an hour. A run with none updated gives 0; one without a positive,
// finite length gives nothing, which the page shows as a dash.
std::optional<double> unitsPerHour(const stationPicture& s) {
  if (!finite(s.seconds) || s.seconds <= 0) return std::nullopt;
  const auto updated = std::ranges::count(s.units, outcomeKind::updated, &pictureUnit::outcome);
  return double(updated) * 3600 / s.seconds;
}

std::string summaryHTML(const stationPicture& s) {
  const auto text = [](std::string_view v) { return htmlText(v); };
  // What it returns is HTML already and must not be escaped again.
  const auto orDash = [&](std::string_view v) { return v.empty() ? std::string("—") : text(v); };
  // Axis and step are worked out once for the whole page: labels, grid lines and bars line up only
  // because they share them.
  const double axis = axisEnd(s);
  const double step = tickStep(axis);

  std::string o;
  o.reserve(4096 + s.units.size() * 2048);
  o += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing may load or run, whatever a text smuggled in: no script, no request of any kind.
  o += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
       "base-uri 'none'; form-action 'none'\">\n";
  o += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  o += "<meta name=\"generator\" content=\"tavo-ota " TAVO_VERSION "\">\n";
  o += "<title>Станция tavo-ota · " + orDash(s.start) + "</title>\n";
  o += "<style>" + std::string(style) + "</style>\n</head>\n<body>\n<header>\n";
  o += "<h1>Станция tavo-ota</h1>\n";
  const std::string meaning = exitMeaning(s.exitStatus);
  // The exit status is shown only once the run is complete. Before that the line tells how many
  // units are in so far, and data-exit stays empty. The status also forms the class name, which is
  // how status 3 gets its red from the style's .x3 rule.
  if (s.complete)
    o += "<p class=\"verdict x" + integer(s.exitStatus) + "\" data-exit=\"" + integer(s.exitStatus) + "\">Код выхода " +
         integer(s.exitStatus) + (meaning.empty() ? "" : ": " + meaning) + "</p>\n";
  else
    o += "<p class=\"verdict running\" data-exit=\"\">Запуск идёт: завершено сканеров: " +
         integer(int64_t(s.units.size())) + "</p>\n";
  o += "<dl class=\"facts\">\n";
  // The value is put in as it is, so the caller escapes it, here by orDash; label and class are
  // fixed strings.
  const auto fact = [&](std::string_view label, const std::string& value, std::string_view cls) {
    o += "<div><dt>" + std::string(label) + "</dt><dd class=\"" + std::string(cls) + "\">" + value + "</dd></div>\n";
  };
  fact("Запуск", orDash(s.id), "id mono");
  fact("Начало", orDash(s.start), "mono");
  fact("Конец", orDash(s.end), "mono");
  fact("Длительность", clock(s.seconds), "mono");
  fact("Компьютер", orDash(s.host), "host");
  fact("Метка", orDash(s.tag), "tag");
  fact("Файл", orDash(s.imageName) + ", " + grouped(s.imageSize) + " байт", "file");
  fact("SHA-256", orDash(s.imageSha256), "mono");
  o += "</dl>\n";

  // The figures: units per hour first, then how many ended how.
  const std::optional<double> perHour = unitsPerHour(s);
  o += "<ul class=\"figures\">\n";
  o += "<li>Сканеров в час: <b data-per-hour>" + (perHour ? number(*perHour, 1) : std::string("—")) + "</b></li>\n";
  o += "<li>Всего: <b>" + integer(int64_t(s.units.size())) + "</b></li>\n";
  // An outcome no unit had is listed too, with 0, so the row of figures keeps its shape from run
  // to run.
  for (outcomeKind oc : allOutcomes) {
    const auto n = std::ranges::count(s.units, oc, &pictureUnit::outcome);
    o += "<li data-count=\"" + std::string(outcomeToken(oc)) + "\">" + swatch(outcomeColour(oc), "key") +
         std::string(outcomeWord(oc)) + ": <b>" + integer(n) + "</b></li>\n";
  }
  o += "</ul>\n</header>\n";

  o += "<main>\n<h2>Этапы по времени</h2>\n<ul class=\"legend\">\n";
  for (kind k : allStages) o += "<li>" + swatch(stageColour(k), "key") + std::string(stageWord(k)) + "</li>\n";
  o += "</ul>\n";
  if (s.units.empty()) o += "<p class=\"none\">Ни одного сканера.</p>\n";

  // The axis's labels, at the same places as the lines in every track.
  std::vector<double> ticks;
  // Multiplies instead of adding up the step, so rounding does not build up, and the small
  // allowance keeps a tick that falls on the very end of the axis. Zero is in the list even when
  // the axis is shorter than one step.
  for (int i = 0; i * step <= axis + 1e-9; ++i) ticks.push_back(i * step);
  // A table of one column for the print's sake: its head, the axis, repeats on every page.
  o += "<table class=\"timeline\" role=\"presentation\">\n<thead aria-hidden=\"true\"><tr><td><div class=\"row\">"
       "<div class=\"axis\" data-axis-seconds=\"" +
       number(axis, 3) + "\">";
  for (size_t i = 0; i < ticks.size(); ++i) {
    // Labels are centred on their tick, so one in the last tenth could stick out on the right and
    // is drawn to the left of its tick instead. On an axis of 380 s the tick at 360 s lies at 947
    // and gets this; on one of 400 s it lies at exactly 900 and does not.
    const bool last = i + 1 == ticks.size() && at(ticks[i], axis) > trackWidth * 0.9;
    // The first label wins over the last when there is just one tick. Dividing the position by ten
    // turns per mille into the percentage that CSS takes.
    o += std::string("<span") +
         (i == 0 ? " class=\"first\""
          : last ? " class=\"last\""
                 : "") +
         " style=\"left:" + number(at(ticks[i], axis) / 10, 2) + "%\">" + clock(ticks[i]) + "</span>";
  }
  o += "</div></div></td></tr></thead>\n<tbody><tr><td>\n";

  o += "<ol class=\"units\">\n";
  for (const pictureUnit& u : s.units) {
    const std::string token(outcomeToken(u.outcome));
    const std::string colour(outcomeColour(u.outcome));
    const double end = unitEnd(u);
    // The attribute keeps an empty address empty, while the visible cell below shows a dash for
    // it.
    o += "<li class=\"row unit\" data-unit=\"" + text(u.mac) + "\" data-outcome=\"" + token + "\">\n";
    o += "<div class=\"who\"><span class=\"mac\">" + orDash(u.mac) + "</span>";
    if (!u.name.empty()) o += " <span class=\"name\">" + text(u.name) + "</span>";
    o += "<br>" + swatch(colour, "mark") + "<span class=\"out\">" + std::string(outcomeWord(u.outcome)) +
         "</span></div>\n";

    // The view box must agree with trackWidth, since the positions below are in its units. Without
    // a kept aspect ratio the drawing stretches to the column's width, and the style's non-scaling
    // strokes keep the lines from stretching with it.
    o += "<svg class=\"track\" viewBox=\"0 0 1000 10\" preserveAspectRatio=\"none\" aria-hidden=\"true\">";
    o += "<rect class=\"bg\" width=\"1000\" height=\"10\"/>";
    // Starts at the second tick: the one at zero would lie on the track's left edge.
    for (size_t i = 1; i < ticks.size(); ++i) {
      const std::string x = number(at(ticks[i], axis), 2);
      o += "<line class=\"grid\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"0\" y2=\"10\"/>";
    }
    std::string lengths;
    for (const pictureStage& st : u.stages) {
      const span sp = stageSpan(st);
      // Widening a short bar could push it over the right edge, so its start is held back to fit.
      // A stage of 0.5 s at 999.5 s on an axis of 1000 s becomes 2 wide and starts at 998. The
      // title keeps the true times.
      const double w = std::max(at(sp.to - sp.from, axis), thinnest), x = std::min(at(sp.from, axis), trackWidth - w);
      o += "<rect data-stage=\"" + std::string(stageToken(st.stage)) + "\" x=\"" + number(x, 2) +
           "\" y=\"1\" width=\"" + number(w, 2) + "\" height=\"8\" fill=\"" + std::string(stageColour(st.stage)) +
           "\"><title>" + std::string(stageWord(st.stage)) + ": " + clock(sp.from) + "–" + clock(sp.to) + ", " +
           length(sp.to - sp.from) + "</title></rect>";
      // The same stages are gathered as text for the line under the track, since the drawing is
      // hidden from assistive technology and a thin bar does not show its true length.
      lengths += (lengths.empty() ? "" : " · ") + std::string(stageWord(st.stage)) + " " + length(sp.to - sp.from);
    }
    // With neither a stage nor a recorded end, the end is merely 0, and a mark there would claim a
    // moment nobody recorded.
    if (!u.stages.empty() || u.end) {
      const std::string x = number(std::min(at(end, axis), trackWidth), 2);
      o += "<line class=\"end\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"0\" y2=\"10\" stroke=\"" + colour + "\"/>";
    }
    o += "</svg>\n";
    o += "<div class=\"secs mono\">" + clock(end) + "</div>\n";

    // What else the unit's record says, in words.
    std::string more = "код выхода " + integer(u.exitStatus);
    if (u.resumes > 0) more += " · связь потеряна и восстановлена: " + integer(u.resumes);
    // Three cases: confirmed, not confirmed, and no value at all, when nothing is said about the
    // reboot.
    if (u.rebootConfirmed) more += *u.rebootConfirmed ? " · REBOOT подтверждён" : " · REBOOT не подтверждён";
    if (u.flashTouched) more += " · Flash изменялась";
    if (u.interrupted) more += " · прерван";
    if (u.watchdogAlarm) more += " · сработал сторожевой таймер";
    if (u.cleanupHung) more += " · освобождение связи не вернулось";
    if (u.outcome == outcomeKind::skipped) more += " · по записям уже обновлён этим образом";
    // Up to here the line holds only fixed words and numbers and needs no escaping; the error
    // below is free text and does. Line breaks within the error survive htmlText and show because
    // the style sets pre-wrap for it.
    o += "<div class=\"more\">" + more + (lengths.empty() ? std::string(" · этапов нет") : "<br>" + lengths);
    if (!u.error.empty()) o += "<br><span class=\"error\">" + text(u.error) + "</span>";
    o += "</div>\n</li>\n";
  }
  o += "</ol>\n</td></tr></tbody>\n</table>\n</main>\n";
  o += "<footer>tavo-ota " TAVO_VERSION " · время этапов от начала запуска</footer>\n</body>\n</html>\n";
  return o;
}

}  // namespace tavo
