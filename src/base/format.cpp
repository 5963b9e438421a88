#include "base/format.h"

#include <cstdio>

namespace tavo {
namespace {

void appendHex(std::string& out, uint64_t v, bool upper, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, upper ? "%0*llX" : "%0*llx", width, static_cast<unsigned long long>(v));
  out += buf;
}

// Go-style fraction printing: v scaled by 10^prec, printed with trailing zeros trimmed.
void appendFrac(std::string& out, uint64_t whole, uint64_t frac, int prec) {
  out += std::to_string(whole);
  if (frac == 0) return;
  std::string digits(prec, '0');
  for (int k = prec - 1; k >= 0; --k, frac /= 10) digits[k] = char('0' + frac % 10);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  out += '.';
  out += digits;
}

}  // namespace

std::string durationText(std::chrono::nanoseconds d) {
  int64_t n = d.count();
  std::string out;
  uint64_t u = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  if (n < 0) out += '-';
  if (u == 0) return "0s";
  if (u < 1'000'000'000ull) {
    if (u < 1'000ull) {
      out += std::to_string(u) + "ns";
    } else if (u < 1'000'000ull) {
      appendFrac(out, u / 1'000, u % 1'000, 3);
      out += "\xC2\xB5s";
    } else {
      appendFrac(out, u / 1'000'000, u % 1'000'000, 6);
      out += "ms";
    }
    return out;
  }
  uint64_t secs = u / 1'000'000'000ull, frac = u % 1'000'000'000ull;
  uint64_t h = secs / 3600, m = secs / 60 % 60, s = secs % 60;
  if (h) out += std::to_string(h) + "h";
  if (h || m) out += std::to_string(m) + "m";
  appendFrac(out, s, frac, 9);
  out += 's';
  return out;
}

std::string vformat(std::string_view f, std::span<const FmtArg> args, const Error** wrapped) {
  std::string out;
  out.reserve(f.size() + 16);
  size_t next = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, width, precision, verb.
    size_t j = i + 1;
    bool space = false, zero = false;
    for (; j < f.size() && (f[j] == ' ' || f[j] == '0'); ++j) (f[j] == ' ' ? space : zero) = true;
    int width = 0;
    for (; j < f.size() && f[j] >= '0' && f[j] <= '9'; ++j) width = width * 10 + (f[j] - '0');
    int prec = -1;
    if (j < f.size() && f[j] == '.') {
      prec = 0;
      for (++j; j < f.size() && f[j] >= '0' && f[j] <= '9'; ++j) prec = prec * 10 + (f[j] - '0');
    }
    if (j >= f.size() || next >= args.size()) {
      out += "%!";
      i = j;
      continue;
    }
    char verb = f[j];
    i = j;
    const FmtArg& a = args[next++];
    int pad = zero ? width : 0;  // a width without '0' pads nothing in the texts we print
    switch (verb) {
      case 's':
      case 'v':
      case 'w':
        if (a.kind == FmtArg::Text) out += a.s;
        else if (a.kind == FmtArg::Err) {
          out += a.e->text;
          if (verb == 'w' && wrapped) *wrapped = a.e;
        } else if (a.kind == FmtArg::NoErr) out += "<nil>";
        else if (a.kind == FmtArg::Dur) out += durationText(a.dur);
        else if (a.kind == FmtArg::Int) out += std::to_string(a.i);
        else if (a.kind == FmtArg::Uint) out += std::to_string(a.u);
        else if (a.kind == FmtArg::Bool) out += a.u ? "true" : "false";
        else out += "%!";
        break;
      case 'd':
        if (a.kind == FmtArg::Int) out += std::to_string(a.i);
        else if (a.kind == FmtArg::Uint) out += std::to_string(a.u);
        else out += "%!";
        break;
      case 'X':
      case 'x': {
        bool upper = verb == 'X';
        if (a.kind == FmtArg::Bytes) {
          bool first = true;
          for (uint8_t b : a.b) {
            if (space && !first) out += ' ';
            appendHex(out, b, upper, 2);
            first = false;
          }
        } else if (a.kind == FmtArg::Uint) appendHex(out, a.u, upper, pad);
        else if (a.kind == FmtArg::Int) {
          if (a.i < 0) {
            out += '-';
            appendHex(out, uint64_t(0) - uint64_t(a.i), upper, pad);
          } else appendHex(out, uint64_t(a.i), upper, pad);
        } else out += "%!";
        break;
      }
      case 't':
        if (a.kind == FmtArg::Bool) out += a.u ? "true" : "false";
        else out += "%!";
        break;
      case 'f': {
        double v = a.kind == FmtArg::Double ? a.d
                   : a.kind == FmtArg::Int  ? double(a.i)
                   : a.kind == FmtArg::Uint ? double(a.u)
                                            : 0;
        if (a.kind != FmtArg::Double && a.kind != FmtArg::Int && a.kind != FmtArg::Uint) {
          out += "%!";
          break;
        }
        // snprintf's decimal point follows the C locale, which the program never changes.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 6 : prec, v);
        out += buf;
        break;
      }
      default: out += "%!";
    }
  }
  return out;
}

}  // namespace tavo
