#include "render/layout.h"

namespace tavo {

std::span<const cardBox> pageCards(int page) {
  if (page == 1) return kPage1Cards;
  if (page == 2) return kPage2Cards;
  return {};
}

}  // namespace tavo
