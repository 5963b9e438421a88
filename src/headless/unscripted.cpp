#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "headless/ui.h"

namespace tavo {

namespace {

void abortOnQuestion(const shownBox& box) {
  std::fprintf(stderr, "headless Ui: a question without a scripted answer (flags %u):\n%s\n", unsigned(box.flags),
               box.text.c_str());
  std::abort();
}

std::atomic<unscriptedHandler> handler{abortOnQuestion};

}  // namespace

void setUnscriptedQuestionHandler(unscriptedHandler h) { handler.store(h ? h : abortOnQuestion); }

void unscriptedQuestion(const shownBox& box) { handler.load()(box); }

}  // namespace tavo
